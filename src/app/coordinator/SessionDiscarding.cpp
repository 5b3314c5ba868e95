// Discarding recordings and sessions, and the Trash moves that follow.
#include "app/coordinator/SessionDiscarding.h"

#include <set>
#include <stdexcept>

#include "app/pipeline/CoordinatorLog.h"
#include "core/session/SessionLibraryWalk.h"
#include "core/session/SessionPath.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

SessionDiscarding::SessionDiscarding(Environment environment) : env_(std::move(environment)) {
  if (!env_.tasks) throw std::invalid_argument("SessionDiscarding needs a task scope");
}

SessionDiscarding::~SessionDiscarding() {
  lifeline_.end();
}

bool SessionDiscarding::discardApplies(bool recording, const std::optional<fs::path>& active,
                                       const std::optional<fs::path>& expected) {
  if (!recording) {
    coordinatorLog().info("Ignoring discard request because no recording is active");
    return false;
  }
  if (expected && (!active || SessionPath::standardized(*active) != SessionPath::standardized(*expected))) {
    coordinatorLog().info("Ignoring discard request for a recording that is no longer in progress");
    return false;
  }
  return true;
}

void SessionDiscarding::markDiscardedRecording(const fs::path& folder, bool writeMarker) {
  const std::string path = SessionPath::standardized(folder);
  if (writeMarker) {
    try {
      SessionDiscard::writeDiscardedMarker(path, SessionDiscard::recordingReason, env_.clock->now());
    } catch (const std::exception& error) {
      coordinatorLog().error(std::string("Could not mark the discarded recording: ") + error.what());
    }
  }
  env_.tracker->markDiscarded(env_.tracker->processingKey(path).value_or(path));
}

void SessionDiscarding::discardSession(const fs::path& given, std::function<void(Outcome)> done) {
  const std::string path = SessionPath::standardized(given);
  const fs::path folder(path);
  const auto active = env_.activeRecordingFolder ? env_.activeRecordingFolder() : std::nullopt;
  if (active && SessionPath::standardized(*active) == path) {
    if (env_.discardCurrentRecording) env_.discardCurrentRecording(folder);
    if (done) done({true, std::nullopt});
    return;
  }
  const auto key = env_.tracker->processingKey(path);
  if (!key) {
    env_.tracker->markDiscarded(path);
    auto trash = env_.trashAction;
    const auto alive = lifeline_.ref();
    env_.tasks.run<std::optional<std::string>>(
        [folder, recordingsRoot = env_.recordingsRoot, trash](std::stop_token) -> std::optional<std::string> {
          try {
            SessionDiscard::moveToTrash(folder, recordingsRoot(), trash);
            return std::nullopt;
          } catch (const std::exception& error) {
            return std::string(error.what());
          }
        },
        [this, alive, path, folder, done = std::move(done)](std::optional<std::string> error) {
          if (!alive.isAlive()) return;
          if (error) {
            env_.tracker->unmarkDiscarded(path);
          } else {
            coordinatorLog().info("Moved " + folder.filename().string() + " to the Trash");
          }
          if (done) done({false, error});
        });
    return;
  }
  env_.tracker->markDiscarded(*key);
  try {
    SessionDiscard::writeDiscardedMarker(folder, SessionDiscard::processingReason, env_.clock->now());
  } catch (const std::exception& error) {
    coordinatorLog().error(std::string("Could not mark the discarded session: ") + error.what());
  }
  if (env_.cancelProcessingTask) env_.cancelProcessingTask(*key);
  if (env_.removeProcessingActivity) env_.removeProcessingActivity(*key);
  coordinatorLog().info("Discarded a session while it was processing: " + folder.filename().string());
  if (done) done({true, std::nullopt});
}

void SessionDiscarding::discardProcessingActivity(const std::string& key,
                                                  std::function<void(std::optional<Outcome>)> done) {
  const auto entry = env_.tracker->processingFolders.find(key);
  if (entry == env_.tracker->processingFolders.end()) {
    if (done) done(std::nullopt);
    return;
  }
  discardSession(fs::path(entry->second), [done = std::move(done)](Outcome outcome) {
    if (done) done(outcome);
  });
}

void SessionDiscarding::moveDiscardedSessionToTrash(const std::optional<fs::path>& folder,
                                                    std::function<void()> done) {
  if (!folder) {
    if (done) done();
    return;
  }
  auto trash = env_.trashAction;
  const fs::path target = *folder;
  const auto alive = lifeline_.ref();
  env_.tasks.run<std::optional<std::string>>(
      [target, recordingsRoot = env_.recordingsRoot, trash](std::stop_token) -> std::optional<std::string> {
        try {
          SessionDiscard::moveToTrash(target, recordingsRoot(), trash);
        } catch (const SessionDiscard::TrashError& error) {
          // Gone already: nothing is left to move.
          if (error.code() != SessionDiscard::TrashError::missingFolder) return std::string(error.what());
        } catch (const std::exception& error) {
          return std::string(error.what());
        }
        return std::nullopt;
      },
      [this, alive, target, done = std::move(done)](std::optional<std::string> error) {
        if (alive.isAlive()) {
          const std::string name = target.filename().string();
          if (!error) {
            coordinatorLog().info("Moved discarded session " + name + " to the Trash");
          } else {
            coordinatorLog().error("Could not move discarded session " + name + " to the Trash: " + *error);
            if (env_.postUserNotification)
              env_.postUserNotification(
                  "Discarded Recording Not Moved to Trash",
                  name + " stays in its folder and will not be processed or uploaded. " + *error);
          }
        }
        if (done) done();
      });
}

void SessionDiscarding::finishInterruptedDiscards(std::function<void()> done,
                                                  std::shared_ptr<const SessionLibraryWalk> library) {
  std::set<std::string> leaveAlone;
  for (const auto& [key, path] : env_.tracker->processingFolders)
    leaveAlone.insert(SessionPath::standardized(path));
  if (env_.activeRecordingFolder) {
    if (auto active = env_.activeRecordingFolder()) leaveAlone.insert(SessionPath::standardized(*active));
  }
  auto trash = env_.trashAction;
  using Record = std::pair<std::string, std::optional<std::string>>;
  env_.tasks.run<std::vector<Record>>(
      [recordingsRoot = env_.recordingsRoot, leaveAlone, trash, library](std::stop_token) {
        const fs::path root = recordingsRoot();
        std::vector<Record> records;
        const auto marked = library ? SessionDiscard::discardedSessionFolders(*library)
                                    : SessionDiscard::discardedSessionFolders(root);
        for (const auto& folder : marked) {
          if (leaveAlone.contains(SessionPath::standardized(folder))) continue;
          try {
            SessionDiscard::moveToTrash(folder, root, trash);
            records.emplace_back(folder.filename().string(), std::nullopt);
          } catch (const std::exception& error) {
            records.emplace_back(folder.filename().string(), std::string(error.what()));
          }
        }
        return records;
      },
      [done = std::move(done)](std::vector<Record> records) {
        for (const auto& [name, error] : records) {
          if (!error) {
            coordinatorLog().info("Moved " + name + " to the Trash; its discard was interrupted");
          } else {
            coordinatorLog().error("Could not move discarded session " + name + " to the Trash: " + *error);
          }
        }
        if (done) done();
      });
}

}  // namespace murmelvane::app
