// PKCE for Google's installed-application OAuth (RFC 7636, method S256): the code verifier, its
// challenge, the state value, and the constant-time comparison the redirect check uses.
#pragma once

#include <string>
#include <string_view>

namespace murmelvane::platform {

struct OAuthPKCE {
  // 43 characters of the base64url alphabet without padding, coding 32 random bytes.
  static std::string makeCodeVerifier();
  // base64url (no padding) of the SHA-256 of the verifier's bytes: 43 characters.
  static std::string codeChallenge(std::string_view verifier);
  // A new random UUID in upper-case canonical form.
  static std::string makeState();
  // Equal texts, compared in time that does not depend on where they differ.
  static bool constantTimeEquals(std::string_view a, std::string_view b);
};

}  // namespace murmelvane::platform
