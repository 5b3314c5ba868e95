// Loading audio for Whisper: our WAV reader with mixing and resampling, ffmpeg for other formats.
#include "platform/speech/WhisperAudioLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ChildEnvironment.h"
#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/TempDir.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/audio/Resampler.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavReader.h"

namespace murmelvane::platform {
namespace fs = std::filesystem;

namespace {

// Audio files live in session folders: only a regular file, never through a link as the last
// component, so that a FIFO, a device or a planted link can neither block nor redirect the read.
RegularFile::Descriptor openAudio(const fs::path& path) {
  try {
    return RegularFile::open(path, RegularFile::Links::refuse, RegularFile::audioLimit);
  } catch (const RegularFileError& error) {
    throw WhisperAudioError(
        WhisperAudioError::unreadable,
        error.isMissing() ? "The audio file " + path.string() + " does not exist." : error.description());
  }
}

bool isWavFile(const RegularFile::Descriptor& file, const fs::path& path) {
  char head[12] = {};
  if (RegularFile::readAt(file, 0, head, sizeof head, path) < sizeof head) return false;
  return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

// The stretch of a WAV file, read block by block through the WAV reader and mixed to mono; at
// another rate than Whisper's it is converted on the way, so only the result is held in memory.
std::vector<float> loadWav(const fs::path& path, double startSeconds, std::optional<double> endSeconds) {
  std::optional<WavReader> reader;
  try {
    reader.emplace(path);
  } catch (const WavFileError& error) {
    if (error.code() == WavFileError::unsupported)
      throw WhisperAudioError(WhisperAudioError::unsupported, error.description());
    throw WhisperAudioError(WhisperAudioError::unreadable,
                            "The audio file " + path.string() + " cannot be read: " + error.description());
  }
  const std::uint32_t rate = reader->sampleRate();
  const std::uint64_t frames = reader->frameCount();
  const auto first = static_cast<std::uint64_t>(std::clamp(startSeconds, 0.0, 1e12) * rate);
  std::uint64_t last = frames;
  if (endSeconds)
    last = std::min<std::uint64_t>(frames, static_cast<std::uint64_t>(std::max(0.0, *endSeconds) * rate));
  if (first >= last) return {};
  reader->seek(first);

  try {
    std::optional<Resampler> resampler;
    if (rate != WhisperAudioLoader::sampleRate) {
      resampler.emplace(PcmFormat{static_cast<double>(rate), reader->channels(), SampleFormat::float32},
                        WhisperAudioLoader::sampleRate, Resampler::Quality::medium);
    }
    // Every size here follows from bytes the file really holds (frames were cut to them), so memory
    // grows with the file, never with what its header claims.
    std::vector<float> samples;
    if (!resampler) samples.reserve(static_cast<std::size_t>(last - first));
    constexpr std::size_t framesPerBlock = 4096;
    std::vector<float> interleaved, mono;
    std::uint64_t remaining = last - first;
    while (remaining > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, framesPerBlock));
      const std::size_t got = reader->read(want, interleaved);
      if (got == 0) break;
      const PcmBuffer block = PcmBuffer::fromFloats(rate, reader->channels(), interleaved);
      if (resampler) {
        resampler->convert(block, samples);
      } else {
        Resampler::mixToMono(block, mono);
        samples.insert(samples.end(), mono.begin(), mono.end());
      }
      if (got < want) break;
      remaining -= got;
    }
    if (resampler) resampler->flush(samples);
    return samples;
  } catch (const WavFileError& error) {
    throw WhisperAudioError(WhisperAudioError::unreadable, error.description());
  } catch (const ResamplerError& error) {
    throw WhisperAudioError(WhisperAudioError::unreadable,
                            "The audio could not be resampled: " + error.description());
  }
}

std::string secondsArgument(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

std::vector<float> loadWithFfmpeg(const fs::path& path, double startSeconds, std::optional<double> endSeconds,
                                  std::stop_token stop) {
  const auto ffmpeg = Process::findExecutable("ffmpeg");
  if (!ffmpeg) {
    throw WhisperAudioError(WhisperAudioError::decoderMissing,
                            "ffmpeg is needed to read " + path.filename().string() + " but was not found.");
  }
  TempDir scratch;
  const fs::path output = scratch.path() / "samples.f32";
  ProcessOptions options;
  options.executable = *ffmpeg;
  options.environment = ChildEnvironment::forTools();
  options.arguments = {"-nostdin", "-hide_banner", "-loglevel", "error"};
  if (startSeconds > 0) {
    options.arguments.push_back("-ss");
    options.arguments.push_back(secondsArgument(startSeconds));
  }
  if (endSeconds) {
    options.arguments.push_back("-t");
    options.arguments.push_back(secondsArgument(std::max(0.0, *endSeconds - std::max(0.0, startSeconds))));
  }
  // "file:" keeps a name that looks like an option or a protocol from being read as one.
  options.arguments.insert(options.arguments.end(), {"-i", "file:" + fs::absolute(path).string(), "-vn", "-f",
                                                     "f32le", "-ac", "1", "-ar", "16000", "pipe:1"});
  options.stdoutMode = ProcessOptions::Output::file;
  options.stdoutFile = output;
  const ProcessResult result = Process::run(options, stop);
  if (result.cancelled)
    throw WhisperAudioError(WhisperAudioError::cancelled, "Reading the audio was cancelled.");
  if (!result.succeeded()) {
    std::string detail = result.standardError;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    throw WhisperAudioError(WhisperAudioError::unreadable,
                            "ffmpeg could not decode " + path.filename().string() +
                                (detail.empty() ? std::string(".") : ": " + detail));
  }
  std::vector<float> samples;
  try {
    const RegularFile::Descriptor decoded =
        RegularFile::open(output, RegularFile::Links::refuse, RegularFile::audioLimit);
    samples.resize(static_cast<std::size_t>(decoded.size() / sizeof(float)));
    const std::size_t read =
        RegularFile::readAt(decoded, 0, samples.data(), samples.size() * sizeof(float), output);
    samples.resize(read / sizeof(float));
  } catch (const RegularFileError& error) {
    throw WhisperAudioError(WhisperAudioError::unreadable, error.description());
  }
  for (float& s : samples) {
    if (!std::isfinite(s)) s = 0.0f;
  }
  return samples;
}

}  // namespace

std::vector<float> WhisperAudioLoader::load(const fs::path& path, double startSeconds,
                                            std::optional<double> endSeconds, std::stop_token stop) {
  const RegularFile::Descriptor file = openAudio(path);
  if (isWavFile(file, path)) return loadWav(path, startSeconds, endSeconds);
  return loadWithFfmpeg(path, startSeconds, endSeconds, stop);
}

std::optional<double> WhisperAudioLoader::durationSeconds(const fs::path& path) {
  bool wav = false;
  try {
    const RegularFile::Descriptor file = openAudio(path);
    wav = isWavFile(file, path);
  } catch (const Error&) {
    return std::nullopt;
  }
  if (wav) {
    const auto header = WavFile::tryReadHeader(path);
    if (!header) return std::nullopt;
    const double seconds = header->durationSeconds();
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    return seconds;
  }
  const auto ffprobe = Process::findExecutable("ffprobe");
  if (!ffprobe) return std::nullopt;
  ProcessOptions options;
  options.executable = *ffprobe;
  options.environment = ChildEnvironment::forTools();
  options.arguments = {"-v",
                       "error",
                       "-show_entries",
                       "format=duration",
                       "-of",
                       "default=nw=1:nk=1",
                       "file:" + fs::absolute(path).string()};
  options.stderrMode = ProcessOptions::Output::discard;
  options.timeout = std::chrono::milliseconds(30000);
  try {
    const ProcessResult result = Process::run(options);
    if (!result.succeeded()) return std::nullopt;
    const double seconds = std::stod(result.standardOutput);
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    return seconds;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace murmelvane::platform
