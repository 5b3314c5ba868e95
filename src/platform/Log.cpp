// Log lines to stderr and the application's log file, each written whole under one lock.
#include "platform/Log.h"

#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/ChildEnvironment.h"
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

struct SecretState {
  std::mutex mutex;
  std::vector<std::string> secrets;  // longest first, no duplicates; guarded by mutex
  bool environmentRead = false;      // guarded by mutex
};

SecretState& secretState() {
  static auto* shared = new SecretState();
  return *shared;
}

// Caller holds the mutex.
void insertSecret(SecretState& shared, std::string_view secret) {
  if (secret.size() < Log::minimumSecretLength) return;
  auto& list = shared.secrets;
  for (const std::string& known : list) {
    if (known == secret) return;
  }
  auto place = list.begin();
  while (place != list.end() && place->size() >= secret.size()) ++place;
  list.emplace(place, secret);
}

// Caller holds the mutex.
void readEnvironmentOnce(SecretState& shared) {
  if (shared.environmentRead) return;
  shared.environmentRead = true;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (ChildEnvironment::namesSecret(text.substr(0, equals))) insertSecret(shared, text.substr(equals + 1));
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
// key=, access_token=, refresh_token=, client_secret= (and their kin) in a URL or form, URL-encoded
// once more (token%3D…), the same names as fields of JSON, of a Python-style dictionary or of YAML,
// in snake or camel case (accessToken, clientSecret: our own settings and keyring items spell them
// so), quoted either way or with escaped quotes (JSON carried inside a JSON string), and the
// credentials of an Authorization header or a Bearer token.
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

// Names of fields and parameters whose value is a secret.
bool isSecretName(std::string_view name) {
  const std::string folded = foldedName(name);
  for (std::string_view known : {"key", "apikey", "accesstoken", "refreshtoken", "idtoken", "token", "clientsecret",
                                 "secret", "password", "xgoogapikey", "xapikey"}) {
    if (folded == known) return true;
  }
  return false;
}

// Names of request headers whose value is a credential.
bool isCredentialHeader(std::string_view name) {
  return isOneOf(name, {"authorization", "proxy-authorization", "x-goog-api-key", "x-api-key", "api-key"});
}

// An unquoted "name: value" is prose as often as it is a field ("Missing key: set it in Settings"),
// so only the names no sentence starts with count there.
bool isUnquotedFieldName(std::string_view name) {
  const std::string folded = foldedName(name);
  return isSecretName(name) && folded != "key" && folded != "token";
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool endsValue(char c) {
  return c == '&' || c == '"' || c == '\'' || c == '<' || c == '>' || c == ',' || c == ';' || c == ')' || c == ']' ||
         c == '}' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\\';
}

// "%26" (&), "%20" (space) and the encoded quotes and separators end a URL-encoded value; "%2F" and
// the like are part of it.
bool endsEncodedValue(const std::string& text, std::size_t at) {
  if (text[at] != '%' || at + 2 >= text.size()) return false;
  const std::string code = Text::lowercased(text.substr(at + 1, 2));
  return code == "26" || code == "20" || code == "22" || code == "27" || code == "2c" || code == "3b";
}

bool isTokenChar(char c) {
  return isNameChar(c) || c == '.' || c == '~' || c == '+' || c == '/' || c == '=';
}

// Replaces text[from, to) with the marker (unless it is one already); returns where scanning goes on.
std::size_t replaceValue(std::string& text, std::size_t from, std::size_t to) {
  if (text.compare(from, Log::redactedMarker.size(), Log::redactedMarker) == 0) return from + Log::redactedMarker.size();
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

std::string redactSecretPatterns(std::string text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const bool encoded = c == '%' && at + 2 < text.size() && text[at + 1] == '3' && (text[at + 2] == 'D' || text[at + 2] == 'd');
    if (c == '=' || c == ':' || encoded) {
      // The name before: a word, or a word in quotes of either kind, escaped or not.
      std::size_t end = at;
      if (c == ':') {
        while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
      }
      const std::string quote = quoteEndingAt(text, end);
      end -= quote.size();
      std::size_t start = end;
      while (start > 0 && isNameChar(text[start - 1])) --start;
      // A name just after "%XX" (an encoded & or ?) starts after the code.
      if (!quote.size() && start > 0 && text[start - 1] == '%' && end - start > 2 && isHexDigit(text[start]) &&
          isHexDigit(text[start + 1]))
        start += 2;
      if (start == end) continue;
      if (!quote.empty() && (start < quote.size() || text.compare(start - quote.size(), quote.size(), quote) != 0))
        continue;
      if (c == '=' && quote.empty() && end != at) continue;
      const std::string_view name = std::string_view(text).substr(start, end - start);
      const bool header = c == ':' && quote.empty();
      if (header ? !(isCredentialHeader(name) || isUnquotedFieldName(name)) : !isSecretName(name)) continue;
      std::size_t from = at + (encoded ? 3 : 1);
      while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
      if (const std::string valueQuote = quoteStartingAt(text, from); !valueQuote.empty()) {
        from += valueQuote.size();
        const std::size_t to = closingQuote(text, from, valueQuote);
        at = replaceValue(text, from, to) - 1;
        continue;
      }
      // A header's scheme word ("Basic", "Bearer") stays; its credentials go.
      std::size_t scheme = from;
      while (scheme < text.size() && isNameChar(text[scheme])) ++scheme;
      if (header && isCredentialHeader(name) && scheme < text.size() && text[scheme] == ' ' &&
          isOneOf(std::string_view(text).substr(from, scheme - from), {"basic", "bearer", "digest", "token"}))
        from = scheme + 1;
      std::size_t to = from;
      while (to < text.size() && !endsValue(text[to]) && !endsEncodedValue(text, to)) ++to;
      at = replaceValue(text, from, to) - 1;
    } else if ((c == 'b' || c == 'B') && startsWithWord(text, at, "bearer ")) {
      const std::size_t from = at + 7;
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
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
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
    SecretState& shared = secretState();
    std::lock_guard<std::mutex> lock(shared.mutex);
    readEnvironmentOnce(shared);
    insertSecret(shared, secret);
  } catch (...) {
    // Out of memory: the secret stays unknown rather than failing the read that found it.
  }
}

std::string Log::redact(std::string_view text) {
  std::string result(text);
  SecretState& shared = secretState();
  std::lock_guard<std::mutex> lock(shared.mutex);
  readEnvironmentOnce(shared);
  for (const std::string& secret : shared.secrets) {
    if (result.find(secret) != std::string::npos) result = Text::replaceAll(result, secret, redactedMarker);
  }
  return redactSecretPatterns(std::move(result));
}

bool Log::namesSecret(std::string_view name) { return isSecretName(name); }

void Log::forgetSecretsForTesting() {
  SecretState& shared = secretState();
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.secrets.clear();
  shared.environmentRead = false;
}

void Log::setStderrEnabled(bool enabled) {
  logState().stderrEnabled.store(enabled);
}

void Log::setMinimumLevel(Level level) {
  logState().minimumLevel.store(static_cast<int>(level));
}

}  // namespace murmelvane::platform
