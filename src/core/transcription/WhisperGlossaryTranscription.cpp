// The glossary-prompted chunk loop over a Whisper decoder.
#include "core/transcription/WhisperGlossaryTranscription.h"

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <variant>

#include "core/transcription/WhisperAudioHygiene.h"
#include "platform/Text.h"
#include "platform/speech/WhisperAudioLoader.h"
#include "platform/speech/WhisperEnergyVAD.h"

namespace murmelvane {
namespace fs = std::filesystem;
using platform::WhisperChunkResult;
using platform::WhisperError;

const std::vector<std::string>& WhisperGlossaryTranscription::nonSpeechStrings() {
  static const std::vector<std::string> strings = {
      "\u266A", "\u266B", "\u2669", "\u266C", " \u266A", " \u266B", "[", "]", " [", " ]", "\u3010", "\u3011"};
  return strings;
}

std::optional<WhisperGlossaryPrompt> WhisperGlossaryTranscription::prompt(
    const platform::WhisperDecoder& decoder, const std::vector<std::string>& terms) {
  const auto* tokenizer = decoder.tokenizer();
  if (!WhisperGlossaryPrompt::isEnabledForLocalWhisper || terms.empty() || tokenizer == nullptr)
    return std::nullopt;
  return WhisperGlossaryPrompt::make(terms, WhisperGlossaryPrompt::maxTokens, *tokenizer);
}

std::vector<int> WhisperGlossaryTranscription::nonSpeechSuppressTokens(
    const platform::WhisperDecoder& decoder) {
  const auto* tokenizer = decoder.tokenizer();
  if (tokenizer == nullptr) return {};
  const auto encode = WhisperGlossaryPrompt::textTokenEncoder(*tokenizer);
  std::set<int> tokens;
  for (const auto& text : nonSpeechStrings()) {
    const auto ids = encode(text);
    if (ids.size() == 1) tokens.insert(ids.front());
  }
  return {tokens.begin(), tokens.end()};
}

platform::WhisperLogitsFilter WhisperGlossaryTranscription::firstTokenGuard(
    const platform::WhisperTokenizer& tokenizer, std::vector<int> promptTokens) {
  const auto special = WhisperPromptedDecoding::SpecialTokens::from(tokenizer);
  const int endToken = tokenizer.specialTokens().endOfText;
  // The engine hands the filter only this window's tokens; the rule wants the whole sequence.
  std::vector<int> header;
  header.reserve(promptTokens.size() + 2);
  header.push_back(special.startOfPrevious);
  header.insert(header.end(), promptTokens.begin(), promptTokens.end());
  header.push_back(special.startOfTranscript);
  return [header = std::move(header), special, endToken](const std::vector<int>& soFar, float* logits,
                                                         int vocabularySize) {
    if (endToken < 0 || endToken >= vocabularySize || soFar.size() > 2) return;
    // The engine does not force an opening timestamp: its first choice already follows the closed
    // header, so it must not end the text either.
    if (soFar.empty()) {
      logits[endToken] = -INFINITY;
      return;
    }
    std::vector<int> sequence = header;
    sequence.insert(sequence.end(), soFar.begin(), soFar.end());
    if (WhisperPromptedDecoding::isAwaitingFirstToken(sequence, special)) logits[endToken] = -INFINITY;
  };
}

int WhisperGlossaryTranscription::availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

int WhisperGlossaryTranscription::idleCores() {
  const int cores = availableCores();
  double load[1] = {0};
  if (::getloadavg(load, 1) != 1 || !(load[0] >= 0)) return cores;
  return std::clamp(cores - static_cast<int>(std::lround(load[0])), 1, cores);
}

WhisperGlossaryTranscription::Concurrency WhisperGlossaryTranscription::concurrency(int cores, int chunks,
                                                                                    int maxParallelDecodes) {
  cores = std::max(1, cores);
  // Four threads keep one decode's matrix work busy; more parallel decodes than that cost memory (a
  // decoding state each) without adding speed.
  int parallel = std::clamp(cores / 4, 1, 4);
  if (maxParallelDecodes > 0) parallel = std::min(parallel, maxParallelDecodes);
  parallel = std::max(1, std::min(parallel, std::max(1, chunks)));
  // The engine's threads spin while they wait for each other; beyond four per decode they gain
  // little and cost much when the machine is busy with other work.
  return {parallel, std::clamp(cores / parallel, 1, 4)};
}

namespace {

using Outcome = std::variant<WhisperChunkResult, std::exception_ptr>;

bool isFatal(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const WhisperError& whisper) {
    return whisper.kind() == WhisperError::Code::cancelled ||
           whisper.kind() == WhisperError::Code::invalidOptions;
  } catch (...) {
    return false;
  }
}

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return e.description();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

[[noreturn]] void throwCancelled() {
  throw WhisperError(WhisperError::Code::cancelled, "The transcription was cancelled.");
}

void shiftResult(WhisperChunkResult& result, double seconds) {
  result.seekTime += seconds;
  for (auto& segment : result.segments) {
    segment.start += seconds;
    segment.end += seconds;
    for (auto& token : segment.tokens) {
      if (token.t0) *token.t0 += seconds;
      if (token.t1) *token.t1 += seconds;
    }
  }
}

// A segment of a joined piece, split where its words move to a later stretch of the audio: on one
// side of a call the stretches are that side's turns, and a sentence that runs across the other
// side's turn in between would be put before that turn whole. Splits fall only before a word (a
// token that starts with a space), so no word or character is cut. Without token times the segment
// stays whole and spans the gap.
std::vector<platform::WhisperTimedSegment> placeSegment(const platform::WhisperTimedSegment& segment,
                                                        const platform::WhisperAudioPiece& piece, int rate) {
  struct Part {
    std::size_t span;
    std::vector<platform::WhisperTokenData> tokens;
    bool hasText = false;
  };
  const std::size_t first = piece.spanAt(segment.start, false, rate);
  const std::size_t last = std::max(first, piece.spanAt(segment.end, true, rate));
  std::vector<Part> parts{{first, {}, false}};
  for (const auto& token : segment.tokens) {
    if (last > first && !token.text.empty() && token.text.front() == ' ' && token.t0 && token.t1) {
      const std::size_t span = std::min(last, piece.spanAt((*token.t0 + *token.t1) / 2, false, rate));
      if (span > parts.back().span) {
        if (parts.back().hasText) {
          parts.push_back({span, {}, false});
        } else {
          parts.back().span = span;
        }
      }
    }
    parts.back().hasText = parts.back().hasText || !token.text.empty();
    parts.back().tokens.push_back(token);
  }
  const auto firstTime = [](const std::vector<platform::WhisperTokenData>& tokens) -> std::optional<double> {
    for (const auto& token : tokens) {
      if (!token.text.empty() && token.t0) return *token.t0;
    }
    return std::nullopt;
  };
  const auto lastTime = [](const std::vector<platform::WhisperTokenData>& tokens) -> std::optional<double> {
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
      if (!it->text.empty() && it->t1) return *it->t1;
    }
    return std::nullopt;
  };
  std::vector<platform::WhisperTimedSegment> segments;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto& part = parts[i];
    platform::WhisperTimedSegment placed = segment;
    const double from =
        i == 0 && part.span == first ? segment.start : firstTime(part.tokens).value_or(segment.start);
    const double to = i + 1 == parts.size() ? segment.end : lastTime(part.tokens).value_or(segment.end);
    // A whole segment keeps its own ends; a split one ends in the stretch its last words are in.
    const std::size_t endSpan = parts.size() == 1 ? last : part.span;
    placed.start = piece.audioSeconds(part.span, from, rate);
    placed.end = std::max(placed.start, piece.audioSeconds(endSpan, to, rate));
    if (parts.size() > 1) {
      placed.text.clear();
      for (const auto& token : part.tokens) placed.text += token.text;
      placed.text = platform::Text::sanitizeUtf8(placed.text);
    }
    for (auto& token : part.tokens) {
      if (!token.t0 || !token.t1) continue;
      const std::size_t span =
          std::clamp(piece.spanAt((*token.t0 + *token.t1) / 2, false, rate), part.span, endSpan);
      token.t0 = piece.audioSeconds(span, *token.t0, rate);
      token.t1 = std::max(*token.t0, piece.audioSeconds(span, *token.t1, rate));
    }
    placed.tokens = std::move(part.tokens);
    segments.push_back(std::move(placed));
  }
  return segments;
}

// Moves a piece's result onto the audio's timeline.
void placeResult(WhisperChunkResult& result, const platform::WhisperAudioPiece& piece, bool keepTokenTimes) {
  constexpr int rate = WhisperGlossaryTranscription::sampleRate;
  if (piece.spans.size() == 1) {
    shiftResult(result, static_cast<double>(piece.seekOffsetIndex()) / rate);
    return;
  }
  result.seekTime += static_cast<double>(piece.seekOffsetIndex()) / rate;
  std::vector<platform::WhisperTimedSegment> segments;
  for (const auto& segment : result.segments) {
    for (auto& placed : placeSegment(segment, piece, rate)) {
      if (!keepTokenTimes) {
        for (auto& token : placed.tokens) {
          token.t0.reset();
          token.t1.reset();
        }
      }
      segments.push_back(std::move(placed));
    }
  }
  result.segments = std::move(segments);
}

struct Plan {
  platform::WhisperDecodeOptions decode;
  platform::WhisperFallbackOptions fallback;
};

Plan basePlan(const WhisperGlossaryDecodingOptions& options) {
  Plan plan{options.decode, options.fallback};
  plan.decode.promptTokens.clear();
  plan.decode.logitsFilter = nullptr;
  return plan;
}

Plan promptedPlan(const WhisperGlossaryDecodingOptions& options, const platform::WhisperDecoder& decoder,
                  const WhisperGlossaryPrompt& prompt) {
  Plan plan = basePlan(options);
  plan.decode.promptTokens = prompt.tokens;
  if (const auto* tokenizer = decoder.tokenizer()) {
    plan.decode.logitsFilter = WhisperGlossaryTranscription::firstTokenGuard(*tokenizer, prompt.tokens);
  }
  plan.fallback.firstTokenLogProbThreshold.reset();
  return plan;
}

// Decodes a list of pieces at once (at most `parallel` at a time); never throws.
class BatchRunner {
 public:
  BatchRunner(const platform::WhisperDecoder& decoder, std::span<const float> samples, int parallel,
              const WhisperProgressCallback& callback, std::stop_source& stopper, int totalUnits)
      : decoder_(decoder),
        samples_(samples),
        parallel_(parallel),
        callback_(callback),
        stopper_(stopper),
        totalUnits_(totalUnits) {}

  struct Job {
    platform::WhisperAudioPiece piece;
    const Plan* plan;
    int windowId;
  };

  std::vector<Outcome> run(const std::vector<Job>& jobs) {
    std::vector<Outcome> outcomes(jobs.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
      for (std::size_t i = next++; i < jobs.size(); i = next++) outcomes[i] = runOne(jobs[i]);
    };
    const int lanes = std::min<int>(parallel_, static_cast<int>(jobs.size()));
    std::vector<std::thread> threads;
    for (int lane = 1; lane < lanes; ++lane) threads.emplace_back(worker);
    worker();
    for (auto& thread : threads) thread.join();
    return outcomes;
  }

  Outcome runOne(const Job& job) {
    try {
      std::vector<float> joined;
      const auto piece = job.piece.samples(samples_, joined);
      // A joined piece needs its words' times to put each back in its own stretch.
      auto decode = job.plan->decode;
      if (job.piece.spans.size() > 1) decode.tokenTimestamps = true;
      WhisperChunkResult result = platform::WhisperFallbackDecoding::decode(
          decoder_, piece, decode, job.plan->fallback, stopper_.get_token());
      report(job.windowId);
      return result;
    } catch (...) {
      return std::current_exception();
    }
  }

 private:
  void report(int windowId) {
    std::lock_guard lock(progressMutex_);
    ++completed_;
    if (callback_ && !callback_(WhisperProgress{windowId, completed_, totalUnits_})) stopper_.request_stop();
  }

  const platform::WhisperDecoder& decoder_;
  std::span<const float> samples_;
  int parallel_;
  const WhisperProgressCallback& callback_;
  std::stop_source& stopper_;
  int totalUnits_;
  std::mutex progressMutex_;
  int completed_ = 0;
};

// One-piece decode, with the caller's clip timestamps.
std::vector<WhisperChunkResult> decodeWhole(const platform::WhisperDecoder& decoder,
                                            std::span<const float> samples, const Plan& plan,
                                            const std::vector<float>& clips, float windowClipTime,
                                            std::stop_token stop) {
  std::vector<float> padded;
  if (windowClipTime <= 0 &&
      samples.size() < static_cast<std::size_t>(WhisperGlossaryTranscription::sampleRate) * 11 / 10) {
    // The engine skips audio under 1 s; a clip time of 0 asks for the short audio to be decoded.
    padded.assign(samples.begin(), samples.end());
    padded.resize(static_cast<std::size_t>(WhisperGlossaryTranscription::sampleRate) * 11 / 10, 0.0f);
    samples = padded;
  }
  std::vector<WhisperChunkResult> results;
  if (clips.empty()) {
    results.push_back(
        platform::WhisperFallbackDecoding::decode(decoder, samples, plan.decode, plan.fallback, stop));
    return results;
  }
  for (std::size_t i = 0; i < clips.size(); i += 2) {
    Plan clipped = plan;
    const double start = std::max(0.0f, clips[i]);
    clipped.decode.offsetMs = static_cast<int>(std::lround(start * 1000));
    if (i + 1 < clips.size() && clips[i + 1] > clips[i]) {
      clipped.decode.durationMs = static_cast<int>(std::lround((clips[i + 1] - start) * 1000));
    }
    auto result =
        platform::WhisperFallbackDecoding::decode(decoder, samples, clipped.decode, clipped.fallback, stop);
    result.seekTime = start;
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace

WhisperTranscriptionOutcome WhisperGlossaryTranscription::transcribe(
    const platform::WhisperDecoder& decoder, std::span<const float> input,
    const WhisperGlossaryDecodingOptions& options, const std::optional<WhisperGlossaryPrompt>& prompt,
    bool alreadyPreprocessed, const WhisperProgressCallback& callback, std::stop_token stop) {
  std::vector<float> prepared;
  std::span<const float> samples = input;
  if (!alreadyPreprocessed) {
    prepared = WhisperAudioPreprocessor::prepareForTranscription(input, sampleRate);
    samples = prepared;
  }

  WhisperTranscriptionOutcome outcome;
  if (!WhisperSegmentFilter::hasAudibleSpeech(samples, sampleRate)) {
    outcome.skippedSilentChunks = 1;
    outcome.totalChunks = 1;
    return outcome;
  }

  std::size_t maxChunk = static_cast<std::size_t>(std::max(1, decoder.windowSampleCount()));
  if (prompt) maxChunk = std::min<std::size_t>(maxChunk, promptedMaxChunkSamples);

  std::stop_source stopper;
  std::stop_callback forward(stop, [&stopper] { stopper.request_stop(); });
  const int cores = idleCores();

  if (options.chunkingStrategy != WhisperChunkingStrategy::voiceActivity || samples.size() <= maxChunk) {
    const bool usePrompt = prompt && WhisperGlossaryAudioGate::allowsPrompt(samples, sampleRate);
    Plan plan = usePrompt ? promptedPlan(options, decoder, *prompt) : basePlan(options);
    if (plan.decode.threadCount <= 0) plan.decode.threadCount = concurrency(cores, 1).threadsPerDecode;
    const float clipTime =
        samples.size() <= static_cast<std::size_t>(shortAudioSamples) ? 0.0f : options.windowClipTime;
    outcome.results =
        decodeWhole(decoder, samples, plan, options.clipTimestamps, clipTime, stopper.get_token());
    if (callback && !callback(WhisperProgress{0, 1, 1})) throwCancelled();
    outcome.promptedChunks = usePrompt ? 1 : 0;
    outcome.totalChunks = 1;
    return outcome;
  }

  const platform::WhisperAudioChunker chunker(platform::WhisperEnergyVAD(sampleRate, 0.1, 0.0, 0.02f), 16000);
  const auto chunkPlan = chunker.plan(samples, maxChunk);
  std::vector<platform::WhisperAudioPiece> audible;
  std::vector<float> joined;
  for (const auto& piece : chunkPlan.pieces) {
    if (WhisperSegmentFilter::hasAudibleSpeech(piece.samples(samples, joined), sampleRate)) audible.push_back(piece);
  }
  outcome.totalChunks = static_cast<int>(chunkPlan.pieces.size()) + chunkPlan.silentChunks;
  outcome.skippedSilentChunks = outcome.totalChunks - static_cast<int>(audible.size());
  if (audible.empty()) return outcome;

  const int audibleCount = static_cast<int>(audible.size());
  int batchSize = options.concurrentWorkerCount < 1 ? audibleCount : options.concurrentWorkerCount;
  if (batchSize < 2) batchSize = 1;
  const Concurrency lanes = concurrency(cores, batchSize, options.maxParallelDecodes);

  Plan base = basePlan(options);
  std::optional<Plan> prompted;
  if (prompt) prompted = promptedPlan(options, decoder, *prompt);
  for (Plan* plan : {&base, prompted ? &*prompted : nullptr}) {
    if (plan != nullptr && plan->decode.threadCount <= 0) plan->decode.threadCount = lanes.threadsPerDecode;
  }

  std::vector<BatchRunner::Job> jobs;
  jobs.reserve(audible.size());
  for (int i = 0; i < audibleCount; ++i) {
    auto& piece = audible[static_cast<std::size_t>(i)];
    const bool flag = prompt && WhisperGlossaryAudioGate::allowsPrompt(piece.samples(samples, joined), sampleRate);
    if (flag) ++outcome.promptedChunks;
    jobs.push_back({std::move(piece), flag ? &*prompted : &base, i});
  }

  BatchRunner runner(decoder, samples, lanes.parallelDecodes, callback, stopper, audibleCount);
  std::vector<Outcome> outcomes;
  outcomes.reserve(jobs.size());
  for (std::size_t first = 0; first < jobs.size(); first += static_cast<std::size_t>(batchSize)) {
    if (stopper.stop_requested()) throwCancelled();
    const auto last = std::min(jobs.size(), first + static_cast<std::size_t>(batchSize));
    auto batch = runner.run(std::vector<BatchRunner::Job>(jobs.begin() + static_cast<std::ptrdiff_t>(first),
                                                          jobs.begin() + static_cast<std::ptrdiff_t>(last)));
    for (auto& result : batch) {
      if (auto* error = std::get_if<std::exception_ptr>(&result); error && isFatal(*error)) {
        std::rethrow_exception(*error);
      }
      outcomes.push_back(std::move(result));
    }
  }

  // Failed chunks again, one at a time, without the prompt, with every thread for the one decode.
  Plan retry = basePlan(options);
  if (retry.decode.threadCount <= 0) retry.decode.threadCount = concurrency(cores, 1).threadsPerDecode;
  std::exception_ptr lastError;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    auto* error = std::get_if<std::exception_ptr>(&outcomes[i]);
    if (error == nullptr) continue;
    if (stopper.stop_requested()) throwCancelled();
    const std::exception_ptr initial = *error;
    BatchRunner::Job job = jobs[i];
    job.plan = &retry;
    Outcome again = runner.runOne(job);
    const std::string position = std::to_string(i + 1) + "/" + std::to_string(audible.size());
    if (auto* retryError = std::get_if<std::exception_ptr>(&again)) {
      if (isFatal(*retryError)) std::rethrow_exception(*retryError);
      ++outcome.failedChunks;
      lastError = *retryError;
      if (options.retryLog) {
        options.retryLog("\u26A0\uFE0F Whisper VAD chunk " + position +
                         " failed after retry: " + describe(*retryError));
      }
    } else {
      outcomes[i] = std::move(again);
      if (options.retryLog) {
        options.retryLog("\U0001F501 Recovered failed Whisper VAD chunk " + position +
                         " via sequential retry (initial: " + describe(initial) + ")");
      }
    }
  }
  // Nothing at all came back: a transcript without text would pass for silence.
  if (outcome.failedChunks == audibleCount && lastError) std::rethrow_exception(lastError);

  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (auto* result = std::get_if<WhisperChunkResult>(&outcomes[i])) {
      placeResult(*result, jobs[i].piece, options.decode.tokenTimestamps);
      outcome.results.push_back(std::move(*result));
    }
  }
  return outcome;
}

std::optional<double> WhisperGlossaryTranscription::audioFileDurationSeconds(const fs::path& path) {
  return platform::WhisperAudioLoader::durationSeconds(path);
}

WhisperTranscriptionOutcome WhisperGlossaryTranscription::transcribe(
    const platform::WhisperDecoder& decoder, const fs::path& audioPath,
    const WhisperGlossaryDecodingOptions& options, const std::optional<WhisperGlossaryPrompt>& prompt,
    bool alreadyPreprocessed, const WhisperProgressCallback& callback, std::stop_token stop) {
  std::optional<double> duration;
  if (options.chunkingStrategy == WhisperChunkingStrategy::voiceActivity)
    duration = audioFileDurationSeconds(audioPath);
  if (!duration || *duration < incrementalMinimumSeconds) {
    const auto samples = platform::WhisperAudioLoader::load(audioPath, 0, std::nullopt, stop);
    return transcribe(decoder, samples, options, prompt, alreadyPreprocessed, callback, stop);
  }

  WhisperTranscriptionOutcome total;
  double start = 0;
  while (true) {
    if (stop.stop_requested()) throwCancelled();
    const double end = std::min(*duration, start + incrementalWindowSeconds);
    const auto samples = platform::WhisperAudioLoader::load(audioPath, start, end, stop);
    if (!samples.empty()) {
      auto window = transcribe(decoder, samples, options, prompt, false, callback, stop);
      // Whole samples, as the window was cut.
      const double shift = std::round(start * sampleRate) / sampleRate;
      for (auto& result : window.results) {
        shiftResult(result, shift);
        total.results.push_back(std::move(result));
      }
      total.promptedChunks += window.promptedChunks;
      total.skippedSilentChunks += window.skippedSilentChunks;
      total.failedChunks += window.failedChunks;
      total.totalChunks += window.totalChunks;
    }
    if (end < *duration) {
      start = end;
    } else {
      break;
    }
  }
  std::stable_sort(
      total.results.begin(), total.results.end(),
      [](const WhisperChunkResult& a, const WhisperChunkResult& b) { return a.seekTime < b.seekTime; });
  return total;
}

}  // namespace murmelvane
