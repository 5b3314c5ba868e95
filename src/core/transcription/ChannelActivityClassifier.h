// Which side of the call a stretch of the recording came from, judged from the per-channel activity bins.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/transcription/ChannelActivityFile.h"

namespace murmelvane {

struct ChannelActivityClassifier {
  // "local", "remote", "overlap" or nullopt for a span of the recording.
  static std::optional<std::string> channelSpeakerKey(double start, double end,
                                                      const std::vector<ChannelActivityFile::Bin>& bins);
  // "local", "remote", "overlap" or "silence".
  static std::string normalizedChannelLabel(const std::optional<std::string>& label);
  static std::string binClass(const ChannelActivityFile::Bin& bin);
};

}  // namespace murmelvane
