// The live command's transcription passes: every interval the audio the recorder wrote since the
// text was last settled is decoded in process, folded into the running transcript, written to
// live-transcript.md and reported. Passes run one at a time on a thread of their own; stop() cancels
// a pass still decoding and returns only once the thread is gone, so no late pass can overwrite
// what the command writes after it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/transcription/LiveAudioBuffer.h"
#include "core/transcription/LiveTranscript.h"
#include "platform/audio/LiveAudioSource.h"
#include "platform/speech/WhisperDecoder.h"

namespace murmelvane::cli {

class LiveTranscriptionPasses {
 public:
  // A pass decodes once at least this much unsettled audio is there.
  static constexpr std::size_t minimumWindowSamples = LiveAudioBuffer::sampleRate;

  struct Settings {
    std::filesystem::path transcriptFile;
    std::string language = "es";  // "auto": the decoder detects it
    std::vector<std::string> glossaryTerms;
    std::chrono::milliseconds interval{5000};
  };
  // One pass that found text: all segments so far, how many were reported before, and when the pass
  // started (RecordingRun::now()).
  struct Update {
    std::vector<LiveTranscript::Segment> segments;
    std::size_t previousCount = 0;
    double startedAt = 0;
  };
  // Called on the pass thread; must not call back into the passes.
  using Report = std::function<void(const Update&)>;

  LiveTranscriptionPasses(const platform::WhisperDecoder& decoder, Settings settings, Report report);
  ~LiveTranscriptionPasses();
  LiveTranscriptionPasses(const LiveTranscriptionPasses&) = delete;
  LiveTranscriptionPasses& operator=(const LiveTranscriptionPasses&) = delete;

  // Follows `source` and runs the first pass one interval from now.
  void start(platform::LiveAudioSource& source);
  // No further pass; a running one is cancelled and its result dropped. Returns once nothing runs.
  void stop();

  std::size_t segmentCount() const;
  bool transcribing() const;
  // The final pass's count replaces the live one.
  void settle(std::size_t segmentCount);

 private:
  void loop(std::stop_token stop);
  void runPass(std::stop_token stop);

  const platform::WhisperDecoder& decoder_;
  const Settings settings_;
  const Report report_;
  LiveAudioBuffer buffer_{minimumWindowSamples};
  LiveTranscript transcript_;  // pass thread only

  mutable std::mutex lock_;
  std::size_t segmentCount_ = 0;
  std::size_t lastPrintedCount_ = 0;
  bool transcribing_ = false;

  std::mutex wakeLock_;
  std::condition_variable_any wake_;
  platform::LiveAudioSource* source_ = nullptr;
  platform::LiveAudioSource::Token token_ = 0;
  std::jthread thread_;
};

}  // namespace murmelvane::cli
