// Logging with a category and a "[Tag] " lead, to stderr and, once set, the application's log file,
// and the one place that knows the process's secrets, so that no line logged or echoed shows them.
// Thread-safe; a line is written whole. Never throws and never fails the caller.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace murmelvane::platform {

class Log {
 public:
  enum class Level { debug, info, warning, error };

  Log(std::string category, std::string tag);  // tag without brackets, e.g. "Coordinator"

  void debug(std::string_view message) const { write(Level::debug, message); }
  void info(std::string_view message) const { write(Level::info, message); }
  void warning(std::string_view message) const { write(Level::warning, message); }
  void error(std::string_view message) const { write(Level::error, message); }
  void write(Level level, std::string_view message) const;

  const std::string& category() const { return category_; }

  // Process-wide settings. stderr gets "[Tag] message" lines; the file gets
  // "2026-12-14T08:44:41.123Z info coordinator [Tag] message" (UTC time, level, category).
  // The file is created 0600 (missing folders 0700) and appended to; an empty path stops file
  // logging. stderr is off until enabled (the tool's stderr carries its own messages); the
  // minimum level starts at info.
  static void setLogFile(const std::filesystem::path& path);
  static void setStderrEnabled(bool enabled);
  static void setMinimumLevel(Level level);
  static const char* levelName(Level level);  // "debug", "info", "warning", "error"

  // Known secrets, one registry for the whole process (every thread, every Log): every API key,
  // OAuth token, client secret, PKCE verifier or authorization code the process reads (from the
  // keyring, the environment or a settings file) or makes is registered where it is read or made;
  // from then on every log line, and every text the caller passes through redact() or
  // redactKnownSecrets() on its way out of the process, shows "[redacted]" in its place, in
  // whatever spelling carried it: its own, URL-encoded or escaped in a JSON string, split across
  // lines (a line break, with the blanks and tabs round it, as written or as a JSON string's "\n"
  // and "\t", or the "\\n" and "\\t" of JSON carried in a JSON string), as hex,
  // or inside base64 (a Basic credential's "user:key"), where the whole encoded text is masked.
  // Texts shorter than minimumSecretLength are not
  // registered, nor those shorter than unmixedSecretLength made of letters alone or of no letter at all: a
  // word, a number or a date that fills a secret's variable ("changeme", "password", "20260318") would turn
  // ordinary text into masks. The secrets of the environment (ChildEnvironment::secretsIn: the variables
  // whose names say they hold one, the passwords in addresses) are registered on first use. A secret stays
  // registered until the process ends.
  static constexpr std::size_t minimumSecretLength = 8;
  static constexpr std::size_t unmixedSecretLength = 16;
  static constexpr std::string_view redactedMarker = "[redacted]";
  static void registerSecret(std::string_view secret);
  // The text with every registered secret replaced and nothing else changed: for what the process
  // prints or shows of the user's own text (a transcript, a recap), which the spelling rules of
  // redact() could garble.
  static std::string redactKnownSecrets(std::string_view text);
  // The text with every registered secret replaced by redactedMarker (longest secrets first), and
  // so the values that name themselves secret by the rule that judges a child's environment
  // (ChildEnvironment::namesSecret: key=, access_token=, client_secret=, code_verifier=,
  // PGPASSWORD=, AWS_SESSION_TOKEN= and their kin) in a URL, a form or a NAME=value (blanks round
  // "=", URL-encoded once or more), an OAuth code= that is not a number, the same names as fields
  // of JSON, of a Python-style dictionary or of YAML and as XML elements, quoted either way or with
  // escaped quotes, every string of an object or a list under such a name (the JSON kept), an
  // Authorization or API-key header's credentials whatever its scheme (also as a parameter, and a
  // list of auth-parameters whole), a Cookie header's every cookie, a Bearer token, a private key
  // block's body, the credentials of a command line's flags ("--api-key X", "-u user:pw",
  // "mysql -pX"), and the secrets of every address (ChildEnvironment::addressSecrets: a
  // user-info's password, a signing or secret query parameter). JSON's escapes of printable characters
  // (\u003d for "=") are read as the characters first, and the text keeps them so: a JSON text stays the same
  // JSON.
  static std::string redact(std::string_view text);
  // Which names say their values are secrets is ChildEnvironment::namesSecret's rule, for a
  // variable of a child's environment and for a name in any text redact() reads alike.

  // A stream's text with every registered secret replaced as redactKnownSecrets() replaces them,
  // taken and passed on in pieces, with memory bounded by the longest secret rather than by the
  // text: what could begin a secret that the next piece completes (at most the longest spelling
  // of a registered secret, and the line breaks inside it) is held back, so that a secret split
  // between pieces is hidden still. Text is passed on at each line break and once a block of
  // text has gathered, and all of it by finish(). Not thread-safe: one per stream.
  class KnownSecretsStream {
   public:
    using Sink = std::function<void(std::string_view text)>;
    // The text taken in; what can be passed on now goes to `sink`.
    void write(std::string_view text, const Sink& sink);
    // Everything still held to `sink`, as the stream flushes or ends.
    void finish(const Sink& sink);

    // How much text is gathered before it is passed on without a line break.
    static constexpr std::size_t blockSize = 16 * 1024;

   private:
    void pass(bool whole, const Sink& sink);

    std::string held_;
    bool inEncoded_ = false;  // base64 holding a secret runs on from what was passed on
  };
  // Forgets the registered secrets, environment ones included (for tests).
  static void forgetSecretsForTesting();

 private:
  std::string category_;
  std::string tag_;
};

}  // namespace murmelvane::platform
