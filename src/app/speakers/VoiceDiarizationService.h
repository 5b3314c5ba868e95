// The application's voice diarization: the remote channel of a finished call split into voice
// clusters on the device under a time limit, the result stored and reused; and the engine's
// parameter file: installed, checked, removed, and installed automatically at launch. Plain C++ for
// any thread: the runs and the installation block their caller (the speaker stage calls it straight
// from the pipeline's worker), and every change of its state goes to one observer, which the main
// thread's VoiceDiarizationModel publishes.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/kit/PublishedState.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/speakers/ChannelDiarizer.h"
#include "core/speakers/VoiceDiarizationDocument.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/TaskScope.h"
#include "platform/speech/DiarizationEngine.h"

namespace murmelvane::app {

class AppDiagnosticsLogger;

// Threading: every member may be called from any thread; the blocking ones (runs, installation,
// removal) refuse the main thread of the application (ThreadChecks).
class VoiceDiarizationService {
 public:
  static constexpr const char* enabledKey = PreferenceKeys::voiceDiarizationEnabled;
  static constexpr const char* userRemovedKey = PreferenceKeys::voiceDiarizationUserRemoved;
  static constexpr const char* processingModeKey = PreferenceKeys::processingMode;
  static constexpr double durationCapSeconds = 5400;
  static constexpr double minimumRemoteSpeechSeconds = 3.0;
  // A stored result counts for the session's audio only while the lengths agree this closely.
  static constexpr double storedDurationTolerance = 0.5;

  using Fields = std::map<std::string, std::string>;
  struct Dependencies {
    platform::Preferences* preferences = nullptr;  // the application's domain; required
    std::filesystem::path modelsBase;              // the download base ("diarization-models")
    std::filesystem::path bundledParameters;       // what an installation copies
    // Builds the engine from the model folder on a worker; throws DiarizationEngineError.
    std::function<std::unique_ptr<platform::DiarizationEngine>(const std::filesystem::path&)> createEngine;
    // Loads a recording as 16 kHz mono (all channels summed) on a worker; throws murmelvane::Error.
    std::function<std::vector<float>(const std::filesystem::path&, std::stop_token)> loadAudio;
    // Records a diagnostics event of the category "voice_diarizer" (any thread).
    std::function<void(const std::string& event, const std::string& level, const Fields& fields)> recordEvent;
    // The time limit of a run from the audio's duration; timeoutSeconds() unless a test shortens it.
    std::function<double(double)> timeoutFor;
    // The scope the runs' engines work in (required), whose owner stops and joins them, a run that
    // timed out included.
    platform::TaskScope tasks;
  };
  // Our engine, the bundled parameters, the application's data folder, the WAV/ffmpeg loader and
  // the shared diagnostics log.
  // Its events go to `diagnostics` when one is given.
  static Dependencies defaultDependencies(platform::Preferences& preferences,
                                          AppDiagnosticsLogger* diagnostics = nullptr);

  struct State {
    std::uint64_t revision = 0;
    bool isModelDownloaded = false;
    bool isDownloading = false;
    double downloadProgress = 0;
    int diarizations = 0;  // runs in progress
    std::optional<std::string> lastError;
    bool isDiarizing() const { return diarizations > 0; }
  };
  using Observer = PublishedState<State>::Observer;

  explicit VoiceDiarizationService(Dependencies dependencies);
  // A scope under the service's, for work that reaches the service (its model's actions).
  platform::TaskScope tasks() const { return dependencies_.tasks.child(); }
  VoiceDiarizationService(const VoiceDiarizationService&) = delete;
  VoiceDiarizationService& operator=(const VoiceDiarizationService&) = delete;

  // The one observer (set before the service is shared with workers).
  void setObserver(Observer observer) { state_.setObserver(std::move(observer)); }
  State state() const { return state_.get(); }
  bool isModelDownloaded() const { return state().isModelDownloaded; }
  bool isDownloading() const { return state().isDownloading; }
  double downloadProgress() const { return state().downloadProgress; }
  bool isDiarizing() const { return state().isDiarizing(); }
  std::optional<std::string> lastError() const { return state().lastError; }

  std::filesystem::path modelFolder() const;
  static bool isModelComplete(const std::filesystem::path& folder);
  void refreshModelState();
  // voice_diarization_enabled; a missing value or one that is not a boolean counts as on.
  bool isEnabled() const;
  void setEnabled(bool enabled);  // throws the preferences' error
  // Engine runs still going on workers, a timed-out one included.
  int runningEngines() const { return runningEngines_->load(); }

  // Blocking: installs the parameters; throws the installation's error. Returns at once when an
  // installation is already running.
  void downloadModel();
  // Refused (false) while installing, diarizing, or while any engine run (a timed-out one too) still
  // uses the parameters.
  bool removeModel();
  // Blocking: installs the parameters when the settings want them and the user did not remove them.
  void autoDownloadIfNeeded();

  struct Request {
    std::filesystem::path audioURL;  // loaded only without remote samples
    std::filesystem::path sessionFolder;
    ChannelDiarizer channelDiarizer;
    bool isOneOnOne = false;
    std::optional<std::vector<float>> remoteSamples;  // 16 kHz mono remote channel
    double audioDurationSeconds = 0;
  };
  // Blocking: the session's voice clusters, or nullopt; never fails toward the caller. A stop ends the
  // wait like the time limit does. `starting` runs on the calling thread just before the engine runs
  // (a status to show).
  std::optional<VoiceDiarizationDocument> diarizeRemoteChannel(Request request, std::stop_token stop = {},
                                                               const std::function<void()>& starting = {});

  // min(max(0.25 × duration, 45), 120) seconds.
  static double timeoutSeconds(double audioDurationSeconds);
  // The log line of a run skipped for its duration: true to the value at, above and below the cap.
  static std::string durationSkipMessage(double audioDurationSeconds);

 private:
  Dependencies dependencies_;
  platform::Log log_{"voice_diarizer", "VoiceDiarizer"};
  PublishedState<State> state_;
  std::shared_ptr<std::atomic<int>> runningEngines_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace murmelvane::app
