// The texts and small rules the pipeline shows the user: completion bodies, the capture outcome
// fields, the Audio Recap notice, the meeting-ready switch, estimate sums and the model a
// calendar resolution records.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/people/SessionPeopleService.h"
#include "app/pipeline/StoredGeminiKeyTrouble.h"
#include "core/agents/CodexVerificationResult.h"
#include "core/calendar/LinkedCalendarEvent.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/recap/AIProvider.h"
#include "core/transcription/ProcessingStageEstimate.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

// Threading: any thread; nothing here throws or touches the disk except the preference reads.
struct ProcessingNotices {
  static constexpr const char* meetingReadyKey = PreferenceKeys::notifyWhenMeetingReady;

  // "notify_when_meeting_ready", true when absent.
  static bool meetingReadyNotificationsEnabled(const platform::Preferences& preferences);
  // The message, then "Folder: <recording folder>" when the session lies in one of `dataDirectory`,
  // then "Meeting: <event title>", one a line.
  static std::string completionNotificationBody(const std::string& message,
                                                const std::filesystem::path& audioFile,
                                                const std::optional<LinkedCalendarEvent>& linkedEvent,
                                                const std::filesystem::path& dataDirectory);
  struct CaptureSummary {
    double recordedSeconds = 0;
    double audioSeconds = 0;
    std::optional<std::string> partialCaptureNotice;
    double notWrittenSeconds = 0;  // audio the disk refused
  };
  // "reason", and with a summary "recordedSeconds", "audioSeconds", "notWrittenSeconds", "outcome"
  // and "partialWarning".
  static std::map<std::string, std::string> captureOutcomeFields(const std::optional<CaptureSummary>& summary,
                                                                 const std::string& reason);
  // Why an Audio Recap recording was kept as audio only, for the selected provider; with Gemini
  // selected, the way without a key is offered as such only when an agent is installed.
  static std::string audioRecapUnavailableMessage(AIProvider selected, bool agentInstalled = true);
  // The same when a Gemini key is stored but its check reached no verdict (no network): the key is
  // not missing, and `reason` (the check's own words, naming the host) says why.
  static std::string audioRecapUnverifiedKeyMessage(const std::string& reason);
  // The same when Gemini refused the stored key: the key is there, but a working one must replace it.
  static std::string audioRecapRefusedKeyMessage(const std::string& reason);
  // The message for a stored key's trouble, refused or not checked.
  static std::string audioRecapKeyTroubleMessage(const StoredGeminiKeyTrouble& trouble);
  // Stage estimates summed for a whole job: none when any is missing; 1.1 × the sum + 5 s, with the
  // smallest sample count.
  static std::optional<ProcessingStageEstimate> sumStageEstimates(
      const std::vector<std::optional<ProcessingStageEstimate>>& stages);
  // The model a calendar resolution records for the provider: the stored Codex or Claude Code model
  // as it stands (or its default), the resolved Antigravity model, the catalogue's active Gemini or
  // OpenAI model.
  static std::string calendarDisambiguationModel(AIProvider provider,
                                                 const platform::Preferences& preferences);
  // Whether a session's last recap ran with the provider's current settings (exact comparison of
  // the fields that provider's settings consist of; a field the run lacks never matches).
  static bool previousRecapRunMatchesSettings(const SessionPeopleService::PreviousRecapRun& run,
                                              AIProvider provider, const platform::Preferences& preferences);
  // A prompt the user can paste into an agent to repair the Codex agent.
  static std::string codexRepairPrompt(const CodexVerificationResult& result,
                                       const platform::Preferences& preferences);
};

}  // namespace murmelvane::app
