// The microphone capture of one dictation: a 16 kHz mono 16-bit WAV file of its own in the
// `dictation` folder of the application support folder, and a smoothed input level for meters.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Lifeline.h"
#include "platform/SerialQueue.h"
#include "platform/audio/CaptureBackend.h"

namespace murmelvane::platform {
class Resampler;
class WavWriter;
}  // namespace murmelvane::platform

namespace murmelvane::app {

class DictationAudioRecorderError : public Error {
 public:
  static constexpr const char* domainName = "DictationAudioRecorder";
  enum Code {
    formatCreationFailed = 1,
    invalidInputFormat = 2,
    converterCreationFailed = 3,
    noMicrophone = 4
  };
  explicit DictationAudioRecorderError(Code code);
};

// Normalised levels, 0...1 each; (0, 0) while idle.
struct DictationAudioMeter {
  double averagePower = 0;
  double peakPower = 0;
  bool operator==(const DictationAudioMeter&) const = default;
};

// Threading: the members on the main thread. The stream opens, and the file is finished, on a serial
// queue of the recorder's own: the start and stop that answer never wait for the sound server or the
// disk; the plain start() and stop() wait, as a worker or a test may. Buffers are converted and
// written on the queue; the meter is published on the main thread through `onMeter`.
class DictationAudioRecorder {
 public:
  static constexpr double sampleRate = 16000;
  static constexpr const char* folderName = "dictation";

  struct Dependencies {
    std::shared_ptr<platform::CaptureBackend> backend;
    // The microphone the user chose (a device UID), or none to use the system's default input.
    std::function<std::optional<std::string>()> selectedDeviceUID;
    // The folder the files go to; the application support folder's `dictation` folder by default.
    std::function<std::filesystem::path()> folder;
    const platform::Clock* clock = &platform::Clock::system();
  };

  explicit DictationAudioRecorder(Dependencies dependencies);
  ~DictationAudioRecorder();
  DictationAudioRecorder(const DictationAudioRecorder&) = delete;
  DictationAudioRecorder& operator=(const DictationAudioRecorder&) = delete;

  // Begins a capture and returns its new file. A capture still running is stopped first and its
  // file handed to `onSuperseded`. Throws DictationAudioRecorderError, a file-system error, or the
  // backend's error when no input can be opened; nothing is left behind then. Blocks: refused on
  // the GUI thread.
  std::filesystem::path start();
  // The same, answering on the main thread with the file or the error. A capture stopped (or
  // started again) before its stream was open is dropped whole and gets no answer.
  void start(std::function<void(std::optional<std::filesystem::path> file, std::exception_ptr error)> done);
  // Ends the capture at once (isRecording() is false on return, and buffers still arriving reach no
  // file); its file is finished on the queue, everything delivered before the stop written, and
  // handed to `done` on the main thread (then it belongs to the caller); none when there was no
  // capture. A start or stop that follows is queued behind it.
  void stop(std::function<void(std::optional<std::filesystem::path> file)> done);
  // The same, waiting for the file. Blocks: refused on the GUI thread.
  std::optional<std::filesystem::path> stop();
  // Ends the capture that nobody will use (a cancel, a shutdown), without an answer: its file is
  // finished on the queue and removed there unless `keepFile`. The recorder's destruction still
  // does this, since it drains the queue.
  void abandon(bool keepFile);

  bool isRecording() const { return recording_; }
  const std::optional<platform::TimePoint>& startedAt() const { return startedAt_; }
  const DictationAudioMeter& audioMeter() const { return meter_; }

  // Main thread: every published meter value, and (0, 0) at each start and stop.
  std::function<void(const DictationAudioMeter&)> onMeter;
  // A file of a capture that a new start replaced.
  std::function<void(const std::filesystem::path&)> onSuperseded;

  // The meter step for one written block: levels from RMS and peak of the samples over -54 dBFS
  // to full scale, smoothed against the previous values (faster rising than falling). An empty
  // block leaves the meter as it was.
  static DictationAudioMeter nextMeter(const DictationAudioMeter& previous,
                                       std::span<const std::int16_t> samples);
  // "dictation-yyyy-MM-dd_HH-mm-ss-xxxxxxxx.wav" in local time, with eight characters of a new UUID.
  static std::string fileName(platform::TimePoint start);
  static std::filesystem::path defaultFolder();

 private:
  struct Writer;
  // A capture whose stream is open, not yet published; no stream when it was dropped meanwhile.
  struct Opened {
    std::filesystem::path path;
    platform::TimePoint startedAt;
    std::unique_ptr<platform::CaptureStream> stream;
  };
  // Main thread: stops what runs (waiting for its file when `wait`) and opens a new generation.
  std::uint64_t beginStart(bool wait);
  // Main thread: ends the published capture and the generation; returns the generation ended.
  std::uint64_t endCapture();
  // On the queue: the file of that generation, finished and closed; none when it has none.
  std::optional<std::filesystem::path> finish(std::uint64_t generation);
  // On the queue: the file and the stream of that generation; throws as start() does.
  Opened open(std::uint64_t generation);
  // Main thread: publishes the capture when it is still the current one.
  bool install(std::uint64_t generation, Opened& opened);
  void process(std::uint64_t generation, const platform::PcmBuffer& buffer);
  void publish(const DictationAudioMeter& meter);

  Dependencies dependencies_;
  platform::SerialQueue queue_{"dictation audio"};
  std::unique_ptr<platform::CaptureStream> stream_;  // main thread
  std::mutex lock_;                                  // guards the writer state below
  // The current start; a start or stop moves it on, dropping a stream still opening and the meter
  // values still on their way.
  std::uint64_t generation_ = 0;
  // The file being written, of its own generation: a stopped one stays until the queue finishes it.
  std::unique_ptr<Writer> writer_;
  DictationAudioMeter smoothed_;
  // Published state, main thread.
  bool recording_ = false;
  std::optional<platform::TimePoint> startedAt_;
  DictationAudioMeter meter_;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
