// The Claude Code agent's rules.
#include "core/agents/ClaudeCodeExec.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "platform/Text.h"

namespace murmelvane {

using platform::Json;
using platform::Text;

namespace {

std::optional<std::string> nonBlankVariable(const std::map<std::string, std::string>& environment,
                                            const char* name) {
  const auto found = environment.find(name);
  if (found == environment.end() || Text::trim(found->second).empty()) return std::nullopt;
  return found->second;
}

std::optional<std::string> optionalString(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

bool isVersionByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Compares element by element; a list that runs out first is the smaller one.
bool isSmaller(const std::vector<int>& a, const std::vector<int>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a.size() < b.size();
}

}  // namespace

ClaudeCodeExec::ReplyError::ReplyError(std::string message)
    : Error("ClaudeCodeExec", 1, std::move(message)) {}

std::vector<std::string> ClaudeCodeExec::arguments(const std::string& model, const std::string& effort) {
  return {"-p",
          "--no-session-persistence",
          "--tools",
          "",
          "--output-format",
          "json",
          "--model",
          model,
          "--effort",
          effort,
          "--permission-mode",
          "default"};
}

std::optional<std::string> ClaudeCodeExec::billingEnvironmentIssue(
    const std::map<std::string, std::string>& environment) {
  if (nonBlankVariable(environment, "ANTHROPIC_API_KEY")) {
    return "ANTHROPIC_API_KEY is set. Claude Code would use API billing instead of the Claude subscription, "
           "so "
           "Murmelvane will not run Claude Code.";
  }
  for (const char* name : {"CLAUDE_CODE_USE_BEDROCK", "CLAUDE_CODE_USE_VERTEX"}) {
    if (nonBlankVariable(environment, name)) {
      return std::string(name) + " is set. Murmelvane requires " + subscriptionAuthMethod +
             " subscription auth for Claude Code recaps.";
    }
  }
  return std::nullopt;
}

ClaudeCodeExec::AuthReadiness ClaudeCodeExec::authReadiness(std::string_view output) {
  const Json parsed = platform::JsonFile::parse(output);
  if (parsed.is_discarded() || !parsed.is_object()) {
    AuthReadiness result;
    if (!output.empty()) result.loginStatus = std::string(output);
    result.message = "Claude Code auth status was not valid JSON.";
    return result;
  }
  const auto loggedInValue = parsed.find("loggedIn");
  const bool loggedIn =
      loggedInValue != parsed.end() && loggedInValue->is_boolean() && loggedInValue->get<bool>();
  const std::string authMethod = optionalString(parsed, "authMethod").value_or("unknown");
  const std::string apiProvider = optionalString(parsed, "apiProvider").value_or("unknown");
  const auto email = optionalString(parsed, "email");
  const auto subscription = optionalString(parsed, "subscriptionType");

  std::vector<std::string> parts;
  if (email) parts.push_back("email=" + *email);
  parts.push_back("authMethod=" + authMethod);
  parts.push_back("apiProvider=" + apiProvider);
  if (subscription) parts.push_back("subscription=" + *subscription);

  AuthReadiness result;
  result.loginStatus = Text::join(parts, ", ");
  const std::string service = subscriptionAuthMethod;
  if (!loggedIn) {
    result.message = "Claude Code is installed, but not logged in.";
  } else if (authMethod == service && apiProvider == "firstParty") {
    result.isReady = true;
    result.message = "Claude Code is ready with " + service + " subscription auth.";
  } else {
    result.message =
        "Claude Code is not using " + service +
        " subscription auth. Run claude auth login and avoid API-key/Console auth for Murmelvane.";
  }
  return result;
}

std::int64_t ClaudeCodeExec::jsonIntValue(const Json* value) {
  if (value == nullptr) return 0;
  if (value->is_number_integer()) {
    if (value->is_number_unsigned()) {
      const auto unsignedValue = value->get<std::uint64_t>();
      return unsignedValue > static_cast<std::uint64_t>(INT64_MAX) ? 0
                                                                   : static_cast<std::int64_t>(unsignedValue);
    }
    return value->get<std::int64_t>();
  }
  if (value->is_number_float()) {
    const double number = std::trunc(value->get<double>());
    // Beyond the integer range there is no sensible count.
    if (!std::isfinite(number) || number >= 9.2233720368547758e18 || number < -9.2233720368547758e18)
      return 0;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_string()) {
    const std::string text = value->get<std::string>();
    std::size_t index = 0;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) ++index;
    if (index == text.size()) return 0;
    for (std::size_t digit = index; digit < text.size(); ++digit) {
      if (text[digit] < '0' || text[digit] > '9') return 0;
    }
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return 0;
    return parsed;
  }
  return 0;
}

ClaudeCodeExec::Reply ClaudeCodeExec::parseReply(std::string_view standardOutput,
                                                 const std::string& requestedModel) {
  const Json reply = platform::JsonFile::parse(standardOutput);
  if (reply.is_discarded() || !reply.is_object()) throw ReplyError("Claude Code returned invalid JSON");

  if (const auto isError = reply.find("is_error");
      isError != reply.end() && isError->is_boolean() && isError->get<bool>()) {
    std::string message = "Claude Code returned an error";
    if (const auto errors = reply.find("errors"); errors != reply.end() && errors->is_array()) {
      std::vector<std::string> lines;
      bool allText = true;
      for (const auto& item : *errors) {
        if (!item.is_string()) {
          allText = false;
          break;
        }
        lines.push_back(item.get<std::string>());
      }
      if (allText) message = Text::join(lines, "\n");
    }
    throw ReplyError(message);
  }

  std::string text;
  if (const auto found = reply.find("result"); found != reply.end() && found->is_string()) {
    text = Text::trim(found->get<std::string>());
  }
  if (text.empty()) throw ReplyError("Claude Code returned an empty recap");

  // Each count is clamped so that the sums cannot overflow.
  auto count = [&](const char* key) -> std::int64_t {
    const auto usage = reply.find("usage");
    if (usage == reply.end() || !usage->is_object()) return 0;
    const auto value = usage->find(key);
    const std::int64_t number = jsonIntValue(value == usage->end() ? nullptr : &*value);
    return std::clamp<std::int64_t>(number, -(INT64_MAX / 8), INT64_MAX / 8);
  };
  Reply result;
  result.text = text;
  result.model = requestedModel;
  if (const auto models = reply.find("modelUsage");
      models != reply.end() && models->is_object() && !models->empty()) {
    result.model = models->begin().key();  // keys are kept in ascending order
  }
  result.promptTokens =
      count("input_tokens") + count("cache_creation_input_tokens") + count("cache_read_input_tokens");
  result.responseTokens = count("output_tokens");
  result.totalTokens = result.promptTokens + result.responseTokens;
  if (const auto reason = reply.find("stop_reason"); reason != reply.end() && reason->is_string()) {
    result.stopReason = reason->get<std::string>();
  }
  return result;
}

std::optional<std::string> ClaudeCodeExec::resultText(std::string_view standardOutput) {
  const Json reply = platform::JsonFile::parse(standardOutput);
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  if (const auto isError = reply.find("is_error");
      isError != reply.end() && isError->is_boolean() && isError->get<bool>()) {
    return std::nullopt;
  }
  return optionalString(reply, "result");
}

std::vector<std::string> ClaudeCodeExec::modelAliases(std::string_view helpText) {
  const std::size_t option = helpText.find("--model");
  if (option == std::string_view::npos) return {};
  const std::string_view section = helpText.substr(option + 7);
  // The last option's text is owned here: the cut copy must outlive the matching below.
  const std::size_t next = section.find("\n  -");
  const std::string text = next != std::string_view::npos ? std::string(section.substr(0, next))
                                                          : Text::graphemePrefix(section, 600);
  static const std::regex alias("'([a-z][a-z0-9.-]*)'");
  std::vector<std::string> aliases;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), alias); it != std::sregex_iterator(); ++it) {
    const std::string word = (*it)[1].str();
    if (word.starts_with("claude-")) continue;
    if (std::find(aliases.begin(), aliases.end(), word) == aliases.end()) aliases.push_back(word);
  }
  return aliases;
}

std::map<std::string, std::string> ClaudeCodeExec::scanModelVersions(
    const std::filesystem::path& executable) {
  std::map<std::string, std::string> result;
  const int fd = ::open(executable.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return result;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
    ::close(fd);
    return result;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return result;
  const std::string_view bytes(static_cast<const char*>(mapped), size);

  std::map<std::string, std::vector<int>> newest;
  const std::string_view marker = "claude-";
  for (std::size_t at = bytes.find(marker); at != std::string_view::npos; at = bytes.find(marker, at)) {
    std::size_t end = at + marker.size();
    while (end < bytes.size() && end - (at + marker.size()) < 48 &&
           isVersionByte(static_cast<unsigned char>(bytes[end])))
      ++end;
    const std::string token(bytes.substr(at + marker.size(), end - at - marker.size()));
    at = end;
    std::vector<std::string> pieces;
    for (auto& piece : Text::split(token, "-")) {
      if (!piece.empty()) pieces.push_back(piece);
    }
    if (pieces.size() < 2) continue;
    std::vector<int> version;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      const std::string& piece = pieces[i];
      if (piece.size() > 2 || piece.find_first_not_of("0123456789") != std::string::npos) break;
      const int number = std::atoi(piece.c_str());
      if (number > 20) break;
      version.push_back(number);
    }
    if (version.empty()) continue;
    auto& stored = newest[pieces.front()];
    if (stored.empty() || isSmaller(stored, version)) stored = version;
  }
  ::munmap(mapped, size);
  for (const auto& [family, version] : newest) {
    std::vector<std::string> parts;
    for (const int number : version) parts.push_back(std::to_string(number));
    result[family] = Text::join(parts, ".");
  }
  return result;
}

}  // namespace murmelvane
