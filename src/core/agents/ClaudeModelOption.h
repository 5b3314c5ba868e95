// One model choice of the Claude Code agent: an alias it accepts and the newest version found for
// it, with the JSON form the settings page keeps as its cached list.
#pragma once

#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane {

struct ClaudeModelOption {
  std::string alias;
  std::optional<std::string> latestVersion;
  bool operator==(const ClaudeModelOption&) const = default;

  class DecodingError : public Error {
   public:
    explicit DecodingError(std::string message);
  };

  // {"alias"} and "latestVersion" when present.
  platform::Json toJson() const;
  // "alias" required; "latestVersion" may be missing or null. Throws DecodingError.
  static ClaudeModelOption fromJson(const platform::Json& value);
};

}  // namespace murmelvane
