// Glossary prompt packing, its audio gate, and the token arithmetic of prompted decoding.
#include "core/transcription/WhisperGlossaryPrompt.h"

#include <algorithm>
#include <cmath>

#include "platform/speech/WhisperTokenizer.h"

namespace murmelvane {

namespace {

// Every frame analysis of Whisper input uses 100 ms frames.
int frameLengthFor(int sampleRate) {
  const auto length = static_cast<long long>(static_cast<double>(sampleRate) * 0.1);
  return static_cast<int>(std::max<long long>(length, 1));
}

}  // namespace

// MARK: - Prompt

std::optional<WhisperGlossaryPrompt> WhisperGlossaryPrompt::make(const std::vector<std::string>& terms,
                                                                 int maxTokens,
                                                                 const WhisperTextEncoder& encode) {
  if (maxTokens < 1 || terms.empty()) return std::nullopt;
  const int total = static_cast<int>(terms.size());
  std::optional<WhisperGlossaryPrompt> fitting;
  std::string text;
  for (int k = 1; k <= total; ++k) {
    if (k > 1) text += ", ";
    text += terms[static_cast<std::size_t>(k - 1)];
    if (text.size() + 1 > maxTextBytes) break;
    // The decoder sees the prompt after a word boundary, so it is encoded with a leading space.
    std::vector<int> tokens = encode(" " + text);
    if (tokens.empty() || tokens.size() > static_cast<std::size_t>(maxTokens)) break;
    fitting = WhisperGlossaryPrompt{text, std::move(tokens), k, total};
  }
  return fitting;
}

WhisperTextEncoder WhisperGlossaryPrompt::textTokenEncoder(const platform::WhisperTokenizer& tokenizer) {
  const int specialTokenBegin = tokenizer.specialTokens().specialTokenBegin;
  return [&tokenizer, specialTokenBegin](std::string_view text) {
    std::vector<int> tokens = tokenizer.encode(text);
    std::erase_if(tokens, [specialTokenBegin](int token) { return token >= specialTokenBegin; });
    return tokens;
  };
}

std::optional<WhisperGlossaryPrompt> WhisperGlossaryPrompt::make(
    const std::vector<std::string>& terms, int maxTokens, const platform::WhisperTokenizer& tokenizer) {
  return make(terms, maxTokens, textTokenEncoder(tokenizer));
}

// MARK: - Audio gate

std::vector<float> WhisperGlossaryAudioGate::frameRMS(std::span<const float> samples, int frameLength) {
  if (frameLength <= 0 || samples.size() < static_cast<std::size_t>(frameLength)) return {};
  const std::size_t length = static_cast<std::size_t>(frameLength);
  const std::size_t count = samples.size() / length;
  std::vector<float> result;
  result.reserve(count);
  for (std::size_t frame = 0; frame < count; ++frame) {
    double sum = 0;
    for (std::size_t i = frame * length; i < (frame + 1) * length; ++i) {
      const double x = samples[i];
      sum += x * x;
    }
    result.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(length))));
  }
  return result;
}

bool WhisperGlossaryAudioGate::allowsPrompt(std::span<const float> samples, int sampleRate) {
  if (sampleRate <= 0) return false;
  const int frameLength = frameLengthFor(sampleRate);
  const double rate = sampleRate;
  return allowsPrompt(frameRMS(samples, frameLength), frameLength / rate,
                      static_cast<double>(samples.size()) / rate);
}

bool WhisperGlossaryAudioGate::allowsPrompt(std::span<const float> frameRMS, double frameSeconds,
                                            double durationSeconds) {
  if (!(durationSeconds >= minimumDurationSeconds) || frameRMS.empty()) return false;
  const auto speechFrames =
      std::count_if(frameRMS.begin(), frameRMS.end(), [](float rms) { return rms >= speechRMSFloor; });
  const double speechSeconds = static_cast<double>(speechFrames) * frameSeconds;
  const double speechFraction = static_cast<double>(speechFrames) / static_cast<double>(frameRMS.size());
  return speechSeconds >= minimumSpeechSeconds && speechFraction >= minimumSpeechFraction;
}

std::vector<float> WhisperGlossaryAudioGate::trimmingTrailingSilence(std::span<const float> samples,
                                                                     int sampleRate,
                                                                     double trailingPadSeconds) {
  const std::vector<float> unchanged(samples.begin(), samples.end());
  if (sampleRate <= 0 || samples.empty()) return unchanged;
  const int frameLength = frameLengthFor(sampleRate);
  const std::vector<float> rms = frameRMS(samples, frameLength);
  const auto last =
      std::find_if(rms.rbegin(), rms.rend(), [](float value) { return value >= speechRMSFloor; });
  if (last == rms.rend()) return unchanged;
  const auto lastIndex = static_cast<double>(std::distance(last, rms.rend()) - 1);
  // A NaN pad counts as no pad rather than poisoning the cut point.
  const double pad = std::isnan(trailingPadSeconds) ? 0.0 : std::max(trailingPadSeconds, 0.0);
  // In double precision so that an enormous pad cannot overflow; it then simply keeps everything.
  const double cut = static_cast<double>(frameLength) * (lastIndex + 1) + std::round(pad * sampleRate);
  if (!(cut < static_cast<double>(samples.size()))) return unchanged;
  return std::vector<float>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(cut));
}

// MARK: - Prompted decoding

WhisperPromptedDecoding::SpecialTokens WhisperPromptedDecoding::SpecialTokens::from(
    const platform::WhisperTokenizer& tokenizer) {
  const auto ids = tokenizer.specialTokens();
  return SpecialTokens{ids.startOfPrevious, ids.startOfTranscript, ids.noTimestamps, ids.timestampBegin};
}

bool WhisperPromptedDecoding::isAwaitingFirstToken(std::span<const int> tokens,
                                                   const SpecialTokens& specialTokens) {
  if (tokens.empty() || tokens.front() != specialTokens.startOfPrevious) return false;
  const auto lastStart = std::find(tokens.rbegin(), tokens.rend(), specialTokens.startOfTranscript);
  if (lastStart == tokens.rend() || lastStart == tokens.rbegin()) return false;
  const auto afterStart = lastStart.base();  // the token after the last start-of-transcript
  const auto headerEnd = std::find_if(afterStart, tokens.end(), [&](int token) {
    return token == specialTokens.noTimestamps || token >= specialTokens.timeTokenBegin;
  });
  return headerEnd != tokens.end() && headerEnd + 1 == tokens.end();
}

}  // namespace murmelvane
