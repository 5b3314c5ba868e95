// Resolving the session argument of the session commands.
#include "cli/sessions/SessionArgument.h"

#include <CLI/CLI.hpp>

namespace murmelvane::cli {

std::optional<SessionEntry> SessionArgument::resolve(const std::string& argument,
                                                     const std::optional<std::string>& category) {
  if (argument == latest) return SessionLookup::latestSession(category);
  const auto folder = SessionLookup::resolveSession(argument);
  if (!folder) return std::nullopt;
  return SessionEntry{SessionLookup::relativeSessionPath(*folder).value_or(argument), *folder};
}

CLI::Option* SessionArgument::addArgument(CLI::App& command, std::string& session) {
  return command.add_option("session", session, "Session path (e.g. 2026/03/18/10-14-43) or 'latest'");
}

CLI::Option* SessionArgument::addFolderOption(CLI::App& command, std::optional<std::string>& category) {
  return command.add_option("--folder,--category", category,
                            "Folder slug to use when resolving 'latest' (or 'legacy')");
}

}  // namespace murmelvane::cli
