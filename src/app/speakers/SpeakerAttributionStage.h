// The processing pipeline's speaker stage: speaker attribution and voice diarization, with a
// pass-through default. The pipeline calls it; CallSpeakerAttributionStage implements it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/calendar/LinkedCalendarEvent.h"
#include "core/transcription/SpeakerAttributionContext.h"
#include "core/transcription/VoiceDiarizationFile.h"
#include "core/transcription/WhisperTranscriptionResult.h"

namespace murmelvane::app {

// Speaker attribution and voice diarization. Without one plugged in, transcripts carry no speaker
// labels, the mixed recording is transcribed and no diarization runs. Every member is called on the
// pipeline's worker thread and may block; an implementation that needs the main thread posts there
// and waits.
class SpeakerAttributionStage {
 public:
  virtual ~SpeakerAttributionStage() = default;
  // Merges the people the call window saw into the session's stored meeting context.
  virtual void prepareSpeakerAttribution(const std::filesystem::path& sessionFolder,
                                         const std::optional<LinkedCalendarEvent>& linkedEvent);
  // Gates the local track of the separated channels in place (the remote side's echo silenced) and
  // gives the silenced seconds; nullopt when the session's channel activity is unusable or holds no
  // remote speech, and the mixed recording is transcribed instead.
  virtual std::optional<double> gateLocalTrack(const std::filesystem::path& sessionFolder,
                                               std::vector<float>& localSamples, int sampleRate);
  // The labels and speaker notes of the transcript, from the linked event and a diarization.
  virtual std::optional<SpeakerAttributionContext> attributionContext(
      const std::filesystem::path& sessionAudio, const std::optional<LinkedCalendarEvent>& linkedEvent,
      const std::optional<VoiceDiarizationFile>& diarization);
  struct RemoteSpeakersRequest {
    std::filesystem::path audioFile;
    std::filesystem::path sessionFolder;
    std::optional<LinkedCalendarEvent> linkedEvent;
    std::optional<std::vector<float>> remoteTrack;
    double durationSeconds = 0;
    std::function<void(const std::string& statusText)> showStage;  // "Identifying remote speakers"
  };
  // The remote side's voice clusters; never fails (nullopt on any problem).
  virtual std::optional<VoiceDiarizationFile> identifyRemoteSpeakers(const RemoteSpeakersRequest& request);
  // Records the session's attribution summary; never fails.
  virtual void recordAttributionSummary(const WhisperTranscriptionResult& result,
                                        const std::filesystem::path& sessionFolder,
                                        const std::optional<LinkedCalendarEvent>& linkedEvent,
                                        const std::optional<SpeakerAttributionContext>& context);
};

}  // namespace murmelvane::app
