// The launch-time repair of recordings cut by a crash: their WAV headers are repaired and their
// health files marked (by the capture-integrity rules), the user is told what was saved, and when
// the cut happened moments ago a new recording starts on its own so that the rest of the meeting
// is not lost. Also the capture events that tie such a resumed recording to the one it continues.
//
// Threading: the object and its callbacks belong to the main thread; the scan runs on a worker and
// reports back through MainThread::post. The static rules may run anywhere.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/audio/RecordingAlarmEvent.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/session/CaptureEventEntry.h"
#include "core/session/InterruptedRecording.h"
#include "core/session/SessionContinuation.h"
#include "core/session/StoppedRecordingFolders.h"
#include "platform/Clock.h"
#include "platform/Lifeline.h"
#include "platform/Preferences.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

class InterruptedCaptureRepair {
 public:
  static constexpr double maxAgeSeconds = 604'800;  // 7 days
  static constexpr double resumeWindowSeconds = 120;
  static constexpr double resumeSpacingSeconds = 600;
  static constexpr const char* lastResumeKey = PreferenceKeys::recordingAutoResumeLastAt;
  // The recorders' note of the recordings that stopped because of their folder.
  static constexpr const char* unavailableFoldersKey = StoppedRecordingFolders::preferenceKey;
  static constexpr const char* continuesDetail = SessionContinuation::continuesDetail;
  static constexpr const char* continuedInDetail = SessionContinuation::continuedInDetail;

  struct Environment {
    std::function<std::filesystem::path()> dataDirectory;                   // required; called on a worker
    std::function<std::optional<std::filesystem::path>()> currentAudioURL;  // none at launch
    // The recording alarm's report with origin "app" (RecordingAlarm::report).
    std::function<void(const RecordingAlarmEvent&)> reportAlarm;
    // Starts a recording that continues the interrupted one; tells on the main thread whether it
    // started. It never asks for a permission.
    std::function<void(const InterruptedRecording&, std::function<void(bool started)>)> resumeInterruptedRecording;
    platform::Preferences* preferences = nullptr;  // the application's domain; required
    const platform::Clock* clock = &platform::Clock::system();
    std::string timeZone;  // "" = the current zone
    // The scope the scan runs in (required), whose owner stops and joins it.
    platform::TaskScope tasks;
  };

  explicit InterruptedCaptureRepair(Environment environment);
  ~InterruptedCaptureRepair();
  InterruptedCaptureRepair(const InterruptedCaptureRepair&) = delete;
  InterruptedCaptureRepair& operator=(const InterruptedCaptureRepair&) = delete;

  // Runs once per launch; `finished` runs on the main thread when all is done. The candidates come
  // from the launch's walk of the library when given, else from a walk of its own.
  void repairInterruptedCaptures(std::function<void()> finished = {},
                                 std::shared_ptr<const SessionLibraryWalk> library = nullptr);

  // Folders whose recording stopped because they went away or could no longer be written, by their
  // lexically normal path, with when and why.
  using UnavailableFolders = StoppedRecordingFolders::Notes;
  // The recorder's note of them in the preferences (unreadable entries left out).
  static UnavailableFolders unavailableFolders(const platform::Preferences& preferences);

  // Inspects (and repairs) every candidate folder; the records, latest cut first (stable).
  // Blocking; never on the main thread.
  static std::vector<InterruptedRecording> scan(const std::filesystem::path& root, platform::TimePoint now,
                                                const std::set<std::string>& excluding,
                                                const UnavailableFolders& unavailable = {});
  static std::vector<InterruptedRecording> scan(const SessionLibraryWalk& library, platform::TimePoint now,
                                                const std::set<std::string>& excluding,
                                                const UnavailableFolders& unavailable = {});
  // The alarm text for the unprocessed records (latest first); "" for none.
  static std::string noticeText(const std::vector<InterruptedRecording>& unprocessed,
                                std::string_view timeZone);

  enum class ResumeDecision {
    resume,            // within the window and not within the spacing of the last resume
    refusedBySpacing,  // within the window, but a resume happened less than 10 minutes ago
    outsideWindow,     // cut more than 120 s ago, or in the future
  };
  static ResumeDecision resumeDecision(platform::TimePoint cutAt, platform::TimePoint now,
                                       const std::optional<platform::TimePoint>& lastResume);

  // The "continues" event in the new session's log, then "continued-in" in the interrupted one's.
  using CaptureEventAppender = std::function<void(const CaptureEventEntry&, const std::filesystem::path&)>;
  static void recordContinuationEvents(const InterruptedRecording& interrupted,
                                       const std::filesystem::path& newSessionFolder, platform::TimePoint now,
                                       const CaptureEventAppender& append);

 private:
  void handle(std::vector<InterruptedRecording> records, std::function<void()> finished);
  // Main thread: the notes of folders told now, or too old to be found, go.
  void forgetUnavailableFolders(const std::vector<InterruptedRecording>& records);

  Environment env_;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
