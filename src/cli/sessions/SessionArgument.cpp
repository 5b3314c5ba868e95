// Resolving the session argument of the session commands.
#include "cli/sessions/SessionArgument.h"

namespace murmelvane::cli {

std::optional<SessionEntry> SessionArgument::resolve(const std::string& argument,
                                                     const std::optional<std::string>& category) {
  if (argument == latest) return Config::latestSession(category);
  const auto folder = Config::resolveSession(argument);
  if (!folder) return std::nullopt;
  return SessionEntry{Config::relativeSessionPath(*folder).value_or(argument), *folder};
}

}  // namespace murmelvane::cli
