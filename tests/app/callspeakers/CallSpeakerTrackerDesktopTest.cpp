// label: integration
// The call-speaker tracker reading a real accessible window: the call window test program under
// Xvfb with a private accessibility bus, found through the desktop's window list and /proc.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/callspeakers/CallSpeakerTracker.h"
#include "platform/Json.h"
#include "platform/TempDir.h"
#include "support/AccessibleDesktop.h"
#include "support/TestEnvironment.h"

using namespace murmelvane;
using namespace murmelvane::app;
using murmelvane::testing::AccessibleDesktop;
using murmelvane::testing::LineProcess;

namespace {

class CallSpeakerTrackerDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = new AccessibleDesktop(); }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }

  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(desktop_->isRunning(), "Xvfb with the accessibility bus");
    app_ = desktop_->launchCallWindow();
    ASSERT_TRUE(app_) << "the call window did not start on the test desktop";
  }

  void command(const std::string& line) {
    app_->send(line);
    ASSERT_EQ(app_->readLine(), "ok");
  }

  // Polls until the newest sample's speaker is `speaker` (the bridge may take a moment to publish
  // a change); the number of polls it took.
  static int pollUntilSpeaker(CallSpeakerTracker& tracker, std::uint64_t generation,
                              const std::optional<std::string>& speaker) {
    for (int poll = 1; poll <= 60; ++poll) {
      tracker.poll(generation);
      bool done = false;
      tracker.inspect([&](const CallSpeakerSessionState* session) {
        done = session != nullptr && !session->samples.empty() &&
               session->samples.back().activeSpeaker == speaker;
      });
      if (done) return poll;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

  static AccessibleDesktop* desktop_;
  std::unique_ptr<LineProcess> app_;
};

AccessibleDesktop* CallSpeakerTrackerDesktopTest::desktop_ = nullptr;

CallSpeakerTracker::Environment quietEnvironment() {
  CallSpeakerTracker::Environment environment;
  environment.runTimers = false;
  environment.enabledInSettings = [] { return true; };
  environment.configuredMeetTalkingClasses = [] { return std::set<std::string>{}; };
  return environment;
}

}  // namespace

TEST_F(CallSpeakerTrackerDesktopTest, FindsTheCallWindowAndFollowsTheSpeakingMarker) {
  CallSpeakerTracker tracker(quietEnvironment());
  platform::TempDir folder;
  tracker.start(folder.path(), {"Carla Reis"}, [] { return platform::LiveAudioChannelActivity::unknown; });
  tracker.inspect([](const CallSpeakerSessionState*) {});
  const auto apps = tracker.cachedApps();
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].bundleIdentifier, "zoom");
  EXPECT_EQ(apps[0].process.pid, app_->pid());
  EXPECT_TRUE(apps[0].isActive);
  const auto generation = tracker.activeGeneration();

  EXPECT_GT(pollUntilSpeaker(tracker, generation, std::nullopt), 0);
  command("speak Ana Núñez");
  EXPECT_GT(pollUntilSpeaker(tracker, generation, "Ana Núñez"), 0);
  command("speak Bruno Costa");
  EXPECT_GT(pollUntilSpeaker(tracker, generation, "Bruno Costa"), 0);
  command("quiet");
  EXPECT_GT(pollUntilSpeaker(tracker, generation, std::nullopt), 0);

  const auto written = tracker.stopAndFlush(tracker.takeActiveGeneration());
  ASSERT_TRUE(written);
  std::ifstream in(folder.path() / ".channels" / "speakers.json");
  const auto json = platform::Json::parse(in);
  EXPECT_EQ(json["platform"], "zoom");
  EXPECT_EQ(json["participants"], platform::Json({"Ana Núñez", "Bruno Costa", "Carla Reis"}));
  std::vector<std::string> speakers;
  for (const auto& sample : json["samples"]) {
    const std::string speaker = sample.value("activeSpeaker", "");
    if (speakers.empty() || speakers.back() != speaker) speakers.push_back(speaker);
  }
  EXPECT_EQ(speakers, (std::vector<std::string>{"", "Ana Núñez", "Bruno Costa", ""}));
  EXPECT_EQ(json["diagnostics"]["status"], "ok_active_speakers");
  EXPECT_EQ(json["diagnostics"]["detectedBundleIDs"], platform::Json({"zoom"}));
  EXPECT_EQ(json["diagnostics"]["detectedWindowTitles"], platform::Json({"Zoom Meeting"}));
}

TEST_F(CallSpeakerTrackerDesktopTest, TheTimersPollOnTheirOwnAndSpeedUpWhileACallIsSeen) {
  auto environment = quietEnvironment();
  environment.runTimers = true;
  CallSpeakerTracker tracker(std::move(environment));
  platform::TempDir folder;
  command("speak Ana Núñez");
  tracker.start(folder.path(), {}, [] { return platform::LiveAudioChannelActivity::unknown; });
  bool seen = false;
  for (int wait = 0; wait < 100 && !seen; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tracker.inspect([&](const CallSpeakerSessionState* session) {
      seen = session != nullptr && !session->samples.empty() &&
             session->samples.back().activeSpeaker == "Ana Núñez";
    });
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(tracker.currentPollInterval(), CallSpeakerTracker::pollIntervalSeconds);
  tracker.stop();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(folder.path() / ".channels" / "speakers.json") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / ".channels" / "speakers.json"));
  EXPECT_EQ(tracker.currentPollInterval(), CallSpeakerTracker::idlePollIntervalSeconds);
}
