// The end of a successful run: the completion marker and the notification that the meeting is
// ready, titled by the mode and by what the run produced.
#pragma once

#include <functional>
#include <string>

#include "app/pipeline/PipelineStages.h"
#include "core/session/DataDirectoryReader.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

// Threading: any thread. Never throws.
struct CompletionNotice {
  static constexpr const char* silentWithoutTranscript =
      "Only the audio was kept: the recording contains no audible audio, so nothing was transcribed.";
  static constexpr const char* silentWithoutRecap =
      "Only the audio was kept: the recording contains no audible audio, so no recap was made.";

  static constexpr const char* noSpeechWithoutRecap =
      "Whisper heard no speech in this recording, so no recap was made. The audio and an empty transcript "
      "were kept.";
  static constexpr const char* noSpeechTranscript =
      "Whisper heard no speech in this recording. The audio and an empty transcript were kept.";

  struct Text {
    std::string title;
    std::string message;
  };
  // The notification's title and first line. A Transcript + Recap run announces a recap only when
  // its document is one; a silent run announces only the audio it kept, and a run in which Whisper
  // heard no speech says so and what it kept.
  static Text text(const RecapAndDelivery::FinishedRun& run);
  // Writes .processing-complete.json, then posts the notification unless the user turned
  // meeting-ready notifications off (then it is only logged). `dataDirectory` names the session's
  // recording folder in the notification.
  static void finish(const RecapAndDelivery::FinishedRun& run, const platform::Preferences& preferences,
                     const std::function<void(const std::string& title, const std::string& body)>& post,
                     const DataDirectoryReader& dataDirectory,
                     const platform::Clock& clock = platform::Clock::system());
};

}  // namespace murmelvane::app
