// Loading audio for Whisper: our WAV reader with mixing and resampling, ffmpeg for other formats.
#include "platform/speech/WhisperAudioLoader.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/audio/WavFile.h"

namespace murmelvane::platform {
namespace fs = std::filesystem;

namespace {

bool isWavFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char head[12] = {};
  if (!in.read(head, sizeof head)) return false;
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

std::vector<float> loadWav(const fs::path& path, double startSeconds, std::optional<double> endSeconds) {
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
  const std::uint64_t frames = header.availableDataBytes() / frameBytes;
  const auto first = static_cast<std::uint64_t>(std::clamp(startSeconds, 0.0, 1e12) * header.sampleRate);
  std::uint64_t last = frames;
  if (endSeconds)
    last = std::min<std::uint64_t>(
        frames, static_cast<std::uint64_t>(std::max(0.0, *endSeconds) * header.sampleRate));
  if (first >= last) return {};

  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(header.dataOffset + first * frameBytes));
  std::vector<float> mono;
  mono.reserve(static_cast<std::size_t>(last - first));
  std::vector<unsigned char> block(frameBytes * 4096);
  std::uint64_t remaining = last - first;
  while (remaining > 0 && in) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, 4096));
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(want * frameBytes));
    const std::size_t got = static_cast<std::size_t>(in.gcount()) / frameBytes;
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
  std::ifstream in(output, std::ios::binary | std::ios::ate);
  const auto size = static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg()));
  std::vector<float> samples(size / sizeof(float));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(samples.data()),
          static_cast<std::streamsize>(samples.size() * sizeof(float)));
  for (float& s : samples) {
    if (!std::isfinite(s)) s = 0.0f;
  }
  return samples;
}

}  // namespace

std::vector<float> WhisperAudioLoader::load(const fs::path& path, double startSeconds,
                                            std::optional<double> endSeconds, std::stop_token stop) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    throw WhisperAudioError(WhisperAudioError::unreadable,
                            "The audio file " + path.string() + " does not exist.");
  }
  if (isWavFile(path)) return loadWav(path, startSeconds, endSeconds);
  return loadWithFfmpeg(path, startSeconds, endSeconds, stop);
}

std::optional<double> WhisperAudioLoader::durationSeconds(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  if (isWavFile(path)) {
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
