// Logging with a category and a "[Tag] " lead, to stderr and, once set, the application's log file.
// Thread-safe; a line is written whole.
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

  // Process-wide settings.
  static void setLogFile(const std::filesystem::path& path);  // created 0600, appended
  static void setStderrEnabled(bool enabled);
  static void setMinimumLevel(Level level);

 private:
  std::string category_;
  std::string tag_;
};

}  // namespace murmelvane::platform
