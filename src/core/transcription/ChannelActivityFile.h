// .channels/activity.json: per-channel activity bins written while recording.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/session/SessionFileNames.h"
#include "platform/Json.h"

namespace murmelvane {

struct ChannelActivityFile {
  static inline const std::string relativePath =
      std::string(SessionFileNames::channelsFolder) + "/" + SessionFileNames::channelActivity;

  struct Stats {
    std::optional<double> rms;
    std::optional<double> peak;
    std::optional<bool> active;
    std::optional<double> echoCancelledRms;  // read from the local channel only
    std::optional<double> echoCorrelation;   // read from the local channel only
  };
  struct Bin {
    double start = 0;
    double end = 0;
    std::optional<std::string> dominant;
    std::optional<Stats> local;
    std::optional<Stats> remote;
  };

  std::optional<bool> containsAudio;
  std::optional<double> binSeconds;
  std::vector<Bin> bins;

  // nullopt when a required key is missing or a listed key has the wrong type.
  static std::optional<ChannelActivityFile> decode(const platform::Json& json);
};

}  // namespace murmelvane
