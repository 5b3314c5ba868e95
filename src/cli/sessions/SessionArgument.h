// The session argument that the session commands take: "latest" (optionally within one folder) or
// a path, absolute or relative to the data directory, resolved to the path shown and the folder;
// and the declarations of that argument and of the folder option that goes with it.
#pragma once

#include <optional>
#include <string>

#include "cli/sessions/SessionLookup.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace murmelvane::cli {

struct SessionArgument {
  static constexpr const char* latest = "latest";

  // "latest" (exactly) is the newest session of the folder slug (every folder without one);
  // anything else is resolved by SessionLookup::resolveSession and the slug is ignored. The path is
  // relative to the data directory, or the argument as typed for a folder outside it. Nothing when
  // no session is found; the caller words the failure.
  static std::optional<SessionEntry> resolve(const std::string& argument,
                                             const std::optional<std::string>& category);

  // The positional "session" with the help the session commands share; the caller makes it
  // required or gives it its default.
  static CLI::Option* addArgument(CLI::App& command, std::string& session);
  // "--folder,--category": the folder slug that narrows "latest".
  static CLI::Option* addFolderOption(CLI::App& command, std::optional<std::string>& category);
};

}  // namespace murmelvane::cli
