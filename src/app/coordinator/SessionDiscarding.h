// Throwing away the recording in progress, a session still being processed, or a finished
// session. A discarded session is never processed, recapped or uploaded, and its folder goes to the
// Trash rather than being deleted. The discard is recorded in three places (the folder's marker,
// the tracker's keys, the cancellation of a running job) because the move to the Trash can fail or
// be cut short by a quit; the next launch finishes what a quit interrupted.
//
// Threading: the object, the tracker and the callbacks belong to the main thread; the Trash moves
// run on worker threads and report back through MainThread::post.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sessions/SessionDiscard.h"
#include "platform/Clock.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

class SessionDiscarding {
 public:
  struct Environment {
    SessionDiscardTracker* tracker = nullptr;               // the coordinator's; required
    std::function<std::filesystem::path()> recordingsRoot;  // the data directory; required; called on workers
    std::function<std::optional<std::filesystem::path>()> activeRecordingFolder;
    // The coordinator's discard of the recording in progress (stops the recorder and the rest).
    std::function<void(const std::optional<std::filesystem::path>& expected)> discardCurrentRecording;
    std::function<void(const std::string& key)> cancelProcessingTask;      // cancels processingTasks[key]
    std::function<void(const std::string& key)> removeProcessingActivity;  // removes the job's row
    std::function<void(const std::string& title, const std::string& body)> postUserNotification;
    const platform::Clock* clock = &platform::Clock::system();
    SessionDiscard::TrashAction trashAction = SessionDiscard::trashItem;
    // The scope the Trash moves run in (required), whose owner stops and joins them.
    platform::TaskScope tasks;
  };

  // What a discard of a session came to.
  struct Outcome {
    bool movesLater = false;           // recorded or processed: the folder goes to the Trash later
    std::optional<std::string> error;  // the immediate move failed; the folder stays in place
  };

  explicit SessionDiscarding(Environment environment);
  ~SessionDiscarding();
  SessionDiscarding(const SessionDiscarding&) = delete;
  SessionDiscarding& operator=(const SessionDiscarding&) = delete;

  // Whether a discard confirmed for `expected` (none: whatever records) applies to the recording in
  // progress; logs why not. A confirmation naming a recording that has since stopped discards nothing.
  static bool discardApplies(bool recording, const std::optional<std::filesystem::path>& active,
                             const std::optional<std::filesystem::path>& expected);

  // The bookkeeping of a discard of the recording in progress: with `writeMarker`, the marker
  // "recording" goes into the folder; the folder's job key (else its path) joins the discarded keys.
  void markDiscardedRecording(const std::filesystem::path& folder, bool writeMarker);

  // The Recaps library's and the activity row's discard; `done` runs on the main thread.
  void discardSession(const std::filesystem::path& folder, std::function<void(Outcome)> done);
  // `done` gets nullopt when no job has that key.
  void discardProcessingActivity(const std::string& key, std::function<void(std::optional<Outcome>)> done);

  // The move of a discarded recording or processed session, once nothing writes into it any more;
  // a failure is logged and notified, and the folder keeps its marker for the next launch.
  void moveDiscardedSessionToTrash(const std::optional<std::filesystem::path>& folder,
                                   std::function<void()> done = {});

  // Launch: moves every marked folder that no job processes and nothing records; from the launch's
  // walk of the library when given, else from a walk of its own.
  void finishInterruptedDiscards(std::function<void()> done = {},
                                 std::shared_ptr<const SessionLibraryWalk> library = nullptr);

 private:
  Environment env_;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
