// A live window's decode.
#include "core/transcription/LiveWindowTranscription.h"

#include "core/transcription/WhisperGlossaryTranscription.h"
#include "core/transcription/WhisperResultAssembler.h"
#include "core/transcription/WhisperTranscription.h"

namespace murmelvane {

std::vector<platform::WhisperChunkResult> LiveWindowTranscription::transcribe(
    const platform::WhisperDecoder& decoder, const std::vector<float>& samples,
    const std::optional<std::string>& language, const std::vector<std::string>& glossaryTerms,
    std::stop_token stop) {
  const auto decoderLanguage = WhisperResultAssembler::decoderLanguage(
      WhisperResultAssembler::normalizedLanguage(language.value_or("")));
  auto options = WhisperTranscription::decodingOptions(
      decoderLanguage, WhisperGlossaryTranscription::nonSpeechSuppressTokens(decoder), false, 16);
  options.windowClipTime = 1.0f;
  options.chunkingStrategy = WhisperChunkingStrategy::none;
  const auto prompt = WhisperGlossaryTranscription::prompt(decoder, glossaryTerms);
  return WhisperGlossaryTranscription::transcribe(decoder, samples, options, prompt, false, {}, stop).results;
}

}  // namespace murmelvane
