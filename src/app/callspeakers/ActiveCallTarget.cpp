// The key a call window goes by in the frame events.
#include "app/callspeakers/ActiveCallTarget.h"

namespace murmelvane::app {

std::string ActiveCallTarget::windowKey() const {
  return bundleIdentifier + " " + std::string(CallPlatforms::text(platform));
}

}  // namespace murmelvane::app
