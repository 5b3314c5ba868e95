// Speaker labels from the session's channel files: the side of the call from the activity bins, remote
// names from the call window's active speakers and the remote voice clusters, and the speaker notes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/recap/SpeakerAttribution.h"
#include "core/session/SessionContext.h"
#include "core/transcription/CallSpeakerFile.h"
#include "core/transcription/ChannelActivityFile.h"
#include "core/transcription/SpeakerAttributionContext.h"
#include "core/transcription/VoiceDiarizationFile.h"

namespace murmelvane {

struct ChannelSpeakerLabels {
  // The session's channel files as read from disk. A file counts only when it decodes and says it holds
  // no audio (containsAudio false) and has entries; a file that exists but cannot be used because it
  // is damaged leaves a line in `problems` ("<relative path>: <reason>").
  struct ChannelFiles {
    std::optional<ChannelActivityFile> activity;
    std::optional<CallSpeakerFile> speakers;
    std::optional<VoiceDiarizationFile> voices;
    std::vector<std::string> problems;
  };
  static ChannelFiles readChannelFiles(const std::filesystem::path& sessionFolder);

  // What the labels are built from, already read and accepted.
  struct Inputs {
    std::vector<ChannelActivityFile::Bin> bins;  // not empty
    std::optional<SessionContext> context;
    std::optional<SpeakerAttribution::LocalSpeaker> localSpeaker;
    std::optional<CallSpeakerFile> speakers;     // accepted only
    std::optional<VoiceDiarizationFile> voices;  // accepted only
  };
  static SpeakerAttributionContext make(const Inputs& inputs);
};

}  // namespace murmelvane
