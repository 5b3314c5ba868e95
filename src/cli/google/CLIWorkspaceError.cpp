// Texts of the workspace commands' errors.
#include "cli/google/CLIWorkspaceError.h"

namespace murmelvane::cli {

namespace {
std::string describe(CLIWorkspaceError::Case which, const std::string& payload) {
  using Case = CLIWorkspaceError::Case;
  switch (which) {
    case Case::missingCredentials:
      return "Missing Google credentials for " + payload + ".";
    case Case::reconnectRequired:
      return "Google authorization must be reconnected: " + payload;
    case Case::api:
    case Case::invalidConfiguration:
      return payload;
    case Case::sessionNotFound:
      return "Session not found: " + payload;
    case Case::invalidResponse:
      return "Google returned an invalid response.";
  }
  return payload;
}
}  // namespace

CLIWorkspaceError::CLIWorkspaceError(Case which, const std::string& payload)
    : Error(errorDomain, static_cast<int>(which), describe(which, payload)), case_(which) {}

}  // namespace murmelvane::cli
