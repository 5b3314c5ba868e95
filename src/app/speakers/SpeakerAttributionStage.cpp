// The speaker stage's pass-through default: no labels, the mixed recording, no diarization.
#include "app/speakers/SpeakerAttributionStage.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

void SpeakerAttributionStage::prepareSpeakerAttribution(const fs::path&,
                                                        const std::optional<LinkedCalendarEvent>&) {}

std::optional<double> SpeakerAttributionStage::gateLocalTrack(const fs::path&, std::vector<float>&, int) {
  return std::nullopt;
}

std::optional<SpeakerAttributionContext> SpeakerAttributionStage::attributionContext(
    const fs::path&, const std::optional<LinkedCalendarEvent>&, const std::optional<VoiceDiarizationFile>&) {
  return std::nullopt;
}

std::optional<VoiceDiarizationFile> SpeakerAttributionStage::identifyRemoteSpeakers(
    const RemoteSpeakersRequest&) {
  return std::nullopt;
}

void SpeakerAttributionStage::recordAttributionSummary(const WhisperTranscriptionResult&, const fs::path&,
                                                       const std::optional<LinkedCalendarEvent>&,
                                                       const std::optional<SpeakerAttributionContext>&) {}

}  // namespace murmelvane::app
