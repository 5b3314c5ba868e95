// The channel activity file of a session: the application's form (version 2, bins of 0.25 s with echo
// figures, compact) and the tool's form (version 1, bins of 1 s, pretty-printed). Both hold derived
// numbers only, never audio, and are replaced whole through a temporary file.
#pragma once

#include <filesystem>
#include <string>

#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/audio/ChannelActivity.h"

namespace murmelvane::platform {

struct ChannelActivityDocument {
  static constexpr double dominanceRatio = 1.75;

  // Dominance of one bin in the application's form: silence, remote, local, or by echo-cancelled
  // levels (remote at least 1.75 × local: remote; the reverse: local; else overlap).
  static std::string applicationDominance(const ChannelActivityBin& bin);
  // The tool's form: levels are max(rms, 0.05 × peak).
  static std::string toolDominance(const ChannelActivityBin& bin);
  // peak at least 0.002, or samples and RMS at least 0.0004 (the thresholds' single-precision values).
  static bool isActive(const ChannelActivityStats& stats);

  static Json application(const ChannelActivity::Snapshot& bins, const std::string& status,
                          TimePoint updatedAt);
  static Json tool(const ChannelActivity::Snapshot& bins, const std::string& status, TimePoint updatedAt);

  // Atomic replacement of `file`; compact or pretty. Throws murmelvane::Error.
  static void write(const std::filesystem::path& file, const Json& document, bool pretty);
};

}  // namespace murmelvane::platform
