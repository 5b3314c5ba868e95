// The on-device Whisper recognizer: a loaded ggml Whisper model, its tokenizer, and decoding of 16 kHz mono
// audio. The only code that talks to the whisper.cpp engine.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/speech/WhisperTokenizer.h"

namespace murmelvane::platform {

// Errors of loading and decoding, domain "Whisper".
class WhisperError : public Error {
 public:
  enum class Code {
    modelMissing = 1,     // the model file does not exist
    modelUnreadable = 2,  // it exists but cannot be opened or read
    notAModel = 3,        // it is not a ggml Whisper model
    modelDamaged = 4,     // a ggml Whisper model, but truncated or inconsistent
    loadFailed = 5,       // the engine rejected it or ran out of memory
    invalidOptions = 6,   // a decoding option is out of range (unknown language, token id, ...)
    decodeFailed = 7,     // the engine failed while decoding
    cancelled = 8,        // the decode's stop token was triggered
  };

  WhisperError(Code code, std::string description);
  Code kind() const noexcept { return static_cast<Code>(code()); }
};

struct WhisperLoadOptions {
  // Flash attention. On: with the CPU backend a base-sized model decoded about 30 % faster with it (the
  // encoder's attention over 1500 positions dominates). It rules out the engine's attention-based token
  // timing, which is not used here.
  bool flashAttention = true;
  // How many idle decoding states (each holds the model's key/value caches and scratch buffers, a few
  // hundred MB for the large models) are kept for reuse after a decode ends.
  int maxIdleStates = 2;
};

// One decoded token. Special tokens (timestamps, end-of-text) appear in the list as the engine produced
// them; their text is empty.
struct WhisperTokenData {
  int id = 0;
  std::string text;  // the token's bytes; a token may hold only part of a UTF-8 character
  float p = 0;       // probability of the token when it was chosen
  float plog = 0;    // its log-probability
  // Start and end of the token in seconds from the start of the samples; only with
  // WhisperDecodeOptions::tokenTimestamps, clamped to the decoded stretch of audio.
  std::optional<double> t0;
  std::optional<double> t1;
};

struct WhisperSegment {
  double start = 0;  // seconds from the start of the samples, clamped to the decoded stretch
  double end = 0;
  std::string text;  // valid UTF-8 (broken byte sequences become U+FFFD)
  std::vector<WhisperTokenData> tokens;
  float avgLogProb = 0;    // mean of the tokens' plog (timestamps and end-of-text included); 0 without tokens
  float noSpeechProb = 0;  // probability of the no-speech token at the start of the segment's window
  float temperature = 0;   // the temperature the segment was decoded with
  int window = 0;          // the engine's window (30 s at most) it came from, counted from 0
};

struct WhisperDecodeResult {
  std::string language;           // the language decoded with ("en", "de", ...)
  bool languageDetected = false;  // true when it was detected rather than given
  std::vector<WhisperSegment> segments;
  std::string text;  // the segments' texts joined without separator (each starts with its own space)
  int fallbackCount = 0;  // the most fallbacks to a higher temperature any window took
  int windowCount = 0;    // windows decoded: one encoder pass each, however often a window fell back
};

// Called for every token the decoder is about to choose. tokensSoFar holds the ids the decoder produced so
// far in the current 30-s window (neither the prompt nor the start-of-transcript header: it is empty for the
// first token). logits holds vocabularySize values, already divided by the temperature, after the engine's
// own rules for special tokens and after the options' suppressTokens; the hook may change them in place
// (-infinity forbids a token). Later rules still apply (timestamp pairing, maximum initial timestamp,
// suppressNonSpeechTokens).
// Threading: runs on the decoding thread or, with bestOf/beamSize above 1, on engine worker threads, several
// at once; it must not block for long. An exception thrown by it ends the decode and is rethrown by decode().
using WhisperLogitsFilter =
    std::function<void(const std::vector<int>& tokensSoFar, float* logits, int vocabularySize)>;

struct WhisperDecodeOptions {
  // ISO 639-1 code, any case; empty or "auto": detected from the first 30 s (English-only models: "en").
  std::string language;
  bool translate = false;  // translate into English instead of transcribing
  // The one temperature of this call. The engine does not fall back to higher temperatures on its own:
  // callers judge a result (compression ratio, average log-probability) and call again.
  float temperature = 0.0f;
  int bestOf = 1;    // candidates sampled when temperature > 0 (1...8)
  int beamSize = 1;  // beam width at temperature 0 (1...8; 1 = greedy)
  // Text tokens placed before the start-of-transcript header (the engine adds startOfPrevious). At most
  // the last textContextSize()/2 - 1 of them are used. Ignored by the engine at temperatures of 0.5 and
  // above.
  std::vector<int> promptTokens;
  // true: every 30-s window starts without the text of the windows before it (in this call).
  bool noContext = true;
  bool tokenTimestamps = false;          // fill WhisperTokenData::t0/t1
  float maxInitialTimestamp = 1.0f;      // seconds; the first timestamp may not exceed it; 0 = no limit
  bool suppressBlank = true;             // forbid a blank or end-of-text as first token
  bool suppressNonSpeechTokens = false;  // the engine's own list of symbols and brackets
  std::vector<int> suppressTokens;       // token ids that may never be chosen
  bool singleSegment = false;            // one segment per 30-s window
  // Compute threads; 0 = the engine's default (up to 4). They spin while they wait for each other, so
  // keep threadCount times the number of concurrent decodes within the cores.
  int threadCount = 0;
  int offsetMs = 0;                  // decode from here...
  int durationMs = 0;                // ...for this long; 0 = to the end
  WhisperLogitsFilter logitsFilter;  // optional

  // Temperature fallback inside the engine (only where WhisperRecognizer::fallsBackInEngine()): after
  // each window's decode at a temperature, `needsFallback` judges it (one segment holding the window's
  // tokens, its text and no-speech probability) and true decodes the window again at the next
  // temperature, up to `count` times, on the same encoder output. Each segment then carries the
  // temperature its window was kept at. The engine's ladder ends at 1.0: temperature + count ×
  // increment may not exceed it. Called on the decoding thread; it must not throw.
  struct Fallback {
    float increment = 0.2f;
    int count = 5;
    std::function<bool(const WhisperDecodeResult& window)> needsFallback;
  };
  std::optional<Fallback> fallback;
};

class WhisperRecognizer final : public WhisperTokenizer {
 public:
  using LoadOptions = WhisperLoadOptions;
  using DecodeOptions = WhisperDecodeOptions;
  using DecodeResult = WhisperDecodeResult;
  using Segment = WhisperSegment;
  using TokenData = WhisperTokenData;
  using LogitsFilter = WhisperLogitsFilter;

  static constexpr int sampleRate = 16000;
  // The engine decodes in windows of 30 s; longer audio is decoded window after window within one call.
  static constexpr int windowSampleCount = 30 * sampleRate;

  // Loads a ggml Whisper model file (CPU only). Blocks on disk and memory for up to a few seconds; call it
  // off the main thread. May be called from several threads at once.
  // Throws WhisperError: modelMissing, modelUnreadable, notAModel, modelDamaged, loadFailed.
  static std::shared_ptr<WhisperRecognizer> load(const std::filesystem::path& path,
                                                 const LoadOptions& options = {});

  // Frees the model and the idle states. Runs when the last shared_ptr goes; every decoding caller holds
  // one, so no decode is running then.
  ~WhisperRecognizer() override;
  WhisperRecognizer(const WhisperRecognizer&) = delete;
  WhisperRecognizer& operator=(const WhisperRecognizer&) = delete;

  // Decodes samples (16 kHz, mono, float in [-1, 1]). Blocks for the whole decode; run it on a worker thread.
  // Thread-safe: several threads may decode at once, each call on its own engine state over the shared model.
  // A stop request ends the decode within one engine step and throws WhisperError cancelled (also when
  // requested before the call). Empty samples give an empty result.
  // Throws WhisperError invalidOptions, decodeFailed, cancelled, or what the logits filter threw.
  DecodeResult decode(std::span<const float> samples, const DecodeOptions& options,
                      std::stop_token stop = {}) const;

  // Whether decode() takes WhisperDecodeOptions::fallback: the engine built with this program can
  // repeat a window's decoder without encoding it again (a system installation of it cannot).
  static bool fallsBackInEngine();

  // Frees the idle states kept for reuse (memory back to the system). Thread-safe.
  void releaseIdleStates() const;

  // Model facts; constant after load, callable from any thread.
  const std::filesystem::path& path() const { return path_; }
  bool isMultilingual() const;
  int audioLayerCount() const;
  int textLayerCount() const;
  int audioContextSize() const;  // encoder positions (1500 for the released models)
  std::string typeName() const;  // "tiny", "base", "small", "medium", "large" or "unknown"

  // WhisperTokenizer; every function is thread-safe and cheap except encode (a regular-expression split).
  std::vector<int> encode(std::string_view text) const override;
  std::string tokenText(int token) const override;
  WhisperSpecialTokenIds specialTokens() const override;
  int textContextSize() const override;
  int vocabularySize() const override;

 private:
  struct Engine;
  WhisperRecognizer(std::filesystem::path path, std::unique_ptr<Engine> engine);

  std::filesystem::path path_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace murmelvane::platform
