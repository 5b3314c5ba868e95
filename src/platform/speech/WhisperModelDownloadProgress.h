// How far a model download has come: bytes, rate and time left, as both programs show it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "platform/Clock.h"

namespace murmelvane::platform {

struct WhisperModelDownloadProgress {
  std::uint64_t receivedBytes = 0;          // of the whole file, a resumed part included
  std::optional<std::uint64_t> totalBytes;  // as the hub announced it
  double bytesPerSecond = 0;                // over this session's transfer; 0 until measurable
  std::optional<double> secondsRemaining;   // with a total and a rate
  bool finished = false;                    // the one report after the file was verified and put in place

  // 0...1 with a total, else nullopt.
  std::optional<double> fraction() const;
  bool operator==(const WhisperModelDownloadProgress&) const = default;

  // Turns byte counts of the file (a resumed part included) into reports: the rate over the bytes
  // that arrived since the first report (so a resumed part never counts as speed), and the time left
  // at that rate. Not thread-safe; one meter per transfer.
  class Meter {
   public:
    Meter(const Clock& clock, std::optional<std::uint64_t> totalBytes);
    WhisperModelDownloadProgress update(std::uint64_t receivedBytes);

   private:
    const Clock& clock_;
    std::optional<std::uint64_t> totalBytes_;
    std::optional<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> first_;
  };
};

// Called on the downloading thread; must return quickly.
using WhisperModelDownloadProgressHandler = std::function<void(const WhisperModelDownloadProgress&)>;

}  // namespace murmelvane::platform
