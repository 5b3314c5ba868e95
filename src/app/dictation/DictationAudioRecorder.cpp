// Capture, conversion to 16 kHz mono, the WAV file and the level meter of one dictation.
#include "app/dictation/DictationAudioRecorder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>
#include <vector>

#include "app/dictation/DictationLog.h"
#include "platform/Dates.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/TempDir.h"
#include "platform/ThreadChecks.h"
#include "platform/audio/Resampler.h"
#include "platform/audio/WavWriter.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

namespace {
std::string describe(DictationAudioRecorderError::Code code) {
  switch (code) {
    case DictationAudioRecorderError::formatCreationFailed:
      return "Could not create the dictation audio format.";
    case DictationAudioRecorderError::invalidInputFormat:
      return "The microphone input format is not valid.";
    case DictationAudioRecorderError::converterCreationFailed:
      return "Could not prepare the microphone audio converter.";
    case DictationAudioRecorderError::noMicrophone:
      return "No microphone is available for dictation.";
  }
  return "Dictation audio failed.";
}

double level(double linear) {
  const double decibels = 20 * std::log10(std::max(linear, 1e-6));
  return std::clamp((decibels + 54) / 54, 0.0, 1.0);
}
}  // namespace

DictationAudioRecorderError::DictationAudioRecorderError(Code code)
    : Error(domainName, code, describe(code)) {}

struct DictationAudioRecorder::Writer {
  std::uint64_t generation = 0;
  fs::path path;
  std::unique_ptr<platform::WavWriter> file;
  std::unique_ptr<platform::Resampler> converter;  // made for the first buffer's format
  std::vector<std::int16_t> converted;
};

DictationAudioRecorder::DictationAudioRecorder(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {
  if (!dependencies_.folder) dependencies_.folder = defaultFolder;
}

DictationAudioRecorder::~DictationAudioRecorder() {
  lifeline_.end();
  stream_.reset();
  queue_.sync([] {});
}

fs::path DictationAudioRecorder::defaultFolder() {
  return platform::Paths::applicationSupport() / folderName;
}

std::string DictationAudioRecorder::fileName(platform::TimePoint start) {
  std::string unique = platform::TempDir::uuid().substr(0, 8);
  std::transform(unique.begin(), unique.end(), unique.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return "dictation-" + platform::Dates::format(start, "yyyy-MM-dd_HH-mm-ss") + "-" + unique + ".wav";
}

DictationAudioMeter DictationAudioRecorder::nextMeter(const DictationAudioMeter& previous,
                                                      std::span<const std::int16_t> samples) {
  if (samples.empty()) return previous;
  double sum = 0;
  double peak = 0;
  for (std::int16_t sample : samples) {
    const double x = sample / 32768.0;
    sum += x * x;
    peak = std::max(peak, std::abs(x));
  }
  const double average = level(std::sqrt(sum / static_cast<double>(samples.size())));
  const double top = level(peak);
  DictationAudioMeter next;
  next.averagePower = previous.averagePower +
                      (average - previous.averagePower) * (average > previous.averagePower ? 0.48 : 0.24);
  next.peakPower = previous.peakPower + (top - previous.peakPower) * (top > previous.peakPower ? 0.64 : 0.3);
  return next;
}

std::uint64_t DictationAudioRecorder::beginStart(bool wait) {
  if (recording_ || stream_) {
    if (wait) {
      if (auto superseded = stop(); superseded && onSuperseded) onSuperseded(*superseded);
    } else {
      stop([this](std::optional<fs::path> superseded) {
        if (superseded && onSuperseded) onSuperseded(*superseded);
      });
    }
  } else {
    // A file opened for a start that was never published (started again before its answer):
    // nobody knows of it.
    abandon(false);
  }
  std::lock_guard guard(lock_);
  smoothed_ = {};
  return ++generation_;
}

std::uint64_t DictationAudioRecorder::endCapture() {
  stream_.reset();  // no buffer arrives after this
  std::uint64_t ended = 0;
  {
    std::lock_guard guard(lock_);
    ended = generation_++;
    smoothed_ = {};
  }
  if (recording_) {
    recording_ = false;
    startedAt_.reset();
    publish({});
  }
  return ended;
}

std::optional<fs::path> DictationAudioRecorder::finish(std::uint64_t generation) {
  std::unique_ptr<Writer> writer;
  {
    std::lock_guard guard(lock_);
    if (!writer_ || writer_->generation != generation) return std::nullopt;
    writer = std::move(writer_);
  }
  try {
    if (writer->converter) {
      writer->converted.clear();
      writer->converter->flush(writer->converted);
      writer->file->write(writer->converted);
    }
    writer->file->close();
  } catch (const std::exception& error) {
    dictationLog().error(std::string("[Dictation] Audio write failed: ") + error.what());
  }
  return writer->path;
}

DictationAudioRecorder::Opened DictationAudioRecorder::open(std::uint64_t generation) {
  Opened opened;
  opened.startedAt = dependencies_.clock->now();
  const fs::path folder = dependencies_.folder();
  fs::create_directories(folder);  // its error is the caller's to show
  opened.path = folder / fileName(opened.startedAt);

  auto writer = std::make_unique<Writer>();
  writer->generation = generation;
  writer->path = opened.path;
  writer->file = platform::WavWriter::create(opened.path, static_cast<std::uint32_t>(sampleRate), 1);

  platform::CaptureStreamCallbacks callbacks;
  const auto alive = lifeline_.ref();
  callbacks.onBuffer = [this, alive, generation](platform::PcmBuffer buffer) {
    if (!alive.isAlive()) return;
    // Written even while the recorder is destroyed: its destructor drains the queue, and a capture
    // abandoned with its file kept keeps all it heard.
    queue_.async([this, generation, buffer = std::move(buffer)] { process(generation, buffer); });
  };
  callbacks.onEnded = [](const std::string& reason) {
    dictationLog().error("[Dictation] The microphone stream ended: " + reason);
  };

  auto& backend = *dependencies_.backend;
  std::unique_ptr<platform::CaptureStream> stream;
  try {
    std::optional<std::string> selected =
        dependencies_.selectedDeviceUID ? dependencies_.selectedDeviceUID() : std::nullopt;
    if (selected) {
      try {
        stream = backend.openStream(*selected, "Dictation", callbacks);
      } catch (const std::exception& error) {
        dictationLog().error("[Dictation] Could not select " + *selected + " (" + error.what() +
                    "); using the system default input");
      }
    }
    if (!stream) {
      const auto fallback = backend.defaultInputDeviceUID();
      if (!fallback) throw DictationAudioRecorderError(DictationAudioRecorderError::noMicrophone);
      stream = backend.openStream(*fallback, "Dictation", callbacks);
    }
    const platform::PcmFormat format = stream->format();
    if (!(format.sampleRate > 0) || format.channels == 0) {
      throw DictationAudioRecorderError(DictationAudioRecorderError::invalidInputFormat);
    }
  } catch (...) {
    stream.reset();
    writer.reset();
    std::error_code ignored;
    fs::remove(opened.path, ignored);
    throw;
  }
  {
    std::lock_guard guard(lock_);
    if (generation == generation_) {
      writer_ = std::move(writer);
      smoothed_ = {};  // a stopped capture's last buffers may have moved it since the start
      opened.stream = std::move(stream);
      return opened;
    }
  }
  // Stopped or started again while the stream opened: this capture is dropped whole.
  stream.reset();
  writer.reset();
  std::error_code ignored;
  fs::remove(opened.path, ignored);
  return opened;
}

bool DictationAudioRecorder::install(std::uint64_t generation, Opened& opened) {
  {
    std::lock_guard guard(lock_);
    if (!opened.stream || generation != generation_) return false;
  }
  stream_ = std::move(opened.stream);
  recording_ = true;
  startedAt_ = opened.startedAt;
  publish({});
  return true;
}

fs::path DictationAudioRecorder::start() {
  platform::ThreadChecks::assertMayBlock("DictationAudioRecorder::start");
  const std::uint64_t generation = beginStart(true);
  Opened opened;
  queue_.sync([&] { opened = open(generation); });
  install(generation, opened);
  return opened.path;
}

void DictationAudioRecorder::start(std::function<void(std::optional<fs::path> file, std::exception_ptr error)> done) {
  const std::uint64_t generation = beginStart(false);
  const auto alive = lifeline_.ref();
  // The folder, the file and the stream are made on the queue: the main thread never waits for the
  // sound server.
  queue_.async([this, alive, generation, done = std::move(done)] {
    if (!alive.isAlive()) return;
    auto opened = std::make_shared<Opened>();
    std::exception_ptr error;
    try {
      *opened = open(generation);
    } catch (...) {
      error = std::current_exception();
    }
    alive.post([this, generation, opened, error, done] {
      if (error) {
        if (done) done(std::nullopt, error);
      } else if (install(generation, *opened)) {
        if (done) done(opened->path, nullptr);
      }
      // A capture stopped meanwhile is gone without an answer: whoever stopped it moved on.
    });
  });
}

// The queue runs in order: the buffers delivered before the stream closed are written before the
// file is finished, and a start that follows opens its stream after that.
void DictationAudioRecorder::stop(std::function<void(std::optional<fs::path> file)> done) {
  const std::uint64_t ended = endCapture();
  const auto alive = lifeline_.ref();
  queue_.async([this, alive, ended, done = std::move(done)] {
    // Also while the recorder is destroyed (its destructor drains the queue): the file is whole.
    std::optional<fs::path> file = finish(ended);
    alive.post([done, file = std::move(file)] {
      if (done) done(file);
    });
  });
}

std::optional<fs::path> DictationAudioRecorder::stop() {
  platform::ThreadChecks::assertMayBlock("DictationAudioRecorder::stop");
  const std::uint64_t ended = endCapture();
  std::optional<fs::path> file;
  queue_.sync([&] { file = finish(ended); });
  return file;
}

void DictationAudioRecorder::abandon(bool keepFile) {
  const std::uint64_t ended = endCapture();
  queue_.async([this, ended, keepFile] {
    const std::optional<fs::path> file = finish(ended);
    if (!file || keepFile) return;
    std::error_code ignored;
    fs::remove(*file, ignored);
  });
}

// On the queue, under the lock, so a file is never written after it was finished.
void DictationAudioRecorder::process(std::uint64_t generation, const platform::PcmBuffer& buffer) {
  std::lock_guard guard(lock_);
  if (!writer_ || writer_->generation != generation) return;
  const platform::PcmFormat& format = buffer.format();
  if (!(format.sampleRate > 0) || format.channels == 0 || buffer.frameCount() == 0) return;
  Writer& writer = *writer_;
  try {
    if (!writer.converter || writer.converter->inputFormat() != format) {
      writer.converter = std::make_unique<platform::Resampler>(format, sampleRate);
    }
    writer.converted.clear();
    writer.converter->convert(buffer, writer.converted);
  } catch (const std::exception&) {
    writer.converter.reset();
    return;
  }
  if (writer.converted.empty()) return;
  try {
    writer.file->write(writer.converted);
  } catch (const std::exception& error) {
    dictationLog().error(std::string("[Dictation] Audio write failed: ") + error.what());
    return;
  }
  smoothed_ = nextMeter(smoothed_, writer.converted);
  const DictationAudioMeter meter = smoothed_;
  const auto alive = lifeline_.ref();
  alive.post([this, generation, meter] {
    {
      std::lock_guard guard(lock_);
      if (generation != generation_) return;
    }
    if (recording_) publish(meter);
  });
}

void DictationAudioRecorder::publish(const DictationAudioMeter& meter) {
  meter_ = meter;
  if (onMeter) onMeter(meter_);
}

}  // namespace murmelvane::app
