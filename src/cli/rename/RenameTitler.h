// The rename command's title step: the Codex agent, then Gemini when a key is known, then a line of
// the meeting's own text, and the folder-safe form of the winner. Nothing here prints or throws.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace murmelvane::cli {

struct RenameTitler {
  RenameTitler() = delete;

  // The agent's title for the prompt built from `content`, run in an empty private folder; nullopt
  // when it cannot run, fails or leaves no usable title.
  static std::optional<std::string> codexTitle(const std::string& content);
  // Gemini's title; nullopt on any failure.
  static std::optional<std::string> geminiTitle(const std::string& content, const std::string& apiKey);
  // The first line of the meeting's text (a "Calendar event title:" label and leading "#" removed)
  // of at least 4 characters that is no section name, cut to 80 characters; "Recording" when none.
  static std::string fallbackTitle(const std::string& meetingText);
  // The title as part of a folder name; never empty.
  static std::string sanitize(const std::string& title);
};

}  // namespace murmelvane::cli
