// Reading and removing the two-channel sidecar.
#include "platform/speech/StereoChannelSidecar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/Text.h"
#include "platform/audio/AudioFileDuration.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/audio/Resampler.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavReader.h"
#include "platform/audio/WavRepair.h"

namespace murmelvane::platform {
namespace fs = std::filesystem;

namespace {

std::string oneDecimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

void say(const StereoChannelSidecar::Log& log, const std::string& line) {
  if (log) log(line);
}

// The line for a sidecar that holds fewer frames than its header declares.
void reportCut(const StereoChannelSidecar::Log& log, std::uint64_t heldFrames, std::uint64_t declaredFrames,
               double rate) {
  const double perSecond = std::max(rate, 1.0);
  say(log, "🎛️ Stereo sidecar ended after " + oneDecimal(static_cast<double>(heldFrames) / perSecond) +
               "s of " + oneDecimal(static_cast<double>(declaredFrames) / perSecond) +
               "s; transcribing the full mono recording instead");
}

// Our writer brings the header's sizes up to date only after the frames are on disk, so a header that
// declares more than the file holds means the file was cut afterwards. A header repair would make the
// cut look like a shorter meeting; a streaming writer's placeholder size is no such claim.
bool declaresMoreThanItHolds(const WavHeader& header) {
  if (header.dataSize == 0xFFFFFFFFu || header.blockAlign == 0) return false;
  const std::uint64_t held = header.fileSize > header.dataOffset ? header.fileSize - header.dataOffset : 0;
  return header.dataSize / header.blockAlign > held / header.blockAlign;
}

void appendConverted(Resampler& resampler, const std::vector<float>& mono, double rate,
                     std::vector<float>& track, bool flush) {
  std::vector<std::int16_t> output;
  if (flush) {
    resampler.flush(output);
  } else {
    resampler.convert(PcmBuffer::fromFloats(rate, 1, mono), output);
  }
  for (const auto sample : output) track.push_back(static_cast<float>(sample) / 32768.0f);
}

}  // namespace

bool StereoChannelSidecar::sidecarDurationMatches(const fs::path& recording, double sidecarDuration,
                                                  const Log& log) {
  const auto recordingDuration = AudioFileDuration::of(recording);
  if (!recordingDuration || !(*recordingDuration > 0)) return false;
  if (sidecarDuration > 0 && std::abs(sidecarDuration - *recordingDuration) <= durationTolerance) return true;
  say(log, "🎛️ Stereo sidecar lasts " + oneDecimal(sidecarDuration) + "s but the recording lasts " +
               oneDecimal(*recordingDuration) + "s; transcribing the full mono recording instead");
  return false;
}

std::optional<StereoChannelSidecar::Tracks> StereoChannelSidecar::loadSeparatedTracks(
    const fs::path& path, const std::optional<fs::path>& recording, const Log& log) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  try {
    const WavHeader header = WavFile::readHeader(path);
    if (declaresMoreThanItHolds(header)) {
      const std::uint64_t held =
          header.fileSize > header.dataOffset ? header.fileSize - header.dataOffset : 0;
      reportCut(log, held / header.blockAlign, header.dataSize / header.blockAlign, header.sampleRate);
      return std::nullopt;
    }
    WavRepair::repair(path);
  } catch (...) {
    // A header that cannot be read or repaired is judged by the reading below.
  }
  try {
    WavReader reader(path);
    const double rate = reader.sampleRate();
    if (reader.channels() != 2 || reader.frameCount() < 1) return std::nullopt;
    const std::uint64_t declared = reader.frameCount();
    if (recording && rate > 0 &&
        !sidecarDurationMatches(*recording, static_cast<double>(declared) / rate, log)) {
      return std::nullopt;
    }
    const bool converts = std::abs(rate - sampleRate) > 1;
    std::unique_ptr<Resampler> localConverter, remoteConverter;
    if (converts) {
      const PcmFormat mono{rate, 1, SampleFormat::float32};
      localConverter = std::make_unique<Resampler>(mono);
      remoteConverter = std::make_unique<Resampler>(mono);
    }
    Tracks tracks;
    const auto expected = static_cast<std::size_t>(static_cast<double>(sampleRate) / std::max(rate, 1.0) *
                                                   static_cast<double>(declared)) +
                          1024;
    tracks.local.reserve(expected);
    tracks.remote.reserve(expected);

    std::vector<float> interleaved, localBlock, remoteBlock;
    std::uint64_t read = 0;
    bool cut = false;
    while (read < declared) {
      std::size_t got = 0;
      try {
        got = reader.read(readBlockFrames, interleaved);
      } catch (...) {
        cut = true;
        break;
      }
      if (got == 0) {
        cut = true;
        break;
      }
      read += got;
      localBlock.resize(got);
      remoteBlock.resize(got);
      for (std::size_t frame = 0; frame < got; ++frame) {
        localBlock[frame] = interleaved[frame * 2];
        remoteBlock[frame] = interleaved[frame * 2 + 1];
      }
      if (converts) {
        appendConverted(*localConverter, localBlock, rate, tracks.local, false);
        appendConverted(*remoteConverter, remoteBlock, rate, tracks.remote, false);
      } else {
        tracks.local.insert(tracks.local.end(), localBlock.begin(), localBlock.end());
        tracks.remote.insert(tracks.remote.end(), remoteBlock.begin(), remoteBlock.end());
      }
    }
    if (cut) {
      // The samples read so far would make a transcript that silently ends early.
      reportCut(log, read, declared, rate);
      return std::nullopt;
    }
    if (converts) {
      appendConverted(*localConverter, {}, rate, tracks.local, true);
      appendConverted(*remoteConverter, {}, rate, tracks.remote, true);
    }
    if (tracks.local.empty() || tracks.local.size() != tracks.remote.size()) return std::nullopt;
    return tracks;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace murmelvane::platform
