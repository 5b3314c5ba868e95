// The preferences store: JSON files per domain, typed reads, cross-process writes and observers.
#include "platform/Preferences.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

namespace murmelvane::platform {
namespace fs = std::filesystem;

namespace {

const Log& preferencesLog() {
  static const Log instance("platform", "Preferences");
  return instance;
}

constexpr const char* dateTag = "$date";
constexpr const char* dataTag = "$data";

// --- Base64 (standard alphabet, padded) ---

std::string encodeBase64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t chunk = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? std::uint32_t{bytes[i + 2]} : 0);
    text += alphabet[(chunk >> 18) & 63];
    text += alphabet[(chunk >> 12) & 63];
    text += i + 1 < bytes.size() ? alphabet[(chunk >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
  }
  return text;
}

int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict: padded groups of four, padding only at the end.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int padding = 0;
    std::uint32_t chunk = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      if (c == '=' && last && j >= 2) {
        ++padding;
        chunk <<= 6;
        continue;
      }
      const int digit = base64Digit(c);
      if (digit < 0 || padding > 0) return std::nullopt;
      chunk = (chunk << 6) | static_cast<std::uint32_t>(digit);
    }
    bytes.push_back(static_cast<std::uint8_t>(chunk >> 16));
    if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(chunk >> 8));
    if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(chunk));
  }
  return bytes;
}

// --- Typed reading ---

bool isWrapper(const Json& value, const char* tag) {
  return value.is_object() && value.size() == 1 && value.contains(tag) && value.at(tag).is_string();
}

std::optional<std::int64_t> asInteger(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

// --- The file ---

struct Stamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtimeNanoseconds = 0;
  fs::path path;
  bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const fs::path& path, const struct stat* info) {
  Stamp stamp;
  stamp.path = path;
  if (info == nullptr) return stamp;
  stamp.exists = true;
  stamp.device = info->st_dev;
  stamp.inode = info->st_ino;
  stamp.size = info->st_size;
  // Wrapping, not overflowing, for a time stamp centuries away: the stamp is only compared.
  stamp.mtimeNanoseconds =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(info->st_mtim.tv_sec) * 1'000'000'000u +
                                static_cast<std::uint64_t>(info->st_mtim.tv_nsec));
  return stamp;
}

Stamp currentStamp(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return stampOf(path, nullptr);
  return stampOf(path, &info);
}

struct Snapshot {
  Stamp stamp;
  bool malformed = false;
  std::string problem;  // why a malformed file could not be used
  Json values = Json::object();
};

// Reads the content and its stamp from one descriptor, so the two always belong together.
Snapshot readSnapshot(const fs::path& path) {
  Snapshot snapshot;
  snapshot.stamp.path = path;
  // A preferences file may be a link (dotfile managers), but never a FIFO or an endless device,
  // and one that leads nowhere is damage, not a missing file that the next write may create.
  if (const auto target = RegularFile::danglingLink(path)) {
    snapshot.stamp = currentStamp(path);
    snapshot.malformed = true;
    snapshot.problem = "it is a link to " + target->string() + ", which does not exist";
    return snapshot;
  }
  std::string text;
  try {
    // The size is checked before a byte is read: every write rewrites the whole file.
    const RegularFile::Descriptor file =
        RegularFile::open(path, RegularFile::Links::follow, RegularFile::settingsLimit);
    struct stat info {};
    ::fstat(file.fd(), &info);
    snapshot.stamp = stampOf(path, &info);
    text = RegularFile::readAll(file, RegularFile::settingsLimit, path);
  } catch (const RegularFileError& error) {
    if (error.isMissing()) return snapshot;
    if (!snapshot.stamp.exists) snapshot.stamp = currentStamp(path);
    snapshot.malformed = true;
    // The reason goes inside a sentence of ours ("…; it is left untouched."): no full stop of its own.
    std::string reason = error.description();
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    snapshot.problem = "it cannot be read: " + reason;
    return snapshot;
  }
  Json parsed = JsonFile::parse(text);
  if (parsed.is_discarded()) {
    snapshot.malformed = true;
    snapshot.problem = "it is not valid JSON";
  } else if (!parsed.is_object()) {
    snapshot.malformed = true;
    snapshot.problem = "it does not hold a JSON object";
  } else {
    snapshot.values = std::move(parsed);
  }
  return snapshot;
}

// Missing folders are created private; existing ones are left as they are.
void ensurePrivateDirectory(const fs::path& directory) {
  fs::path partial;
  for (const auto& part : directory) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      throw Error::fromErrno(errno, "Could not create the folder " + partial.string());
    }
  }
}

std::vector<std::string> changedKeys(const Json& before, const Json& after) {
  std::set<std::string> keys;
  for (const auto& [key, value] : before.items()) {
    auto found = after.find(key);
    if (found == after.end() || *found != value) keys.insert(key);
  }
  for (const auto& [key, value] : after.items()) {
    if (!before.contains(key)) keys.insert(key);
  }
  return {keys.begin(), keys.end()};
}

}  // namespace

struct Preferences::Impl {
  std::string domain;
  std::optional<fs::path> directory;

  mutable std::mutex mutex;  // guards everything below
  Json values = Json::object();
  std::optional<Stamp> stamp;  // of the file `values` came from; nullopt before the first read
  std::optional<std::string> damage;  // why that file was ignored
  Json defaults = Json::object();
  std::map<int, std::shared_ptr<Observer>> observers;
  int nextToken = 1;
  bool watcherRunning = false;
  bool destroying = false;

  std::mutex watcherMutex;  // serialises starting and joining the watcher; never held by it
  std::thread watcher;
  int wakeFd = -1;  // eventfd that wakes the watcher when observers change or we shut down

  fs::path filePath() const { return directory.value_or(Paths::preferencesDirectory()) / (domain + ".json"); }

  // Takes a fresh snapshot into the cache; returns the keys that changed. Caller holds `mutex`.
  std::vector<std::string> adopt(Snapshot snapshot) {
    if (snapshot.malformed && (!stamp || *stamp != snapshot.stamp)) {
      preferencesLog().error("The preferences file " + snapshot.stamp.path.string() + " is ignored because " +
                  snapshot.problem + "; it is left untouched.");
    }
    // The first read is no change: observers hear only of differences from what was seen before.
    auto changed = stamp ? changedKeys(values, snapshot.values) : std::vector<std::string>{};
    damage = snapshot.malformed ? std::optional<std::string>(snapshot.problem) : std::nullopt;
    values = std::move(snapshot.values);
    stamp = snapshot.stamp;
    return changed;
  }

  // Re-reads the file when its stamp moved. Returns whether it re-read, and the changed keys.
  // The re-read holds the shared file lock, so a write of this process is never seen half-way
  // (renamed but not yet taken into the cache) and reported a second time as a foreign change.
  // Lock order everywhere: file lock, then `mutex`.
  std::pair<bool, std::vector<std::string>> refresh() {
    const fs::path path = filePath();
    Stamp now = currentStamp(path);
    {
      std::lock_guard lock(mutex);
      if (stamp && *stamp == now) return {false, {}};
    }
    std::optional<FileLock> fileLock;
    if (now.exists) {
      try {
        fileLock.emplace(FileLock::briefly(path, FileLock::Mode::shared));
      } catch (const Error& error) {
        // A read-only folder: read without the lock rather than not at all.
        preferencesLog().debug("Reading " + path.string() + " without its lock: " + error.description());
      }
    }
    std::lock_guard lock(mutex);
    if (stamp && *stamp == currentStamp(path)) return {false, {}};
    return {true, adopt(readSnapshot(path))};
  }

  void notify(const std::vector<std::string>& keys) const {
    if (keys.empty()) return;
    std::vector<std::shared_ptr<Observer>> targets;
    {
      std::lock_guard lock(mutex);
      for (const auto& [token, observer] : observers) targets.push_back(observer);
    }
    for (const auto& key : keys) {
      for (const auto& observer : targets) {
        try {
          (*observer)(key);
        } catch (const std::exception& error) {
          preferencesLog().error("A preferences observer for " + key + " threw: " + error.what());
        } catch (...) {
          preferencesLog().error("A preferences observer for " + key + " threw an unknown exception");
        }
      }
    }
  }

  // The stored value (refreshed), else the default; `stored` tells which.
  std::optional<Json> lookup(const std::string& key, bool* stored = nullptr) {
    notify(refresh().second);
    std::lock_guard lock(mutex);
    if (auto found = values.find(key); found != values.end()) {
      if (stored) *stored = true;
      return *found;
    }
    if (stored) *stored = false;
    if (auto found = defaults.find(key); found != defaults.end()) return *found;
    return std::nullopt;
  }

  void write(const std::string& key, const std::optional<Json>& value) {
    const fs::path path = filePath();
    std::vector<std::string> changed;
    try {
      ensurePrivateDirectory(path.parent_path());
      FileLock fileLock = FileLock::briefly(path);
      Snapshot current = readSnapshot(path);
      if (current.malformed) {
        const std::string problem = current.problem;
        {
          std::lock_guard lock(mutex);
          changed = adopt(std::move(current));
        }
        fileLock.unlock();
        notify(changed);
        throw PreferencesError(PreferencesError::malformedFile,
                               "The preferences file " + path.string() + " was not changed because " +
                                   problem + ". Repair or remove it to save preferences again.");
      }
      Json updated = current.values;
      if (value) {
        updated[key] = *value;
      } else {
        updated.erase(key);
      }
      Stamp written = current.stamp;
      if (updated != current.values) {
        AtomicFile::write(path, JsonFile::pretty(updated) + "\n", 0600, RegularFile::Links::follow);
        written = currentStamp(path);  // still under the lock: nobody else has written since
      }
      Snapshot mine{written, false, {}, std::move(updated)};
      {
        std::lock_guard lock(mutex);
        changed = adopt(std::move(mine));
      }
    } catch (const PreferencesError&) {
      throw;
    } catch (const Error& error) {
      throw PreferencesError(PreferencesError::writeFailed, "Could not save the preference " + key + ".",
                             std::make_shared<Error>(error));
    }
    if (std::find(changed.begin(), changed.end(), key) == changed.end()) changed.push_back(key);
    notify(changed);
  }

  void wakeWatcher() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
  }

  void watch();
};

// Runs while at least one observer is registered. inotify reports a replacement of the file at
// once; the periodic check covers a folder that does not exist yet or was replaced.
void Preferences::Impl::watch() {
  constexpr int recheckMilliseconds = 1000;
  const fs::path path = filePath();
  const std::string fileName = path.filename().string();
  const int events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB |
                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  const int notifier = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  int watchDescriptor = -1;
  auto addWatch = [&] {
    if (notifier >= 0 && watchDescriptor < 0) {
      watchDescriptor = ::inotify_add_watch(notifier, path.parent_path().c_str(), events);
    }
  };
  addWatch();
  // A change between the last read and the watch being in place is caught here.
  notify(refresh().second);
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (destroying || observers.empty()) {
        watcherRunning = false;
        break;
      }
    }
    std::array<pollfd, 2> fds{pollfd{wakeFd, POLLIN, 0}, pollfd{notifier, POLLIN, 0}};
    const int ready = ::poll(fds.data(), notifier >= 0 ? 2 : 1, recheckMilliseconds);
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] auto drained = ::read(wakeFd, &count, sizeof count);
    }
    bool relevant = ready == 0;
    if (notifier >= 0 && (fds[1].revents & POLLIN)) {
      alignas(inotify_event) std::array<char, 16 * 1024> buffer{};
      ssize_t length;
      while ((length = ::read(notifier, buffer.data(), buffer.size())) > 0) {
        for (ssize_t offset = 0; offset < length;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
          if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (event->mask & IN_IGNORED) watchDescriptor = -1;
            relevant = true;
          } else if (event->len > 0 && fileName == event->name) {
            relevant = true;
          }
          offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    }
    addWatch();
    if (relevant) notify(refresh().second);
  }
  if (notifier >= 0) ::close(notifier);
}

Preferences::Preferences(std::string domain, std::optional<fs::path> directory)
    : impl_(std::make_unique<Impl>()) {
  impl_->domain = std::move(domain);
  impl_->directory = std::move(directory);
  impl_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl_->wakeFd < 0) throw Error::fromErrno(errno, "Could not create the preferences watcher's event");
}

Preferences::~Preferences() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->destroying = true;
  }
  impl_->wakeWatcher();
  {
    std::lock_guard lock(impl_->watcherMutex);
    if (impl_->watcher.joinable()) impl_->watcher.join();
  }
  ::close(impl_->wakeFd);
}

const std::string& Preferences::domain() const {
  return impl_->domain;
}

fs::path Preferences::filePath() const {
  return impl_->filePath();
}

std::optional<bool> Preferences::boolValue(const std::string& key) const {
  auto value = impl_->lookup(key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::int64_t> Preferences::integerValue(const std::string& key) const {
  auto value = impl_->lookup(key);
  if (!value) return std::nullopt;
  return asInteger(*value);
}

std::optional<double> Preferences::doubleValue(const std::string& key) const {
  auto value = impl_->lookup(key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::string> Preferences::stringValue(const std::string& key) const {
  auto value = impl_->lookup(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<TimePoint> Preferences::dateValue(const std::string& key) const {
  auto value = impl_->lookup(key);
  if (!value || !isWrapper(*value, dateTag)) return std::nullopt;
  return Dates::parseISO8601(value->at(dateTag).get_ref<const std::string&>());
}

std::optional<std::vector<std::uint8_t>> Preferences::dataValue(const std::string& key) const {
  auto value = impl_->lookup(key);
  if (!value || !isWrapper(*value, dataTag)) return std::nullopt;
  return decodeBase64(value->at(dataTag).get_ref<const std::string&>());
}

std::optional<Json> Preferences::arrayValue(const std::string& key) const {
  auto value = impl_->lookup(key);
  if (!value || !value->is_array()) return std::nullopt;
  return value;
}

std::optional<Json> Preferences::dictionaryValue(const std::string& key) const {
  auto value = impl_->lookup(key);
  if (!value || !value->is_object() || isWrapper(*value, dateTag) || isWrapper(*value, dataTag)) {
    return std::nullopt;
  }
  return value;
}

std::optional<Json> Preferences::rawValue(const std::string& key) const {
  return impl_->lookup(key);
}

bool Preferences::contains(const std::string& key) const {
  bool stored = false;
  impl_->lookup(key, &stored);
  return stored;
}

void Preferences::set(const std::string& key, bool value) {
  impl_->write(key, Json(value));
}

void Preferences::set(const std::string& key, std::int64_t value) {
  impl_->write(key, Json(value));
}

void Preferences::set(const std::string& key, double value) {
  if (!std::isfinite(value)) {
    throw PreferencesError(PreferencesError::invalidValue,
                           "The preference " + key + " cannot hold a number that is not finite.");
  }
  impl_->write(key, Json(value));
}

void Preferences::set(const std::string& key, const std::string& value) {
  impl_->write(key, Json(value));
}

void Preferences::setDate(const std::string& key, TimePoint value) {
  impl_->write(key, Json{{dateTag, Dates::iso8601(value, true)}});
}

void Preferences::setData(const std::string& key, const std::vector<std::uint8_t>& value) {
  impl_->write(key, Json{{dataTag, encodeBase64(value)}});
}

void Preferences::setJson(const std::string& key, const Json& value) {
  if (value.is_null() || value.is_discarded()) {
    throw PreferencesError(PreferencesError::invalidValue,
                           "The preference " + key + " cannot be set to null; remove it instead.");
  }
  impl_->write(key, value);
}

void Preferences::remove(const std::string& key) {
  impl_->write(key, std::nullopt);
}

void Preferences::registerDefaults(const Json& defaults) {
  if (!defaults.is_object()) return;
  std::lock_guard lock(impl_->mutex);
  for (const auto& [key, value] : defaults.items()) impl_->defaults[key] = value;
}

int Preferences::addObserver(Observer observer) {
  std::lock_guard watcherLock(impl_->watcherMutex);
  int token;
  bool start = false;
  {
    std::lock_guard lock(impl_->mutex);
    token = impl_->nextToken++;
    impl_->observers.emplace(token, std::make_shared<Observer>(std::move(observer)));
    if (!impl_->watcherRunning) {
      impl_->watcherRunning = true;
      start = true;
    }
  }
  if (start) {
    // What is on disk now is the baseline the watcher reports changes against.
    impl_->notify(impl_->refresh().second);
    // A previous watcher found no observers and is on its way out (or gone).
    if (impl_->watcher.joinable()) impl_->watcher.join();
    impl_->watcher = std::thread([impl = impl_.get()] { impl->watch(); });
  }
  return token;
}

void Preferences::removeObserver(int token) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->observers.erase(token);
  }
  impl_->wakeWatcher();
}

bool Preferences::reload() const {
  auto [reread, changed] = impl_->refresh();
  impl_->notify(changed);
  return reread;
}

std::optional<std::string> Preferences::damage() const {
  reload();
  std::lock_guard lock(impl_->mutex);
  return impl_->damage;
}

}  // namespace murmelvane::platform
