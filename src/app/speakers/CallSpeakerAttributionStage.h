// The pipeline's speaker work: echo gating of the local track, transcript labels and speaker notes,
// remote voice diarization through the shared service, the attribution report and summary, and the
// call window's participants merged into the session's meeting context.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/speakers/SpeakerAttributionStage.h"
#include "core/recap/SpeakerAttribution.h"
#include "core/session/SessionContext.h"
#include "core/speakers/VoiceDiarizationDocument.h"
#include "core/transcription/CallSpeakerFile.h"
#include "core/transcription/ChannelActivityFile.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

class VoiceDiarizationService;

// Threading: called on the pipeline's worker, which runs the diarization service's blocking calls
// itself. Everything else only reads session files and the preferences.
class CallSpeakerAttributionStage : public SpeakerAttributionStage {
 public:
  using Fields = std::map<std::string, std::string>;
  struct Dependencies {
    platform::Preferences* preferences = nullptr;  // the application's domain; required
    const platform::Clock* clock = &platform::Clock::system();
    // The application's diarization service; no diarization without one. Outlives the stage.
    VoiceDiarizationService* diarization = nullptr;
    // The connected calendar accounts' addresses, in their stored order.
    std::function<std::vector<std::string>()> accountEmails;
    // The people directory's name for an address.
    std::function<std::optional<std::string>(const std::string& email)> directoryName;
    // The data folder, whose people directory names a call's participants; settings.json's when empty.
    std::function<std::filesystem::path()> dataDirectory;
    std::function<std::string()> systemUserFullName;
    // The diagnostics event (category, event, level, fields); none when empty.
    std::function<void(const std::string&, const std::string&, const std::string&, const Fields&)>
        diagnostics;
    // Appends to the session's capture-events.jsonl (folder, kind, detail, fields); none when empty.
    std::function<void(const std::filesystem::path&, const std::string&, const std::string&, const Fields&)>
        captureEvent;
  };
  // The people directory of the data folder `dataDirectory` reads (settings.json's when empty) and the
  // system user's full name; no diarization service.
  static Dependencies defaultDependencies(platform::Preferences& preferences,
                                          std::function<std::filesystem::path()> dataDirectory = {});

  explicit CallSpeakerAttributionStage(Dependencies dependencies);

  void prepareSpeakerAttribution(const std::filesystem::path& sessionFolder,
                                 const std::optional<LinkedCalendarEvent>& linkedEvent) override;
  std::optional<double> gateLocalTrack(const std::filesystem::path& sessionFolder,
                                       std::vector<float>& localSamples, int sampleRate) override;
  std::optional<SpeakerAttributionContext> attributionContext(
      const std::filesystem::path& sessionAudio, const std::optional<LinkedCalendarEvent>& linkedEvent,
      const std::optional<VoiceDiarizationFile>& diarization) override;
  std::optional<VoiceDiarizationFile> identifyRemoteSpeakers(const RemoteSpeakersRequest& request) override;
  void recordAttributionSummary(const WhisperTranscriptionResult& result,
                                const std::filesystem::path& sessionFolder,
                                const std::optional<LinkedCalendarEvent>& linkedEvent,
                                const std::optional<SpeakerAttributionContext>& context) override;

  // The names the local user may appear under in a call window, each once per folded form.
  std::vector<std::string> localNames() const;
  std::optional<SpeakerAttribution::LocalSpeaker> localSpeaker(
      const std::optional<SessionContext>& context) const;

  // .channels/activity.json when it holds no audio and has bins.
  static std::optional<ChannelActivityFile> usableActivity(const std::filesystem::path& sessionFolder);
  // .channels/speakers.json when it decodes and holds no audio.
  static std::optional<CallSpeakerFile> usableTimeline(const std::filesystem::path& sessionFolder);
  // .channels/voice-diarization.json when it holds no audio and has segments.
  static std::optional<VoiceDiarizationDocument> usableDiarization(
      const std::filesystem::path& sessionFolder);

  static VoiceDiarizationFile fileOf(const VoiceDiarizationDocument& document);
  static VoiceDiarizationDocument documentOf(const VoiceDiarizationFile& file);

 private:
  bool channelActivityEnabled() const;
  Dependencies dependencies_;
  platform::Log log_{"app", "AppCoordinator"};
};

}  // namespace murmelvane::app
