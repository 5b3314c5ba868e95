// Energy-based voice activity and pause-aligned chunking.
#include "platform/speech/WhisperEnergyVAD.h"

#include <algorithm>
#include <cmath>

namespace murmelvane::platform {

WhisperEnergyVAD::WhisperEnergyVAD(int sampleRate, double frameLengthSeconds, double frameOverlapSeconds,
                                   float energyThreshold)
    : frameLength_(std::max(1, static_cast<int>(frameLengthSeconds * sampleRate))),
      frameOverlap_(std::max(0, static_cast<int>(frameOverlapSeconds * sampleRate))),
      threshold_(energyThreshold) {}

std::vector<bool> WhisperEnergyVAD::voiceActivity(std::span<const float> samples) const {
  const std::size_t length = static_cast<std::size_t>(frameLength_);
  const std::size_t frames = (samples.size() + length - 1) / length;
  std::vector<bool> activity(frames, false);
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t start = f * length;
    const std::size_t end =
        std::min(samples.size(), start + length + static_cast<std::size_t>(frameOverlap_));
    double sum = 0;
    for (std::size_t i = start; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    const double rms = end > start ? std::sqrt(sum / static_cast<double>(end - start)) : 0.0;
    activity[f] = rms > threshold_;
  }
  return activity;
}

std::optional<WhisperEnergyVAD::Run> WhisperEnergyVAD::findLongestSilence(const std::vector<bool>& activity) {
  std::optional<Run> best;
  std::size_t i = 0;
  while (i < activity.size()) {
    if (activity[i]) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < activity.size() && !activity[j]) ++j;
    if (!best || j - i > best->endIndex - best->startIndex) best = Run{i, j};
    i = j;
  }
  return best;
}

std::size_t WhisperAudioChunker::cutInLatePause(const std::vector<bool>& activity, std::size_t startIndex,
                                                std::size_t endIndex) const {
  const std::size_t frame = static_cast<std::size_t>(vad_.frameLengthSamples());
  const std::size_t middle = startIndex + (endIndex - startIndex) / 2;
  // Whole frames of the second half only, so chunks come out close to the longest allowed.
  const std::size_t first = (middle + frame - 1) / frame;
  const std::size_t last = std::min(activity.size(), endIndex / frame);
  const std::size_t minimumFrames = std::max<std::size_t>(1, (minimumCutPause_ + frame - 1) / frame);
  std::optional<WhisperEnergyVAD::Run> latest, longest;
  for (std::size_t i = first; i < last;) {
    if (activity[i]) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < last && !activity[j]) ++j;
    const WhisperEnergyVAD::Run run{i, j};
    if (j - i >= minimumFrames) latest = run;
    if (!longest || j - i > longest->endIndex - longest->startIndex) longest = run;
    i = j;
  }
  if (latest && latest->endIndex < last) {
    // Speech resumes within the window: the next chunk starts just before it, so that it holds as
    // much of the speech that follows as it can.
    const std::size_t pauseStart = latest->startIndex * frame, pauseEnd = latest->endIndex * frame;
    return std::max(pauseStart + (pauseEnd - pauseStart) / 2,
                    pauseEnd - std::min(pauseLeadIn_, pauseEnd - pauseStart));
  }
  if (latest) {
    // The window ends in this pause, and the next chunk starts at the speech after it anyway: a pause
    // that began in the first half is cut near its true start, so the chunk holds less silence.
    const std::size_t floor = (startIndex + frame - 1) / frame + 1;
    while (latest->startIndex > floor && !activity[latest->startIndex - 1]) --latest->startIndex;
    const std::size_t length = (latest->endIndex - latest->startIndex) * frame;
    return std::min(endIndex, latest->startIndex * frame + std::min(speechMargin_, length / 2));
  }
  if (longest) {
    return std::min(endIndex, vad_.frameIndexToSampleIndex(longest->startIndex +
                                                           (longest->endIndex - longest->startIndex) / 2));
  }
  return endIndex;
}

std::vector<WhisperAudioChunk> WhisperAudioChunker::chunkAll(std::span<const float> samples,
                                                             std::size_t maxChunkLength) const {
  if (samples.size() <= maxChunkLength) {
    if (samples.empty()) return {};
    return {WhisperAudioChunk{0, samples.size()}};
  }
  maxChunkLength = std::max<std::size_t>(1, maxChunkLength);
  const std::size_t frame = static_cast<std::size_t>(vad_.frameLengthSamples());
  const std::vector<bool> activity = vad_.voiceActivity(samples);
  const std::size_t end = samples.size();
  const auto nextVoiced = [&](std::size_t from) -> std::optional<std::size_t> {
    for (std::size_t f = from / frame; f < activity.size(); ++f) {
      if (activity[f]) return std::max(from, f * frame);
    }
    return std::nullopt;
  };
  const auto lastVoicedEnd = [&](std::size_t from, std::size_t to) {
    for (std::size_t f = std::min(activity.size(), (to + frame - 1) / frame); f > from / frame; --f) {
      if (activity[f - 1]) return std::min(to, f * frame);
    }
    return to;
  };

  std::vector<WhisperAudioChunk> chunks;
  const auto addSilence = [&](std::size_t from, std::size_t to) {
    for (; from < to; from += std::min(maxChunkLength, to - from)) {
      chunks.push_back({from, std::min(maxChunkLength, to - from)});
    }
  };
  std::size_t start = 0;
  while (start + windowPadding_ < end) {
    const auto voiced = nextVoiced(start);
    if (!voiced) {
      addSilence(start, end);
      break;
    }
    // Silence before the speech: longer than the padding, chunks of its own; shorter, left out.
    const std::size_t chunkStart = *voiced > start + speechMargin_ ? *voiced - speechMargin_ : start;
    if (chunkStart - start > windowPadding_) addSilence(start, chunkStart);
    if (chunkStart + windowPadding_ >= end) break;
    const std::size_t limit = std::min(end, chunkStart + maxChunkLength);
    const std::size_t chunkEnd = limit == end ? std::min(end, lastVoicedEnd(chunkStart, end) + speechMargin_)
                                              : cutInLatePause(activity, chunkStart, limit);
    if (chunkEnd <= chunkStart) break;
    chunks.push_back({chunkStart, chunkEnd - chunkStart});
    start = chunkEnd;
  }
  return chunks;
}

std::size_t WhisperAudioPiece::sampleCount() const {
  std::size_t count = 0;
  for (const auto& span : spans) count += span.sampleCount;
  return count;
}

std::span<const float> WhisperAudioPiece::samples(std::span<const float> audio,
                                                  std::vector<float>& storage) const {
  if (spans.size() == 1) return audio.subspan(spans[0].seekOffsetIndex, spans[0].sampleCount);
  storage.clear();
  storage.reserve(sampleCount());
  for (const auto& span : spans) {
    const auto part = audio.subspan(span.seekOffsetIndex, span.sampleCount);
    storage.insert(storage.end(), part.begin(), part.end());
  }
  return storage;
}

std::size_t WhisperAudioPiece::spanAt(double seconds, bool end, int sampleRate) const {
  const double at = seconds * sampleRate;
  double offset = 0;
  for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
    offset += static_cast<double>(spans[i].sampleCount);
    if (at < offset || (end && at <= offset)) return i;
  }
  return spans.empty() ? 0 : spans.size() - 1;
}

double WhisperAudioPiece::audioSeconds(std::size_t span, double seconds, int sampleRate) const {
  double offset = 0;
  for (std::size_t i = 0; i < span && i < spans.size(); ++i) offset += static_cast<double>(spans[i].sampleCount);
  const auto& stretch = spans.at(std::min(span, spans.size() - 1));
  const double within =
      std::clamp(seconds * sampleRate - offset, 0.0, static_cast<double>(stretch.sampleCount));
  return (static_cast<double>(stretch.seekOffsetIndex) + within) / sampleRate;
}

WhisperChunkPlan WhisperAudioChunker::plan(std::span<const float> samples, std::size_t maxChunkLength) const {
  WhisperChunkPlan result;
  if (samples.empty()) return result;
  maxChunkLength = std::max<std::size_t>(1, maxChunkLength);
  if (samples.size() <= maxChunkLength) {
    result.pieces.push_back({{WhisperAudioChunk{0, samples.size()}}});
    return result;
  }
  const std::size_t frame = static_cast<std::size_t>(vad_.frameLengthSamples());
  const std::vector<bool> activity = vad_.voiceActivity(samples);
  const std::size_t end = samples.size();
  const auto countSilence = [&](std::size_t from, std::size_t to) {
    if (to > from && to - from > windowPadding_) {
      result.silentChunks += static_cast<int>((to - from + maxChunkLength - 1) / maxChunkLength);
    }
  };

  // Stretches of speech, joined across pauses too short to leave out.
  const std::size_t shortestLeftOut = 2 * speechMargin_ + windowPadding_;
  std::vector<WhisperAudioChunk> stretches;
  std::size_t f = 0;
  while (f < activity.size()) {
    if (!activity[f]) {
      ++f;
      continue;
    }
    const std::size_t first = f;
    std::size_t last = f + 1;  // one past the last voiced frame
    for (std::size_t g = last; g < activity.size(); ++g) {
      if (!activity[g]) continue;
      if ((g - last) * frame >= shortestLeftOut) break;
      last = g + 1;
    }
    const std::size_t from = first * frame > speechMargin_ ? first * frame - speechMargin_ : 0;
    const std::size_t to = std::min(end, last * frame + speechMargin_);
    stretches.push_back({from, to - from});
    f = last;
  }

  std::size_t covered = 0;
  std::vector<WhisperAudioChunk> spans;
  for (const auto& stretch : stretches) {
    countSilence(covered, stretch.seekOffsetIndex);
    covered = stretch.seekOffsetIndex + stretch.sampleCount;
    if (stretch.sampleCount <= maxChunkLength) {
      spans.push_back(stretch);
      continue;
    }
    auto chunks = chunkAll(samples.subspan(stretch.seekOffsetIndex, stretch.sampleCount), maxChunkLength);
    // chunkAll() leaves out a remainder within the padding, as the decoder skips so little audio
    // alone; inside the recording it holds the end of the speech, so it takes what it lacks from the
    // chunk before it.
    const std::size_t reached = chunks.empty() ? 0 : chunks.back().seekOffsetIndex + chunks.back().sampleCount;
    if (reached < stretch.sampleCount && !chunks.empty()) {
      auto& before = chunks.back();
      const std::size_t wanted = windowPadding_ + frame;
      const std::size_t from = std::clamp(stretch.sampleCount > wanted ? stretch.sampleCount - wanted : 0,
                                          before.seekOffsetIndex + 1, reached);
      before.sampleCount = from - before.seekOffsetIndex;
      chunks.push_back({from, stretch.sampleCount - from});
    }
    for (const auto& chunk : chunks) {
      const std::size_t from = stretch.seekOffsetIndex + chunk.seekOffsetIndex;
      bool voiced = false;
      for (std::size_t g = from / frame; g < activity.size() && g * frame < from + chunk.sampleCount && !voiced; ++g)
        voiced = activity[g];
      if (voiced) {
        spans.push_back({from, chunk.sampleCount});
      } else {
        ++result.silentChunks;
      }
    }
  }
  countSilence(covered, end);

  // A stretch that does not fit the room a piece has left is cut at its latest pause that does (one
  // of at least minimumCutPause, after the padding), so that pieces come out full; the part after
  // the cut keeps the pause lead-in and must be longer than the padding.
  const std::size_t pauseFrames = std::max<std::size_t>(1, (minimumCutPause_ + frame - 1) / frame);
  const auto cutToFit = [&](const WhisperAudioChunk& span, std::size_t room) -> std::optional<std::size_t> {
    const std::size_t spanEnd = span.seekOffsetIndex + span.sampleCount;
    if (room <= windowPadding_) return std::nullopt;
    const std::size_t first = (span.seekOffsetIndex + windowPadding_ + frame - 1) / frame;
    const std::size_t last = std::min(activity.size(), (span.seekOffsetIndex + room) / frame);
    std::optional<std::size_t> cut;
    for (std::size_t f = first; f < last;) {
      if (activity[f]) {
        ++f;
        continue;
      }
      std::size_t g = f;
      while (g < last && !activity[g]) ++g;
      if (g - f >= pauseFrames) {
        const std::size_t pauseStart = f * frame, pauseEnd = g * frame;
        const std::size_t at = std::max(pauseStart + (pauseEnd - pauseStart) / 2,
                                        pauseEnd - std::min(pauseLeadIn_, pauseEnd - pauseStart));
        if (at < spanEnd && spanEnd - at > windowPadding_) cut = at;
      }
      f = g;
    }
    return cut;
  };
  for (auto span : spans) {
    if (!result.pieces.empty()) {
      const std::size_t room = maxChunkLength - result.pieces.back().sampleCount();
      if (span.sampleCount <= room) {
        result.pieces.back().spans.push_back(span);
        continue;
      }
      if (const auto cut = cutToFit(span, room)) {
        result.pieces.back().spans.push_back({span.seekOffsetIndex, *cut - span.seekOffsetIndex});
        span = {*cut, span.seekOffsetIndex + span.sampleCount - *cut};
      }
    }
    result.pieces.push_back({{span}});
  }
  return result;
}

}  // namespace murmelvane::platform
