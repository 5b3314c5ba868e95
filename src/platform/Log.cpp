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

// The length of a blank a wrapped line starts or ends with at `at`: a blank, a tab, or a JSON
// string's "\t" (escaped once or more, as a provider's body in our own JSON); 0 when there is none.
std::size_t wrapBlankLength(std::string_view text, std::size_t at) {
  if (text[at] == ' ' || text[at] == '\t') return 1;
  std::size_t escaped = at;
  while (escaped < text.size() && text[escaped] == '\\') ++escaped;
  if (escaped > at && escaped < text.size() && text[escaped] == 't') return escaped + 1 - at;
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
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    bool lineBreak = false;
    while (end < text.size()) {
      if (const std::size_t blank = wrapBlankLength(text, end)) {
        end += blank;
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
  // Blanks or backslashes at the end (an escaped tab's too) can still become a line break that a
  // secret goes on after.
  std::size_t end = searched.size();
  while (end > 0 && (searched[end - 1] == ' ' || searched[end - 1] == '\t' || searched[end - 1] == '\\' ||
                     (searched[end - 1] == 't' && end > 1 && searched[end - 2] == '\\')))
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
  // Base64 round a secret ends where its padding does, and at a line break past the secret: the
  // next line's first word is no part of it, though the joined text runs it on.
  const auto brokenBefore = [&joined](std::size_t index) {
    return index > 0 && joined.at(index) != joined.at(index - 1) + 1;
  };
  const auto encodedEnd = [&](std::size_t to) {
    const bool padded = to > 0 && searched[to - 1] == '=';
    while (to < size && !brokenBefore(to) &&
           (searched[to] == '=' || (!padded && isBase64Char(searched[to]) && searched[to - 1] != '=')))
      ++to;
    return to;
  };
  if (inEncoded) {
    const std::size_t run = size > 0 && (isBase64Char(searched[0]) || searched[0] == '=') ? encodedEnd(1) : 0;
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
      while (from > 0 && !brokenBefore(from) && isBase64Char(searched[from - 1])) --from;
      const std::size_t to = encodedEnd(found + part.size());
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

bool isAuthorizationHeader(std::string_view name) {
  return isOneOf(name, {"authorization", "proxy-authorization"});
}

// An unquoted "name: value" or "name = value" is prose as often as it is a field ("Missing key:
// set it in Settings"), so only the names no sentence starts with count there.
bool isUnquotedFieldName(std::string_view name) {
  const std::string folded = foldedName(name);
  return isSecretName(name) && folded != "key" && folded != "token";
}

bool isCookieName(std::string_view name) {
  const std::string folded = foldedName(name);
  return folded.ends_with("cookie") || folded.ends_with("cookies");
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

bool isOneOfChars(char c, std::string_view characters) {
  return characters.find(c) != std::string_view::npos;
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

// What parts a credential's scheme word from the credentials: a blank, a tab, "+" (a form's blank)
// or an encoded blank, and in a header also a line break (as written or escaped in a JSON string,
// with blanks round it); its length, 0 when there is none at `at`.
std::size_t schemeSeparatorLength(const std::string& text, std::size_t at, bool header = false) {
  if (at >= text.size()) return 0;
  if (!header) {
    if (text[at] == ' ' || text[at] == '\t' || text[at] == '+') return 1;
    return encodedLength(text, at, {"20"});
  }
  std::size_t end = at;
  while (end < text.size()) {
    if (const std::size_t blank = wrapBlankLength(text, end)) {
      end += blank;
    } else if (const std::size_t lineBreak = lineBreakLength(text, end)) {
      end += lineBreak;
    } else if (text[end] == '+' && end == at) {
      ++end;
    } else if (const std::size_t encoded = end == at ? encodedLength(text, end, {"20"}) : 0) {
      end += encoded;
    } else {
      break;
    }
  }
  return end - at;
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

// Where an unquoted value that starts at `from` ends.
std::size_t unquotedValueEnd(const std::string& text, std::size_t from) {
  std::size_t to = from;
  while (to < text.size() && !endsValue(text[to]) && !endsEncodedValue(text, to)) ++to;
  return to;
}

// Whether a flag's value can be a credential rather than a word ("--password is required") or a
// placeholder ("--api-key KEY"): anything but letters alone, short of a secret's unmixed length.
bool couldBeCredential(std::string_view value) {
  return !value.empty() &&
         (value.size() >= Log::unmixedSecretLength || !std::all_of(value.begin(), value.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
          }));
}

// The schemes of an Authorization header, which stay readable before their credentials.
bool isAuthorizationScheme(std::string_view word) {
  return isOneOf(word, {"basic", "bearer", "digest", "token", "bot", "apikey", "negotiate", "ntlm", "oauth",
                        "aws4-hmac-sha256", "hoba", "mutual", "dpop", "mac", "hawk", "ssws", "key"});
}

// What of a header's credentials to mask, the value starting at `from`: after its scheme word and
// the separator, which stay, for a scheme it knows ("Basic", "Bot", "AWS4-HMAC-SHA256"); from the
// first word on when that word is none of them, since it may be a scheme or the credential itself.
struct HeaderCredential {
  std::size_t maskFrom;
  std::size_t credentialFrom;  // where the credential after the scheme starts; maskFrom without one
};

HeaderCredential headerCredential(const std::string& text, std::size_t from, bool authorization) {
  std::size_t scheme = from;
  while (scheme < text.size() && isNameChar(text[scheme])) ++scheme;
  const std::size_t separator = schemeSeparatorLength(text, scheme, true);
  if (scheme == from || separator == 0 || scheme + separator >= text.size()) return {from, from};
  const std::size_t credential = scheme + separator;
  const std::string_view word = std::string_view(text).substr(from, scheme - from);
  if (isAuthorizationScheme(word)) return {credential, credential};
  // A word of letters before what can be a credential is a scheme this rule does not know
  // ("Zoho-oauthtoken 1000.x"), masked with it; anything else is the credential itself.
  const bool schemeLike = std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
  const std::string_view next =
      std::string_view(text).substr(credential, unquotedValueEnd(text, credential) - credential);
  if (authorization && schemeLike && couldBeCredential(next)) return {from, credential};
  return {from, from};
}

// Whether a "name=value" auth-parameter starts at `at` (Digest's username="…", AWS's Credential=…),
// rather than base64 ending in its padding.
bool startsAuthParameter(const std::string& text, std::size_t at) {
  std::size_t equals = at;
  while (equals < text.size() && isNameChar(text[equals])) ++equals;
  if (equals == at || equals >= text.size() || text[equals] != '=') return false;
  const std::size_t value = equals + 1;
  return value < text.size() && text[value] != '=' && !isBlank(text[value]) && text[value] != ',' &&
         text[value] != '\n' && text[value] != '\r';
}

// Where a list of auth-parameters that starts at `at` ends: after the last "name=value" of those
// parted by commas ("Credential=…/aws4_request, SignedHeaders=host;x-amz-date, Signature=…").
std::size_t authParametersEnd(const std::string& text, std::size_t at) {
  std::size_t end = at;
  while (startsAuthParameter(text, at)) {
    std::size_t value = text.find('=', at) + 1;
    const std::string quote = quoteStartingAt(text, value);
    if (!quote.empty()) {
      value = std::min(text.size(), closingQuote(text, value + quote.size(), quote) + quote.size());
    } else {
      while (value < text.size() && text[value] != ',' && !isBlank(text[value]) && text[value] != '\n' &&
             text[value] != '\r' && text[value] != '"' && text[value] != '\'' && text[value] != '\\')
        ++value;
    }
    end = value;
    std::size_t next = value;
    while (next < text.size() && isBlank(text[next])) ++next;
    if (next >= text.size() || text[next] != ',') break;
    ++next;
    while (next < text.size() && isBlank(text[next])) ++next;
    at = next;
  }
  return end;
}

// Where a header's unquoted credential that starts at `from` ends: a token, or a list of
// auth-parameters.
std::size_t headerCredentialEnd(const std::string& text, std::size_t from) {
  if (startsAuthParameter(text, from)) return authParametersEnd(text, from);
  return unquotedValueEnd(text, from);
}

// Where the line that `from` is on ends: at a line break, as written or escaped in a JSON string,
// or at the quote that closes the JSON string holding it.
std::size_t lineEnd(const std::string& text, std::size_t from) {
  std::size_t at = from;
  while (at < text.size() && text[at] != '\n' && text[at] != '\r' && text[at] != '"' && text[at] != '\\')
    ++at;
  return at;
}

// Whether JSON's true, false or null stands at `at`.
bool isJsonLiteral(const std::string& text, std::size_t at) {
  for (const std::string_view literal : {"true", "false", "null"}) {
    if (text.compare(at, literal.size(), literal) == 0 &&
        (at + literal.size() == text.size() || !isNameChar(text[at + literal.size()])))
      return true;
  }
  return false;
}

bool isNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Where the name or value that stands unquoted at `at` inside an object or a list ends.
std::size_t unquotedMemberEnd(const std::string& text, std::size_t at) {
  std::size_t to = at;
  while (to < text.size() && !isOneOfChars(text[to], ",:[]{}\"' \t\n\r")) ++to;
  return std::max(to, at + 1);
}

// Whether what ends at `end` names a member of an object: a ":" follows it.
bool namesMember(const std::string& text, std::size_t end) {
  while (end < text.size() && isBlank(text[end])) ++end;
  return end < text.size() && text[end] == ':';
}

// Masks every string inside the object or list that opens at `open` (a secret's name holds it:
// {"api_keys": ["…"]}, {"client_secret": {"value": "…"}}, API_KEYS=[…]) and keeps what makes it
// JSON: its brackets, its members' names, numbers and JSON's literals. Returns where it ends.
std::size_t maskStringsInside(std::string& text, std::size_t open) {
  int depth = 0;
  std::size_t at = open;
  while (at < text.size()) {
    const char c = text[at];
    if (text.compare(at, Log::redactedMarker.size(), Log::redactedMarker) == 0) {
      // Masked already (what is redacted twice stays as it was).
      at += Log::redactedMarker.size();
    } else if (c == '{' || c == '[') {
      ++depth;
      ++at;
    } else if (c == '}' || c == ']') {
      ++at;
      if (--depth == 0) return at;
    } else if (isOneOfChars(c, ",: \t\n\r")) {
      ++at;
    } else if (const std::string quote = quoteStartingAt(text, at); !quote.empty()) {
      const std::size_t from = at + quote.size();
      const std::size_t to = closingQuote(text, from, quote);
      if (namesMember(text, std::min(text.size(), to + quote.size()))) {
        at = std::min(text.size(), to + quote.size());
      } else {
        at = std::min(text.size(), replaceValue(text, from, to) + quote.size());
      }
    } else {
      const std::size_t to = unquotedMemberEnd(text, at);
      const bool number = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                                      text.begin() + static_cast<std::ptrdiff_t>(to), isNumberChar);
      if (number || isJsonLiteral(text, at) || namesMember(text, to) || text[at] == '\\') {
        at = to;
      } else {
        at = replaceValue(text, at, to);
      }
    }
  }
  return text.size();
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

// The body of every private key block ("-----BEGIN RSA PRIVATE KEY-----" to its END line, or to
// the end of a text cut short) masked; its lines of BEGIN and END stay.
std::string withoutPrivateKeys(std::string text) {
  static constexpr std::string_view begin = "-----BEGIN ";
  for (std::size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at + 1)) {
    const std::size_t labelEnd = text.find("-----", at + begin.size());
    if (labelEnd == std::string::npos) break;
    const std::string_view label =
        std::string_view(text).substr(at + begin.size(), labelEnd - at - begin.size());
    if (label.find("PRIVATE KEY") == std::string_view::npos ||
        label.find_first_of("\n\r") != std::string_view::npos)
      continue;
    const std::size_t from = labelEnd + 5;
    const std::size_t end = text.find("-----END ", from);
    replaceValue(text, from, end == std::string::npos ? text.size() : end);
  }
  return text;
}

// Whether a word of a command line starts at `at`: after a blank, a line break, a quote or "(".
bool startsCommandWord(const std::string& text, std::size_t at) {
  return at == 0 || isOneOfChars(text[at - 1], " \t\n\r\"'`(");
}

std::size_t commandWordEnd(const std::string& text, std::size_t at) {
  while (at < text.size() && !isOneOfChars(text[at], " \t\n\r\"'`;|&)")) ++at;
  return at;
}

// Programs that take a password glued to "-p" ("mysql -uroot -ps3cret"); sshpass also apart.
bool takesGluedPassword(std::string_view program) {
  const std::string_view name =
      program.substr(program.rfind('/') == std::string_view::npos ? 0 : program.rfind('/') + 1);
  return isOneOf(name, {"mysql", "mysqldump", "mysqladmin", "mysqlimport", "mysqlcheck", "mysqlshow",
                        "mariadb", "mariadb-dump", "mariadb-admin", "sshpass"});
}

// The credentials that a command line an agent or a script prints carries in its flags: the value
// of a long flag whose name the rule judges secret ("--api-key X", "--password X"), the password of
// "-u user:pw" or "--user user:pw", and the password glued to "-p" after a program that takes it so
// (mysql and its kin; sshpass's "-p pw" too). An ordinary "-p 8080" or "mkdir -p" stays.
std::string withoutCommandLineSecrets(std::string text) {
  bool passwordProgram = false;  // on this line, after mysql, sshpass and their kin
  bool sshpass = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' || text[at] == '\r') passwordProgram = sshpass = false;
    if (!startsCommandWord(text, at)) continue;
    const std::size_t wordEnd = commandWordEnd(text, at);
    if (wordEnd == at) continue;
    const std::string_view word = std::string_view(text).substr(at, wordEnd - at);
    if (takesGluedPassword(word)) {
      passwordProgram = true;
      sshpass = word.ends_with("sshpass");
      at = wordEnd - 1;
      continue;
    }
    if (word.size() < 2 || word[0] != '-') continue;
    // The value after the flag and its blanks.
    std::size_t value = wordEnd;
    while (value < text.size() && isBlank(text[value])) ++value;
    const bool apart = value > wordEnd && value < text.size() && text[value] != '-';
    // A quoted value ('planted pw') is its text between the quotes.
    const std::string quote = apart ? quoteStartingAt(text, value) : std::string();
    if (!quote.empty()) value += quote.size();
    const std::size_t valueEnd = !apart          ? value
                                 : quote.empty() ? commandWordEnd(text, value)
                                                 : closingQuote(text, value, quote);
    const std::string_view given = std::string_view(text).substr(value, valueEnd - value);
    if (passwordProgram && word.starts_with("-p") && !word.starts_with("--")) {
      if (word.size() > 2) {
        at = replaceValue(text, at + 2, wordEnd) - 1;
      } else if (sshpass && apart && !given.empty()) {
        at = replaceValue(text, value, valueEnd) - 1;
      }
      continue;
    }
    if (!apart || given.empty()) continue;
    if (word == "-u" || word == "--user") {
      const std::size_t colon = given.find(':');
      if (colon != std::string_view::npos && colon + 1 < given.size())
        at = replaceValue(text, value + colon + 1, valueEnd) - 1;
      continue;
    }
    if (word.starts_with("--") && word.find('=') == std::string_view::npos &&
        ChildEnvironment::namesSecret(word.substr(2)) && couldBeCredential(given))
      at = replaceValue(text, value, valueEnd) - 1;
  }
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
      // JSON's true, false or null is no secret; an object or a list under a secret's name loses
      // every string in it and stays JSON.
      if (valueQuote.empty() && isJsonLiteral(text, from)) continue;
      if (valueQuote.empty() && from < text.size() && (text[from] == '{' || text[from] == '[') &&
          text.compare(from, Log::redactedMarker.size(), Log::redactedMarker) != 0) {
        at = maskStringsInside(text, from) - 1;
        continue;
      }
      from += valueQuote.size();
      std::size_t to = 0;
      if (isCredentialHeader(name)) {
        const HeaderCredential credential = headerCredential(text, from, isAuthorizationHeader(name));
        from = credential.maskFrom;
        to = valueQuote.empty() ? headerCredentialEnd(text, credential.credentialFrom)
                                : closingQuote(text, from, valueQuote);
      } else if (valueQuote.empty() && header && isCookieName(name)) {
        // A Cookie header's cookies, each after a "; ", run to the end of its line.
        to = lineEnd(text, from);
      } else {
        to = valueQuote.empty() ? unquotedValueEnd(text, from) : closingQuote(text, from, valueQuote);
      }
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
      if (isCredentialHeader(name)) from = headerCredential(text, from, isAuthorizationHeader(name)).maskFrom;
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
  return withoutCommandLineSecrets(
      redactSecretPatterns(withoutPrivateKeys(withoutAddressSecrets(std::move(result)))));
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
