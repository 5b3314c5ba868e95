// The rename command's title sources.
#include "cli/rename/RenameTitler.h"

#include <set>
#include <vector>

#include "cli/recap/ToolAgents.h"
#include "core/agents/CodexExec.h"
#include "core/recap/GeminiTitleRequest.h"
#include "core/recap/SessionTitlePrompt.h"
#include "core/session/TitleSanitizer.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Text;

namespace {

std::string asciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::optional<std::string> cleaned(const std::optional<std::string>& reply) {
  return SessionTitlePrompt::cleanTitle(reply, SessionTitlePrompt::QuoteTrimming::untilStable);
}

}  // namespace

std::optional<std::string> RenameTitler::codexTitle(const std::string& content) {
  // The agent writes the title into a private folder, so no other user can read or plant it.
  std::optional<platform::TempDir> scratch;
  try {
    scratch.emplace("murmelvane-cli-codex-title-");
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const fs::path output = scratch->path() / "title.txt";
  std::optional<std::string> userConfig;
  try {
    userConfig = platform::AtomicFile::read(
        CodexExec::userConfigURL(platform::Process::currentEnvironment(), platform::Paths::home()),
        platform::RegularFile::Links::follow);
  } catch (const std::exception&) {
  }

  try {
    const CodexExec::Options options(std::nullopt, std::nullopt, std::nullopt, output.string());
    const auto result =
        ToolAgents::run(AgentKind::codex, ToolAgents::invocation(AgentKind::codex, std::nullopt),
                        CodexExec::arguments(options, CodexExec::isolationArguments(userConfig)),
                        SessionTitlePrompt::forContent(content), std::nullopt);
    if (result.status != 0) return std::nullopt;
    return cleaned(platform::AtomicFile::read(output));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> RenameTitler::geminiTitle(const std::string& content, const std::string& apiKey) {
  const auto outcome =
      GeminiTitleRequest::send(platform::GeminiClient(), SessionTitlePrompt::forContent(content), apiKey);
  return cleaned(outcome.text);
}

std::string RenameTitler::fallbackTitle(const std::string& meetingText) {
  static const std::set<std::string> excluded = {"topics", "recap", "action items", "meeting recap",
                                                 "summary"};
  const std::string label = "calendar event title:";
  for (const auto& raw : Text::splitLines(meetingText)) {
    std::string line = Text::trim(raw);
    // Lower-casing ASCII keeps byte offsets, so the positions found apply to the line itself.
    for (auto at = asciiLower(line).find(label); at != std::string::npos; at = asciiLower(line).find(label))
      line.erase(at, label.size());
    while (line.starts_with("#")) line.erase(0, 1);
    line = Text::trim(line);
    if (Text::graphemeCount(line) >= 4 && !excluded.contains(Text::lowercased(line)))
      return Text::graphemePrefix(line, 80);
  }
  return TitleSanitizer::fallbackTitle;
}

std::string RenameTitler::sanitize(const std::string& title) {
  return TitleSanitizer::sanitize(title);
}

}  // namespace murmelvane::cli
