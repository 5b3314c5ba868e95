// The recap command's prompt templates: finding the user's and the stock prompts.json, the
// template in effect and its reported name, the stock template's upgrade, and rendering a prompt
// for a session with its meeting context, glossary and transcript notes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace murmelvane::cli {

struct PromptTemplateLoad {
  std::string templateText;
  // Present only when this load upgraded the stock "detailed" template in the user's file.
  std::optional<std::string> migrationWarning;
  // Present when a prompts.json exists but could not be read as an object, so a built-in or stock
  // template stands in for it.
  std::optional<std::string> fileProblem;
};

struct RenderedPromptInfo {
  std::string prompt;
  std::string source;  // "audio" or "transcript"
  std::string templateName;
  std::optional<std::int64_t> inputLength;
  std::optional<std::int64_t> fullTranscriptLength;
  std::optional<std::string> audioFile;
  std::optional<std::int64_t> audioFileSizeBytes;
  bool calendarEventInjected = false;
};

struct RecapPromptTemplates {
  static constexpr const char* defaultTemplate =
      "Create a detailed recap of this content. Include key topics, a recap, and action items. Respond in "
      "the same "
      "language as the content.";
  static constexpr const char* migrationWarningText =
      "Old detailed recap prompt detected and updated to the current version. The previous stock prompt was "
      "missing the new bullet-point recap instructions.";

  // prompts.json in the Application Support folder.
  static std::filesystem::path userPromptsURL();
  // The stock file among the installed resources, else beside the running executable; nullopt when
  // neither exists.
  static std::optional<std::filesystem::path> bundledPromptsURL();
  // Upgrades an outdated stock "detailed" template in the user's file from the stock file; true
  // when the user's file was rewritten. Silent.
  static bool migrateBundledDetailedPromptIfNeeded(const std::filesystem::path& userURL);
  static bool migrateBundledDetailedPromptIfNeeded(const std::filesystem::path& userURL,
                                                   const std::optional<std::filesystem::path>& stockURL);

  // The template in effect: --template as typed, else "active", else "detailed"; the built-in
  // default when no text can be read. Never fails.
  static PromptTemplateLoad loadPromptTemplate(const std::optional<std::string>& templateOption);
  // The name outputs and metadata report (trimmed; "detailed" when nothing else is named).
  static std::string activeTemplateName(const std::optional<std::string>& templateOption);

  // The "<calendar_event_info>" section of the session's meeting context, or "".
  static std::string buildCalendarEventInfoSection(const std::filesystem::path& sessionURL);
  static bool hasLinkedCalendarEvent(const std::filesystem::path& sessionURL);

  // The prompt: placeholders, wrapped input, meeting context, the glossary and (for a transcript,
  // that is when a wrapped input is given) the transcript notes.
  static std::string renderPromptTemplate(const std::string& templateText, const std::string& inputData,
                                          const std::string& outputLanguage,
                                          const std::filesystem::path& sessionURL,
                                          const std::optional<std::string>& fallbackWrappedInput);
};

}  // namespace murmelvane::cli
