// label: integration
// The microphone permission as the sound server answers it: granted while the server answers and
// offers a microphone, refused without a microphone or without a server; the coordinator's question and
// a request are answered on the main thread, which never waits for the server.
#include "app/coordinator/ports/PulseMicrophonePermission.h"

#include <gtest/gtest.h>

#include "platform/MainThread.h"
#include "platform/ThreadChecks.h"
#include "platform/audio/PulseCaptureBackend.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using Status = MicrophonePermissionPort::Status;

// What the port answers the main thread, asked the way the coordinator asks it: on a main thread
// that must not block.
std::optional<Status> checked(PulseMicrophonePermission& permission) {
  platform::MainThread::resetForTesting();
  std::optional<Status> answer;
  {
    platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
    permission.checkStatus([&](Status status) { answer = status; });
  }
  EXPECT_TRUE(murmelvane::testing::pumpUntil([&] { return answer.has_value(); }, 20'000));
  return answer;
}

std::optional<bool> requested(PulseMicrophonePermission& permission) {
  platform::MainThread::resetForTesting();
  std::optional<bool> answer;
  {
    platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
    permission.requestAccess([&](bool granted) { answer = granted; });
  }
  EXPECT_TRUE(murmelvane::testing::pumpUntil([&] { return answer.has_value(); }, 20'000));
  return answer;
}

TEST(PulseMicrophonePermissionTest, GrantedWhileTheServerOffersAMicrophone) {
  testing::PrivatePulseAudio pulse;
  MURMELVANE_NEEDS_SESSION_SERVICE(pulse.isRunning(), "PulseAudio");
  platform::TaskRoot tasks;
  PulseMicrophonePermission permission(std::make_shared<platform::PulseCaptureBackend>("Murmelvane tests"),
                                       tasks);
  EXPECT_EQ(permission.status(), Status::authorized);
  EXPECT_EQ(checked(permission), Status::authorized);
  EXPECT_EQ(requested(permission), std::optional<bool>(true));

  // Only the monitors of outputs are left: they are not microphones.
  pulse.pactl({"unload-module", "module-remap-source"});
  PulseMicrophonePermission withoutMicrophone(
      std::make_shared<platform::PulseCaptureBackend>("Murmelvane tests"), tasks);
  EXPECT_EQ(withoutMicrophone.status(), Status::denied);
  EXPECT_EQ(checked(withoutMicrophone), Status::denied);
  EXPECT_EQ(requested(withoutMicrophone), std::optional<bool>(false));
}

TEST(PulseMicrophonePermissionTest, RefusedWithoutAServer) {
  testing::TemporaryHome home;
  testing::ScopedEnvironment server("PULSE_SERVER", "unix:" + (home.path() / "no-server").string());
  platform::TaskRoot tasks;
  PulseMicrophonePermission permission(std::make_shared<platform::PulseCaptureBackend>("Murmelvane tests"),
                                       tasks);
  EXPECT_EQ(permission.status(), Status::denied);
  EXPECT_EQ(checked(permission), Status::denied);
  EXPECT_EQ(requested(permission), std::optional<bool>(false));
}

// The answer goes to the port that asked while it lives; one gone by then gets nothing.
TEST(PulseMicrophonePermissionTest, APortGoneBeforeTheAnswerGetsNone) {
  testing::PrivatePulseAudio pulse;
  MURMELVANE_NEEDS_SESSION_SERVICE(pulse.isRunning(), "PulseAudio");
  platform::MainThread::resetForTesting();
  auto backend = std::make_shared<platform::PulseCaptureBackend>("Murmelvane tests");
  bool answered = false;
  platform::TaskRoot tasks;
  auto permission = std::make_unique<PulseMicrophonePermission>(backend, tasks);
  permission->checkStatus([&](Status) { answered = true; });
  permission.reset();
  // A later port's answer comes after the first one's would have.
  PulseMicrophonePermission later(backend, tasks);
  std::optional<Status> laterAnswer;
  later.checkStatus([&](Status status) { laterAnswer = status; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return laterAnswer.has_value(); }, 20'000));
  murmelvane::testing::pumpUntil([] { return false; }, 200);
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace murmelvane::app
