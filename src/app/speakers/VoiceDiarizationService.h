// The application's voice diarization: the remote channel of a finished call split into voice
// clusters on the device under a time limit, the result stored and reused; and the engine's
// parameter file: installed, checked, removed, and installed automatically at launch.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "core/speakers/ChannelDiarizer.h"
#include "core/speakers/VoiceDiarizationDocument.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/speech/DiarizationEngine.h"

namespace murmelvane::app {

// Threading: every member is called on the main thread and every callback arrives there; the
// engine and the installation run on workers.
class VoiceDiarizationService : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isModelDownloaded READ isModelDownloaded NOTIFY stateChanged)
  Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY stateChanged)
  Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY stateChanged)
  Q_PROPERTY(bool isDiarizing READ isDiarizing NOTIFY stateChanged)
  Q_PROPERTY(QString lastError READ lastErrorForView NOTIFY stateChanged)

 public:
  static constexpr const char* enabledKey = "voice_diarization_enabled";
  static constexpr const char* userRemovedKey = "voice_diarization_user_removed";
  static constexpr const char* processingModeKey = "processing_mode";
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
  };
  // Our engine, the bundled parameters, the application's data folder, the WAV/ffmpeg loader and
  // the shared diagnostics log.
  static Dependencies defaultDependencies(platform::Preferences& preferences);

  explicit VoiceDiarizationService(Dependencies dependencies, QObject* parent = nullptr);
  ~VoiceDiarizationService() override;
  static VoiceDiarizationService& shared();

  bool isModelDownloaded() const { return isModelDownloaded_; }
  bool isDownloading() const { return isDownloading_; }
  double downloadProgress() const { return downloadProgress_; }
  bool isDiarizing() const { return isDiarizing_; }
  const std::optional<std::string>& lastError() const { return lastError_; }
  QString lastErrorForView() const { return QString::fromStdString(lastError_.value_or("")); }

  std::filesystem::path modelFolder() const;
  static bool isModelComplete(const std::filesystem::path& folder);
  void refreshModelState();
  // voice_diarization_enabled; a missing value or one that is not a boolean counts as on.
  bool isEnabled() const;
  // Engine runs still going on workers, a timed-out one included.
  int runningEngines() const { return runningEngines_->load(); }

  // Installs the parameters; `done` gets the error of a failed installation (nullptr on success, and
  // at once when an installation is already running).
  void downloadModel(std::function<void(std::shared_ptr<const Error>)> done = {});
  // Refused while installing, diarizing, or while any engine run (a timed-out one too) still uses it.
  void removeModel();
  void autoDownloadIfNeeded(std::function<void()> done = {});

  struct Request {
    std::filesystem::path audioURL;  // loaded only without remote samples
    std::filesystem::path sessionFolder;
    ChannelDiarizer channelDiarizer;
    bool isOneOnOne = false;
    std::optional<std::vector<float>> remoteSamples;  // 16 kHz mono remote channel
    double audioDurationSeconds = 0;
  };
  // The session's voice clusters, or nullopt; never fails toward the caller.
  void diarizeRemoteChannel(Request request,
                            std::function<void(std::optional<VoiceDiarizationDocument>)> done);

  // min(max(0.25 × duration, 45), 120) seconds.
  static double timeoutSeconds(double audioDurationSeconds);
  // The log line of a run skipped for its duration: true to the value at, above and below the cap.
  static std::string durationSkipMessage(double audioDurationSeconds);

 signals:
  void stateChanged();

 private:
  void finishDiarizing();

  Dependencies dependencies_;
  platform::Log log_{"voice_diarizer", "VoiceDiarizer"};
  bool isModelDownloaded_ = false;
  bool isDownloading_ = false;
  double downloadProgress_ = 0;
  bool isDiarizing_ = false;
  std::optional<std::string> lastError_;
  std::shared_ptr<std::atomic<int>> runningEngines_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace murmelvane::app
