// Secrets in every spelling an error text has been seen to carry them in: the one table that the
// redaction tests of both programs walk through their outputs and files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace murmelvane::testing {

struct SecretSpelling {
  std::string text;      // the text as a service, a library or a redirect writes it
  std::string secret;    // the value it carries: never registered, so only the spelling gives it away
  std::string redacted;  // the text as the redaction leaves it
};

// Every spelling, each with a secret of its own.
const std::vector<SecretSpelling>& secretSpellings();

// `text` as the body of a JSON string the way Google's services write it: quotes, backslashes and
// control characters escaped, and "=", "&", "<", ">" and "'" as \u003d, \u0026, \u003c, \u003e and
// \u0027.
std::string googleJsonString(std::string_view text);

// `text` in base64 (with "=" padding), as a Basic credential carries it.
std::string base64(std::string_view text);
// `text`'s bytes as hex, in lower case or upper case.
std::string hexOf(std::string_view text, bool upperCase = false);

// A Google error body carrying `message`: {"error": {"code": status, "message": …, "status": …}}.
std::string googleErrorBody(int status, std::string_view message);

}  // namespace murmelvane::testing
