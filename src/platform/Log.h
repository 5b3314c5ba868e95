// Logging with a category and a "[Tag] " lead, to stderr and, once set, the application's log file.
// Thread-safe; a line is written whole. Never throws and never fails the caller.
#pragma once

#include <filesystem>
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

 private:
  std::string category_;
  std::string tag_;
};

}  // namespace murmelvane::platform
