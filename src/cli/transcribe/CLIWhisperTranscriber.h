// One on-device transcription for the transcribe command: the model loaded afresh, the glossary,
// the session's people and title as a decoder prompt, the glossary-prompted chunk loop, and the
// segment filter; the kept segments and their languages become the command's result.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cli/transcribe/CLIWhisperModels.h"
#include "cli/transcribe/CLIWhisperTranscriptionResult.h"
#include "core/transcription/WhisperGlossaryTranscription.h"
#include "platform/speech/WhisperDecoder.h"

namespace murmelvane::cli {

struct CLIWhisperTranscriber {
  // Loads the prepared model's ggml file and transcribes. Throws platform::WhisperError (loading,
  // decoding), platform::WhisperAudioError (the audio) and CLIWhisperModelError (no model file).
  static CLIWhisperTranscriptionResult transcribe(const std::filesystem::path& audioURL,
                                                  const CLIWhisperModels::PreparedModel& model,
                                                  const std::string& language,
                                                  const std::vector<std::string>& sessionParticipants,
                                                  const std::optional<std::string>& meetingTitle);

  // The prepared model's ggml file loaded for decoding. Throws platform::WhisperError and
  // CLIWhisperModelError (no model file).
  static std::unique_ptr<platform::WhisperRecognizerDecoder> loadDecoder(
      const CLIWhisperModels::PreparedModel& model);

  // The same over any decoder, with the glossary terms given.
  static CLIWhisperTranscriptionResult transcribe(const platform::WhisperDecoder& decoder,
                                                  const std::filesystem::path& audioURL,
                                                  const std::string& language,
                                                  const std::vector<std::string>& glossaryTerms,
                                                  const std::vector<std::string>& sessionParticipants,
                                                  const std::optional<std::string>& meetingTitle,
                                                  std::stop_token stop = {});

  // The tool's decoding settings.
  static WhisperGlossaryDecodingOptions decodingOptions(const std::optional<std::string>& decoderLanguage,
                                                        std::vector<int> suppressTokens);
};

}  // namespace murmelvane::cli
