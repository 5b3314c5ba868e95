// The update log: what the update checks do, as lines of `updates.log` in the log folder
// ("[2026-12-15T16:40:00Z] INFO message"), and the same messages in the process log under the
// "Updater" tag. The file is private (0600) and keeps itself small: once it passes 200000 bytes,
// only its last 100000 bytes are kept before the next line.
//
// Threading: `log` may be called from any thread and returns at once; the file work runs on the
// log's own serial queue, so lines land in the order they were logged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

class UpdateLog {
 public:
  static constexpr const char* fileName = "updates.log";
  static constexpr std::uint64_t trimAboveBytes = 200000;
  static constexpr std::uint64_t keptBytes = 100000;

  // The application's: `updates.log` in the log folder (~/.local/state/Murmelvane).
  UpdateLog();
  explicit UpdateLog(std::filesystem::path directory, const platform::Clock& clock = platform::Clock::system());
  // Writes the lines already logged, then returns.
  ~UpdateLog();
  UpdateLog(const UpdateLog&) = delete;
  UpdateLog& operator=(const UpdateLog&) = delete;

  void log(std::string_view message, bool isError = false);
  void info(std::string_view message) { log(message, false); }
  void error(std::string_view message) { log(message, true); }
  // Returns once every line logged before is in the file (or given up on).
  void flush();

  const std::filesystem::path& file() const { return file_; }

  // One line of the file, its line feed included; the message is written unchanged.
  static std::string line(platform::TimePoint time, bool isError, std::string_view message);
  // The file work of one line: the folder made when missing, the file cut to its last `keptBytes`
  // when it passed `trimAboveBytes`, then the line appended (a new file is created 0600). Every
  // failure is swallowed: a line that cannot be written is missing from the file, and the lines
  // already there are never replaced by it. A link in the file's place is never followed.
  static void append(const std::string& line, const std::filesystem::path& file,
                     const std::filesystem::path& directory);

 private:
  std::filesystem::path directory_;
  std::filesystem::path file_;
  const platform::Clock& clock_;
  platform::SerialQueue queue_{"murmelvane.updates.log"};
};

}  // namespace murmelvane::app
