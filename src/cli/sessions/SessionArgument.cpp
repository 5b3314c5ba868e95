// Resolving the session argument of the session commands.
#include "cli/sessions/SessionArgument.h"

namespace murmelvane::cli {

std::optional<SessionEntry> SessionArgument::resolve(const std::string& argument,
                                                     const std::optional<std::string>& category) {
  if (argument == latest) return SessionLookup::latestSession(category);
  const auto folder = SessionLookup::resolveSession(argument);
  if (!folder) return std::nullopt;
  return SessionEntry{SessionLookup::relativeSessionPath(*folder).value_or(argument), *folder};
}

}  // namespace murmelvane::cli
