// The call service whose window was read, stored in .channels/speakers.json by its text form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murmelvane {

// Declared in this order; where a platform is optional, "none" is its own state (the key is left out).
enum class CallPlatform { zoom, googleMeet, teams, webex };

struct CallPlatforms {
  static std::string_view text(CallPlatform platform);
  // nullopt for any text but the four forms: a file naming another platform does not decode.
  static std::optional<CallPlatform> fromText(std::string_view text);
};

}  // namespace murmelvane
