// Reading the user's Codex configuration.
#include "core/agents/CodexConfig.h"

#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane {

namespace fs = std::filesystem;
using platform::Text;

namespace {

bool isQuote(char c) {
  return c == '"' || c == '\'';
}

std::string stripQuotes(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && isQuote(text[begin])) ++begin;
  std::size_t end = text.size();
  while (end > begin && isQuote(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// The value without a trailing comment: the text between the quotes of a quoted value, or an
// unquoted value up to its "#".
std::string valueWithoutComment(std::string_view value) {
  if (!value.empty() && isQuote(value.front())) {
    const std::size_t close = value.find(value.front(), 1);
    if (close != std::string_view::npos) return stripQuotes(value.substr(1, close - 1));
    return stripQuotes(value);
  }
  const std::size_t comment = value.find('#');
  return stripQuotes(Text::trim(value.substr(0, comment)));
}

}  // namespace

std::optional<std::string> CodexConfig::string(std::string_view key, std::string_view configText,
                                               EmptyValue empty) {
  for (const auto& rawLine : Text::splitLines(configText)) {
    const std::string line = Text::trim(rawLine);
    if (line.starts_with("[")) break;
    if (line.empty() || line.starts_with("#")) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (name.empty() || value.empty()) continue;
    if (Text::trim(name) != key) continue;
    std::string result = valueWithoutComment(Text::trim(value));
    if (result.empty() && empty == EmptyValue::absent) return std::nullopt;
    return result;
  }
  return std::nullopt;
}

std::optional<std::string> CodexConfig::fileText(const fs::path& homeDirectory) {
  // The user's own configuration, which dotfile managers often link.
  return platform::RegularFile::tryRead(homeDirectory / ".codex" / "config.toml",
                                        platform::RegularFile::Links::follow,
                                        platform::RegularFile::textLimit);
}

CodexConfig::Defaults CodexConfig::defaults(const fs::path& homeDirectory, EmptyValue empty) {
  const auto config = fileText(homeDirectory);
  if (!config) return {};
  return {string("model", *config, empty), string("model_reasoning_effort", *config, empty),
          string("service_tier", *config, empty)};
}

std::optional<std::string> CodexConfig::nonEmptyTrimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = Text::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

CodexConfig::Settings CodexConfig::resolve(const std::optional<std::string>& model,
                                           const std::optional<std::string>& reasoningEffort,
                                           const std::optional<std::string>& serviceTier,
                                           const Defaults& defaults) {
  auto pick = [](const std::optional<std::string>& setting, const std::optional<std::string>& configured) {
    if (auto value = nonEmptyTrimmed(setting)) return *value;
    return configured.value_or(defaultLabel);
  };
  return {pick(model, defaults.model), pick(reasoningEffort, defaults.reasoningEffort),
          pick(serviceTier, defaults.serviceTier)};
}

}  // namespace murmelvane
