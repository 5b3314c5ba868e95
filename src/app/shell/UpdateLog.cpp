#include "app/shell/UpdateLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

namespace {

const platform::Log& updaterLog() {
  static const platform::Log log("shell", "Updater");
  return log;
}

}  // namespace

UpdateLog::UpdateLog() : UpdateLog(platform::Paths::logsDirectory()) {}

UpdateLog::UpdateLog(fs::path directory, const platform::Clock& clock)
    : directory_(std::move(directory)), file_(directory_ / fileName), clock_(clock) {}

UpdateLog::~UpdateLog() { flush(); }

std::string UpdateLog::line(platform::TimePoint time, bool isError, std::string_view message) {
  std::string text = "[" + platform::Dates::iso8601(time) + "] " + (isError ? "ERROR" : "INFO") + " ";
  text.append(message);
  text.push_back('\n');
  return text;
}

void UpdateLog::log(std::string_view message, bool isError) {
  if (isError) {
    updaterLog().error(message);
  } else {
    updaterLog().info(message);
  }
  queue_.async([text = line(clock_.now(), isError, message), file = file_, directory = directory_] {
    append(text, file, directory);
  });
}

void UpdateLog::flush() {
  queue_.sync([] {});
}

void UpdateLog::append(const std::string& text, const fs::path& file, const fs::path& directory) {
  platform::PrivateFiles::createDirectories(directory);

  struct stat status {};
  if (::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uint64_t>(status.st_size) > trimAboveBytes) {
    try {
      const std::string whole = platform::AtomicFile::read(file);
      const std::size_t from = whole.size() > keptBytes ? whole.size() - keptBytes : 0;
      platform::AtomicFile::write(file, std::string_view(whole).substr(from), 0600);
    } catch (const std::exception&) {
      // The file stays as it was; the line is still appended.
    }
  }

  try {
    const platform::RegularFile::Descriptor log =
        platform::RegularFile::openForWriting(file, platform::RegularFile::Write::append);
    platform::PrivateFiles::writeAll(log.fd(), text);
    return;
  } catch (const platform::RegularFileError& error) {
    // Anything but a missing log (a link, a FIFO) is refused, and the refusal logged.
    if (!error.isMissing()) return;
  }
  try {
    platform::AtomicFile::write(file, text, 0600);
  } catch (const std::exception&) {
  }
}

}  // namespace murmelvane::app
