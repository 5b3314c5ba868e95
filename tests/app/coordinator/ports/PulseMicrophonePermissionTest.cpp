// label: integration
// The microphone permission as the sound server answers it: granted while the server answers and
// offers a microphone, refused without a microphone or without a server; a request answers at once.
#include "app/coordinator/ports/PulseMicrophonePermission.h"

#include <gtest/gtest.h>

#include "platform/audio/PulseCaptureBackend.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using Status = MicrophonePermissionPort::Status;

std::optional<bool> requested(PulseMicrophonePermission& permission) {
  std::optional<bool> answer;
  permission.requestAccess([&](bool granted) { answer = granted; });
  return answer;
}

TEST(PulseMicrophonePermissionTest, GrantedWhileTheServerOffersAMicrophone) {
  testing::PrivatePulseAudio pulse;
  MURMELVANE_NEEDS_SESSION_SERVICE(pulse.isRunning(), "PulseAudio");
  PulseMicrophonePermission permission(std::make_shared<platform::PulseCaptureBackend>("Murmelvane tests"));
  EXPECT_EQ(permission.status(), Status::authorized);
  EXPECT_EQ(requested(permission), std::optional<bool>(true));

  // Only the monitors of outputs are left: they are not microphones.
  pulse.pactl({"unload-module", "module-remap-source"});
  PulseMicrophonePermission withoutMicrophone(
      std::make_shared<platform::PulseCaptureBackend>("Murmelvane tests"));
  EXPECT_EQ(withoutMicrophone.status(), Status::denied);
  EXPECT_EQ(requested(withoutMicrophone), std::optional<bool>(false));
}

TEST(PulseMicrophonePermissionTest, RefusedWithoutAServer) {
  testing::TemporaryHome home;
  testing::ScopedEnvironment server("PULSE_SERVER", "unix:" + (home.path() / "no-server").string());
  PulseMicrophonePermission permission(std::make_shared<platform::PulseCaptureBackend>("Murmelvane tests"));
  EXPECT_EQ(permission.status(), Status::denied);
  EXPECT_EQ(requested(permission), std::optional<bool>(false));
}

}  // namespace
}  // namespace murmelvane::app
