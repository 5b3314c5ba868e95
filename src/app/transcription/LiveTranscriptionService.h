// Live transcription during a recording: the newest audio transcribed every 30 s with an on-device model
// and kept as a provisional live-transcript.md in the session folder. Published state for the views
// belongs to the main thread; windows are decoded on a queue of their own.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "app/transcription/WhisperServiceModel.h"
#include "core/transcription/LiveAudioBuffer.h"
#include "core/transcription/LiveTranscript.h"
#include "platform/Clock.h"
#include "platform/Lifeline.h"
#include "platform/SerialQueue.h"
#include "platform/TaskScope.h"
#include "platform/audio/LiveAudioSource.h"

namespace murmelvane::app {

class LiveTranscriptionError : public Error {
 public:
  enum Code { modelNotAvailable = 1, failed = 2 };
  static constexpr const char* domainName = "LiveTranscription";
  static LiveTranscriptionError noModel() {
    return LiveTranscriptionError(modelNotAvailable, "No Whisper model available for live transcription");
  }
  static LiveTranscriptionError failure(std::string message) {
    return LiveTranscriptionError(failed, std::move(message));
  }

 private:
  LiveTranscriptionError(Code code, std::string description)
      : Error(domainName, code, std::move(description)) {}
};

// Threading: appendSamples() may be called from any thread (the recorder's audio thread); everything
// else on the main thread, where every callback arrives.
class LiveTranscriptionService : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY stateChanged)
  Q_PROPERTY(bool isModelLoading READ isModelLoading NOTIFY stateChanged)
  Q_PROPERTY(QString lastError READ lastErrorForView NOTIFY stateChanged)

 public:
  static constexpr std::chrono::seconds defaultInterval{30};

  struct Dependencies {
    WhisperServiceModel* whisper = nullptr;             // required
    platform::Preferences* preferences = nullptr;  // the application's domain; required
    // Loads a model file on a worker thread; throws platform::WhisperError.
    std::function<WhisperService::Decoder(const std::filesystem::path& modelFile)> loadRecognizer;
    std::function<std::vector<std::string>()> glossaryTerms;
    std::chrono::milliseconds interval = defaultInterval;  // pause between windows
    const platform::Clock* clock = &platform::Clock::system();
    std::function<void(const std::string&)> log;
    // The scope the model loads run in (required), whose owner stops and joins them; the default
    // one's is the Whisper service's.
    platform::TaskScope tasks;
  };
  static Dependencies defaultDependencies(WhisperServiceModel& whisper, platform::Preferences& preferences,
                                          std::function<std::filesystem::path()> dataDirectory = {});

  explicit LiveTranscriptionService(Dependencies dependencies, QObject* parent = nullptr);
  ~LiveTranscriptionService() override;

  bool isStreaming() const { return isStreaming_; }
  bool isModelLoading() const { return isModelLoading_; }
  const std::optional<std::string>& lastError() const { return lastError_; }
  QString lastErrorForView() const { return QString::fromStdString(lastError_.value_or("")); }
  const LiveTranscript& transcript() const { return transcript_; }
  const std::optional<std::filesystem::path>& outputFileURL() const { return outputFile_; }

  // Starts a session writing `outputFolder`/live-transcript.md; `done` gets the failure (no model,
  // the model's load error) or nullptr. A running session is kept as it is.
  void startStreaming(const std::filesystem::path& outputFolder, WhisperServiceModel::Completion done = {});
  // Ends the session: writes the final backup ("Stopped") and clears the session's state. Results of
  // windows still being decoded are dropped.
  void stopStreaming();

  void appendSamples(std::span<const float> samples) { buffer_.append(samples); }
  // Follows a live audio source (the recorder) until detach() or destruction.
  void attach(platform::LiveAudioSource& source);
  void detach();

  // Rewrites live-transcript.md (in order, off the main thread).
  void writeBackup(const std::string& status);

 signals:
  void stateChanged();
  // Every backup written: its status.
  void backupWritten(const QString& status);

 private:
  void failStart(std::uint64_t token, std::shared_ptr<const Error> error,
                 const WhisperServiceModel::Completion& done);
  void beginLoop(std::uint64_t token);
  void scheduleWindow(std::uint64_t token);
  void handleWindow(std::uint64_t token, double windowStart,
                    std::vector<platform::WhisperChunkResult> results, std::shared_ptr<const Error> error,
                    bool cancelled);
  void setErrors(std::optional<std::string> error);
  std::optional<std::string> languagePreference() const;
  void log(const std::string& line) const;

  Dependencies dependencies_;
  platform::Lifeline lifeline_;
  LiveAudioBuffer buffer_;
  LiveTranscript transcript_;
  platform::SerialQueue windows_{"LiveTranscription windows"};
  platform::SerialQueue backups_{"LiveTranscription backups"};
  platform::SerialQueue::Cancellable nextWindow_;

  std::atomic<std::uint64_t> activeToken_ = 0;
  std::uint64_t nextToken_ = 1;
  bool isStreaming_ = false;
  bool isModelLoading_ = false;
  std::optional<std::string> lastError_;
  std::optional<std::string> lastTranscriptionError_;
  std::optional<std::filesystem::path> outputFile_;
  std::optional<platform::TimePoint> startedAt_;
  WhisperService::Decoder decoder_;
  platform::LiveAudioSource* source_ = nullptr;
  platform::LiveAudioSource::Token sourceToken_ = 0;
};

}  // namespace murmelvane::app
