// The user glossary: its file names, reading the file, its terms and the recap prompt section.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane {

struct Glossary {
  static constexpr std::string_view fileName = "recap-glossary.txt";
  // Still read when the current file is missing.
  static constexpr std::string_view legacyFileName = "glossary.txt";

  // Where the application keeps the glossary: the Application Support folder.
  static std::filesystem::path defaultFileURL();

  // One term per line; blank and "#" lines are skipped, and a term that repeats an earlier one
  // ignoring case is dropped (first spelling wins, order of first appearance kept).
  static std::vector<std::string> terms(std::string_view text);

  // One file as read: its text, or why there is none. A file that exists but cannot be read or is
  // not UTF-8 is `unreadable`, never an empty glossary, so that an editor does not write over it.
  struct FileRead {
    enum class Status { missing, text, unreadable };
    Status status = Status::missing;
    std::string text;  // without a leading byte-order mark; "" unless `text`
    bool operator==(const FileRead&) const = default;
  };
  // Never throws.
  static FileRead readFile(const std::filesystem::path& fileURL);

  // The file's UTF-8 text, or "" when there is none or it cannot be read. The legacy file is
  // consulted only when the current file does not exist: an unreadable current file means no
  // glossary rather than a silently resurrected old one. Never throws.
  static std::string readText(const std::filesystem::path& fileURL,
                              const std::optional<std::filesystem::path>& legacyFileURL = std::nullopt);
  static std::vector<std::string> readTerms(
      const std::filesystem::path& fileURL,
      const std::optional<std::filesystem::path>& legacyFileURL = std::nullopt);

  // The "<glossary>" section appended to a recap prompt, or "" for no terms. The terms are used as
  // given (callers pass the output of terms()).
  static std::string promptSection(const std::vector<std::string>& terms);
};

}  // namespace murmelvane
