// Throwing a session away: the .discarded.json marker that hides it at once, the move to the
// Trash (only from inside the recordings folder), the sweep that finds marked folders, and the
// record of which running processing jobs lost their session.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/SessionLibraryWalk.h"
#include "platform/Dates.h"
#include "platform/Error.h"

namespace murmelvane::app {

// Thrown by processing stages whose session was discarded under them.
class SessionDiscardedError : public Error {
 public:
  static constexpr const char* errorDomain = "SessionDiscardedError";
  SessionDiscardedError();
};

struct SessionDiscard {
  static constexpr std::string_view recordingReason = "recording";
  static constexpr std::string_view processingReason = "processing";

  class TrashError : public Error {
   public:
    static constexpr const char* errorDomain = "SessionDiscard.TrashError";
    enum Code { missingFolder = 1, unsafeFolder = 2 };
    explicit TrashError(Code code);
  };

  // Moves an item to the Trash and tells where it went (nullopt when it cannot tell).
  using TrashAction = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

  // Writes {"discardedAt": ISO 8601 UTC without fractions, "reason": reason} atomically into the
  // folder, replacing an older marker. Throws TrashError(missingFolder) when the folder is not a
  // folder, or the write's error.
  static void writeDiscardedMarker(const std::filesystem::path& sessionFolder, std::string_view reason,
                                   platform::TimePoint discardedAt);

  // The freedesktop Trash (platform Trash), which always tells where the item went.
  static std::optional<std::filesystem::path> trashItem(const std::filesystem::path& item);

  // Moves the session folder to the Trash when, with links resolved, it lies strictly inside the
  // recordings root; then removes the marker from the trashed copy. Returns where it went.
  // Throws TrashError, or the trash action's error with the folder left in place.
  static std::optional<std::filesystem::path> moveToTrash(const std::filesystem::path& sessionFolder,
                                                          const std::filesystem::path& recordingsRoot,
                                                          const TrashAction& trashAction = trashItem);

  // Every marked folder under the root, in walking order; the walk skips hidden entries and
  // "whisper-models" and does not descend into a marked folder.
  static std::vector<std::filesystem::path> discardedSessionFolders(
      const std::filesystem::path& recordingsRoot);
  // The same from the launch's one walk of the library.
  static std::vector<std::filesystem::path> discardedSessionFolders(const SessionLibraryWalk& library);
};

// The coordinator's record of the running processing jobs, their folders and the sessions
// discarded. Threading: main thread; a job's run reads only its own discard flag, from its worker,
// so a run never waits for the main thread to learn that its session is gone.
class SessionDiscardTracker {
 public:
  std::map<std::string, std::string> processingFolders;  // job key → folder path

  // The key of the job whose folder path equals `folderPath` exactly.
  std::optional<std::string> processingKey(std::string_view folderPath) const;

  const std::set<std::string>& discardedKeys() const { return discardedKeys_; }
  bool isDiscarded(const std::string& key) const { return discardedKeys_.contains(key); }
  // A session (a job's key, or a folder's path) discarded, or no longer (its move to the Trash
  // failed); a run under that key sees it at its next look.
  void markDiscarded(const std::string& key);
  void unmarkDiscarded(const std::string& key);

  // The flag the run of the job under `key` reads, set while its session is discarded; made when
  // the job starts, dropped when it ends (the run keeps its copy).
  std::shared_ptr<const std::atomic<bool>> runDiscardFlag(const std::string& key);
  void dropRunDiscardFlag(const std::string& key);

 private:
  std::set<std::string> discardedKeys_;
  struct RunFlag {
    std::atomic<bool> discarded{false};
  };
  std::map<std::string, std::shared_ptr<RunFlag>> runFlags_;
};

}  // namespace murmelvane::app
