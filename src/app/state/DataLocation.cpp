// The data folder, read off the main thread and published.
#include "app/state/DataLocation.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "core/session/SettingsFile.h"
#include "platform/DirectoryWatch.h"
#include "platform/Log.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

namespace {

const platform::Log& locationLog() {
  static const platform::Log instance("shell", "DataLocation");
  return instance;
}

std::optional<fs::path> readSettings() {
  try {
    // The application runs on the defaults of a file it cannot use, but a file that turned
    // unreadable under it says nothing about where the sessions are.
    if (const auto damage = SettingsFile::damage()) {
      locationLog().warning("Could not read the data folder's setting: " + damage->description());
      return std::nullopt;
    }
    return SettingsFile::dataDirectory();
  } catch (const Error& error) {
    locationLog().warning("Could not read the data folder's setting: " + error.description());
    return std::nullopt;
  }
}

}  // namespace

// What workers share with the location: the folder published last, and the readings in order.
struct DataLocation::Shared {
  Reader read;
  std::mutex mutex;
  std::optional<fs::path> published;  // guarded by mutex
  std::atomic<std::uint64_t> readings{0};
  // Set by the location: hands a reading (its number, the folder or none, whether it stands in
  // for an unreadable file) to the main thread.
  std::function<void(std::uint64_t, std::optional<fs::path>, bool)> deliver;  // guarded by mutex

  std::optional<fs::path> current() {
    std::lock_guard lock(mutex);
    return published;
  }
  // A worker's reading of settings.json, handed to the location too.
  std::optional<fs::path> readAndDeliver(bool defaultWhenUnreadable) {
    platform::ThreadChecks::assertMayBlock("DataLocation reading");
    const std::uint64_t number = ++readings;
    auto path = read();
    const bool standIn = !path && defaultWhenUnreadable;
    if (standIn) path = SettingsFile::defaultDataDirectory();
    std::function<void(std::uint64_t, std::optional<fs::path>, bool)> to;
    {
      std::lock_guard lock(mutex);
      to = deliver;
    }
    if (to) to(number, path, standIn);
    return path;
  }
};

DataLocation::Options DataLocation::standard() {
  Options options;
  options.read = readSettings;
  options.settingsFolder = SettingsFile::path().parent_path();
  return options;
}

DataLocation::DataLocation(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), shared_(std::make_shared<Shared>()) {
  if (!options_.tasks) throw std::invalid_argument("DataLocation needs a task scope");
  shared_->read = options_.read ? options_.read : readSettings;
  shared_->deliver = [ref = lifeline_.ref(), this](std::uint64_t number, std::optional<fs::path> path, bool standIn) {
    ref.post([this, number, path = std::move(path), standIn]() mutable { publish(number, std::move(path), standIn); });
  };
  if (options_.settingsFolder) {
    const std::string fileName = SettingsFile::path().filename().string();
    watch_ = std::make_shared<platform::DirectoryWatch>(
        [ref = lifeline_.ref(), this, fileName](const std::vector<platform::DirectoryWatch::Change>& changes) {
          for (const auto& change : changes) {
            if (change.name != fileName) continue;
            ref.post([this] { reload(); });
            return;
          }
        });
    // Set up on a worker: it touches the folder.
    options_.tasks.run([watch = std::weak_ptr<platform::DirectoryWatch>(watch_),
                        folder = *options_.settingsFolder](std::stop_token) {
      if (const auto watching = watch.lock()) watching->watch({folder});
    });
  }
  reload();
}

DataLocation::~DataLocation() {
  lifeline_.end();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->deliver = nullptr;
  }
  // The watch's thread ends before the rest goes.
  watch_.reset();
}

void DataLocation::reload() {
  platform::ThreadChecks::assertMainThread("DataLocation::reload");
  options_.tasks.run([shared = shared_](std::stop_token) { shared->readAndDeliver(true); });
}

void DataLocation::publish(std::uint64_t number, std::optional<fs::path> path, bool standIn) {
  // Readings may end out of order: an older one never undoes a newer one.
  if (number <= lastReading_) return;
  lastReading_ = number;
  // The default stands in only for a folder not known yet.
  if (!path || (standIn && path_)) return;
  if (path_ == path) return;
  const bool wasKnown = path_.has_value();
  path_ = std::move(path);
  {
    std::lock_guard lock(shared_->mutex);
    shared_->published = path_;
  }
  emit pathChanged();
  if (!wasKnown) emit isKnownChanged();
}

std::optional<fs::path> DataLocation::current() const { return shared_->current(); }

fs::path DataLocation::directory() const { return directoryReader()(); }

std::function<std::optional<fs::path>()> DataLocation::currentReader() const {
  return [shared = shared_] { return shared->current(); };
}

std::function<fs::path()> DataLocation::directoryReader() const {
  return [shared = shared_] {
    if (auto known = shared->current()) return *known;
    return *shared->readAndDeliver(true);
  };
}

std::function<fs::path()> DataLocation::freshReader() const {
  return [shared = shared_] {
    if (auto read = shared->readAndDeliver(false)) return *read;
    return shared->current().value_or(SettingsFile::defaultDataDirectory());
  };
}

}  // namespace murmelvane::app
