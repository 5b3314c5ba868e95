// Scanning the data directory for people, and the two caches over the scan.
#include "app/people/ParticipantDirectoryLoader.h"

#include <string>
#include <system_error>

#include "core/session/SessionFileNames.h"
#include "platform/Json.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

namespace {

struct SynchronousEntry {
  fs::path root;
  platform::TimePoint requestedAt;
  ParticipantDirectory directory;
};

std::mutex synchronousLock;
std::optional<SynchronousEntry> synchronousEntry;

}  // namespace

ParticipantDirectoryLoader::Cache::Cache(const platform::Clock& clock)
    : clock_(clock), queue_("murmelvane.participant-directory.cache") {}

ParticipantDirectory ParticipantDirectoryLoader::Cache::directory(const fs::path& root) {
  ParticipantDirectory result;
  queue_.sync([&] {
    if (directory_ && loadedAt_ && clock_.now() - *loadedAt_ < lifetime) {
      result = *directory_;
      return;
    }
    directory_ = buildDirectory(root);
    loadedAt_ = clock_.now();
    result = *directory_;
  });
  return result;
}

void ParticipantDirectoryLoader::Cache::invalidate() {
  queue_.async([this] {
    directory_.reset();
    loadedAt_.reset();
  });
}

ParticipantDirectory ParticipantDirectoryLoader::cachedDirectory(const fs::path& root,
                                                                 const platform::Clock& clock) {
  fs::path key = root.lexically_normal();
  if (!key.has_filename() && key.has_relative_path()) key = key.parent_path();
  const platform::TimePoint now = clock.now();
  {
    std::lock_guard lock(synchronousLock);
    if (synchronousEntry && synchronousEntry->root == key &&
        now - synchronousEntry->requestedAt < synchronousLifetime)
      return synchronousEntry->directory;
  }
  ParticipantDirectory directory = buildDirectory(root);
  std::lock_guard lock(synchronousLock);
  synchronousEntry = SynchronousEntry{key, now, directory};
  return directory;
}

ParticipantDirectory ParticipantDirectoryLoader::buildDirectory(const fs::path& root) {
  ParticipantDirectory directory;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  if (error) return directory;
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') {
      it.disable_recursion_pending();
      continue;
    }
    if (!name.ends_with(SessionFileNames::metadata)) continue;
    const platform::JsonFile::ReadResult read = platform::JsonFile::readObject(it->path());
    if (read.isObject()) directory.add(read.object);
  }
  return directory;
}

}  // namespace murmelvane::app
