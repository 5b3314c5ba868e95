// Text forms of the call platforms.
#include "core/speakers/CallPlatform.h"

namespace murmelvane {

std::string_view CallPlatforms::text(CallPlatform platform) {
  switch (platform) {
    case CallPlatform::zoom:
      return "zoom";
    case CallPlatform::googleMeet:
      return "googleMeet";
    case CallPlatform::teams:
      return "teams";
    case CallPlatform::webex:
      return "webex";
  }
  return "zoom";
}

std::optional<CallPlatform> CallPlatforms::fromText(std::string_view text) {
  for (const auto platform :
       {CallPlatform::zoom, CallPlatform::googleMeet, CallPlatform::teams, CallPlatform::webex}) {
    if (CallPlatforms::text(platform) == text) return platform;
  }
  return std::nullopt;
}

}  // namespace murmelvane
