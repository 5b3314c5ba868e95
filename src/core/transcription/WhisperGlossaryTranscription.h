// Glossary-prompted Whisper transcription, shared by both programs: the prompt and the suppress list
// from the model's tokenizer, and the chunk loop (clean-up, silence test, pause-aligned chunks, the
// per-chunk prompt decision, batches of parallel decodes, one-by-one retry of failed chunks, and
// long recordings in windows of 120 s).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "core/transcription/WhisperGlossaryPrompt.h"
#include "platform/speech/WhisperDecoder.h"
#include "platform/speech/WhisperFallbackDecoding.h"

namespace murmelvane {

enum class WhisperChunkingStrategy { none, voiceActivity };

// The caller's decoding options; the loop works on copies and never changes them.
struct WhisperGlossaryDecodingOptions {
  // Language, task, suppressed tokens, token timestamps, compute threads (0: chosen by the loop), ...
  // Its temperature, prompt tokens and logits filter are set by the loop.
  platform::WhisperDecodeOptions decode;
  platform::WhisperFallbackOptions fallback;
  // Seconds: start, end, start, end, ... (a final lone start runs to the end). Only a one-piece decode
  // honours them; the chunked path clears them.
  std::vector<float> clipTimestamps;
  // Audio of at most 1.5 s is decoded with 0 here, which pads it to the engine's 1-s minimum.
  float windowClipTime = 0.5f;
  // Chunks decoded per batch; below 1: all audible chunks in one batch.
  int concurrentWorkerCount = 0;
  // Decodes that run at the same time, whatever the batch width; 0: chosen from the cores.
  int maxParallelDecodes = 0;
  WhisperChunkingStrategy chunkingStrategy = WhisperChunkingStrategy::voiceActivity;
  // Receives one line per failed chunk that was retried alone (recovered or failed again); the tool
  // leaves it empty and stays silent.
  std::function<void(const std::string&)> retryLog;
};

struct WhisperTranscriptionOutcome {
  std::vector<platform::WhisperChunkResult> results;  // seek times and segment times on the audio's timeline
  int promptedChunks = 0;
  int skippedSilentChunks = 0;
  int failedChunks = 0;
  int totalChunks = 0;
};

struct WhisperProgress {
  int windowId = 0;        // the decoded chunk's index among the audible chunks
  int completedUnits = 0;  // chunks decoded so far
  int totalUnits = 0;
};
// Called after each decoded chunk, from decoding threads, one call at a time. false stops the
// transcription (it then throws cancelled).
using WhisperProgressCallback = std::function<bool(const WhisperProgress&)>;

struct WhisperGlossaryTranscription {
  static constexpr int sampleRate = 16000;
  static constexpr int promptedMaxChunkSamples = 20 * sampleRate;
  static constexpr int shortAudioSamples = sampleRate * 3 / 2;
  static constexpr double incrementalMinimumSeconds = 1200;
  static constexpr double incrementalWindowSeconds = 120;

  // The twelve texts whose single tokens are suppressed: music signs and brackets.
  static const std::vector<std::string>& nonSpeechStrings();

  // WhisperGlossaryPrompt::make over the tokenizer's text tokens, at most 64 tokens; nullopt for no
  // terms or no tokenizer.
  static std::optional<WhisperGlossaryPrompt> prompt(const platform::WhisperDecoder& decoder,
                                                     const std::vector<std::string>& terms);
  // Ascending, without duplicates; empty without a tokenizer.
  static std::vector<int> nonSpeechSuppressTokens(const platform::WhisperDecoder& decoder);

  // The logits filter that keeps a prompted decode from ending before its first text token.
  static platform::WhisperLogitsFilter firstTokenGuard(const platform::WhisperTokenizer& tokenizer,
                                                       std::vector<int> promptTokens);

  // How many decodes run at once and with how many threads each, for `cores` cores and `chunks`
  // chunks waiting: threads × decodes never exceeds the cores (at least one of each), and a decode
  // gets at most four threads.
  struct Concurrency {
    int parallelDecodes = 1;
    int threadsPerDecode = 1;
  };
  static Concurrency concurrency(int cores, int chunks, int maxParallelDecodes = 0);
  static int availableCores();
  // The available cores that other work does not keep busy (the last minute's load average taken
  // off), at least 1. The engine's threads spin at every step while they wait for each other; one
  // of them waiting for a core held by another program keeps the rest spinning, and a 4-s recording
  // then took minutes on a machine busy with builds.
  static int idleCores();

  // Transcribes 16 kHz mono samples. Blocks. Throws platform::WhisperError (cancelled when `stop`
  // fires or the callback says stop; invalidOptions at once, without retries), and the decoder's
  // error when not a single audible chunk could be decoded.
  static WhisperTranscriptionOutcome transcribe(
      const platform::WhisperDecoder& decoder, std::span<const float> samples,
      const WhisperGlossaryDecodingOptions& options, const std::optional<WhisperGlossaryPrompt>& prompt,
      bool alreadyPreprocessed, const WhisperProgressCallback& callback = {}, std::stop_token stop = {});

  // Transcribes an audio file: recordings of 1200 s or more (with voice-activity chunking) in windows
  // of 120 s, anything else loaded whole. Also throws platform::WhisperAudioError.
  static WhisperTranscriptionOutcome transcribe(
      const platform::WhisperDecoder& decoder, const std::filesystem::path& audioPath,
      const WhisperGlossaryDecodingOptions& options, const std::optional<WhisperGlossaryPrompt>& prompt,
      bool alreadyPreprocessed, const WhisperProgressCallback& callback = {}, std::stop_token stop = {});

  static std::optional<double> audioFileDurationSeconds(const std::filesystem::path& path);
};

}  // namespace murmelvane
