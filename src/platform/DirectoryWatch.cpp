// The folder watch over inotify.
#include "platform/DirectoryWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace murmelvane::platform {

namespace fs = std::filesystem;

struct DirectoryWatch::Impl {
  Changed changed;
  int notifier = -1;
  int wakeFd = -1;

  mutable std::mutex mutex;
  std::set<fs::path> wanted;  // guarded by mutex
  bool wantedChanged = false;  // guarded by mutex
  std::uint64_t asked = 0;      // guarded by mutex: the sets handed so far
  std::uint64_t applied = 0;    // guarded by mutex: the last of them in place
  std::condition_variable appliedChanged;
  bool stopping = false;       // guarded by mutex
  std::vector<fs::path> current;  // guarded by mutex: what the thread watches now

  // The thread's own.
  std::map<int, fs::path> folders;   // watch descriptor → folder
  std::map<fs::path, int> descriptors;

  std::thread thread;

  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
  }

  // On the thread: makes the watches the wanted set.
  void apply() {
    std::set<fs::path> target;
    std::uint64_t handed = 0;
    {
      std::lock_guard lock(mutex);
      if (!wantedChanged) return;
      wantedChanged = false;
      target = wanted;
      handed = asked;
    }
    for (auto it = descriptors.begin(); it != descriptors.end();) {
      if (target.count(it->first)) {
        ++it;
        continue;
      }
      ::inotify_rm_watch(notifier, it->second);
      folders.erase(it->second);
      it = descriptors.erase(it);
    }
    constexpr std::uint32_t events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    for (const auto& folder : target) {
      if (descriptors.count(folder)) continue;
      const int descriptor = ::inotify_add_watch(notifier, folder.c_str(), events);
      // A folder that is not there (yet), or cannot be watched, is left out; the caller hands a new
      // set once its parent reports it.
      if (descriptor < 0) continue;
      // Two paths of one folder share a descriptor; the later one names it.
      if (auto previous = folders.find(descriptor); previous != folders.end()) descriptors.erase(previous->second);
      folders[descriptor] = folder;
      descriptors[folder] = descriptor;
    }
    std::vector<fs::path> now;
    for (const auto& [folder, descriptor] : descriptors) now.push_back(folder);
    {
      std::lock_guard lock(mutex);
      current = std::move(now);
      applied = handed;
    }
    appliedChanged.notify_all();
  }

  void run() {
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    for (;;) {
      apply();
      {
        std::lock_guard lock(mutex);
        if (stopping) {
          applied = asked;  // nobody waits for a watch that has ended
          appliedChanged.notify_all();
          return;
        }
      }
      std::array<pollfd, 2> fds{pollfd{wakeFd, POLLIN, 0}, pollfd{notifier, POLLIN, 0}};
      const int ready = ::poll(fds.data(), fds.size(), -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto drained = ::read(wakeFd, &count, sizeof count);
      }
      if (!(fds[1].revents & POLLIN)) continue;
      std::vector<Change> changes;
      ssize_t length;
      while ((length = ::read(notifier, buffer.data(), buffer.size())) > 0) {
        for (ssize_t offset = 0; offset < length;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
          offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          const auto folder = folders.find(event->wd);
          if (folder == folders.end()) continue;
          if (event->mask & IN_IGNORED) {
            // The folder went: it is no longer watched, and the caller hears of it.
            changes.push_back({folder->second, {}, true});
            descriptors.erase(folder->second);
            folders.erase(folder);
            continue;
          }
          if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            changes.push_back({folder->second, {}, true});
            continue;
          }
          changes.push_back({folder->second, event->len > 0 ? std::string(event->name) : std::string(),
                             (event->mask & IN_ISDIR) != 0});
        }
      }
      if (changes.empty()) continue;
      {
        std::vector<fs::path> now;
        for (const auto& [path, descriptor] : descriptors) now.push_back(path);
        std::lock_guard lock(mutex);
        current = std::move(now);
      }
      changed(changes);
    }
  }
};

DirectoryWatch::DirectoryWatch(Changed changed) : impl_(std::make_unique<Impl>()) {
  impl_->changed = std::move(changed);
  impl_->notifier = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  impl_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl_->notifier < 0 || impl_->wakeFd < 0) return;
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

DirectoryWatch::~DirectoryWatch() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  if (impl_->thread.joinable()) {
    impl_->wake();
    impl_->thread.join();
  }
  if (impl_->notifier >= 0) ::close(impl_->notifier);
  if (impl_->wakeFd >= 0) ::close(impl_->wakeFd);
}

void DirectoryWatch::watch(std::vector<fs::path> folders) {
  std::set<fs::path> wanted;
  for (auto& folder : folders) wanted.insert(folder.lexically_normal());
  std::unique_lock lock(impl_->mutex);
  // Applied even when the set is the same: a folder that went and came back is watched again.
  impl_->wanted = std::move(wanted);
  impl_->wantedChanged = true;
  const std::uint64_t mine = ++impl_->asked;
  if (!impl_->thread.joinable() || impl_->stopping) return;
  impl_->wake();
  // In place before the caller goes on: what changes after this is told.
  impl_->appliedChanged.wait(lock, [&] { return impl_->applied >= mine || impl_->stopping; });
}

std::vector<fs::path> DirectoryWatch::watched() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->current;
}

bool DirectoryWatch::isAvailable() const { return impl_->thread.joinable(); }

}  // namespace murmelvane::platform
