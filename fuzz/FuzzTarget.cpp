// The table of fuzz targets and the guarded run of one input.
#include "fuzz/FuzzTarget.h"

#include <exception>
#include <new>

#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzScratch.h"

namespace murmelvane::fuzz {

const std::vector<FuzzTarget>& FuzzTarget::all() {
  static const std::vector<FuzzTarget> targets = {
      {"JsonText", fuzzJsonText},
      {"JsonFile", fuzzJsonFile},
      {"SettingsFile", fuzzSettingsFile},
      {"Preferences", fuzzPreferences},
      {"SessionMetadata", fuzzSessionMetadata},
      {"PromptsFile", fuzzPromptsFile},
      {"ChannelFiles", fuzzChannelFiles},
      {"WavFile", fuzzWavFile},
      {"RecapMarkdown", fuzzRecapMarkdown},
      {"TranscriptRecapInput", fuzzTranscriptRecapInput},
      {"Glossary", fuzzGlossary},
      {"Dates", fuzzDates},
      {"MeetingParticipant", fuzzMeetingParticipant},
      {"AgentOutput", fuzzAgentOutput},
      {"GeminiReply", fuzzGeminiReply},
      {"OpenAIReply", fuzzOpenAIReply},
      {"CalendarReply", fuzzCalendarReply},
      {"DriveReply", fuzzDriveReply},
      {"GoogleTokens", fuzzGoogleTokens},
      {"LoopbackRedirect", fuzzLoopbackRedirect},
      {"SessionCommands", fuzzSessionCommands},
  };
  return targets;
}

const FuzzTarget* FuzzTarget::find(std::string_view name) {
  for (const auto& target : all()) {
    if (target.name == name) return &target;
  }
  return nullptr;
}

void FuzzTarget::run(Bytes data) const {
  FuzzScratch::home();
  try {
    entry(data);
  } catch (const std::bad_alloc&) {
    throw;  // running out of memory on one input is a fault, never a refusal
  } catch (const std::exception&) {
    // Refusing damaged input is the expected outcome.
  }
}

}  // namespace murmelvane::fuzz
