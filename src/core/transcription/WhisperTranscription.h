// One on-device transcription of a recording or of samples, as the application runs it: the requested
// language, the decoding settings, the session glossary as prompt, the glossary-prompted chunk loop,
// the segment filter and the language vote; and the two capture channels transcribed apart and merged.
// Plain work on the caller's thread; the published state around it belongs to the caller.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/transcription/WhisperGlossaryTranscription.h"
#include "core/transcription/WhisperTranscriptionResult.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/speech/WhisperDecoder.h"

namespace murmelvane {

class WhisperTranscriptionError : public Error {
 public:
  enum Code { noAudioInput = 1 };
  static constexpr const char* domainName = "WhisperTranscription";
  WhisperTranscriptionError(Code code, std::string description)
      : Error(domainName, code, std::move(description)) {}
};

struct WhisperTranscription {
  struct Request {
    std::optional<std::filesystem::path> audioPath;
    std::optional<std::vector<float>> audioArray;  // 16 kHz mono; used first when present
    bool alreadyPreprocessed = false;
    std::optional<std::string> language;  // absent or empty: "auto"
    bool wordTimestamps = false;
    std::vector<std::string> sessionParticipants;
    std::optional<std::string> meetingTitle;
  };

  // What a run reports besides its result: progress in 0...0.99 (from decoding threads, one call at a
  // time, never backwards within a run) and one-line diagnostics.
  struct Observer {
    std::function<void(double)> progress;
    std::function<void(const std::string&)> log;
  };

  // The decoding settings: temperature 0 with 5 fallbacks of 0.2, compression ratio 2.4, log-probability
  // -1.0, first-token log-probability -1.5, no-speech 0.6, window clip 0.5 s, no blank suppression, the
  // non-speech tokens suppressed, voice-activity chunks. `concurrentWorkerCount` 0 decodes all chunks of
  // a batch at once.
  static WhisperGlossaryDecodingOptions decodingOptions(const std::optional<std::string>& decoderLanguage,
                                                        std::vector<int> suppressTokens, bool wordTimestamps,
                                                        int concurrentWorkerCount);

  // Transcribes with the decoder. `glossaryTerms` is the user's glossary, merged with the request's
  // participants and title into the prompt. Blocks. Throws WhisperTranscriptionError noAudioInput,
  // platform::WhisperError, platform::WhisperAudioError.
  static WhisperTranscriptionResult transcribe(const platform::WhisperDecoder& decoder,
                                               const Request& request,
                                               const std::vector<std::string>& glossaryTerms,
                                               const Observer& observer = {}, std::stop_token stop = {},
                                               const platform::Clock& clock = platform::Clock::system());

  // The two sides transcribed apart (remote first, with the caller's word timings; local always
  // without), each only when it holds audible speech, and merged without speaker bleed. Every
  // segment carries its side. Throws what transcribe throws.
  static WhisperTranscriptionResult transcribeSeparatedChannels(
      const platform::WhisperDecoder& decoder, const std::vector<float>& local,
      const std::vector<float>& remote, const std::optional<std::string>& language, bool wordTimestamps,
      const std::vector<std::string>& sessionParticipants, const std::optional<std::string>& meetingTitle,
      const std::vector<std::string>& glossaryTerms, const Observer& observer = {}, std::stop_token stop = {},
      const platform::Clock& clock = platform::Clock::system());
};

}  // namespace murmelvane
