// The application's transcription of a recording, of samples, and of the two capture channels.
#include "core/transcription/WhisperTranscription.h"

#include <algorithm>
#include <cstdio>

#include "core/transcription/StereoChannelMerger.h"
#include "core/transcription/WhisperAudioHygiene.h"
#include "core/transcription/WhisperResultAssembler.h"

namespace murmelvane {

namespace {

std::string oneDecimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

double secondsSince(const platform::Clock& clock, std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(clock.monotonicNow() - start).count();
}

void log(const WhisperTranscription::Observer& observer, const std::string& line) {
  if (observer.log) observer.log(line);
}

}  // namespace

WhisperGlossaryDecodingOptions WhisperTranscription::decodingOptions(
    const std::optional<std::string>& decoderLanguage, std::vector<int> suppressTokens, bool wordTimestamps,
    int concurrentWorkerCount) {
  WhisperGlossaryDecodingOptions options;
  options.decode.language = decoderLanguage.value_or("");  // "" detects
  options.decode.translate = false;
  options.decode.tokenTimestamps = wordTimestamps;
  options.decode.suppressBlank = false;
  options.decode.suppressTokens = std::move(suppressTokens);
  options.decode.maxInitialTimestamp = 0.0f;  // not set: no limit
  options.fallback.temperature = 0.0f;
  options.fallback.temperatureIncrementOnFallback = 0.2f;
  options.fallback.temperatureFallbackCount = 5;
  options.fallback.compressionRatioThreshold = 2.4f;
  options.fallback.logProbThreshold = -1.0f;
  options.fallback.firstTokenLogProbThreshold = -1.5f;
  options.fallback.noSpeechThreshold = 0.6f;
  options.clipTimestamps.clear();
  options.windowClipTime = 0.5f;
  options.concurrentWorkerCount = concurrentWorkerCount;
  options.chunkingStrategy = WhisperChunkingStrategy::voiceActivity;
  return options;
}

WhisperTranscriptionResult WhisperTranscription::transcribe(const platform::WhisperDecoder& decoder,
                                                            const Request& request,
                                                            const std::vector<std::string>& glossaryTerms,
                                                            const Observer& observer, std::stop_token stop,
                                                            const platform::Clock& clock) {
  const auto start = clock.monotonicNow();
  const std::string requested = WhisperResultAssembler::normalizedLanguage(request.language.value_or(""));
  const auto decoderLanguage = WhisperResultAssembler::decoderLanguage(requested);
  // The recognizer's default of 16 chunks per batch.
  const auto options =
      decodingOptions(decoderLanguage, WhisperGlossaryTranscription::nonSpeechSuppressTokens(decoder),
                      request.wordTimestamps, 16);
  log(observer, "🎙️ Starting Whisper transcription...");

  double reported = 0;
  const WhisperProgressCallback callback = [&](const WhisperProgress& progress) {
    const double total = std::max(progress.totalUnits, 1);
    const double window = (progress.windowId + 1) / total;
    const double completed = progress.completedUnits / total;
    const double value = std::clamp(std::max(window, completed), 0.0, 0.99);
    if (value > reported) {
      reported = value;
      if (observer.progress) observer.progress(value);
    }
    return true;
  };

  const auto terms =
      WhisperSessionGlossary::mergedTerms(glossaryTerms, request.sessionParticipants, request.meetingTitle);
  const auto prompt = WhisperGlossaryTranscription::prompt(decoder, terms);

  WhisperTranscriptionOutcome outcome;
  if (request.audioArray) {
    outcome = WhisperGlossaryTranscription::transcribe(decoder, *request.audioArray, options, prompt,
                                                       request.alreadyPreprocessed, callback, stop);
  } else if (request.audioPath) {
    outcome = WhisperGlossaryTranscription::transcribe(decoder, *request.audioPath, options, prompt,
                                                       request.alreadyPreprocessed, callback, stop);
  } else {
    throw WhisperTranscriptionError(WhisperTranscriptionError::noAudioInput, "No audio input provided");
  }

  if (prompt) {
    log(observer, "📖 Whisper glossary: " + std::to_string(prompt->includedTermCount) + "/" +
                      std::to_string(prompt->totalTermCount) + " terms (" +
                      std::to_string(prompt->tokens.size()) + " tokens), prompt on " +
                      std::to_string(outcome.promptedChunks) + "/" + std::to_string(outcome.totalChunks) +
                      " chunks (skipped " + std::to_string(outcome.skippedSilentChunks) + " silent, " +
                      std::to_string(outcome.failedChunks) + " failed)");
  } else if (outcome.skippedSilentChunks > 0 || outcome.failedChunks > 0) {
    log(observer, "🎙️ Whisper chunks: " + std::to_string(outcome.totalChunks) + " total, " +
                      std::to_string(outcome.skippedSilentChunks) + " silent skipped, " +
                      std::to_string(outcome.failedChunks) + " failed");
  }

  auto result = WhisperResultAssembler::assemble(outcome, requested, prompt, request.wordTimestamps);
  if (result.filteredHallucinationSegments > 0) {
    log(observer, "🧹 Filtered " + std::to_string(result.filteredHallucinationSegments) +
                      " low-confidence/hallucinated Whisper segment(s)");
  }
  result.processingTimeSeconds = secondsSince(clock, start);
  log(observer, "✅ Whisper transcription complete in " + oneDecimal(result.processingTimeSeconds) + "s (" +
                    std::to_string(result.segments.size()) + " segments)");
  return result;
}

WhisperTranscriptionResult WhisperTranscription::transcribeSeparatedChannels(
    const platform::WhisperDecoder& decoder, const std::vector<float>& local,
    const std::vector<float>& remote, const std::optional<std::string>& language, bool wordTimestamps,
    const std::vector<std::string>& sessionParticipants, const std::optional<std::string>& meetingTitle,
    const std::vector<std::string>& glossaryTerms, const Observer& observer, std::stop_token stop,
    const platform::Clock& clock) {
  const auto start = clock.monotonicNow();
  const std::string requested = WhisperResultAssembler::normalizedLanguage(language.value_or(""));
  const auto decoderLanguage = WhisperResultAssembler::decoderLanguage(requested);
  constexpr int rate = WhisperGlossaryTranscription::sampleRate;
  const bool remoteAudible = WhisperSegmentFilter::hasAudibleSpeech(remote, rate);
  const bool localAudible = WhisperSegmentFilter::hasAudibleSpeech(local, rate);

  WhisperTranscriptionResult result;
  std::map<std::string, int> tally;
  std::vector<StereoChannelMerger::Entry> remoteEntries, localEntries;
  const auto side = [&](const std::vector<float>& samples, StereoChannelSource source, bool words,
                        std::vector<StereoChannelMerger::Entry>& entries) {
    Request request;
    request.audioArray = samples;
    request.language = language;
    request.wordTimestamps = words;
    request.sessionParticipants = sessionParticipants;
    request.meetingTitle = meetingTitle;
    const auto part = transcribe(decoder, request, glossaryTerms, observer, stop, clock);
    for (const auto& [code, count] : part.detectedLanguages) tally[code] += count;
    result.failedChunks += part.failedChunks;
    result.filteredHallucinationSegments += part.filteredHallucinationSegments;
    for (const auto& segment : part.segments) {
      auto payload = segment;
      payload.channelSource = rawValue(source);
      entries.push_back(
          {segment.start, segment.end, segment.text, source, payload,
           source == StereoChannelSource::remote ? segment.words : std::vector<TimedTranscriptWord>{}});
    }
  };
  if (remoteAudible) {
    log(observer, "🎧 Transcribing isolated Remote channel...");
    side(remote, StereoChannelSource::remote, wordTimestamps, remoteEntries);
  }
  if (localAudible) {
    log(observer, "🎙️ Transcribing echo-gated Local channel...");
    side(local, StereoChannelSource::local, false, localEntries);
  }
  const auto merged = StereoChannelMerger::merge(localEntries, remoteEntries);
  const std::size_t deduplicated = localEntries.size() + remoteEntries.size() - merged.size();
  if (deduplicated > 0) {
    log(observer,
        "🧹 Deduplicated " + std::to_string(deduplicated) + " residual speaker-bleed local segment(s)");
  }
  for (const auto& entry : merged) {
    if (!result.segments.empty()) result.text += " ";
    result.text += entry.payload.text;
    result.segments.push_back(entry.payload);
  }
  result.detectedLanguages = tally;
  result.language = WhisperResultAssembler::dominantLanguage(tally, decoderLanguage);
  result.detectedLanguage = result.language;
  result.requestedLanguage = requested;
  result.processingTimeSeconds = secondsSince(clock, start);
  log(observer, "✅ Separated stereo transcription complete in " + oneDecimal(result.processingTimeSeconds) +
                    "s (local=" + std::to_string(localEntries.size() - deduplicated) + ", remote=" +
                    std::to_string(remoteEntries.size()) + ", merged=" + std::to_string(merged.size()) + ")");
  return result;
}

}  // namespace murmelvane
