// The tool's on-device transcription over the shared glossary-prompted chunk loop.
#include "cli/transcribe/CLIWhisperTranscriber.h"

#include "cli/recap/RecapGlossary.h"
#include "core/transcription/WhisperAudioHygiene.h"
#include "core/transcription/WhisperResultAssembler.h"
#include "core/transcription/WhisperTranscription.h"
#include "platform/speech/WhisperModelStore.h"

namespace murmelvane::cli {
namespace fs = std::filesystem;

WhisperGlossaryDecodingOptions CLIWhisperTranscriber::decodingOptions(
    const std::optional<std::string>& decoderLanguage, std::vector<int> suppressTokens) {
  // Word timings on; all chunks of a batch decoded at once.
  return WhisperTranscription::decodingOptions(decoderLanguage, std::move(suppressTokens), true, 0);
}

CLIWhisperTranscriptionResult CLIWhisperTranscriber::transcribe(
    const platform::WhisperDecoder& decoder, const fs::path& audioURL, const std::string& language,
    const std::vector<std::string>& glossaryTerms, const std::vector<std::string>& sessionParticipants,
    const std::optional<std::string>& meetingTitle, std::stop_token stop) {
  const std::string normalized = WhisperResultAssembler::normalizedLanguage(language);
  const auto decoderLanguage = WhisperResultAssembler::decoderLanguage(normalized);
  const auto options =
      decodingOptions(decoderLanguage, WhisperGlossaryTranscription::nonSpeechSuppressTokens(decoder));
  const auto merged = WhisperSessionGlossary::mergedTerms(glossaryTerms, sessionParticipants, meetingTitle);
  const auto prompt = WhisperGlossaryTranscription::prompt(decoder, merged);
  const auto outcome = WhisperGlossaryTranscription::transcribe(
      decoder, audioURL, options, prompt, false, [](const WhisperProgress&) { return true; }, stop);
  return WhisperResultAssembler::assemble(outcome, normalized, prompt);
}

std::unique_ptr<platform::WhisperRecognizerDecoder> CLIWhisperTranscriber::loadDecoder(
    const CLIWhisperModels::PreparedModel& model) {
  const auto file = platform::WhisperModelStore::modelFile(model.folderURL, model.id);
  if (!file) throw CLIWhisperModelError::corrupt(model.id, "no ggml file is known for " + model.id);
  platform::WhisperLoadOptions load;
  load.maxIdleStates =
      WhisperGlossaryTranscription::concurrency(WhisperGlossaryTranscription::availableCores(), 1 << 20)
          .parallelDecodes;
  return std::make_unique<platform::WhisperRecognizerDecoder>(platform::WhisperRecognizer::load(*file, load));
}

CLIWhisperTranscriptionResult CLIWhisperTranscriber::transcribe(
    const fs::path& audioURL, const CLIWhisperModels::PreparedModel& model, const std::string& language,
    const std::vector<std::string>& sessionParticipants, const std::optional<std::string>& meetingTitle) {
  const auto decoder = loadDecoder(model);
  return transcribe(*decoder, audioURL, language, RecapGlossary::loadTerms(), sessionParticipants,
                    meetingTitle);
}

}  // namespace murmelvane::cli
