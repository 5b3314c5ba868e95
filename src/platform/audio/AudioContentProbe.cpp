// The audible-audio scan: WAV directly, other formats through an ffmpeg stream stopped early.
#include "platform/audio/AudioContentProbe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/ChildEnvironment.h"
#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "platform/audio/WavReader.h"

namespace murmelvane::platform {

namespace fs = std::filesystem;

namespace {

// Opens as the WAV reader does, so a FIFO or a device in place of the file is refused before
// anything waits on it.
bool isWav(const fs::path& path) {
  char head[12] = {};
  try {
    const auto file = RegularFile::open(path, RegularFile::Links::refuse, RegularFile::audioLimit);
    if (RegularFile::readAt(file, 0, head, sizeof head, path) < sizeof head) return false;
  } catch (const RegularFileError& error) {
    throw AudioContentProbeError(AudioContentProbeError::unreadable, error.description());
  }
  return (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) &&
         std::memcmp(head + 8, "WAVE", 4) == 0;
}

// One second of frames; a rate that is not a finite positive number below 2^32 gives 1.
std::size_t blockFrames(double sampleRate) {
  if (!std::isfinite(sampleRate) || sampleRate < 1 || sampleRate >= 4294967296.0) return 1;
  return static_cast<std::size_t>(std::max(1.0, std::round(sampleRate)));
}

AudioContentProbe::Result scanWav(const fs::path& path, double limit) {
  WavReader reader(path);
  AudioContentProbe::Accumulator accumulator(reader.sampleRate(), reader.channels(), limit);
  const std::size_t block = blockFrames(reader.sampleRate());
  std::vector<float> samples;
  while (reader.position() < reader.frameCount()) {
    const std::size_t frames = reader.read(block, samples);
    if (frames == 0) break;
    if (!accumulator.add(samples.data(), frames)) break;
  }
  return accumulator.result();
}

struct StreamFormat {
  double sampleRate = 0;
  unsigned channels = 0;
};

StreamFormat probeFormat(const fs::path& path) {
  ProcessOptions options;
  options.executable = "ffprobe";
  options.environment = ChildEnvironment::forTools();
  options.arguments = {"-v",  "error",         "-select_streams",
                       "a:0", "-show_entries", "stream=sample_rate,channels",
                       "-of", "csv=p=0",       "file:" + fs::absolute(path).string()};
  options.stderrMode = ProcessOptions::Output::discard;
  options.timeout = std::chrono::seconds(60);
  ProcessResult result;
  try {
    result = Process::run(options);
  } catch (const ProcessError& error) {
    throw AudioContentProbeError(AudioContentProbeError::decoderMissing, error.description());
  }
  const auto fields = Text::split(Text::trim(result.standardOutput), ",");
  StreamFormat format;
  if (result.succeeded() && fields.size() >= 2) {
    // ffprobe names the fields in its own order: sample_rate, then channels.
    std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), format.sampleRate);
    std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), format.channels);
  }
  if (!(format.sampleRate > 0) || format.channels == 0) {
    throw AudioContentProbeError(AudioContentProbeError::unreadable,
                                 "The audio of " + path.filename().string() + " cannot be read.");
  }
  return format;
}

AudioContentProbe::Result scanWithFfmpeg(const fs::path& path, double limit) {
  const StreamFormat format = probeFormat(path);
  AudioContentProbe::Accumulator accumulator(format.sampleRate, format.channels, limit);
  const std::size_t block = blockFrames(format.sampleRate);
  const std::size_t blockBytes = block * format.channels * sizeof(float);
  std::string pending;
  std::vector<float> samples;
  std::stop_source stop;
  bool enough = false;
  auto consume = [&](std::size_t bytes) {
    const std::size_t frames = bytes / (format.channels * sizeof(float));
    samples.resize(frames * format.channels);
    std::memcpy(samples.data(), pending.data(), frames * format.channels * sizeof(float));
    for (float& s : samples) {
      if (!std::isfinite(s)) s = 0;
    }
    pending.erase(0, frames * format.channels * sizeof(float));
    if (!accumulator.add(samples.data(), frames)) {
      enough = true;
      stop.request_stop();
    }
  };

  ProcessOptions options;
  options.executable = "ffmpeg";
  options.environment = ChildEnvironment::forTools();
  options.arguments = {
      "-nostdin",  "-hide_banner", "-loglevel", "error", "-i",    "file:" + fs::absolute(path).string(),
      "-map",      "0:a:0",        "-vn",       "-f",    "f32le", "-acodec",
      "pcm_f32le", "pipe:1"};
  options.stdoutMode = ProcessOptions::Output::pipe;
  options.stderrMode = ProcessOptions::Output::discard;
  options.terminationGrace = std::chrono::milliseconds(200);
  options.onStdout = [&](std::string_view chunk) {
    if (enough) return;
    pending.append(chunk);
    while (!enough && pending.size() >= blockBytes) consume(blockBytes);
  };
  ProcessResult result;
  try {
    result = Process::run(options, stop.get_token());
  } catch (const ProcessError& error) {
    throw AudioContentProbeError(AudioContentProbeError::decoderMissing, error.description());
  }
  if (enough) return accumulator.result();
  if (!result.succeeded()) {
    throw AudioContentProbeError(AudioContentProbeError::unreadable,
                                 "ffmpeg could not decode " + path.filename().string() + ".");
  }
  if (!pending.empty()) consume(pending.size());
  return accumulator.result();
}

}  // namespace

bool AudioContentProbe::Accumulator::add(const float* interleaved, std::size_t frames) {
  if (frames == 0 || channels_ == 0) return false;
  float peak = 0;
  double sumSquares = 0;
  for (std::size_t i = 0; i < frames * channels_; ++i) {
    const float value = interleaved[i];
    peak = std::max(peak, std::fabs(value));
    sumSquares += static_cast<double>(value) * value;
  }
  const double rms =
      std::sqrt(sumSquares / static_cast<double>(std::max<std::size_t>(frames * channels_, 1)));
  const double seconds = sampleRate_ > 0 ? static_cast<double>(frames) / sampleRate_ : 0;
  result_.scannedSeconds += seconds;
  if (peak >= audiblePeak || static_cast<float>(rms) >= audibleRMS) {
    result_.audibleSeconds += seconds;
    if (result_.audibleSeconds >= limit_) return false;
  }
  return true;
}

AudioContentProbe::Result AudioContentProbe::scan(const fs::path& file, double stopAfterAudibleSeconds) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    throw AudioContentProbeError(AudioContentProbeError::unreadable,
                                 "The audio file " + file.string() + " does not exist.");
  }
  if (isWav(file)) return scanWav(file, stopAfterAudibleSeconds);
  return scanWithFfmpeg(file, stopAfterAudibleSeconds);
}

}  // namespace murmelvane::platform
