// The transcribe command's rules: the channel files it reads, which side of the call a stretch of
// speech came from, the speaker labels and their header, and the transcript's Markdown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/transcribe/CLIWhisperModels.h"
#include "cli/transcribe/CLIWhisperTranscriptionResult.h"
#include "core/SessionContext.h"
#include "core/SpeakerAttribution.h"
#include "platform/Dates.h"
#include "platform/Json.h"

namespace CLI {
class App;
}

namespace murmelvane::cli {

struct TranscribeCommand {
  // ---- .channels/activity.json ----
  struct ChannelActivityStats {
    std::optional<double> rms;
    std::optional<double> peak;
    std::optional<bool> active;
    std::optional<double> echoCancelledRms;  // read from the local channel only
    std::optional<double> echoCorrelation;   // read from the local channel only
  };
  struct ChannelActivityBin {
    double start = 0;
    double end = 0;
    std::optional<std::string> dominant;
    std::optional<ChannelActivityStats> local;
    std::optional<ChannelActivityStats> remote;
  };
  struct ChannelActivityFile {
    std::optional<bool> containsAudio;
    std::vector<ChannelActivityBin> bins;
    // nullopt when a required key is missing or a listed key has the wrong type.
    static std::optional<ChannelActivityFile> decode(const platform::Json& json);
  };

  // ---- .channels/speakers.json ----
  struct CLICallSpeakerSample {
    double t = 0;
    std::optional<std::string> activeSpeaker;
    std::optional<std::vector<std::string>> participants;
    std::optional<bool> hasUnlistedRemoteParticipants;
  };
  struct CLICallSpeakerFile {
    std::optional<bool> containsAudio;
    std::optional<std::string> localParticipantName;
    std::optional<std::vector<std::string>> participants;
    std::vector<CLICallSpeakerSample> samples;
    static std::optional<CLICallSpeakerFile> decode(const platform::Json& json);
  };

  // ---- .channels/voice-diarization.json ----
  struct CLIVoiceDiarizationSegment {
    double start = 0;
    double end = 0;
    std::int64_t clusterId = 0;
  };
  struct CLIVoiceDiarizationFile {
    std::optional<bool> containsAudio;
    std::optional<std::int64_t> speakerCount;
    std::vector<CLIVoiceDiarizationSegment> segments;
    static std::optional<CLIVoiceDiarizationFile> decode(const platform::Json& json);
  };

  // ---- Side of the call ----
  // "local", "remote", "overlap" or nullopt for a span of the recording.
  static std::optional<std::string> channelSpeakerKey(double start, double end,
                                                      const std::vector<ChannelActivityBin>& bins);
  // "local", "remote", "overlap" or "silence".
  static std::string normalizedChannelLabel(const std::optional<std::string>& label);
  static std::string binClass(const ChannelActivityBin& bin);

  // ---- Speaker labels ----
  struct SpeakerAttributionContext {
    std::string headerMarkdown;
    std::function<std::optional<std::string>(double start, double end)> labelForSegment;
  };
  // What the attribution is built from, already read and accepted.
  struct SpeakerAttributionInputs {
    std::vector<ChannelActivityBin> bins;  // not empty
    std::optional<SessionContext> context;
    std::optional<SpeakerAttribution::LocalSpeaker> localSpeaker;
    std::optional<CLICallSpeakerFile> speakers;     // accepted only
    std::optional<CLIVoiceDiarizationFile> voices;  // accepted only
  };
  // Reads the session's channel files and meeting context; nullopt without a usable activity file.
  // Never fails, prints nothing.
  static std::optional<SpeakerAttributionContext> speakerAttributionContext(
      const std::filesystem::path& sessionURL);
  static SpeakerAttributionContext speakerAttributionContext(const SpeakerAttributionInputs& inputs);
  static std::optional<SessionContext> sessionContextForAttribution(const std::filesystem::path& sessionURL);
  static std::optional<SpeakerAttribution::LocalSpeaker> localSpeaker(
      const std::optional<SessionContext>& context);

  // ---- transcript.md ----
  static std::string transcriptMarkdown(const CLIWhisperTranscriptionResult& result,
                                        const std::string& sessionName,
                                        const CLIWhisperModels::PreparedModel& model,
                                        const std::optional<SpeakerAttributionContext>& speakerAttribution,
                                        platform::TimePoint generated);
  static std::string formatDetectedLanguages(const std::map<std::string, int>& languages);
  // "MM:SS" under an hour, "H:MM:SS" from then on; whole seconds, negatives and non-numbers as 0.
  static std::string timestamp(double seconds);
};

}  // namespace murmelvane::cli
