// The lockstep mixer of microphone and system audio.
#include "platform/audio/CaptureMixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/health/Seconds.h"

namespace murmelvane::platform {

namespace {

constexpr std::size_t gapHistory = 8;

}  // namespace

CaptureMixer::CaptureMixer(Options options)
    : options_(options), microphone_(options.capacity), system_(options.capacity) {}

std::int16_t CaptureMixer::mixSample(std::int16_t microphone, float microphoneLevel, std::int16_t system,
                                     float systemLevel) {
  const float mixed =
      systemLevel * static_cast<float>(system) + microphoneLevel * static_cast<float>(microphone);
  return static_cast<std::int16_t>(std::trunc(std::clamp(mixed, -32768.0f, 32767.0f)));
}

std::int16_t CaptureMixer::scaleSample(std::int16_t sample, float level) {
  const float scaled = level * static_cast<float>(sample);
  return static_cast<std::int16_t>(std::trunc(std::clamp(scaled, -32768.0f, 32767.0f)));
}

void CaptureMixer::setExpected(Source source, bool expected, TimePoint now) {
  auto& s = state(source);
  if (expected && !s.expected) {
    s.expectedSince = now;
    s.recentGaps.clear();
  }
  s.expected = expected;
}

std::uint64_t CaptureMixer::queue(Source source, std::span<const std::int16_t> samples, TimePoint arrival) {
  auto& s = state(source);
  if (s.lastArrival) {
    s.recentGaps.push_back(std::max(0.0, secondsBetween(arrival, *s.lastArrival)));
    if (s.recentGaps.size() > gapHistory) s.recentGaps.pop_front();
  }
  s.lastArrival = arrival;
  const std::uint64_t dropped = s.ring.write(samples);
  counters_.framesDropped += static_cast<std::int64_t>(dropped);
  return dropped;
}

double CaptureMixer::stallThreshold(Source source) const {
  const auto& s = state(source);
  double longest = 0;
  for (const double gap : s.recentGaps) longest = std::max(longest, gap);
  return std::clamp(1.5 * longest, options_.minimumStall, options_.maximumStall);
}

bool CaptureMixer::isStalled(Source source, TimePoint now) const {
  const auto& s = state(source);
  if (!s.expected) return false;
  const auto reference = s.lastArrival && s.expectedSince
                             ? std::max(*s.lastArrival, *s.expectedSince)
                             : s.lastArrival.value_or(s.expectedSince.value_or(now));
  return secondsBetween(now, reference) > stallThreshold(source);
}

bool CaptureMixer::delivers(const SourceState& source, TimePoint now) const {
  return source.expected && !isStalled(&source == &microphone_ ? Source::microphone : Source::system, now);
}

bool CaptureMixer::take(TimePoint now, const MixLevels& levels, Block& block, bool final,
                        std::uint64_t frameLimit) {
  const std::uint64_t microphonePending = microphone_.ring.pendingCount();
  const std::uint64_t systemPending = system_.ring.pendingCount();
  std::uint64_t frames = 0;
  if (final) {
    frames = std::max(microphonePending, systemPending);
  } else {
    const bool microphoneDelivers = delivers(microphone_, now);
    const bool systemDelivers = delivers(system_, now);
    if (microphoneDelivers && systemDelivers) {
      frames = std::min(microphonePending, systemPending);
    } else if (microphoneDelivers) {
      frames = microphonePending;
    } else if (systemDelivers) {
      frames = systemPending;
    } else {
      frames = std::max(microphonePending, systemPending);
    }
  }
  frames = std::min<std::uint64_t>({frames, options_.maximumBlock, frameLimit});
  if (frames == 0) return false;

  const std::size_t count = static_cast<std::size_t>(frames);
  const std::size_t microphoneFrames = microphone_.ring.read(count, microphoneScratch_);
  const std::size_t systemFrames = system_.ring.read(count, systemScratch_);
  block.mixed.resize(count);
  block.local.assign(count, 0);
  block.remote.assign(count, 0);
  std::copy_n(microphoneScratch_.begin(), microphoneFrames, block.local.begin());
  std::copy_n(systemScratch_.begin(), systemFrames, block.remote.begin());
  for (std::size_t i = 0; i < count; ++i) {
    block.mixed[i] = mixSample(block.local[i], levels.microphone, block.remote[i], levels.system);
  }
  block.microphoneFrames = microphoneFrames;
  block.systemFrames = systemFrames;
  counters_.framesMixed += static_cast<std::int64_t>(systemFrames);
  if (systemFrames > microphoneFrames) {
    counters_.framesWrittenWithoutMicrophone += static_cast<std::int64_t>(systemFrames - microphoneFrames);
  }
  return true;
}

std::uint64_t CaptureMixer::framesForTime(double seconds) {
  constexpr double clockDriftAllowance = 0.005;
  constexpr double clockSlackSeconds = 0.1;
  if (!(seconds > 0)) seconds = 0;
  return static_cast<std::uint64_t>((seconds * (1 + clockDriftAllowance) + clockSlackSeconds) * sampleRate);
}

void CaptureMixer::discardPending() {
  microphone_.ring.reset();
  system_.ring.reset();
}

void CaptureMixer::releasePending() {
  microphone_.ring.release();
  system_.ring.release();
  std::vector<std::int16_t>().swap(microphoneScratch_);
  std::vector<std::int16_t>().swap(systemScratch_);
}

void CaptureMixer::reset() {
  for (SourceState* source : {&microphone_, &system_}) {
    source->ring.reset();
    source->expected = false;
    source->expectedSince.reset();
    source->lastArrival.reset();
    source->recentGaps.clear();
  }
  counters_ = {};
}

}  // namespace murmelvane::platform
