// The error of an AI operation whose caller asked it to stop.
#pragma once

#include "platform/Error.h"

namespace murmelvane::app {

class AICancellationError : public Error {
 public:
  static constexpr const char* domainName = "AISummaryService.Cancellation";
  AICancellationError() : Error(domainName, 1, "The AI request was cancelled.") {}
};

}  // namespace murmelvane::app
