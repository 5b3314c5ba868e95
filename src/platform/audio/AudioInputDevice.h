// An audio input device as the recorder and the device menus see it, and the device-list rules
// both use: the built-in microphone, lookup by UID, a choice that is no longer connected.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murmelvane::platform {

struct AudioInputDevice {
  std::string id;              // the device UID: the sound server's source name
  std::uint32_t deviceID = 0;  // the source index
  std::string name;            // the description users see
  bool isBuiltIn = false;      // the computer's own microphone (form factor "internal")

  bool operator==(const AudioInputDevice&) const = default;

  // The first built-in device in the order given.
  static std::optional<AudioInputDevice> builtInDevice(const std::vector<AudioInputDevice>& devices);
  // The first device with that UID; nullopt for no UID or no match.
  static std::optional<AudioInputDevice> device(const std::optional<std::string>& uid,
                                                const std::vector<AudioInputDevice>& devices);
  // A UID is given and no device has it.
  static bool isMissing(const std::optional<std::string>& uid, const std::vector<AudioInputDevice>& devices);
};

}  // namespace murmelvane::platform
