// Device-list rules.
#include "platform/audio/AudioInputDevice.h"

#include <algorithm>

namespace murmelvane::platform {

std::optional<AudioInputDevice> AudioInputDevice::builtInDevice(
    const std::vector<AudioInputDevice>& devices) {
  const auto found = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.isBuiltIn; });
  if (found == devices.end()) return std::nullopt;
  return *found;
}

std::optional<AudioInputDevice> AudioInputDevice::device(const std::optional<std::string>& uid,
                                                         const std::vector<AudioInputDevice>& devices) {
  if (!uid) return std::nullopt;
  const auto found =
      std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.id == *uid; });
  if (found == devices.end()) return std::nullopt;
  return *found;
}

bool AudioInputDevice::isMissing(const std::optional<std::string>& uid,
                                 const std::vector<AudioInputDevice>& devices) {
  return uid.has_value() && !device(uid, devices).has_value();
}

}  // namespace murmelvane::platform
