// The settings file shared by the application and the tool.
#include "core/SettingsFile.h"

#include <cstdio>
#include <mutex>

#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"

namespace murmelvane {
namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;

namespace {
std::mutex& settingsLock() {
  static std::mutex lock;
  return lock;
}

constexpr const char* kDomain = "murmelvane.Settings";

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

fs::path SettingsFile::path() { return platform::Paths::settingsFile(); }

std::optional<Json> SettingsFile::read() {
  std::lock_guard guard(settingsLock());
  auto result = JsonFile::readObject(path());
  if (!result.isObject()) return std::nullopt;
  return result.object;
}

void SettingsFile::update(const std::function<void(Json&)>& change) {
  std::lock_guard guard(settingsLock());
  const fs::path file = path();
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) throw Error::fromErrno(error.value(), "Could not create " + file.parent_path().string());
  auto lock = platform::FileLock::forFile(file);

  Json settings = Json::object();
  if (fs::exists(fs::symlink_status(file, error))) {
    std::string bytes;
    try {
      bytes = platform::AtomicFile::read(file);
    } catch (const Error& readError) {
      throw SettingsError(kDomain, 2, "Could not read settings.json: " + readError.description());
    }
    if (!bytes.empty()) {
      Json parsed = JsonFile::parse(bytes);
      if (parsed.is_discarded()) {
        throw SettingsError(kDomain, 3, "Existing settings.json is not valid JSON; it was left unchanged.");
      }
      if (!parsed.is_object()) throw SettingsError(kDomain, 1, "Existing settings.json is not a JSON object.");
      settings = std::move(parsed);
    }
  }
  change(settings);
  JsonFile::writePretty(file, settings, 0600);
}

fs::path SettingsFile::dataDirectory() {
  const Json settings = readOrEmpty();
  const auto it = settings.find("dataDirectory");
  if (it != settings.end() && it->is_string() && !it->get<std::string>().empty()) {
    // A literal "~" folder relative to the working directory is never what the user meant.
    return platform::Paths::expandTilde(it->get<std::string>());
  }
  return defaultDataDirectory();
}

fs::path SettingsFile::defaultDataDirectory() { return platform::Paths::defaultDataDirectory(); }

void SettingsFile::setDataDirectoryPath(Json& settings, const fs::path& folder) {
  settings["dataDirectory"] = folder.string();
}

fs::path SettingsFile::applicationSupportDirectory() { return platform::Paths::applicationSupport(); }

void SettingsFile::ensureApplicationSupportDirectory() {
  std::error_code error;
  fs::create_directories(applicationSupportDirectory(), error);
  if (error) throw Error::fromErrno(error.value(), "Could not create " + applicationSupportDirectory().string());
}

void SettingsFile::migrateAppFilesToApplicationSupport() {
  try {
    ensureApplicationSupportDirectory();
  } catch (const Error&) {
    // Each copy below then fails and says so.
  }
  static const char* const names[] = {"prompts.json",         "model-settings.json",  "models.json",
                                      "calendar-colors.json", "chrome-profiles.json", "calendar-google-accounts.backup.json"};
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
