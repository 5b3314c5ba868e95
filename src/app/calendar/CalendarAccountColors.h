// The lasting display colour of each connected Google account, from a palette of ten, kept in
// calendar-colors.json in the Application Support folder (account e-mail, as passed, to colour).
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace murmelvane::app {

// Threading: any thread; the colours are guarded by a lock.
class CalendarAccountColors {
 public:
  static constexpr std::array<const char*, 10> palette = {"#4285F4", "#46BDC6", "#34A853", "#7B1FA2",
                                                          "#FBBC04", "#FF6D01", "#00ACC1", "#8E24AA",
                                                          "#E91E63", "#EA4335"};

  explicit CalendarAccountColors(std::filesystem::path file);

  // Replaces the colours with the file's when it reads as a JSON object of strings; otherwise they
  // stay as they are.
  void reload();
  // The stored colour, else the first palette colour not in use (when all are, the one at the
  // number of stored colours modulo 10), stored and written to the file (a failed write keeps it for
  // this run).
  std::string color(const std::string& email);
  std::map<std::string, std::string> colors() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> colors_;
};

}  // namespace murmelvane::app
