// Log lines to stderr and the application's log file, each written whole under one lock.
#include "platform/Log.h"

#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/ChildEnvironment.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane::platform {

namespace {

struct LogState {
  std::mutex mutex;
  int fileDescriptor = -1;  // guarded by mutex
  std::atomic<bool> stderrEnabled{false};
  std::atomic<int> minimumLevel{static_cast<int>(Log::Level::info)};
};

LogState& logState() {
  // Never destroyed: threads may still log while the process exits.
  static auto* shared = new LogState();
  return *shared;
}

// The process's known secrets: one registry for the whole process, since a secret read on one
// thread (a key from the keyring, a token from a sign-in) must be hidden in what any thread writes.
struct SecretState {
  std::mutex mutex;
  std::vector<std::string> secrets;  // each in every spelling, longest first, no duplicates; guarded by mutex
  // The parts of each secret's base64 form that do not depend on what is encoded with it (at each
  // of the three places it can start in a group), longest first; guarded by mutex.
  std::vector<std::string> encoded;
  bool environmentRead = false;  // guarded by mutex
};

SecretState& secretState() {
  static auto* registry = new SecretState();
  return *registry;
}

// Whether a text is long and mixed enough to be a secret rather than a word, a number or a date
// that happens to fill a secret's variable ("changeme", "password", "20260318").
bool couldBeSecret(std::string_view text) {
  if (text.size() >= Log::unmixedSecretLength) return true;
  if (text.size() < Log::minimumSecretLength) return false;
  const bool letter = std::any_of(text.begin(), text.end(),
                                  [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  const bool other = std::any_of(text.begin(), text.end(),
                                 [](char c) { return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')); });
  return letter && other;
}

// The spellings a secret's value travels in besides its own: URL-encoded (either case of hex, as
// a refresh token's "1//" is "1%2F%2F" in a form), escaped inside a JSON string ("1\/\/", as
// the tool writes its JSON) and as hex.
std::vector<std::string> spellingsOf(std::string_view secret) {
  std::vector<std::string> spellings{std::string(secret)};
  std::string upper, lower, json;
  for (const char c : secret) {
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      upper += c;
      lower += c;
    } else {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      upper += code;
      std::snprintf(code, sizeof code, "%%%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      lower += code;
    }
    if (c == '/' || c == '"' || c == '\\') json += '\\';
    json += c;
  }
  // As a dump of its bytes shows it, in either case of hex.
  std::string hexLower, hexUpper;
  for (const char c : secret) {
    char code[3];
    std::snprintf(code, sizeof code, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    hexLower += code;
    std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    hexUpper += code;
  }
  for (std::string* spelling : {&upper, &lower, &json, &hexLower, &hexUpper}) {
    if (std::find(spellings.begin(), spellings.end(), *spelling) == spellings.end())
      spellings.push_back(std::move(*spelling));
  }
  return spellings;
}

constexpr std::string_view base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isBase64Char(char c) {
  return base64Alphabet.find(c) != std::string_view::npos;
}

// The base64 characters that stand for `secret` alone wherever it lies in what is encoded (a Basic
// credential's "user:key", a JSON blob): for each of the three places a secret can start within a
// group of three bytes, the characters whose six bits all come from the secret.
std::vector<std::string> base64PartsOf(std::string_view secret) {
  std::vector<std::string> parts;
  for (std::size_t offset = 0; offset < 3; ++offset) {
    const std::string bytes = std::string(offset, '\0') + std::string(secret);
    std::string part;
    const std::size_t bits = bytes.size() * 8;
    for (std::size_t first = 0; first + 6 <= bits; first += 6) {
      if (first < offset * 8) continue;
      unsigned value = 0;
      for (std::size_t bit = first; bit < first + 6; ++bit)
        value = (value << 1) | ((static_cast<unsigned char>(bytes[bit / 8]) >> (7 - bit % 8)) & 1u);
      part += base64Alphabet[value];
    }
    if (part.size() >= Log::minimumSecretLength) parts.push_back(std::move(part));
  }
  return parts;
}

// Caller holds the mutex.
void insertLongestFirst(std::vector<std::string>& list, std::string text) {
  if (std::find(list.begin(), list.end(), text) != list.end()) return;
  auto place = list.begin();
  while (place != list.end() && place->size() >= text.size()) ++place;
  list.insert(place, std::move(text));
}

// Caller holds the mutex.
void insertSecret(SecretState& registry, std::string_view secret) {
  if (!couldBeSecret(secret)) return;
  for (std::string& spelling : spellingsOf(secret)) insertLongestFirst(registry.secrets, std::move(spelling));
  for (std::string& part : base64PartsOf(secret)) insertLongestFirst(registry.encoded, std::move(part));
}

// A text as a secret is looked for in it: without its line breaks (and the blanks round them, and
// the "\n" of a JSON string, or "\\n" of JSON carried in a JSON string), since a key that a
// program or a terminal wrapped is the key still.
struct JoinedLines {
  std::string text;
  std::vector<std::size_t> origin;  // where each character of `text` stands in the original; empty: the same
  std::size_t at(std::size_t index) const { return origin.empty() ? index : origin[index]; }
};

std::size_t lineBreakLength(std::string_view text, std::size_t at) {
  if (text[at] == '\n' || text[at] == '\r') return 1;
  if (text[at] != '\\') return 0;
  std::size_t escaped = at;
  while (escaped < text.size() && text[escaped] == '\\') ++escaped;
  if (escaped < text.size() && (text[escaped] == 'n' || text[escaped] == 'r')) return escaped + 1 - at;
  return 0;
}

JoinedLines joinedLines(std::string_view text) {
  JoinedLines joined;
  if (text.find_first_of("\n\r") == std::string_view::npos && text.find("\\n") == std::string_view::npos &&
      text.find("\\r") == std::string_view::npos) {
    joined.text = text;
    return joined;
  }
  joined.text.reserve(text.size());
  joined.origin.reserve(text.size());
  const auto isWrapBlank = [](char c) { return c == ' ' || c == '\t'; };
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    bool lineBreak = false;
    while (end < text.size()) {
      if (isWrapBlank(text[end])) {
        ++end;
      } else if (const std::size_t length = lineBreakLength(text, end)) {
        end += length;
        lineBreak = true;
      } else {
        break;
      }
    }
    if (end == at) end = at + 1;  // an ordinary character
    if (!lineBreak) {
      for (; at < end; ++at) {
        joined.text += text[at];
        joined.origin.push_back(at);
      }
    }
    at = end;
  }
  return joined;
}

// A part of the searched text to mask, [from, to) of JoinedLines::text. `open`: base64 that runs
// on to the end of the text, which the next piece of a stream may carry on; `continued`: the
// run of such base64 that a piece starts with, already masked by the piece before.
struct MaskSpan {
  std::size_t from;
  std::size_t to;
  bool open = false;
  bool continued = false;
};

// Where, in `searched`, begins the shortest end of it that is the start of a registered spelling
// or encoded part (which the next piece of a stream could complete); searched.size() when none.
// Caller holds the mutex.
std::size_t possibleSecretStart(const SecretState& registry, std::string_view searched) {
  std::size_t start = searched.size();
  // Blanks or backslashes at the end can still become a line break that a secret goes on after.
  std::size_t end = searched.size();
  while (end > 0 && (searched[end - 1] == ' ' || searched[end - 1] == '\t' || searched[end - 1] == '\\'))
    --end;
  for (const std::size_t last : {searched.size(), end}) {
    for (const auto* list : {&registry.secrets, &registry.encoded}) {
      for (const std::string& secret : *list) {
        for (std::size_t length = std::min(secret.size() - 1, last); length > 0 && last - length < start;
             --length) {
          if (searched.compare(last - length, length, secret, 0, length) == 0) {
            start = last - length;
            break;
          }
        }
      }
    }
  }
  return start;
}

// Masks every registered secret in `text` (see Log::redactKnownSecrets) into `passed`. As a whole
// text, all of it; as a piece of a stream (`whole` false), all but what could begin a secret that
// the next piece completes, which is left to come again at the head of the next piece: returns
// how many characters of `text` were passed. `inEncoded` says, before and after, that base64
// holding a secret runs on from the last piece into this one. Caller holds the mutex.
std::size_t maskKnownSecrets(const SecretState& registry, std::string_view text, bool whole, bool& inEncoded,
                             std::string& passed) {
  const JoinedLines joined = joinedLines(text);
  const std::string& searched = joined.text;
  const std::size_t size = searched.size();
  std::vector<MaskSpan> spans;
  if (inEncoded) {
    std::size_t run = 0;
    while (run < size && (isBase64Char(searched[run]) || searched[run] == '=')) ++run;
    if (run > 0) spans.push_back({0, run, run == size, true});
  }
  for (const std::string& secret : registry.secrets) {
    for (std::size_t found = searched.find(secret); found != std::string::npos;
         found = searched.find(secret, found + secret.size()))
      spans.push_back({found, found + secret.size()});
  }
  // A secret inside base64 takes the whole encoded text with it: what is left of it would still
  // decode to the characters round the secret.
  for (const std::string& part : registry.encoded) {
    for (std::size_t found = searched.find(part); found != std::string::npos;
         found = searched.find(part, found + part.size())) {
      std::size_t from = found;
      while (from > 0 && isBase64Char(searched[from - 1])) --from;
      std::size_t to = found + part.size();
      while (to < size && (isBase64Char(searched[to]) || searched[to] == '=')) ++to;
      spans.push_back({from, to, to == size});
    }
  }
  // Where this piece stops: before what could begin a secret, and before any secret found across
  // that point (it comes whole with the next piece), but in base64 that runs on (or on from the
  // last piece), which is masked to the point and on from it in the next piece.
  std::size_t stop = whole ? size : possibleSecretStart(registry, searched);
  for (bool moved = true; moved && stop > 0;) {
    moved = false;
    for (const MaskSpan& span : spans) {
      if (span.from < stop && stop < span.to && !span.open && !span.continued) {
        stop = span.from;
        moved = true;
      }
    }
  }
  std::size_t stopAt = stop < size ? joined.at(stop) : text.size();
  // A piece never holds more than the longest secret and the line breaks inside it, give or take:
  // a stream of nothing but line breaks after a secret's first characters is passed on.
  const std::size_t longest = std::max(registry.secrets.empty() ? 0 : registry.secrets.front().size(),
                                       registry.encoded.empty() ? 0 : registry.encoded.front().size());
  if (text.size() - stopAt > 4 * longest + 4096) {
    stop = size;
    stopAt = text.size();
  }
  inEncoded = false;
  for (const MaskSpan& span : spans) {
    if (span.from < stop && (span.open || (span.continued && stop < span.to))) inEncoded = !whole;
  }

  // The spans of the original text to mask, from where a secret starts to where it ends, up to
  // where this piece stops; a span that only carries on the last piece's mask adds no marker.
  struct Range {
    std::size_t from;
    std::size_t to;
    bool continued;
  };
  std::vector<Range> ranges;
  for (const MaskSpan& span : spans) {
    if (span.from >= stop) continue;
    const std::size_t to = span.to <= stop ? joined.at(span.to - 1) + 1 : stopAt;
    ranges.push_back({joined.at(span.from), to, span.continued});
  }
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.from < b.from; });
  passed.reserve(passed.size() + stopAt);
  std::size_t copied = 0;
  for (std::size_t index = 0; index < ranges.size();) {
    auto [from, to, continued] = ranges[index++];
    while (index < ranges.size() && ranges[index].from < to) {
      to = std::max(to, ranges[index].to);
      continued = continued || ranges[index].continued;
      ++index;
    }
    passed.append(text, copied, from - copied);
    if (!continued) passed += Log::redactedMarker;
    copied = to;
  }
  passed.append(text, copied, stopAt - copied);
  return stopAt;
}

// Caller holds the mutex.
std::string withoutKnownSecrets(const SecretState& registry, std::string text) {
  if (registry.secrets.empty() || text.empty()) return text;
  bool inEncoded = false;
  std::string masked;
  maskKnownSecrets(registry, text, true, inEncoded, masked);
  return masked;
}

// Caller holds the mutex.
void readEnvironmentOnce(SecretState& registry) {
  if (registry.environmentRead) return;
  registry.environmentRead = true;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    for (const std::string& secret :
         ChildEnvironment::secretsIn(text.substr(0, equals), text.substr(equals + 1)))
      insertSecret(registry, secret);
  }
}

std::string utcTimestamp() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(ms % 1000));
  return buffer;
}

// Values that name themselves as secrets, whether or not the process knows them: a request's
// key=, access_token=, refresh_token=, client_secret=, code_verifier= (and their kin) in a URL or
// form, with blanks round "=" or URL-encoded once or more (token%3D…, token%253D…), an OAuth
// code= that is not a number, the same names as fields of JSON, of a Python-style dictionary, of
// YAML or as XML elements, in snake or camel case (accessToken, clientSecret: our own settings and
// keyring items spell them so), quoted either way or with escaped quotes (JSON carried inside a
// JSON string), and the credentials of an Authorization header (as a header or a parameter) or a
// Bearer token.
bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  const std::string lowered = Text::lowercased(name);
  for (std::string_view known : names) {
    if (lowered == known) return true;
  }
  return false;
}

// A name as the rule compares it: lower case, without "_" and "-", so that access_token,
// accessToken and access-token are one name.
std::string foldedName(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c == '_' || c == '-') continue;
    folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded;
}

// Names of fields and parameters whose value is a secret: the rule that decides a child's
// environment, so that a NAME=value in text is judged as the variable itself is.
bool isSecretName(std::string_view name) {
  return ChildEnvironment::namesSecret(name);
}

// Names of request headers whose value is a credential, after a scheme word ("Bearer").
bool isCredentialHeader(std::string_view name) {
  return isOneOf(name, {"authorization", "proxy-authorization", "x-goog-api-key", "x-api-key", "api-key"});
}

// An unquoted "name: value" or "name = value" is prose as often as it is a field ("Missing key:
// set it in Settings"), so only the names no sentence starts with count there.
bool isUnquotedFieldName(std::string_view name) {
  const std::string folded = foldedName(name);
  return isSecretName(name) && folded != "key" && folded != "token";
}

// "code" is an OAuth authorization code only as a parameter ("?code=4/0A…"); as a field, and when
// its value is a number, it is an exit or status code.
bool isAuthorizationCodeName(std::string_view name) {
  return foldedName(name) == "code";
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

bool endsValue(char c) {
  return c == '&' || c == '"' || c == '\'' || c == '<' || c == '>' || c == ',' || c == ';' || c == ')' ||
         c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\\';
}

// The length of a URL-encoded character at `at`: "%", "25" for every further round of encoding,
// and the character's two hex digits; 0 when there is none there. With `codes`, only those
// characters count (lower-case hex).
std::size_t encodedLength(const std::string& text, std::size_t at,
                          std::initializer_list<std::string_view> codes = {}) {
  if (at >= text.size() || text[at] != '%') return 0;
  std::size_t code = at + 1;
  while (code + 4 <= text.size() && text.compare(code, 2, "25") == 0 && isHexDigit(text[code + 2]) &&
         isHexDigit(text[code + 3]))
    code += 2;
  if (code + 2 > text.size() || !isHexDigit(text[code]) || !isHexDigit(text[code + 1])) return 0;
  if (codes.size() == 0) return code + 2 - at;
  const std::string lowered = Text::lowercased(text.substr(code, 2));
  for (std::string_view known : codes) {
    if (lowered == known) return code + 2 - at;
  }
  return 0;
}

// "%26" (&), "%20" (space) and the encoded quotes and separators end a URL-encoded value; "%2F" and
// the like are part of it.
bool endsEncodedValue(const std::string& text, std::size_t at) {
  return encodedLength(text, at, {"26", "20", "22", "27", "2c", "3b"}) != 0;
}

bool isTokenChar(char c) {
  return isNameChar(c) || c == '.' || c == '~' || c == '+' || c == '/' || c == '=';
}

// What parts a credential's scheme word from the credentials: a blank, "+" (a form's blank) or an
// encoded blank; its length, 0 when there is none at `at`.
std::size_t schemeSeparatorLength(const std::string& text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == ' ' || text[at] == '+') return 1;
  return encodedLength(text, at, {"20"});
}

// Replaces text[from, to) with the marker (unless it is one already); returns where scanning goes on.
std::size_t replaceValue(std::string& text, std::size_t from, std::size_t to) {
  if (text.compare(from, Log::redactedMarker.size(), Log::redactedMarker) == 0)
    return from + Log::redactedMarker.size();
  if (to <= from) return to;
  text.replace(from, to - from, Log::redactedMarker);
  return from + Log::redactedMarker.size();
}

bool startsWithWord(const std::string& text, std::size_t at, std::string_view word) {
  return text.size() >= at + word.size() && Text::lowercased(text.substr(at, word.size())) == word &&
         (at == 0 || !isNameChar(text[at - 1]));
}

// The quote that ends at `end` (exclusive): " or ', with the backslashes that escape it. Empty when
// text[end - 1] is no quote.
std::string quoteEndingAt(const std::string& text, std::size_t end) {
  if (end == 0 || (text[end - 1] != '"' && text[end - 1] != '\'')) return {};
  std::size_t start = end - 1;
  while (start > 0 && text[start - 1] == '\\') --start;
  return text.substr(start, end - start);
}

// The quote that starts at `from`: backslashes and then " or '. Empty when there is none.
std::string quoteStartingAt(const std::string& text, std::size_t from) {
  std::size_t at = from;
  while (at < text.size() && text[at] == '\\') ++at;
  if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return {};
  return text.substr(from, at + 1 - from);
}

// Where a quoted value that starts at `from` ends: at the next `quote`. A quote behind more
// backslashes than ours is escaped, part of the value; one behind fewer ends the text that held ours.
std::size_t closingQuote(const std::string& text, std::size_t from, const std::string& quote) {
  const char mark = quote.back();
  const std::size_t ours = quote.size() - 1;
  std::size_t at = from;
  while (at < text.size()) {
    std::size_t run = at;
    while (run < text.size() && text[run] == '\\') ++run;
    const bool marked = run < text.size() && text[run] == mark;
    if (marked && run - at <= ours) return at;
    at = marked ? run + 1 : std::max(run, at + 1);
  }
  return text.size();
}

// Where the credentials of a header's value that starts at `from` begin: after its scheme word
// ("Basic", "Bearer") and the separator, which stay.
std::size_t afterScheme(const std::string& text, std::size_t from) {
  std::size_t scheme = from;
  while (scheme < text.size() && isNameChar(text[scheme])) ++scheme;
  const std::size_t separator = schemeSeparatorLength(text, scheme);
  if (separator == 0 ||
      !isOneOf(std::string_view(text).substr(from, scheme - from), {"basic", "bearer", "digest", "token"}))
    return from;
  return scheme + separator;
}

// Whether an object or a list opens at `at`, or JSON's true, false or null stands there.
bool opensNonSecretValue(const std::string& text, std::size_t at) {
  if (at < text.size() && (text[at] == '{' || text[at] == '[')) return true;
  for (const std::string_view literal : {"true", "false", "null"}) {
    if (text.compare(at, literal.size(), literal) == 0 &&
        (at + literal.size() == text.size() || !isNameChar(text[at + literal.size()])))
      return true;
  }
  return false;
}

// Where an unquoted value that starts at `from` ends.
std::size_t unquotedValueEnd(const std::string& text, std::size_t from) {
  std::size_t to = from;
  while (to < text.size() && !endsValue(text[to]) && !endsEncodedValue(text, to)) ++to;
  return to;
}

// JSON's escapes of printable ASCII ("\u003d" for "=", "\/" for "/"), written as the characters
// themselves, so that the rule reads a JSON text as a reader would (Google's services escape "=",
// "&", "<" and ">" so). The result is the same JSON: a quote stays escaped. A run of an even number
// of backslashes before "u" is an escape of JSON carried inside a JSON string, decoded as well.
std::string withJsonEscapesDecoded(const std::string& text) {
  if (text.find('\\') == std::string::npos) return text;
  std::string decoded;
  decoded.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '\\') {
      decoded += text[at++];
      continue;
    }
    std::size_t run = at;
    while (run < text.size() && text[run] == '\\') ++run;
    const std::size_t backslashes = run - at;
    char character = 0;
    std::size_t escape = 0;
    if (run < text.size() && text[run] == '/') {
      character = '/';
      escape = 1;
    } else if (run + 5 <= text.size() && text[run] == 'u' && text.compare(run + 1, 2, "00") == 0 &&
               isHexDigit(text[run + 3]) && isHexDigit(text[run + 4])) {
      const int value = std::stoi(text.substr(run + 3, 2), nullptr, 16);
      if (value >= 0x20 && value < 0x7f && value != '\\') character = static_cast<char>(value);
      escape = 5;
    }
    if (character == 0) {
      decoded.append(text, at, backslashes);
      at = run;
      continue;
    }
    const bool odd = backslashes % 2 == 1;
    if (character == '"') {
      // A quote keeps its escape: one more backslash for each level the even run stands for.
      decoded.append(odd ? backslashes : backslashes + 1, '\\');
    } else if (odd) {
      decoded.append(backslashes - 1, '\\');
    }
    decoded += character;
    at = run + escape;
  }
  return decoded;
}

// The secrets of the addresses in a text masked, by the rule that judges a child's environment:
// a user-info's password, a query's secret or signing parameters.
std::string withoutAddressSecrets(std::string text) {
  std::vector<ChildEnvironment::Span> spans = ChildEnvironment::addressSecrets(text);
  if (spans.empty()) return text;
  // An address inside another's query ("?next=https://u:pw@host") lies inside the outer's span.
  std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
  std::vector<ChildEnvironment::Span> merged;
  for (const auto& span : spans) {
    if (!merged.empty() && span.from < merged.back().to) {
      merged.back().to = std::max(merged.back().to, span.to);
    } else {
      merged.push_back(span);
    }
  }
  for (auto span = merged.rbegin(); span != merged.rend(); ++span) replaceValue(text, span->from, span->to);
  return text;
}

std::string redactSecretPatterns(std::string text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const std::size_t encoded = c == '%' ? encodedLength(text, at, {"3d"}) : 0;
    if (c == '=' || c == ':' || encoded) {
      // The name before: a word, or a word in quotes of either kind, escaped or not.
      std::size_t end = at;
      if (!encoded) {
        while (end > 0 && isBlank(text[end - 1])) --end;
      }
      const bool spaced = end != at;
      const std::string quote = quoteEndingAt(text, end);
      end -= quote.size();
      std::size_t start = end;
      while (start > 0 && isNameChar(text[start - 1])) --start;
      // A name just after "%XX" (an encoded & or ?, encoded once or more) starts after the code.
      if (quote.empty() && start > 0 && text[start - 1] == '%') {
        const std::size_t code = encodedLength(text, start - 1);
        if (code != 0 && start - 1 + code < end) start = start - 1 + code;
      }
      if (start == end) continue;
      if (!quote.empty() &&
          (start < quote.size() || text.compare(start - quote.size(), quote.size(), quote) != 0))
        continue;
      const std::string_view name = std::string_view(text).substr(start, end - start);
      const bool header = c == ':' && quote.empty();
      const bool parameter = c != ':' && quote.empty() && !spaced;
      bool secret = false;
      if (header) {
        secret = isCredentialHeader(name) || isUnquotedFieldName(name);
      } else if (c == '=' && quote.empty() && spaced) {
        secret = isUnquotedFieldName(name);
      } else {
        secret = isSecretName(name) || (parameter && isAuthorizationCodeName(name));
      }
      if (!secret) continue;
      std::size_t from = at + (encoded ? encoded : 1);
      while (from < text.size() && isBlank(text[from])) ++from;
      const std::string valueQuote = quoteStartingAt(text, from);
      // An object or a list is no secret itself (its members are judged by their own names), nor
      // is JSON's true, false or null.
      if (valueQuote.empty() && opensNonSecretValue(text, from)) continue;
      from += valueQuote.size();
      if (isCredentialHeader(name)) from = afterScheme(text, from);
      const std::size_t to =
          valueQuote.empty() ? unquotedValueEnd(text, from) : closingQuote(text, from, valueQuote);
      if (isAuthorizationCodeName(name) &&
          std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                      text.begin() + static_cast<std::ptrdiff_t>(to),
                      [](char digit) { return digit >= '0' && digit <= '9'; }))
        continue;
      at = replaceValue(text, from, to) - 1;
    } else if (c == '<') {
      // An XML element of a secret's name: <access_token>…</access_token>.
      std::size_t nameEnd = at + 1;
      while (nameEnd < text.size() && isNameChar(text[nameEnd])) ++nameEnd;
      if (nameEnd == at + 1 || nameEnd >= text.size() || text[nameEnd] != '>') continue;
      const std::string name = text.substr(at + 1, nameEnd - at - 1);
      // <key> names a field in a property list; its value is in the element after it.
      if (!isSecretName(name) || foldedName(name) == "key") continue;
      std::size_t from = nameEnd + 1;
      const std::size_t to = text.find("</" + name + ">", from);
      if (to == std::string::npos) continue;  // "<password>" in a usage line is no element
      if (isCredentialHeader(name)) from = afterScheme(text, from);
      at = replaceValue(text, from, to) - 1;
    } else if ((c == 'b' || c == 'B') && startsWithWord(text, at, "bearer")) {
      const std::size_t separator = schemeSeparatorLength(text, at + 6);
      if (separator == 0) continue;
      const std::size_t from = at + 6 + separator;
      std::size_t to = from;
      while (to < text.size() && isTokenChar(text[to])) ++to;
      at = replaceValue(text, from, to) - 1;
    }
  }
  return text;
}

}  // namespace

Log::Log(std::string category, std::string tag) : category_(std::move(category)), tag_(std::move(tag)) {}

const char* Log::levelName(Level level) {
  switch (level) {
    case Level::debug:
      return "debug";
    case Level::info:
      return "info";
    case Level::warning:
      return "warning";
    case Level::error:
      return "error";
  }
  return "info";
}

void Log::write(Level level, std::string_view message) const {
  LogState& shared = logState();
  if (static_cast<int>(level) < shared.minimumLevel.load()) return;
  try {
    std::string line;
    if (!tag_.empty()) line = "[" + tag_ + "] ";
    line += Text::sanitizeUtf8(redact(message));
    line += '\n';

    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.stderrEnabled.load()) PrivateFiles::writeAll(STDERR_FILENO, line);
    if (shared.fileDescriptor >= 0) {
      std::string fileLine = utcTimestamp() + " " + levelName(level) + " ";
      if (!category_.empty()) fileLine += category_ + " ";
      fileLine += line;
      PrivateFiles::writeAll(shared.fileDescriptor, fileLine);
    }
  } catch (...) {
    // Logging never fails its caller, not even when memory runs out.
  }
}

void Log::setLogFile(const std::filesystem::path& path) {
  int fd = -1;
  if (!path.empty()) {
    PrivateFiles::createDirectories(path.parent_path());
    // Only a regular file of its own name: a link planted in its place is not written through, and
    // a FIFO would hold every thread that logs. A refused file leaves the log on stderr alone.
    try {
      fd = RegularFile::openForWriting(path, RegularFile::Write::appendOrCreate, 0600).release();
    } catch (const std::exception&) {
    }
  }
  LogState& shared = logState();
  int old = -1;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    old = shared.fileDescriptor;
    shared.fileDescriptor = fd;
  }
  if (old >= 0) ::close(old);
}

void Log::registerSecret(std::string_view secret) {
  try {
    SecretState& registry = secretState();
    std::lock_guard<std::mutex> lock(registry.mutex);
    readEnvironmentOnce(registry);
    insertSecret(registry, secret);
  } catch (...) {
    // Out of memory: the secret stays unknown rather than failing the read that found it.
  }
}

std::string Log::redact(std::string_view text) {
  std::string result = withJsonEscapesDecoded(std::string(text));
  {
    SecretState& registry = secretState();
    std::lock_guard<std::mutex> lock(registry.mutex);
    readEnvironmentOnce(registry);
    result = withoutKnownSecrets(registry, std::move(result));
  }
  return redactSecretPatterns(withoutAddressSecrets(std::move(result)));
}

std::string Log::redactKnownSecrets(std::string_view text) {
  SecretState& registry = secretState();
  std::lock_guard<std::mutex> lock(registry.mutex);
  readEnvironmentOnce(registry);
  return withoutKnownSecrets(registry, std::string(text));
}

void Log::KnownSecretsStream::write(std::string_view text, const Sink& sink) {
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view piece = text.substr(at, blockSize);
    at += piece.size();
    held_.append(piece);
    if (held_.size() >= blockSize || piece.find_first_of("\n\r") != std::string_view::npos) pass(false, sink);
  }
}

void Log::KnownSecretsStream::finish(const Sink& sink) {
  pass(true, sink);
}

void Log::KnownSecretsStream::pass(bool whole, const Sink& sink) {
  if (held_.empty()) return;
  std::string passed;
  std::size_t count = held_.size();
  bool masking = false;
  try {
    SecretState& registry = secretState();
    std::lock_guard<std::mutex> lock(registry.mutex);
    readEnvironmentOnce(registry);
    masking = !registry.secrets.empty();
    if (masking) {
      count = maskKnownSecrets(registry, held_, whole, inEncoded_, passed);
    } else {
      inEncoded_ = false;
    }
  } catch (...) {
    // Out of memory: the text stays held (never passed unmasked) and goes with the next piece.
    return;
  }
  if (!masking) {
    sink(held_);
  } else if (!passed.empty()) {
    sink(passed);
  }
  held_.erase(0, count);
}

void Log::forgetSecretsForTesting() {
  SecretState& registry = secretState();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.secrets.clear();
  registry.encoded.clear();
  registry.environmentRead = false;
}

void Log::setStderrEnabled(bool enabled) {
  logState().stderrEnabled.store(enabled);
}

void Log::setMinimumLevel(Level level) {
  logState().minimumLevel.store(static_cast<int>(level));
}

}  // namespace murmelvane::platform
