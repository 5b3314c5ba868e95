// label: unit
// The call-speaker tracker against a scripted accessibility tree and a fake clock: its lifecycle,
// discovery, the walk's budgets, browser accessibility, samples and events.
#include "app/callspeakers/CallSpeakerTracker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "core/speakers/CallSpeakerParser.h"
#include "platform/Json.h"
#include "platform/TempDir.h"
#include "support/ScriptedAccessibilityTree.h"

using namespace murmelvane;
using namespace murmelvane::app;
using murmelvane::testing::ScriptedAccessibilityTree;
using platform::ProcessIdentity;

namespace {

constexpr pid_t zoomPid = 4100;
constexpr pid_t chromePid = 4200;

class TrackerHarness {
 public:
  TrackerHarness() {
    CallSpeakerTracker::Environment environment;
    environment.clock = &clock;
    environment.tree = tree;
    environment.runningApps = [this] {
      std::lock_guard lock(mutex);
      return apps;
    };
    environment.enabledInSettings = [this] { return enabled; };
    environment.configuredMeetTalkingClasses = [] { return std::set<std::string>{}; };
    environment.browserAccessibility.isOn = [this](const ProcessIdentity& process) {
      return onWithoutUs.contains(process);
    };
    environment.browserAccessibility.switchOn = [this](const ProcessIdentity& process) {
      switches.push_back("on " + std::to_string(process.pid) + "/" + std::to_string(process.startTime));
      return switchOnCode;
    };
    environment.browserAccessibility.switchOff = [this](const ProcessIdentity& process) {
      switches.push_back("off " + std::to_string(process.pid) + "/" + std::to_string(process.startTime));
    };
    environment.beforeFinalWriteRetry = [this](int attempt) {
      retries.push_back(attempt);
      if (onRetry) onRetry(attempt);
    };
    environment.runTimers = false;
    tracker = std::make_unique<CallSpeakerTracker>(std::move(environment));
  }

  // A Zoom meeting window with two tiles and a speaking label.
  int addZoomWindow(const std::string& speaking = "Talking: Ana Núñez") {
    ScriptedAccessibilityTree::Node window;
    window.roleName = "frame";
    window.name = "Zoom Meeting";
    const int id = tree->add(window);
    const int tiles = tree->addChild(id, "panel");
    tree->addChild(tiles, "label", "Ana Núñez, Host, unmuted");
    tree->addChild(tiles, "label", "Bruno Costa, muted");
    speakingLabel = tree->addChild(tiles, "label", speaking);
    tree->setApplication(zoomPid, {id});
    setApps({{{zoomPid, 77}, "zoom", false, std::nullopt}});
    return id;
  }

  // The active Chrome showing a Meet call page; the window's and the page's ids.
  std::pair<int, int> addMeetWindow() {
    const auto ids = tree->addMeetCallWindow(chromePid);
    setApps({{{chromePid, 99}, "chrome", true, std::nullopt}});
    return ids;
  }

  void setSpeaking(const std::string& text) {
    tree->node(speakingLabel).name = text;
    tree->node(speakingLabel).value = text;
  }

  void setApps(std::vector<CandidateApp> list) {
    {
      std::lock_guard lock(mutex);
      apps = std::move(list);
    }
    tracker->refreshCandidateApps();
  }

  std::uint64_t start(const std::filesystem::path& folder, std::vector<std::string> names = {}) {
    tracker->start(folder, names, [] { return platform::LiveAudioChannelActivity::unknown; });
    tracker->inspect([](const CallSpeakerSessionState*) {});
    return tracker->activeGeneration();
  }

  void pollAfter(std::chrono::milliseconds step, std::uint64_t generation) {
    clock.advance(step);
    tracker->poll(generation);
  }

  CallSpeakerSessionState session() {
    std::optional<CallSpeakerSessionState> copy;
    tracker->inspect([&](const CallSpeakerSessionState* state) {
      if (state != nullptr) copy = *state;
    });
    EXPECT_TRUE(copy);
    return copy.value_or(CallSpeakerSessionState{});
  }

  bool hasSession() {
    bool present = false;
    tracker->inspect([&](const CallSpeakerSessionState* state) { present = state != nullptr; });
    return present;
  }

  static std::vector<std::string> kinds(const CallSpeakerSessionState& session) {
    std::vector<std::string> result;
    for (const auto& event : session.events) result.push_back(event.kind);
    return result;
  }

  static platform::Json readTimeline(const std::filesystem::path& folder) {
    std::ifstream in(folder / ".channels" / "speakers.json");
    if (!in) return nullptr;
    return platform::Json::parse(in);
  }

  platform::FakeClock clock;
  std::shared_ptr<ScriptedAccessibilityTree> tree = std::make_shared<ScriptedAccessibilityTree>();
  std::mutex mutex;
  std::vector<CandidateApp> apps;
  bool enabled = true;
  std::set<ProcessIdentity> onWithoutUs;
  int switchOnCode = 0;
  std::vector<std::string> switches;
  std::vector<int> retries;
  std::function<void(int)> onRetry;
  int speakingLabel = -1;
  std::unique_ptr<CallSpeakerTracker> tracker;
};

}  // namespace

TEST(CallSpeakerTrackerLifecycle, ASessionWithTheSettingOffOrNoAccessibilityRecordsDiagnosticsOnly) {
  for (const bool enabled : {false, true}) {
    TrackerHarness harness;
    harness.enabled = enabled;
    harness.tree->setAvailable(false);
    harness.addZoomWindow();
    platform::TempDir folder;
    const auto generation = harness.start(folder.path());
    harness.pollAfter(std::chrono::milliseconds(500), generation);
    const auto session = harness.session();
    ASSERT_FALSE(session.events.empty());
    EXPECT_EQ(session.events[0].kind, "started");
    EXPECT_EQ(session.events[0].detail,
              "enabled=" + std::string(enabled ? "true" : "false") + " accessibility=false meetClasses=");

    const auto written = harness.tracker->stopAndFlush(harness.tracker->takeActiveGeneration());
    ASSERT_TRUE(written);
    const auto json = TrackerHarness::readTimeline(folder.path());
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["diagnostics"]["status"], enabled ? "accessibility_denied" : "disabled_in_settings");
    EXPECT_TRUE(json["samples"].empty());
    EXPECT_EQ(json["source"], "accessibility_tree");
    EXPECT_EQ(json["containsAudio"], false);
  }
}

TEST(CallSpeakerTrackerLifecycle, PollsFindTheCallWindowAndTheTimelineNamesItsParticipantsAndSpeaker) {
  TrackerHarness harness;
  harness.addZoomWindow();
  platform::TempDir folder;
  const auto generation = harness.start(folder.path(), {"Carla Reis", "carla@example.com", ""});
  harness.pollAfter(std::chrono::milliseconds(350), generation);
  auto session = harness.session();
  EXPECT_EQ(session.localIdentityKeys, std::set<std::string>{"carla reis"});
  ASSERT_EQ(session.samples.size(), 1u);
  EXPECT_EQ(session.samples[0].activeSpeaker, "Ana Núñez");
  EXPECT_EQ(session.stickyTarget, (ProcessIdentity{zoomPid, 77}));
  const auto kinds = TrackerHarness::kinds(session);
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(kinds[1], "call_window_found");
  EXPECT_EQ(session.events[1].detail,
            "zoom zoom title=" + CallSpeakerParser::windowTitleShape("Zoom Meeting") + " browser=false");
  EXPECT_EQ(kinds[2], "participants");
  EXPECT_EQ(session.events[2].detail, "0 -> 2");
  EXPECT_EQ(kinds[3], "active_speaker_seen");
  EXPECT_EQ(session.events[3].detail, "first time, 2 participants");
  EXPECT_EQ(harness.tracker->currentPollInterval(), CallSpeakerTracker::idlePollIntervalSeconds)
      << "no timer runs in these tests, so the interval is left alone";

  const auto written = harness.tracker->stopAndFlush(harness.tracker->takeActiveGeneration());
  ASSERT_TRUE(written);
  const auto json = TrackerHarness::readTimeline(folder.path());
  EXPECT_EQ(json["platform"], "zoom");
  EXPECT_EQ(json["participants"], platform::Json({"Ana Núñez", "Bruno Costa"}));
  EXPECT_EQ(json["diagnostics"]["status"], "ok_active_speakers");
  EXPECT_EQ(json["diagnostics"]["events"].back()["kind"], "stopped");
}

TEST(CallSpeakerTrackerSamples, AnUnchangedFrameIsRepeatedOnlyAtItsHeartbeat) {
  TrackerHarness harness;
  harness.addZoomWindow();
  platform::TempDir folder;
  const auto generation = harness.start(folder.path());
  // Every 0.45 s for 3 s with a speaker: one sample at once, then one a second.
  for (int poll = 0; poll < 8; ++poll) harness.pollAfter(std::chrono::milliseconds(450), generation);
  auto session = harness.session();
  std::vector<double> times;
  for (const auto& sample : session.samples) times.push_back(sample.t);
  // Each repeat comes at the first poll 1 s or more after the last sample.
  EXPECT_EQ(times, (std::vector<double>{0.45, 1.8, 3.15})) << ::testing::PrintToString(times);

  // Without a speaker: the change is kept, then one sample every 5 s while participants are listed.
  harness.setSpeaking("");
  for (int poll = 0; poll < 24; ++poll) harness.pollAfter(std::chrono::milliseconds(450), generation);
  session = harness.session();
  ASSERT_EQ(session.samples.size(), 5u);
  EXPECT_FALSE(session.samples[3].activeSpeaker);
  EXPECT_DOUBLE_EQ(session.samples[3].t, 4.05);
  EXPECT_NEAR(session.samples[4].t - session.samples[3].t, 5.4, 1e-9);
}

TEST(CallSpeakerTrackerLifecycle, ASecondStartWritesTheFirstRecordingsTimelineBeforeStartingAnew) {
  TrackerHarness harness;
  harness.addZoomWindow();
  platform::TempDir first;
  platform::TempDir second;
  const auto generation = harness.start(first.path());
  harness.pollAfter(std::chrono::milliseconds(500), generation);
  const auto next = harness.start(second.path());
  EXPECT_NE(next, generation);
  // The old recording's queued polls do nothing.
  harness.pollAfter(std::chrono::milliseconds(500), generation);

  const auto json = TrackerHarness::readTimeline(first.path());
  ASSERT_TRUE(json.is_object()) << "the first recording's timeline was lost";
  EXPECT_EQ(json["samples"].size(), 1u);
  EXPECT_EQ(json["diagnostics"]["events"].back()["kind"], "stopped");
  const auto session = harness.session();
  EXPECT_EQ(session.generation, next);
  EXPECT_EQ(session.sessionFolder, second.path());
  EXPECT_EQ(session.totalPolls, 0);
}

TEST(CallSpeakerTrackerLifecycle, ACancelAfterTheHandOverStillEndsTheSessionAndRestoresBrowsers) {
  TrackerHarness harness;
  // A Chrome window showing Meet: reading it switches the browser's accessibility on.
  harness.addMeetWindow();
  platform::TempDir folder;
  const auto generation = harness.start(folder.path());
  harness.pollAfter(std::chrono::milliseconds(500), generation);
  ASSERT_EQ(harness.switches, std::vector<std::string>{"on 4200/99"});

  // The coordinator took the generation for processing, then the recording was discarded.
  EXPECT_EQ(harness.tracker->takeActiveGeneration(), generation);
  harness.tracker->cancel();
  EXPECT_FALSE(harness.hasSession());
  EXPECT_EQ(harness.switches, (std::vector<std::string>{"on 4200/99", "off 4200/99"}));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / ".channels" / "speakers.json"));
  // A later stop of that generation finds nothing to write.
  EXPECT_FALSE(harness.tracker->stopAndFlush(generation));
}

TEST(CallSpeakerTrackerLifecycle, AFailedFinalWriteIsTriedAgain) {
  TrackerHarness harness;
  platform::TempDir folder;
  const auto generation = harness.start(folder.path());
  // Something stands where the channels folder goes; it is gone by the second attempt.
  std::filesystem::remove_all(folder.path() / ".channels");
  { std::ofstream(folder.path() / ".channels") << "in the way"; }
  harness.onRetry = [&](int) { std::filesystem::remove(folder.path() / ".channels"); };
  const auto written = harness.tracker->stopAndFlush(harness.tracker->takeActiveGeneration());
  EXPECT_EQ(harness.retries, std::vector<int>{1});
  ASSERT_TRUE(written);
  EXPECT_TRUE(TrackerHarness::readTimeline(folder.path()).is_object());
  (void)generation;
}

TEST(CallSpeakerTrackerLifecycle, AFinalWriteThatKeepsFailingGivesNothingAfterItsAttempts) {
  TrackerHarness harness;
  platform::TempDir folder;
  harness.start(folder.path());
  std::filesystem::remove_all(folder.path() / ".channels");
  { std::ofstream(folder.path() / ".channels") << "in the way"; }
  EXPECT_FALSE(harness.tracker->stopAndFlush(harness.tracker->takeActiveGeneration()));
  EXPECT_EQ(harness.retries, (std::vector<int>{1, 2}));
}

TEST(CallSpeakerTrackerLifecycle, StopAndFlushWritesIntoTheDestinationFolder) {
  TrackerHarness harness;
  platform::TempDir started;
  platform::TempDir moved;
  harness.start(started.path());
  ASSERT_TRUE(harness.tracker->stopAndFlush(harness.tracker->takeActiveGeneration(), moved.path()));
  EXPECT_TRUE(TrackerHarness::readTimeline(moved.path()).is_object());
  EXPECT_FALSE(std::filesystem::exists(started.path() / ".channels" / "speakers.json"));
}

TEST(CallSpeakerTrackerLifecycle, PausesAreLeftOutOfTheRecordingTime) {
  TrackerHarness harness;
  platform::TempDir folder;
  harness.start(folder.path());
  harness.clock.advance(std::chrono::seconds(10));
  harness.tracker->pause();
  harness.tracker->pause();  // a second pause does nothing
  harness.session();         // the queued pauses have run
  harness.clock.advance(std::chrono::seconds(20));
  harness.tracker->resume();
  harness.session();
  harness.clock.advance(std::chrono::seconds(5));
  const auto written = harness.tracker->stopAndFlush(harness.tracker->takeActiveGeneration());
  ASSERT_TRUE(written);
  const auto json = TrackerHarness::readTimeline(folder.path());
  const auto& events = json["diagnostics"]["events"];
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1]["kind"], "paused");
  EXPECT_EQ(events[2]["kind"], "resumed");
  EXPECT_EQ(events[3]["kind"], "stopped");
  EXPECT_EQ(events[3]["t"], 15.0);
  EXPECT_EQ(json["diagnostics"]["elapsedRecordingSeconds"], 15.0);
}

TEST(CallSpeakerTrackerLifecycle, TheEventListKeeps399EventsAndAlwaysTheStop) {
  TrackerHarness harness;
  platform::TempDir folder;
  harness.start(folder.path());
  for (int pair = 0; pair < 200; ++pair) {
    harness.tracker->pause();
    harness.tracker->resume();
  }
  const auto written = harness.tracker->stopAndFlush(harness.tracker->takeActiveGeneration());
  ASSERT_TRUE(written);
  const auto json = TrackerHarness::readTimeline(folder.path());
  EXPECT_EQ(json["diagnostics"]["events"].size(), 400u);
  EXPECT_EQ(json["diagnostics"]["events"].back()["kind"], "stopped");
  EXPECT_EQ(json["diagnostics"]["droppedEvents"], 2);
}

TEST(CallSpeakerTrackerLifecycle, WorkOfAStoppedGenerationDoesNothing) {
  TrackerHarness harness;
  harness.addZoomWindow();
  platform::TempDir folder;
  const auto generation = harness.start(folder.path());
  EXPECT_EQ(harness.tracker->takeActiveGeneration(), generation);
  harness.pollAfter(std::chrono::milliseconds(500), generation);
  harness.tracker->pause();
  EXPECT_EQ(harness.session().totalPolls, 0);
  EXPECT_EQ(TrackerHarness::kinds(harness.session()), std::vector<std::string>{"started"});
  EXPECT_FALSE(harness.tracker->stopAndFlush(generation + 1));
  EXPECT_TRUE(harness.tracker->stopAndFlush(generation));
}

TEST(CallSpeakerTrackerWalk, TheWalkStopsAtItsNodeBudgetAndDepthLimit) {
  TrackerHarness harness;
  ScriptedAccessibilityTree::Node window;
  window.roleName = "frame";
  // 3000 small elements: 1000 tiles of two labels each.
  const int wide = harness.tree->add(window);
  for (int tile = 0; tile < 1000; ++tile) {
    const int group = harness.tree->addChild(wide, "panel");
    harness.tree->addChild(group, "label", "name " + std::to_string(tile));
    harness.tree->addChild(group, "label", "muted");
  }
  // More children than the queue may hold at once.
  const int flat = harness.tree->add(window);
  for (int index = 0; index < 2500; ++index)
    harness.tree->addChild(flat, "label", "n" + std::to_string(index));
  const int deep = harness.tree->add(window);
  int parent = deep;
  for (int level = 0; level < 30; ++level) parent = harness.tree->addChild(parent, "panel");

  platform::TempDir folder;
  const auto generation = harness.start(folder.path());
  CallSpeakerTracker::Snapshot wideSnapshot;
  CallSpeakerTracker::Snapshot deepSnapshot;
  CallSpeakerTracker::Snapshot flatSnapshot;
  const auto later = std::chrono::steady_clock::time_point::max();
  harness.tracker->onQueue([&] {
    wideSnapshot =
        harness.tracker->snapshot({ScriptedAccessibilityTree::element(wide)}, generation, later, false);
    deepSnapshot =
        harness.tracker->snapshot({ScriptedAccessibilityTree::element(deep)}, generation, later, false);
    flatSnapshot =
        harness.tracker->snapshot({ScriptedAccessibilityTree::element(flat)}, generation, later, false);
  });
  EXPECT_EQ(wideSnapshot.nodes.size(), 1200u);
  EXPECT_TRUE(wideSnapshot.truncated);
  EXPECT_EQ(flatSnapshot.nodes.size(), 1u);
  EXPECT_TRUE(flatSnapshot.truncated);
  // Depths 0 to 26 are recorded; the node at 26 keeps its children out.
  EXPECT_EQ(deepSnapshot.nodes.size(), 27u);
  EXPECT_FALSE(deepSnapshot.truncated);
  for (std::size_t index = 0; index < deepSnapshot.nodes.size(); ++index) {
    EXPECT_EQ(deepSnapshot.nodes[index].id, static_cast<std::int64_t>(index));
    if (index > 0) {
      EXPECT_EQ(deepSnapshot.nodes[index].parentID, static_cast<std::int64_t>(index - 1));
    }
  }
}

TEST(CallSpeakerTrackerWalk, PrunedSubtreesChromeAndDomClasses) {
  TrackerHarness harness;
  ScriptedAccessibilityTree::Node window;
  window.roleName = "frame";
  window.name = "Chat";  // a side-panel word on the root itself: still read
  const int root = harness.tree->add(window);
  const int toolbar = harness.tree->addChild(root, "tool bar");
  harness.tree->addChild(toolbar, "label", "Hidden In Toolbar");
  const int tabs = harness.tree->addChild(root, "page tab list");
  harness.tree->addChild(tabs, "label", "Tab Title");
  ScriptedAccessibilityTree::Node entry;
  entry.roleName = "entry";
  entry.states = {"editable"};
  entry.value = "typed text";
  harness.tree->attach(root, harness.tree->add(entry));
  harness.tree->addChild(root, "label", "Ana", {{"class", "tile  speaking active"}});
  harness.tree->addChild(root, "heading", "Title");
  ScriptedAccessibilityTree::Node broken;
  broken.roleName = "panel";
  broken.errorCode = platform::AccessibilityCode::cannotComplete;
  harness.tree->attach(root, harness.tree->add(broken));

  platform::TempDir folder;
  const auto generation = harness.start(folder.path());
  CallSpeakerTracker::Snapshot native;
  CallSpeakerTracker::Snapshot floating;
  const auto later = std::chrono::steady_clock::time_point::max();
  harness.tracker->onQueue([&] {
    native = harness.tracker->snapshot({ScriptedAccessibilityTree::element(root)}, generation, later, false);
    floating = harness.tracker->snapshot({ScriptedAccessibilityTree::element(root)}, generation, later, true);
  });
  std::vector<std::string> titles;
  for (const auto& node : native.nodes) titles.push_back(node.title.value_or(""));
  EXPECT_EQ(titles, (std::vector<std::string>{"Chat", "", "Ana", "Title", "Tab Title"}));
  EXPECT_EQ(native.nodes[2].domClasses, (std::vector<std::string>{"tile", "speaking", "active"}));
  EXPECT_EQ(native.nodes[2].value, "Ana");
  EXPECT_EQ(native.domClassNodeCount, 1);
  EXPECT_EQ(floating.nodes.size(), 3u) << "the tab bar is browser chrome";
  // An unanswered element is counted once by its code.
  const auto session = harness.session();
  EXPECT_EQ(session.axErrorsByCode.at(std::to_string(platform::AccessibilityCode::cannotComplete)), 2);
  EXPECT_EQ(TrackerHarness::kinds(session).back(), "ax_error");
}

TEST(CallSpeakerTrackerDiscovery, NativeMeetingWindowsComeBeforeBrowserWindowsOfEqualPriority) {
  TrackerHarness harness;
  harness.addZoomWindow();
  ScriptedAccessibilityTree::Node window;
  window.roleName = "frame";
  window.name = "Meet - abc-defg-hij - Google Chrome";
  const int meet = harness.tree->add(window);
  window.name = "Inbox (3) - mail - Google Chrome";
  const int mail = harness.tree->add(window);
  harness.tree->setApplication(chromePid, {meet, mail});
  harness.setApps({{{zoomPid, 77}, "zoom", false, std::nullopt}, {{chromePid, 99}, "chrome", true, "120.0"}});
  platform::TempDir folder;
  const auto generation = harness.start(folder.path());
  std::vector<ActiveCallTarget> targets;
  harness.tracker->onQueue([&] {
    targets = harness.tracker->activeCallTargets(harness.tracker->cachedApps(), std::nullopt, std::nullopt,
                                                 harness.clock.now(), generation,
                                                 std::chrono::steady_clock::time_point::max());
  });
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].bundleIdentifier, "zoom");
  EXPECT_EQ(targets[0].priority, 30);
  EXPECT_EQ(targets[1].platform, CallPlatform::googleMeet);
  EXPECT_EQ(targets[1].priority, 30);

  // The same Meet window, sticky from the last poll, goes first.
  harness.tracker->onQueue([&] {
    targets = harness.tracker->activeCallTargets(
        harness.tracker->cachedApps(), ProcessIdentity{chromePid, 99}, CallPlatform::googleMeet,
        harness.clock.now(), generation, std::chrono::steady_clock::time_point::max());
  });
  EXPECT_EQ(targets[0].priority, 75);

  // The unrelated window is described by its shape, never its title.
  const auto session = harness.session();
  ASSERT_FALSE(session.candidateWindowTitlesWhenUnmatched.empty());
  for (const auto& entry : session.candidateWindowTitlesWhenUnmatched)
    EXPECT_EQ(entry.find("Inbox"), std::string::npos);
  EXPECT_EQ(session.appVersions.at("chrome"), "120.0");
  EXPECT_EQ(session.browserProbe.windowsChecked, 4);
  EXPECT_EQ(session.browserProbe.titleMatches, 2);
}

TEST(CallSpeakerTrackerDiscovery, FiveEmptyReadsSetAProcessAsideForTenSeconds) {
  TrackerHarness harness;
  const int window = harness.addZoomWindow();
  harness.tree->node(window).errorCode = platform::AccessibilityCode::cannotComplete;
  platform::TempDir folder;
  const auto generation = harness.start(folder.path());
  for (int poll = 0; poll < 5; ++poll) harness.pollAfter(std::chrono::milliseconds(450), generation);
  auto session = harness.session();
  EXPECT_EQ(session.backoffEvents, 1);
  const auto kinds = TrackerHarness::kinds(session);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "backoff"), 1);
  const int readsBefore = harness.tree->reads();
  harness.pollAfter(std::chrono::milliseconds(450), generation);
  EXPECT_EQ(harness.tree->reads(), readsBefore) << "a process set aside is not read";
  harness.pollAfter(std::chrono::seconds(10), generation);
  EXPECT_GT(harness.tree->reads(), readsBefore);
}

TEST(CallSpeakerTrackerSamples, SixPollsWithoutAFrameLoseTheWindow) {
  TrackerHarness harness;
  const int window = harness.addZoomWindow();
  platform::TempDir folder;
  const auto generation = harness.start(folder.path());
  harness.pollAfter(std::chrono::milliseconds(450), generation);
  harness.tree->node(window).errorCode = platform::AccessibilityCode::cannotComplete;
  for (int poll = 0; poll < 6; ++poll) harness.pollAfter(std::chrono::seconds(11), generation);
  const auto session = harness.session();
  EXPECT_FALSE(session.currentWindowKey);
  EXPECT_EQ(session.events.back().kind, "call_window_lost");
  EXPECT_EQ(session.events.back().detail, "zoom zoom after 6 polls without it");
}

TEST(CallSpeakerTrackerBrowser, APreEnabledBrowserIsNeverSwitchedAndAnIdleOneIsSwitchedBackAfter15Seconds) {
  for (const bool preEnabled : {true, false}) {
    TrackerHarness harness;
    const auto [windowID, page] = harness.addMeetWindow();
    if (preEnabled) harness.onWithoutUs.insert({chromePid, 99});
    platform::TempDir folder;
    const auto generation = harness.start(folder.path());
    harness.pollAfter(std::chrono::milliseconds(450), generation);
    harness.pollAfter(std::chrono::milliseconds(450), generation);
    auto session = harness.session();
    EXPECT_EQ(session.detectedMeetingURL, "https://meet.google.com/abc-defg-hij");
    const auto kinds = TrackerHarness::kinds(session);
    if (preEnabled) {
      EXPECT_TRUE(harness.switches.empty());
      EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "browser_accessibility"), 0);
      continue;
    }
    EXPECT_EQ(harness.switches, std::vector<std::string>{"on 4200/99"}) << "switched on once for two polls";
    EXPECT_EQ(session.chromiumEnhancedUIAttempts.at("chrome"), "success");

    // The call page goes away: 15 s after the last match the browser is switched back.
    harness.tree->node(windowID).name = "Docs - Google Chrome";
    harness.tree->node(page).url = "https://docs.example.com/";
    harness.tree->node(page).name = "Docs";
    harness.pollAfter(std::chrono::seconds(14), generation);
    EXPECT_EQ(harness.switches.size(), 1u);
    harness.pollAfter(std::chrono::seconds(1), generation);
    EXPECT_EQ(harness.switches, (std::vector<std::string>{"on 4200/99", "off 4200/99"}));
  }
}

TEST(CallSpeakerTrackerBrowser, AReusedPidIsAnotherProcess) {
  ChromiumAccessibilitySessionState state;
  const ProcessIdentity first{chromePid, 99};
  const ProcessIdentity reused{chromePid, 500};
  EXPECT_TRUE(state.recordEnabled(first, false));
  EXPECT_FALSE(state.recordEnabled(first, false));
  // A new program under the same pid is not the one switched on.
  EXPECT_TRUE(state.recordEnabled(reused, false));
  const auto now = platform::TimePoint{} + std::chrono::hours(1);
  state.lastMatchedAtByPID[first] = now;
  state.lastMatchedAtByPID[reused] = now + std::chrono::seconds(10);
  EXPECT_EQ(state.pidsToRestore({}, now + std::chrono::seconds(15), 15.0),
            std::vector<ProcessIdentity>{first});
  EXPECT_EQ(state.takeAllEnabledPIDs(), std::vector<ProcessIdentity>{reused});
  EXPECT_TRUE(state.enabledByUs.empty());
}
