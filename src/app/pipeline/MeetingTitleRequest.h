// The meeting title of a session: the selected provider's title of the session's text, Gemini as
// the second chance, else the calendar event's title or the text's first meaningful line.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "app/pipeline/PipelineStages.h"
#include "app/pipeline/RecapAndDeliveryCollaborators.h"
#include "core/calendar/LinkedCalendarEvent.h"

namespace murmelvane::app {

// Threading: the pipeline's worker; blocks on the provider. Never throws.
class MeetingTitleRequest {
 public:
  // `collaborators` must be completed and outlive the request.
  explicit MeetingTitleRequest(const RecapAndDeliveryCollaborators& collaborators) : with_(collaborators) {}

  // Always a folder-safe title. Without a text that is not blank no AI is asked and no stage shown.
  std::string generate(const std::optional<std::string>& text,
                       const std::optional<LinkedCalendarEvent>& event,
                       const std::filesystem::path& sessionFolder, const RunHooks& hooks,
                       std::stop_token stop);
  // The AI title, or none when no provider gave one.
  std::optional<std::string> request(const std::string& text, const std::optional<LinkedCalendarEvent>& event,
                                     const std::filesystem::path& sessionFolder, std::stop_token stop);

 private:
  const RecapAndDeliveryCollaborators& with_;
};

}  // namespace murmelvane::app
