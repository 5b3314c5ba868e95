// The settings file shared by the application and the tool.
#include "core/session/SettingsFile.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/ThreadChecks.h"
#include "platform/UnreadableInput.h"

namespace murmelvane {
namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;

namespace {
std::mutex& settingsLock() {
  static std::mutex lock;
  return lock;
}

bool isEmptySettingsFile(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error) && fs::file_size(file, error) == 0 && !error;
}

enum class Use { reading, writing };

std::atomic<bool> emptyFileFound{false};

// What identifies one version of the file: any change of it moves its change time.
struct FileStamp {
  fs::path path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileStamp& other) const {
    return path == other.path && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

std::optional<FileStamp> stampOf(const fs::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileStamp{file, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

// A file's times come from a coarse clock: two changes within one tick may leave the same stamp.
// A version is kept only once its last change is older than any tick, so that a later change always
// moves the change time (which, unlike the modification time, no one can set back).
bool isSettled(const FileStamp& stamp) {
  const auto changed = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(stamp.changed.tv_sec) + std::chrono::nanoseconds(stamp.changed.tv_nsec)));
  return changed < std::chrono::system_clock::now() - std::chrono::seconds(2);
}

// The last sound version read, so that a file with thousands of folders is parsed once rather than
// at every read of one of its keys (a launch reads it dozens of times). Guarded by settingsLock().
struct ReadCache {
  std::optional<FileStamp> stamp;
  std::shared_ptr<const Json> object;
};

ReadCache& readCache() {
  static ReadCache cache;
  return cache;
}

// The object of an existing file, or nullopt when the file is missing or empty. A damaged folder
// entry is left to the readers, which skip it; a write refuses it, as the file must not be replaced.
std::optional<Json> readChecked(const fs::path& file, Use use) {
  // Dotfile managers often link the settings file, so a link is followed here; one that leads
  // nowhere is damage like any other, never taken for a missing file that a write may create.
  if (const auto target = platform::RegularFile::danglingLink(file)) {
    throw SettingsError(SettingsError::unreadable, "settings.json could not be read, so nothing was changed: it is a link to " +
                                                       target->string() + ", which does not exist");
  }
  JsonFile::ReadResult result =
      JsonFile::readObject(file, platform::RegularFile::Links::follow, SettingsFile::sizeLimit);
  switch (result.status) {
    case JsonFile::Status::missing:
      return std::nullopt;
    case JsonFile::Status::notObject:
      throw SettingsError(SettingsError::notObject, "Existing settings.json is not a JSON object.");
    case JsonFile::Status::unreadable:
      if (isEmptySettingsFile(file)) {
        // An empty file holds no setting to lose: it reads as none and the next change writes it
        // whole, but that is said once rather than done without a word.
        emptyFileFound = true;
        platform::UnreadableInput::report(file, file.string() + " is empty",
                                          "The default settings are used, and the next change of a setting writes them to it.");
        return std::nullopt;
      }
      throw SettingsError(SettingsError::unreadable,
                          "settings.json could not be read, so nothing was changed: " + result.error);
    case JsonFile::Status::object:
      break;
  }
  if (use == Use::writing) {
    SettingsFile::checkTypes(result.object);
  } else {
    SettingsFile::checkTopLevelTypes(result.object);
  }
  return std::move(result.object);
}

// readChecked(file, Use::reading) without parsing a version read before; null when the file is
// missing or empty. Called under settingsLock().
std::shared_ptr<const Json> readSharedChecked(const fs::path& file) {
  ReadCache& cache = readCache();
  const std::optional<FileStamp> before = stampOf(file);
  if (before && cache.object && cache.stamp == before) return cache.object;
  auto read = readChecked(file, Use::reading);
  if (!read) return nullptr;
  auto object = std::make_shared<const Json>(std::move(*read));
  // Kept only when nothing wrote the file while it was read.
  if (before && isSettled(*before) && stampOf(file) == before) {
    cache.stamp = before;
    cache.object = object;
  }
  return object;
}

void requireType(const Json& settings, const char* key, bool (Json::*isType)() const noexcept,
                 const char* what) {
  const auto found = settings.find(key);
  if (found == settings.end() || ((*found).*isType)()) return;
  throw SettingsError(
      SettingsError::wrongType,
      std::string("settings.json is damaged, so nothing was changed: \"") + key + "\" is not " + what + ".");
}

bool isSameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

bool copyIfAbsent(const fs::path& source, const fs::path& target, std::string* failure) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(target, error))) return false;
  if (isSameFile(source, target)) return false;
  if (!fs::exists(source, error)) return false;
  fs::copy_file(source, target, fs::copy_options::none, error);
  if (error && failure) *failure = error.message();
  return !error;
}
}  // namespace

fs::path SettingsFile::path() {
  return platform::Paths::settingsFile();
}

SettingsError::SettingsError(Code code, std::string description)
    : Error(errorDomain, code, std::move(description)) {}

namespace {
std::atomic<SettingsFile::DamagedFile> damagedFilePolicy{SettingsFile::DamagedFile::refuse};
}  // namespace

void SettingsFile::setDamagedFilePolicy(DamagedFile policy) {
  damagedFilePolicy = policy;
}

namespace {
// read() without a copy of the object; null where read() gives nullopt.
std::shared_ptr<const Json> readShared(const char* caller) {
  // A plain read takes no file lock, but waits for the process's writer, which may itself wait for
  // the tool's lock on the file: it blocks as a read-modify-write does.
  platform::ThreadChecks::assertMayBlock(caller);
  std::lock_guard guard(settingsLock());
  const fs::path file = SettingsFile::path();
  try {
    return readSharedChecked(file);
  } catch (const SettingsError& error) {
    if (damagedFilePolicy != SettingsFile::DamagedFile::useDefaults) throw;
    platform::UnreadableInput::report(
        file, error.description(),
        "Murmelvane uses the default settings and leaves the file as it is until it is repaired.");
    return nullptr;
  }
}
}  // namespace

std::optional<Json> SettingsFile::read() {
  if (auto object = readShared("SettingsFile::read")) return *object;
  return std::nullopt;
}

std::shared_ptr<const Json> SettingsFile::shared() {
  if (auto object = readShared("SettingsFile::shared")) return object;
  static const auto empty = std::make_shared<const Json>(Json::object());
  return empty;
}

std::optional<SettingsError> SettingsFile::damage() {
  platform::ThreadChecks::assertMayBlock("SettingsFile::damage");
  std::lock_guard guard(settingsLock());
  try {
    readSharedChecked(path());
  } catch (const SettingsError& error) {
    return error;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

bool SettingsFile::foundEmptyFile() {
  return emptyFileFound.load();
}

void SettingsFile::checkTopLevelTypes(const Json& settings) {
  requireType(settings, "dataDirectory", &Json::is_string, "a text");
  requireType(settings, "activeCategory", &Json::is_string, "a text");
  requireType(settings, "categories", &Json::is_array, "a list");
  requireType(settings, "retentionPolicy", &Json::is_object, "an object");
  requireType(settings, "cloudSync", &Json::is_object, "an object");
}

void SettingsFile::checkTypes(const Json& settings) {
  checkTopLevelTypes(settings);
  const auto categories = settings.find("categories");
  if (categories == settings.end()) return;
  for (const Json& entry : *categories) {
    if (!entry.is_object()) {
      throw SettingsError(
          SettingsError::wrongType,
          "settings.json is damaged, so nothing was changed: a folder in \"categories\" is not an object.");
    }
    requireType(entry, "slug", &Json::is_string, "a text in a folder of \"categories\"");
    requireType(entry, "name", &Json::is_string, "a text in a folder of \"categories\"");
    requireType(entry, "retentionPolicy", &Json::is_object, "an object in a folder of \"categories\"");
  }
}

void SettingsFile::update(const std::function<void(Json&)>& change) {
  std::lock_guard guard(settingsLock());
  const fs::path file = path();
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) throw Error::fromErrno(error.value(), "Could not create " + file.parent_path().string());
  auto lock = platform::FileLock::forFile(file);
  const std::optional<Json> read = readChecked(file, Use::writing);
  Json settings = read.value_or(Json::object());
  // A change that changes nothing leaves the file as it is, in whatever layout it was written: the
  // text stands in for a copy of the object, which a file of many folders makes large.
  const std::string before = read ? settings.dump() : std::string();
  change(settings);
  if (read && settings.dump() == before) return;
  // Through a link: the user's dotfile manager keeps its link, and the file it leads to changes.
  JsonFile::writePretty(file, settings, 0600, platform::RegularFile::Links::follow);
}

fs::path SettingsFile::dataDirectory() {
  const auto settings = readShared("SettingsFile::read");
  if (!settings) return defaultDataDirectory();
  const auto it = settings->find("dataDirectory");
  if (it != settings->end() && it->is_string() && !it->get<std::string>().empty()) {
    // A literal "~" folder relative to the working directory is never what the user meant.
    return platform::Paths::expandTilde(it->get<std::string>());
  }
  return defaultDataDirectory();
}

fs::path SettingsFile::defaultDataDirectory() {
  return platform::Paths::defaultDataDirectory();
}

void SettingsFile::setDataDirectoryPath(Json& settings, const fs::path& folder) {
  settings["dataDirectory"] = folder.string();
}

fs::path SettingsFile::applicationSupportDirectory() {
  return platform::Paths::applicationSupport();
}

void SettingsFile::ensureApplicationSupportDirectory() {
  std::error_code error;
  fs::create_directories(applicationSupportDirectory(), error);
  if (error)
    throw Error::fromErrno(error.value(), "Could not create " + applicationSupportDirectory().string());
}

void SettingsFile::migrateAppFilesToApplicationSupport() {
  try {
    ensureApplicationSupportDirectory();
  } catch (const Error&) {
    // Each copy below then fails and says so.
  }
  static const char* const names[] = {"prompts.json",         "model-settings.json",
                                      "models.json",          "calendar-colors.json",
                                      "chrome-profiles.json", "calendar-google-accounts.backup.json"};
  for (const char* name : names) {
    std::string failure;
    const fs::path target = applicationSupportDirectory() / name;
    if (!copyIfAbsent(dataDirectory() / name, target, &failure) && !failure.empty()) {
      std::printf("Failed to migrate %s to Application Support: %s\n", name, failure.c_str());
    }
  }
}

void SettingsFile::migrateDataDirectoryFileIfNeeded(const std::string& name, const fs::path& destination) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(destination, error))) return;
  fs::create_directories(applicationSupportDirectory(), error);
  copyIfAbsent(dataDirectory() / name, destination, nullptr);
}

}  // namespace murmelvane
