// Energy-based voice activity and the chunker that cuts long audio at pauses into pieces no longer
// than one decoding window.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace murmelvane::platform {

// Voice activity by frame RMS. Pure; callable from any thread.
class WhisperEnergyVAD {
 public:
  // Lengths in samples. frameLength at least 1; overlap at least 0.
  WhisperEnergyVAD(int sampleRate = 16000, double frameLengthSeconds = 0.1, double frameOverlapSeconds = 0.0,
                   float energyThreshold = 0.02f);

  int frameLengthSamples() const { return frameLength_; }
  int frameOverlapSamples() const { return frameOverlap_; }
  float energyThreshold() const { return threshold_; }

  // One flag per frame (the last frame may be short): its RMS, taken over the frame and the
  // overlap after it, is above the threshold.
  std::vector<bool> voiceActivity(std::span<const float> samples) const;

  struct Run {
    std::size_t startIndex = 0;  // first silent frame
    std::size_t endIndex = 0;    // one past the last
  };
  // The longest run of silent frames; the first of equal runs. nullopt without any silent frame.
  static std::optional<Run> findLongestSilence(const std::vector<bool>& activity);

  std::size_t frameIndexToSampleIndex(std::size_t frame) const {
    return frame * static_cast<std::size_t>(frameLength_);
  }

 private:
  int frameLength_;
  int frameOverlap_;
  float threshold_;
};

// A piece of the audio: where it starts in the whole and how long it is (no copy of the samples).
struct WhisperAudioChunk {
  std::size_t seekOffsetIndex = 0;
  std::size_t sampleCount = 0;
};

// What the decoder gets as one: stretches of the audio joined end to end, in order. Each stretch
// keeps a little of the quiet around its speech, so the decoder hears a pause where two meet.
struct WhisperAudioPiece {
  std::vector<WhisperAudioChunk> spans;  // in order, not overlapping; at least one

  std::size_t sampleCount() const;
  std::size_t seekOffsetIndex() const { return spans.front().seekOffsetIndex; }
  // The piece's samples: a view into `audio` for one stretch, else the joined copy kept in `storage`.
  std::span<const float> samples(std::span<const float> audio, std::vector<float>& storage) const;
  // The stretch a time of the piece (seconds from its start) falls in; where two stretches meet, the
  // first one when `end`, else the second.
  std::size_t spanAt(double seconds, bool end, int sampleRate) const;
  // A time of the piece as seconds of the audio, held inside stretch `span`.
  double audioSeconds(std::size_t span, double seconds, int sampleRate) const;
};

// How long audio is decoded: pieces of speech, and how many window-long chunks of silence were left out.
struct WhisperChunkPlan {
  std::vector<WhisperAudioPiece> pieces;
  int silentChunks = 0;
};

class WhisperAudioChunker {
 public:
  // Lengths in samples. `speechMargin`: audio kept before the first and after the last voiced frame
  // of a chunk that borders left-out silence. `minimumCutPause`: a pause this long is a place to cut.
  // `pauseLeadIn`: how much of a pause a chunk that starts in it keeps before the speech.
  explicit WhisperAudioChunker(WhisperEnergyVAD vad = WhisperEnergyVAD(), std::size_t windowPadding = 16000,
                               std::size_t speechMargin = 8000, std::size_t minimumCutPause = 4800,
                               std::size_t pauseLeadIn = 3200)
      : vad_(vad),
        windowPadding_(windowPadding),
        speechMargin_(speechMargin),
        minimumCutPause_(minimumCutPause),
        pauseLeadIn_(pauseLeadIn) {}

  // Audio no longer than maxChunkLength is one chunk. Longer audio is walked from its start, and
  // every decoded chunk costs one encoder pass over a whole window, so chunks hold as much speech as
  // fits and silence between them is left to chunks of its own:
  // - a chunk starts the speech margin before its first voiced frame; silence before that of more
  //   than the window padding becomes silent chunks (each at most maxChunkLength long), shorter
  //   silence is left out;
  // - a chunk whose rest of the audio fits ends the speech margin after its last voiced frame;
  // - otherwise it ends in the latest pause of at least minimumCutPause in its second half: the pause
  //   lead-in before the speech that follows (the pause's middle when shorter), or, when the window
  //   ends in that pause, the speech margin (at most half the pause) after its start; without such a
  //   pause in the middle of the longest pause of its second half, else at its full length.
  // A remainder no longer than the padding is left out, as the decoder would skip it anyway.
  std::vector<WhisperAudioChunk> chunkAll(std::span<const float> samples, std::size_t maxChunkLength) const;

  // The decoding plan of audio longer than maxChunkLength. Every piece costs one encoder pass over a
  // whole window however much of it holds audio, so no pass should carry silence: speech is cut at
  // pauses long enough that leaving them out saves more than the padding (twice the speech margin
  // plus the window padding), each stretch keeps the speech margin on both sides, a stretch longer
  // than maxChunkLength is cut as chunkAll() cuts it, and consecutive stretches are joined into
  // pieces of at most maxChunkLength samples, a stretch cut at a pause to fill the room a piece
  // has left. On a recording of one side of a call, the other
  // side's turns are such pauses. Left-out silence longer than the padding counts as silent chunks
  // of at most maxChunkLength; audio no longer than maxChunkLength is one piece.
  WhisperChunkPlan plan(std::span<const float> samples, std::size_t maxChunkLength) const;

 private:
  std::size_t cutInLatePause(const std::vector<bool>& activity, std::size_t startIndex,
                             std::size_t endIndex) const;

  WhisperEnergyVAD vad_;
  std::size_t windowPadding_;
  std::size_t speechMargin_;
  std::size_t minimumCutPause_;
  std::size_t pauseLeadIn_;
};

}  // namespace murmelvane::platform
