// Rules for running the Codex command-line agent: command line, configuration scan, login and
// speed-tier parsing, concise failure line and the failure log.
#include "core/agents/CodexExec.h"

#include "platform/PrivateFiles.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>

#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane {
namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

namespace {

constexpr std::string_view kLoginChatGPT = "chatGPT";
constexpr std::string_view kLoginAPIKey = "apiKey";
constexpr std::string_view kLoginUnknown = "unknown";
constexpr std::size_t kRedactAbove = 40;
constexpr std::size_t kConciseLimit = 300;
constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kTierMarker = "unsupported service_tier";

std::string trimWhitespace(std::string_view text) {
  return Text::trim(text, Text::Set::whitespace);
}

bool isAsciiLetterOrDigit(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

char32_t asciiLower(char32_t c) {
  return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
}

// The trimmed, non-empty lines of a text.
std::vector<std::string> nonEmptyTrimmedLines(std::string_view text) {
  std::vector<std::string> lines;
  for (const std::string& line : Text::splitLines(text)) {
    std::string trimmed = trimWhitespace(line);
    if (!trimmed.empty()) lines.push_back(std::move(trimmed));
  }
  return lines;
}

std::string truncatedTo(std::string text, std::size_t limit) {
  if (Text::graphemeCount(text) <= limit) return text;
  return Text::graphemePrefix(text, limit - 1) + std::string(kEllipsis);
}

std::optional<long long> integerValue(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<unsigned long long>();
    if (number > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    return static_cast<long long>(number);
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e18) {
      return static_cast<long long>(number);
    }
  }
  return std::nullopt;
}

std::string iso8601Seconds(std::chrono::system_clock::time_point now) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char buffer[32];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(buffer, length);
}

}  // namespace

// MARK: Login kind

std::string CodexExec::rawValue(LoginKind kind) {
  switch (kind) {
    case LoginKind::chatGPT:
      return std::string(kLoginChatGPT);
    case LoginKind::apiKey:
      return std::string(kLoginAPIKey);
    case LoginKind::unknown:
      break;
  }
  return std::string(kLoginUnknown);
}

std::optional<CodexExec::LoginKind> CodexExec::loginKindFromRawValue(std::string_view raw) {
  if (raw == kLoginChatGPT) return LoginKind::chatGPT;
  if (raw == kLoginAPIKey) return LoginKind::apiKey;
  if (raw == kLoginUnknown) return LoginKind::unknown;
  return std::nullopt;
}

void to_json(Json& json, CodexExec::LoginKind kind) {
  json = CodexExec::rawValue(kind);
}

void from_json(const Json& json, CodexExec::LoginKind& kind) {
  const auto parsed = CodexExec::loginKindFromRawValue(json.get<std::string>());
  if (!parsed) throw CodexExec::LoginKindDecodingError(json.get<std::string>());
  kind = *parsed;
}

// MARK: Options

CodexExec::Options::Options(std::optional<std::string> model, std::optional<std::string> reasoningEffort,
                            std::optional<std::string> serviceTier, std::optional<std::string> outputPath)
    : model_(nonEmpty(model)),
      reasoningEffort_(nonEmpty(reasoningEffort)),
      serviceTier_(nonEmpty(serviceTier)),
      outputPath_(nonEmpty(outputPath)) {}

CodexExec::Options CodexExec::Options::withoutServiceTier() const {
  return Options(model_, reasoningEffort_,
                 serviceTier_ ? std::nullopt : std::optional<std::string>("default"), outputPath_);
}

CodexExec::LoginKindDecodingError::LoginKindDecodingError(const std::string& value)
    : Error("CodexExec", 2, "Unknown Codex login kind \"" + value + "\".") {}

CodexExec::UnsafeOptionError::UnsafeOptionError(const std::string& what, const std::string& value)
    : Error("CodexExec", 1,
            "The Codex " + what + " \"" + Text::singleLine(value) +
                "\" cannot be used: it may contain only letters, digits and . _ : / @ -") {}

const std::vector<CodexExec::ServiceTier>& CodexExec::selectableServiceTiers() {
  static const std::vector<ServiceTier> tiers{{"fast", "Fast"}, {"flex", "Flex"}};
  return tiers;
}

// MARK: Command line

bool CodexExec::isSafeOptionValue(std::string_view value) {
  if (value.empty()) return false;
  for (const char c : value) {
    const bool allowed = isAsciiLetterOrDigit(static_cast<unsigned char>(c)) || c == '.' || c == '_' ||
                         c == ':' || c == '/' || c == '@' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::vector<std::string> CodexExec::arguments(const Options& options,
                                              const std::vector<std::string>& isolation) {
  // The effort and tier end up inside a TOML string of a "-c" override; a quote or line break
  // there would let a preference rewrite the agent's configuration, so such values are refused.
  const std::pair<const std::optional<std::string>*, const char*> checked[] = {
      {&options.model(), "model"},
      {&options.reasoningEffort(), "reasoning effort"},
      {&options.serviceTier(), "service tier"},
  };
  for (const auto& [value, what] : checked) {
    if (*value && !isSafeOptionValue(**value)) throw UnsafeOptionError(what, **value);
  }

  std::vector<std::string> args{"--ask-for-approval",    "never",     "exec",     "--ephemeral",
                                "--skip-git-repo-check", "--sandbox", "read-only"};
  args.insert(args.end(), isolation.begin(), isolation.end());
  if (options.outputPath()) {
    args.push_back("-o");
    args.push_back(*options.outputPath());
  }
  if (options.model()) {
    args.push_back("-m");
    args.push_back(*options.model());
  }
  if (options.reasoningEffort()) {
    args.push_back("-c");
    args.push_back("model_reasoning_effort=\"" + *options.reasoningEffort() + "\"");
  }
  if (options.serviceTier()) {
    args.push_back("-c");
    args.push_back("service_tier=\"" + *options.serviceTier() + "\"");
  }
  args.push_back("-");
  return args;
}

std::vector<std::string> CodexExec::isolationArguments(const std::optional<std::string>& userConfig) {
  std::vector<std::string> args{"-c", "features.plugins=false", "-c", "features.hooks=false",
                                "-c", "features.apps=false",    "-c", "notify=[]"};
  for (const std::string& name : mcpServerNames(userConfig.value_or(""))) {
    args.push_back("-c");
    args.push_back("mcp_servers." + name + ".enabled=false");
  }
  return args;
}

// MARK: Configuration

std::vector<std::string> CodexExec::mcpServerNames(std::string_view config) {
  const KeyComponent serversKey{"mcp_servers", false};
  std::vector<std::string> names;
  const auto offer = [&](const KeyComponent& component) {
    if (component.quoted) return;
    std::string name = trimWhitespace(component.text);
    if (!isAddressableKey(name)) return;
    for (const std::string& existing : names) {
      if (existing == name) return;
    }
    names.push_back(std::move(name));
  };

  // Absent at the top level; inArrayOfTables stands for the marker path that equals no other.
  std::optional<std::vector<KeyComponent>> tablePath;
  bool inArrayOfTables = false;
  for (const std::string& rawLine : Text::splitLines(config)) {
    const std::string line = trimWhitespace(rawLine);
    if (line.empty() || line.starts_with("#")) continue;
    if (line.starts_with("[[")) {
      inArrayOfTables = true;
      tablePath.reset();
      continue;
    }
    if (line.starts_with("[") && Text::contains(line, "]")) {
      const std::size_t close = line.find(']');
      std::vector<KeyComponent> path = dottedKeys(std::string_view(line).substr(1, close - 1));
      if (path.size() >= 2 && path[0] == serversKey) offer(path[1]);
      tablePath = std::move(path);
      inArrayOfTables = false;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || inArrayOfTables) continue;
    const std::vector<KeyComponent> key = dottedKeys(std::string_view(line).substr(0, equals));
    if (tablePath) {
      if (tablePath->size() == 1 && (*tablePath)[0] == serversKey && !key.empty()) offer(key[0]);
    } else if (key.size() >= 2 && key[0] == serversKey) {
      offer(key[1]);
    }
  }
  return names;
}

std::vector<CodexExec::KeyComponent> CodexExec::dottedKeys(std::string_view text) {
  std::vector<KeyComponent> components;
  std::string current;
  bool heldQuote = false;
  char openQuote = 0;
  const auto finish = [&] {
    std::string trimmed = trimWhitespace(current);
    const bool quoted = heldQuote && !isAddressableKey(trimmed);
    components.push_back({std::move(trimmed), quoted});
    current.clear();
    heldQuote = false;
  };
  // Byte-wise is enough: the quotes and "." are ASCII and never part of a multi-byte sequence.
  for (const char c : text) {
    if (openQuote != 0) {
      if (c == openQuote) {
        openQuote = 0;
      } else {
        current.push_back(c);
      }
    } else if (c == '"' || c == '\'') {
      openQuote = c;
      heldQuote = true;
    } else if (c == '.') {
      finish();
    } else {
      current.push_back(c);
    }
  }
  finish();
  return components;
}

bool CodexExec::isAddressableKey(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!isAsciiLetterOrDigit(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  }
  return true;
}

fs::path CodexExec::userConfigURL(const std::map<std::string, std::string>& environment,
                                  const fs::path& homeDirectory) {
  if (const auto found = environment.find("CODEX_HOME"); found != environment.end()) {
    if (const auto folder = nonEmpty(found->second)) return fs::path(*folder) / "config.toml";
  }
  return homeDirectory / ".codex/config.toml";
}

// MARK: Login status

bool CodexExec::isLoggedIn(int32_t exitStatus, std::string_view output) {
  if (exitStatus != 0) return false;
  const std::string lower = Text::lowercased(output);
  if (Text::contains(lower, "not logged in")) return false;
  if (Text::contains(lower, "logged in")) return true;
  return Text::contains(lower, "api key configured");
}

CodexExec::LoginKind CodexExec::loginKind(std::string_view status) {
  const std::string lower = Text::lowercased(status);
  if (Text::contains(lower, "chatgpt")) return LoginKind::chatGPT;
  if (Text::contains(lower, "api key")) return LoginKind::apiKey;
  return LoginKind::unknown;
}

// MARK: Speed tiers

std::string CodexExec::displayName(std::string_view serviceTier) {
  const std::string trimmed = Text::trim(serviceTier);
  const std::string lower = Text::lowercased(trimmed);
  for (const ServiceTier& tier : selectableServiceTiers()) {
    if (tier.id == lower) return tier.label;
  }
  if (trimmed.empty()) return std::string(serviceTier);
  const std::string first = Text::graphemePrefix(trimmed, 1);
  return Text::uppercased(first) + trimmed.substr(first.size());
}

bool CodexExec::isServiceTier(std::string_view tier, LoginKind availableFor) {
  if (availableFor != LoginKind::chatGPT) return true;
  return Text::lowercased(Text::trim(tier)) != "flex";
}

std::optional<std::string> CodexExec::rejectedServiceTier(std::string_view text) {
  // The pattern: the marker (ignoring case), an optional ":", any run of white space and line
  // breaks, an optional quote, then the tier: a run of ASCII letters, digits, "_" and "-".
  const std::u32string chars = Text::toUtf32(text);
  const std::u32string marker = Text::toUtf32(kTierMarker);
  const auto isTierChar = [](char32_t c) { return isAsciiLetterOrDigit(c) || c == U'_' || c == U'-'; };
  for (std::size_t start = 0; start + marker.size() <= chars.size(); ++start) {
    bool matches = true;
    for (std::size_t i = 0; i < marker.size() && matches; ++i) {
      matches = asciiLower(chars[start + i]) == marker[i];
    }
    if (!matches) continue;
    std::size_t at = start + marker.size();
    if (at < chars.size() && chars[at] == U':') ++at;
    while (at < chars.size() && Text::isWhitespaceOrLineBreak(chars[at])) ++at;
    if (at < chars.size() && (chars[at] == U'"' || chars[at] == U'\'')) ++at;
    const std::size_t tierStart = at;
    while (at < chars.size() && isTierChar(chars[at])) ++at;
    if (at > tierStart) return Text::fromUtf32(std::u32string_view(chars).substr(tierStart, at - tierStart));
  }
  return std::nullopt;
}

std::string CodexExec::serviceTierFallbackNotice(std::string_view rejectedTier, LoginKind login) {
  const std::string name = displayName(rejectedTier);
  if (login == LoginKind::chatGPT)
    return name + " isn't available with your ChatGPT login; using the default speed.";
  return "Codex rejected the " + name + " speed; using the default speed.";
}

// MARK: Failure output

std::string CodexExec::redactingPrompt(const std::optional<std::string>& prompt, std::string_view text) {
  if (!prompt) return std::string(text);
  const std::string trimmed = Text::trim(*prompt);
  const std::size_t length = Text::graphemeCount(trimmed);
  if (length <= kRedactAbove) return std::string(text);
  return Text::replaceAll(text, trimmed, "[prompt omitted: " + std::to_string(length) + " characters]");
}

std::optional<std::string> CodexExec::conciseError(std::string_view output,
                                                   const std::optional<std::string>& prompt) {
  const std::vector<std::string> lines = nonEmptyTrimmedLines(redactingPrompt(prompt, output));
  if (lines.empty()) return std::nullopt;
  const auto finish = [](std::string line) { return truncatedTo(std::move(line), kConciseLimit); };

  // A service error in JSON beats any plain error line, wherever it stands.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (!line->starts_with("ERROR:")) continue;
    if (auto message = serviceErrorMessage(trimWhitespace(std::string_view(*line).substr(6)))) {
      return finish(std::move(*message));
    }
  }
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    std::string candidate;
    if (line->starts_with("ERROR:")) {
      candidate = trimWhitespace(std::string_view(*line).substr(6));
    } else if (line->starts_with("Error:") || line->starts_with("Error loading")) {
      candidate = *line;
    }
    if (!candidate.empty()) return finish(std::move(candidate));
  }
  for (const std::string& line : lines) {
    const std::string lower = Text::lowercased(line);
    if (Text::contains(lower, "requires a newer version") || Text::contains(lower, "unknown variant")) {
      return finish(line);
    }
  }
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const std::size_t marker = line->find(" ERROR ");
    if (marker == std::string::npos || Text::contains(*line, "rmcp::") || line->starts_with("hook:") ||
        line->starts_with("warning:")) {
      continue;
    }
    const std::size_t separator = line->find(": ", marker + 7);
    if (separator == std::string::npos) return std::nullopt;
    return finish(line->substr(separator + 2));
  }
  return std::nullopt;
}

std::optional<std::string> CodexExec::serviceErrorMessage(std::string_view json) {
  if (!json.starts_with("{")) return std::nullopt;
  const Json object = platform::JsonFile::parse(json);
  if (object.is_discarded() || !object.is_object()) return std::nullopt;

  const Json* nested = nullptr;
  if (const auto error = object.find("error"); error != object.end() && error->is_object()) nested = &*error;

  std::optional<std::string> message;
  if (nested != nullptr && nested->contains("message") && (*nested)["message"].is_string()) {
    message = (*nested)["message"].get<std::string>();
  } else if (const auto top = object.find("message"); top != object.end() && top->is_string()) {
    message = top->get<std::string>();
  }
  message = nonEmpty(message);
  if (!message) return std::nullopt;

  std::optional<long long> status;
  if (const auto top = object.find("status"); top != object.end()) status = integerValue(*top);
  if (!status && nested != nullptr) {
    if (const auto inner = nested->find("status"); inner != nested->end()) status = integerValue(*inner);
  }
  if (!status) return message;
  return *message + " (HTTP " + std::to_string(*status) + ")";
}

// MARK: Failure log

std::optional<fs::path> CodexExec::appendFailureLog(std::string_view output,
                                                    const std::vector<std::string>& arguments,
                                                    const std::optional<std::string>& prompt,
                                                    const fs::path& logURL,
                                                    std::chrono::system_clock::time_point now,
                                                    std::string* problem) {
  const auto refused = [problem](std::string why) -> std::optional<fs::path> {
    if (problem) *problem = std::move(why);
    return std::nullopt;
  };
  try {
    std::error_code made;
    if (!platform::PrivateFiles::createDirectories(logURL.parent_path(), made))
      return refused("Could not create the folder " + logURL.parent_path().string() + ": " + made.message());

    // Only the log itself is measured and removed: a link in its place is neither followed nor
    // taken away, and the append below refuses it.
    std::error_code error;
    if (fs::is_regular_file(fs::symlink_status(logURL, error))) {
      const std::uintmax_t size = fs::file_size(logURL, error);
      if (!error && size > failureLogSizeLimit) fs::remove(logURL, error);
    }

    std::string block = "=== " + iso8601Seconds(now) + " codex " + Text::join(arguments, " ") + "\n";
    block += Text::trim(redactingPrompt(prompt, output));
    block += "\n";

    const auto file =
        platform::RegularFile::openForWriting(logURL, platform::RegularFile::Write::appendOrCreate);
    if (!platform::PrivateFiles::writeAll(file.fd(), block))
      return refused("Could not write " + logURL.string() + ": " + std::strerror(errno));
    return logURL;
  } catch (const std::exception& failure) {
    return refused(failure.what());
  } catch (...) {
    return std::nullopt;
  }
}

fs::path CodexExec::defaultFailureLogURL() {
  return platform::Paths::logsDirectory() / "codex.log";
}

// MARK: Helpers

std::optional<std::string> CodexExec::nonEmpty(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = Text::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace murmelvane
