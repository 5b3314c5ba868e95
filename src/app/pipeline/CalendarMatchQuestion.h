// Asking the selected AI provider which of several candidate calendar events a Transcript + Recap
// recording was, from the start of its transcript.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "app/pipeline/RecapAndDeliveryCollaborators.h"
#include "core/calendar/CalendarEvent.h"
#include "core/recap/AIProvider.h"
#include "platform/Error.h"

namespace murmelvane::app {

class CalendarMatchQuestionError : public Error {
 public:
  static constexpr const char* errorDomain = "MurmelvaneCalendarMatch";
  enum Code { noGeminiKey = 1, noOpenAIKey = 2 };
  explicit CalendarMatchQuestionError(Code code);
};

// Threading: the pipeline's worker; blocks on the provider.
class CalendarMatchQuestion {
 public:
  // `collaborators` must be completed and outlive the question.
  explicit CalendarMatchQuestion(const RecapAndDeliveryCollaborators& collaborators) : with_(collaborators) {}

  // (selected id, confidence, reason) as the provider replied, the id only among the candidates
  // offered. Throws a missing key's error, the provider's error, or its reply's.
  std::tuple<std::optional<std::string>, double, std::string> ask(
      const std::string& transcript, const std::vector<CalendarEvent>& candidates, AIProvider provider,
      const std::filesystem::path& sessionFolder, std::stop_token stop) const;

 private:
  const RecapAndDeliveryCollaborators& with_;
};

}  // namespace murmelvane::app
