// The error of the tool's calendar and drive commands, with the texts the user sees.
#pragma once

#include <string>

#include "platform/Error.h"

namespace murmelvane::cli {

class CLIWorkspaceError : public Error {
 public:
  static constexpr const char* errorDomain = "CLIWorkspaceError";
  enum class Case {
    missingCredentials = 1,    // "Missing Google credentials for <what>."
    reconnectRequired = 2,     // "Google authorization must be reconnected: <reason>"
    api = 3,                   // the message
    invalidConfiguration = 4,  // the message
    sessionNotFound = 5,       // "Session not found: <argument>"
    invalidResponse = 6,       // "Google returned an invalid response."
  };
  explicit CLIWorkspaceError(Case which, const std::string& payload = "");
  Case which() const { return case_; }

 private:
  Case case_;
};

}  // namespace murmelvane::cli
