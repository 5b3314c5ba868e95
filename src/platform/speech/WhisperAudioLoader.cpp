// Loading audio for Whisper: our WAV reader with mixing and resampling, ffmpeg for other formats.
#include "platform/speech/WhisperAudioLoader.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ChildEnvironment.h"
#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/TempDir.h"
#include "platform/audio/WavFile.h"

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

float sampleAt(const unsigned char* p, std::uint16_t format, std::uint16_t bits) {
  if (format == WavHeader::formatIEEEFloat) {
    if (bits == 32) {
      float value;
      std::memcpy(&value, p, 4);
      return std::isfinite(value) ? value : 0.0f;
    }
    double value;
    std::memcpy(&value, p, 8);
    return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
  }
  switch (bits) {
    case 8:
      return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
      return static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8))) / 32768.0f;
    case 24: {
      std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
      if (v & 0x800000) v -= 0x1000000;
      return static_cast<float>(v) / 8388608.0f;
    }
    default: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
  }
}

std::vector<float> resample(std::vector<float> input, std::uint32_t rate) {
  if (rate == WhisperAudioLoader::sampleRate || input.empty()) return input;
  const double ratio = static_cast<double>(WhisperAudioLoader::sampleRate) / rate;
  std::vector<float> output(static_cast<std::size_t>(std::ceil(input.size() * ratio)) + 16);
  SRC_DATA data{};
  data.data_in = input.data();
  data.input_frames = static_cast<long>(input.size());
  data.data_out = output.data();
  data.output_frames = static_cast<long>(output.size());
  data.src_ratio = ratio;
  const int status = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1);
  if (status != 0) {
    throw WhisperAudioError(WhisperAudioError::unreadable,
                            std::string("The audio could not be resampled: ") + src_strerror(status));
  }
  output.resize(static_cast<std::size_t>(data.output_frames_gen));
  return output;
}

std::vector<float> loadWav(const RegularFile::Descriptor& file, const fs::path& path, double startSeconds,
                           std::optional<double> endSeconds) {
  WavHeader header;
  try {
    header = WavFile::readHeader(path);
  } catch (const Error& error) {
    throw WhisperAudioError(WhisperAudioError::unreadable,
                            "The audio file " + path.string() + " cannot be read: " + error.description());
  }
  const auto format = header.formatCode;
  const auto bits = header.bitsPerSample;
  const bool pcm = format == WavHeader::formatPCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool ieee = format == WavHeader::formatIEEEFloat && (bits == 32 || bits == 64);
  if ((!pcm && !ieee) || header.channels == 0 || header.sampleRate == 0) {
    throw WhisperAudioError(WhisperAudioError::unsupported,
                            "The WAV file " + path.string() + " uses an encoding that cannot be read.");
  }
  const std::size_t bytesPerSample = bits / 8;
  const std::size_t frameBytes = std::max<std::size_t>(header.blockAlign, bytesPerSample * header.channels);
  // Padding beyond the samples is possible, but never more than a whole frame of 64-bit samples.
  if (frameBytes > static_cast<std::size_t>(header.channels) * 8) {
    throw WhisperAudioError(WhisperAudioError::unsupported,
                            "The WAV file " + path.string() + " declares an implausible frame size.");
  }
  const std::uint64_t frames = header.availableDataBytes() / frameBytes;
  const auto first = static_cast<std::uint64_t>(std::clamp(startSeconds, 0.0, 1e12) * header.sampleRate);
  std::uint64_t last = frames;
  if (endSeconds)
    last = std::min<std::uint64_t>(
        frames, static_cast<std::uint64_t>(std::max(0.0, *endSeconds) * header.sampleRate));
  if (first >= last) return {};

  // Every size here follows from bytes the file really holds (frames were cut to them), so memory
  // grows with the file, never with what its header claims.
  std::vector<float> mono;
  mono.reserve(static_cast<std::size_t>(last - first));
  constexpr std::size_t framesPerBlock = 4096;
  std::vector<unsigned char> block(frameBytes * framesPerBlock);
  std::uint64_t offset = header.dataOffset + first * frameBytes;
  std::uint64_t remaining = last - first;
  while (remaining > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, framesPerBlock));
    std::size_t read = 0;
    try {
      read = RegularFile::readAt(file, offset, block.data(), want * frameBytes, path);
    } catch (const RegularFileError& error) {
      throw WhisperAudioError(WhisperAudioError::unreadable, error.description());
    }
    offset += read;
    const std::size_t got = read / frameBytes;
    for (std::size_t f = 0; f < got; ++f) {
      const unsigned char* frame = block.data() + f * frameBytes;
      float sum = 0;
      for (std::uint16_t c = 0; c < header.channels; ++c)
        sum += sampleAt(frame + c * bytesPerSample, format, bits);
      mono.push_back(sum / header.channels);
    }
    if (got < want) break;
    remaining -= got;
  }
  return resample(std::move(mono), header.sampleRate);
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
  if (isWavFile(file, path)) return loadWav(file, path, startSeconds, endSeconds);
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
