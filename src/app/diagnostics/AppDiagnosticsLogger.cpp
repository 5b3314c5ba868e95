// The diagnostics logger: normalisation of events, the observer and the rotating JSON-lines file.
#include "app/diagnostics/AppDiagnosticsLogger.h"

#include "app/diagnostics/DiagnosticsRedaction.h"
#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "murmelvane/Version.h"
#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

namespace {

constexpr std::size_t maxNameCharacters = 64;
constexpr std::size_t maxValueCharacters = 240;

std::string normalizedName(std::string_view text, std::string_view fallback) {
  std::string name = Text::lowercased(Text::trim(text));
  name = Text::replaceAll(name, " ", "_");
  name = Text::graphemePrefix(name, maxNameCharacters);
  return name.empty() ? std::string(fallback) : name;
}

// Group and other lose every permission: the log tells what the user recorded and when.
void makePrivate(int fd, mode_t privateMode) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return;
  if (info.st_uid != ::geteuid()) return;
  if ((info.st_mode & 077) != 0) ::fchmod(fd, (info.st_mode & 07777) & privateMode);
}

}  // namespace

Json DiagnosticsEntry::json() const {
  Json object = Json::object();
  object["ts"] = ts;
  object["cat"] = cat;
  object["event"] = event;
  object["level"] = level;
  if (appVersion) object["appVersion"] = *appVersion;
  object["fields"] = Json::object();
  for (const auto& [key, value] : fields) object["fields"][key] = value;
  return object;
}

AppDiagnosticsLogger::AppDiagnosticsLogger(fs::path logsDirectory, std::int64_t maxFileBytes)
    : logsDirectory_(std::move(logsDirectory)),
      maxFileBytes_(std::max(maxFileBytes, minimumMaxFileBytes)),
      queue_(queueName) {}

AppDiagnosticsLogger::~AppDiagnosticsLogger() = default;

std::optional<std::string> AppDiagnosticsLogger::currentAppVersion() {
  const std::string version = build::version;
  if (version.empty()) return std::nullopt;
  return version;
}

std::string AppDiagnosticsLogger::normalizedCategory(std::string_view category) {
  return normalizedName(category, "general");
}

std::string AppDiagnosticsLogger::normalizedEvent(std::string_view event) {
  return normalizedName(event, "event");
}

std::string AppDiagnosticsLogger::normalizedLevel(std::string_view level) {
  const std::string lowered = Text::lowercased(level);
  if (lowered == "debug" || lowered == "info" || lowered == "error") return lowered;
  if (lowered == "warn" || lowered == "warning") return "warn";
  return "info";
}

AppDiagnosticsLogger::Fields AppDiagnosticsLogger::sanitizedFields(const Fields& fields) {
  Fields sanitized;
  for (const auto& [key, value] : fields) {
    std::string cutKey = Text::graphemePrefix(key, maxNameCharacters);
    if (cutKey.empty()) continue;
    // Redacted before its lines are folded: a held key that a line break split is found across the
    // break, and would be found no more across the blank that takes the break's place.
    sanitized.emplace(std::move(cutKey), Text::graphemePrefix(Text::singleLine(platform::Log::redact(value)),
                                                              maxValueCharacters));
  }
  return sanitized;
}

void AppDiagnosticsLogger::log(std::string_view category, std::string_view event, std::string_view level,
                               const Fields& fields, const std::optional<std::string>& appVersion) {
  try {
    DiagnosticsEntry entry;
    entry.ts = platform::Dates::iso8601(std::chrono::system_clock::now(), true);
    entry.cat = normalizedCategory(category);
    entry.event = normalizedEvent(event);
    entry.level = normalizedLevel(level);
    entry.appVersion = appVersion;
    entry.fields = sanitizedFields(fields);

    queue_.async([this, entry] { write(entry); });

    Observer observer;
    {
      std::lock_guard lock(observerLock_);
      observer = eventObserver_;
    }
    if (observer) observer(entry);
  } catch (...) {
    // A diagnostics event must never disturb the component that reports it.
  }
}

void AppDiagnosticsLogger::setEventObserver(Observer observer) {
  std::lock_guard lock(observerLock_);
  eventObserver_ = std::move(observer);
}

void AppDiagnosticsLogger::waitForPendingWrites() {
  queue_.sync([] {});
}

bool AppDiagnosticsLogger::ensureFolder() {
  if (!platform::PrivateFiles::createDirectories(logsDirectory_)) {
    folderMadePrivate_ = false;
    return false;
  }
  if (!folderMadePrivate_) {
    const int fd = ::open(logsDirectory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      makePrivate(fd, 0700);
      ::close(fd);
    }
    folderMadePrivate_ = true;
  }
  return true;
}

void AppDiagnosticsLogger::write(const DiagnosticsEntry& entry) {
  try {
    const char* disabled = std::getenv(disableFileVariable);
    if (disabled != nullptr && std::string_view(disabled) == "1" &&
        logsDirectory_.lexically_normal() == platform::Paths::logsDirectory().lexically_normal()) {
      return;
    }
    // A folder that cannot be made loses this line; the next event tries again.
    if (!ensureFolder()) return;

    const std::string line =
        platform::JsonFile::compact(DiagnosticsRedaction::withoutSecrets(entry.json())) + "\n";
    const fs::path current = logsDirectory_ / currentFileName;
    const fs::path previous = logsDirectory_ / previousFileName;

    std::error_code error;
    const std::uintmax_t size = fs::file_size(current, error);
    if (!error && static_cast<std::int64_t>(size) + static_cast<std::int64_t>(line.size()) > maxFileBytes_) {
      fs::remove(previous, error);
      fs::rename(current, previous, error);
    }

    if (fs::exists(fs::symlink_status(current, error))) {
      // An existing log that cannot be opened is never replaced; only this line is lost. A link
      // or anything but a plain file in its place is never written through (nor made private:
      // that would change the mode of whatever it points at).
      const platform::RegularFile::Descriptor file =
          platform::RegularFile::openForWriting(current, platform::RegularFile::Write::append);
      makePrivate(file.fd(), 0600);
      platform::PrivateFiles::writeAll(file.fd(), line);
      return;
    }
    platform::AtomicFile::write(current, line, 0600);
  } catch (...) {
    // Losing one line is the worst a failed write may do.
  }
}

}  // namespace murmelvane::app
