// The application's recap template: the active template of the user's prompts.json in the
// Application Support folder, else of the stock file, else a built-in text; and the repair of an
// outdated stock "detailed" template in the user's copy, reported once.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace murmelvane {

struct PromptTemplateLoad {
  std::string prompt;
  std::string templateName;
  // Set only by the load that repaired the legacy template.
  std::optional<std::string> migrationNotice;
  bool operator==(const PromptTemplateLoad&) const = default;
};

// Reads both files afresh at every load; never throws. Problems are printed (the printer gets one
// line without its line break) and answered by falling back.
class PromptTemplateStore {
 public:
  static constexpr const char* fallbackTemplate =
      "Create a summary of this audio. Respond in the same language as the audio.";
  static constexpr const char* migrationNotice =
      "Old detailed recap prompt detected and updated to the current version. The previous stock prompt was "
      "missing current recap instructions or neutral company-name guidance.";

  using Printer = std::function<void(const std::string&)>;

  // The user's copy in the Application Support folder and the bundled stock file by default.
  explicit PromptTemplateStore(std::optional<std::filesystem::path> userFile = std::nullopt,
                               std::optional<std::filesystem::path> stockFile = defaultStockFile(),
                               Printer print = standardOutput());

  static std::optional<std::filesystem::path> defaultStockFile();
  static Printer standardOutput();

  PromptTemplateLoad loadPromptTemplate() const;
  // (text, id) of the active template of one copy; nullopt when the copy yields none.
  std::optional<std::pair<std::string, std::string>> loadPromptsFile(const std::filesystem::path& path) const;
  // Whether the user's copy was rewritten.
  bool migrateLegacyDetailedPromptIfNeeded(const std::filesystem::path& stockURL,
                                           const std::filesystem::path& userURL) const;

 private:
  std::filesystem::path userFile() const;

  std::optional<std::filesystem::path> userFile_;
  std::optional<std::filesystem::path> stockFile_;
  Printer print_;
};

}  // namespace murmelvane
