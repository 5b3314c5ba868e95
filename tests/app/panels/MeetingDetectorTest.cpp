// The meeting detector on a clock moved by hand, with the machine's answers (camera in use, sign-in
// configured) and the calendar's upcoming meetings scripted: the camera's edge and the decline
// cooldown, the reminder's window and the missed-meeting prompt, snoozes, dismissals and joins
// remembered until the meeting ends (also through a refresh that published nothing), the two
// switches, recordings, and the calendar refreshes it asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/kit/PanelFakes.h"
#include "app/panels/MeetingDetector.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;

class MeetingDetectorTest : public ::testing::Test {
 protected:
  MeetingDetectorTest() {
    detector_.onMeetingDetected = [this] { raised_.push_back("camera"); };
    detector_.onMeetingStartReminder = [this](const CalendarEvent& event) { raised_.push_back("starting " + event.id); };
    detector_.onMissedMeeting = [this](const CalendarEvent& event) { raised_.push_back("missed " + event.id); };
  }

  MeetingDetector::Dependencies dependencies() {
    MeetingDetector::Dependencies made;
    made.preferences = &preferences_;
    made.calendar.upcomingMeetings = [this] { return meetings_; };
    made.calendar.isLoadingMeetings = [this] { return loading_; };
    made.calendar.lastMeetingsRefreshAt = [] { return std::optional<platform::TimePoint>(); };
    made.calendar.refreshUpcomingMeetings = [this] { ++refreshes_; };
    made.clock = &clock_;
    made.timers = &timers_;
    made.probe = [this](std::function<void(MeetingDetector::Probe)> answer) { answer({camera_, configured_}); };
    made.log = [this](const std::string& line) { lines_.push_back(line); };
    return made;
  }

  // A meeting starting `startsIn` seconds from now (negative: already started), an hour long.
  CalendarEvent meeting(const std::string& id, int startsIn, std::optional<std::string> link = "https://meet.example/abc",
                        std::optional<std::string> response = std::nullopt) const {
    CalendarEvent event;
    event.id = id;
    event.title = "Meeting " + id;
    event.startDate = clock_.now() + std::chrono::seconds(startsIn);
    event.endDate = event.startDate + 1h;
    event.meetingLink = std::move(link);
    event.selfResponseStatus = std::move(response);
    return event;
  }
  // Both clocks move on; the ticks due meanwhile run.
  void pass(std::chrono::milliseconds time) {
    const auto step = 1000ms;
    for (auto left = time; left > 0ms; left -= step) {
      const auto now = std::min(step, left);
      clock_.advance(now);
      timers_.advance(now);
    }
  }
  bool logged(const std::string& text) const {
    for (const auto& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  platform::TempDir folder_;
  platform::Preferences preferences_{"murmelvane.detector-test", folder_.path() / "preferences"};
  platform::FakeClock clock_;
  fakes::ManualPanelTimers timers_;
  std::vector<CalendarEvent> meetings_;
  bool loading_ = false;
  bool camera_ = false;
  bool configured_ = true;
  int refreshes_ = 0;
  std::vector<std::string> raised_;
  std::vector<std::string> lines_;
  MeetingDetector detector_{dependencies()};
};

TEST_F(MeetingDetectorTest, ACameraInUseAtStartupPromptsOnceAndNotAgainWhileItStaysOn) {
  camera_ = true;
  detector_.startMonitoring();
  EXPECT_EQ(raised_, std::vector<std::string>{"camera"});
  EXPECT_TRUE(logged("Camera became active (startup); prompting to record"));
  EXPECT_TRUE(detector_.isMeetingDetected());
  pass(60s);
  EXPECT_EQ(raised_.size(), 1u);
  // Off and on again: the edge prompts once more.
  camera_ = false;
  pass(10s);
  camera_ = true;
  pass(10s);
  EXPECT_EQ(raised_, (std::vector<std::string>{"camera", "camera"}));
  EXPECT_TRUE(logged("Camera became active (camera transition); prompting to record"));
}

TEST_F(MeetingDetectorTest, ADeclineSilencesTheCameraForFiveMinutes) {
  detector_.startMonitoring();
  detector_.alertDeclined();
  EXPECT_FALSE(detector_.isMeetingDetected());
  pass(240s);
  camera_ = true;
  pass(10s);
  EXPECT_TRUE(raised_.empty());
  EXPECT_TRUE(logged("Camera active but suppressed: declined 250s ago, 300s cooldown"));
  // Still on when the cooldown ends: no prompt (no new edge).
  pass(120s);
  EXPECT_TRUE(raised_.empty());
  camera_ = false;
  pass(10s);
  camera_ = true;
  pass(10s);
  EXPECT_EQ(raised_, std::vector<std::string>{"camera"});
}

// Which calendar meetings get the reminder, one case at a time on a fresh detector.
TEST_F(MeetingDetectorTest, TheReminderComesInItsWindowForAnAcceptedMeetingWithASafeLink) {
  struct Case {
    const char* name;
    int startsIn;
    std::optional<std::string> link;
    std::optional<std::string> response;
    bool ended;
    bool reminded;
  };
  const Case cases[] = {
      {"starts in 100 s", 100, "https://meet.example/a", std::nullopt, false, true},
      {"starts in 121 s", 121, "https://meet.example/a", std::nullopt, false, false},
      {"started 180 s ago", -180, "https://meet.example/a", std::nullopt, false, true},
      {"started 181 s ago", -181, "https://meet.example/a", std::nullopt, false, false},
      {"declined in capitals", 60, "https://meet.example/a", "Declined", false, false},
      {"tentative", 60, "https://meet.example/a", "tentative", false, true},
      {"no link", 60, std::nullopt, std::nullopt, false, false},
      {"an empty link", 60, "", std::nullopt, false, false},
      {"a file link", 60, "file:///etc/passwd", std::nullopt, false, false},
      {"a plain http link", 60, "http://meet.example/a", std::nullopt, false, false},
      {"already ended", -100, "https://meet.example/a", std::nullopt, true, false},
  };
  preferences_.set("missed_meeting_alerts_enabled", false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    raised_.clear();
    auto event = meeting("m", c.startsIn, c.link, c.response);
    if (c.ended) event.endDate = clock_.now() - 1s;
    meetings_ = {event};
    MeetingDetector detector(dependencies());
    detector.onMeetingStartReminder = [this](const CalendarEvent& e) { raised_.push_back("starting " + e.id); };
    detector.checkNow();
    EXPECT_EQ(raised_.size(), c.reminded ? 1u : 0u);
    EXPECT_EQ(detector.activeAlertMeetingId().has_value(), c.reminded);
  }
}

TEST_F(MeetingDetectorTest, TheEarlierMeetingAlertsFirstAndTheOtherOnceTheSlotIsFree) {
  meetings_ = {meeting("early", 30), meeting("late", 90)};
  detector_.checkNow();
  EXPECT_EQ(raised_, std::vector<std::string>{"starting early"});
  detector_.checkNow();
  EXPECT_EQ(raised_.size(), 1u);  // the slot is taken
  detector_.meetingDismissed("early");
  detector_.checkNow();
  EXPECT_EQ(raised_, (std::vector<std::string>{"starting early", "starting late"}));
}

TEST_F(MeetingDetectorTest, ASnoozeBringsTheReminderBackAndThenTheMissedMeetingPrompt) {
  meetings_ = {meeting("m", 30)};
  detector_.startMonitoring();
  ASSERT_EQ(raised_, std::vector<std::string>{"starting m"});
  detector_.meetingSnoozed("m", std::nullopt);  // 120 s
  EXPECT_TRUE(logged("Meeting snoozed for 120s (m)"));
  pass(110s);
  EXPECT_EQ(raised_.size(), 1u);
  pass(10s);  // 90 s after the start: still in the reminder's window
  EXPECT_EQ(raised_, (std::vector<std::string>{"starting m", "starting m"}));
  // Snoozed past the reminder's window: the missed-meeting prompt instead.
  detector_.meetingSnoozed("m", 200);
  pass(200s);
  EXPECT_EQ(raised_.back(), "missed m");
  // The missed-meeting prompt does not mark the reminder; a join ends both for good.
  detector_.meetingJoined("m");
  pass(300s);
  EXPECT_EQ(raised_.back(), "missed m");
  EXPECT_EQ(raised_.size(), 3u);
}

TEST_F(MeetingDetectorTest, AnswersAreRememberedUntilTheMeetingEndsEvenThroughAnEmptyRefresh) {
  meetings_ = {meeting("m", 30)};
  detector_.startMonitoring();
  detector_.meetingDismissed("m");
  // A refresh that published nothing, then the list again: the meeting stays dismissed.
  const auto kept = meetings_;
  meetings_.clear();
  detector_.checkNow();
  EXPECT_FALSE(detector_.activeAlertMeetingId());
  meetings_ = kept;
  pass(90s);
  EXPECT_EQ(raised_, std::vector<std::string>{"starting m"});
  // Once it has ended, the same identifier is a new meeting.
  pass(1h);
  meetings_ = {meeting("m", 30)};
  detector_.checkNow();
  EXPECT_EQ(raised_, (std::vector<std::string>{"starting m", "starting m"}));
}

TEST_F(MeetingDetectorTest, TheTwoSwitchesGovernTheirOwnAlerts) {
  preferences_.set("missed_meeting_alerts_enabled", false);
  meetings_ = {meeting("under way", -200), meeting("soon", 60)};
  detector_.checkNow();
  EXPECT_EQ(raised_, std::vector<std::string>{"starting soon"});
  detector_.meetingDismissed("soon");
  detector_.checkNow();
  EXPECT_EQ(raised_.size(), 1u);  // no missed-meeting prompt

  // Detection off: the missed-meeting prompt still comes, the camera prompts no more.
  preferences_.set("missed_meeting_alerts_enabled", true);
  preferences_.set("meeting_detection_enabled", false);
  detector_.startMonitoring();
  pass(10s);
  EXPECT_EQ(raised_, (std::vector<std::string>{"starting soon", "missed under way"}));
  camera_ = true;
  pass(10s);
  EXPECT_TRUE(logged("Camera became active but meeting detection is turned off"));
  EXPECT_EQ(raised_.size(), 2u);
  // A value that is not a Boolean counts as on.
  preferences_.set("meeting_detection_enabled", "no");
  camera_ = false;
  pass(10s);
  camera_ = true;
  pass(10s);
  EXPECT_EQ(raised_.back(), "camera");
}

TEST_F(MeetingDetectorTest, NothingIsRaisedWhileRecordingNorForACameraLeftOnAfterwards) {
  detector_.startMonitoring();
  meetings_ = {meeting("m", 60)};
  detector_.setActiveAlertMeetingId("m");  // an alert of it is on screen
  detector_.setRecording(true);
  EXPECT_FALSE(detector_.activeAlertMeetingId());  // the slot is freed
  camera_ = true;
  pass(30s);
  EXPECT_TRUE(raised_.empty());
  detector_.setRecording(false);
  EXPECT_TRUE(logged("Recording stopped; ignoring the camera for 3s"));
  pass(30s);
  // The camera stayed on: no prompt; the meeting reminder is not shown while the camera is in use.
  EXPECT_TRUE(raised_.empty());
  camera_ = false;
  pass(10s);
  EXPECT_EQ(raised_, std::vector<std::string>{"starting m"});
}

TEST_F(MeetingDetectorTest, MonitoringTwiceRunsOneTimerAndRefreshesAreSpaced) {
  detector_.startMonitoring();
  detector_.startMonitoring();
  EXPECT_EQ(timers_.pendingDelays(), std::vector<std::chrono::milliseconds>{10000ms});
  EXPECT_EQ(refreshes_, 1);  // the first one, always
  pass(10s);
  EXPECT_EQ(refreshes_, 2);
  pass(80s);
  EXPECT_EQ(refreshes_, 2);  // within 90 s of the last request
  pass(10s);
  EXPECT_EQ(refreshes_, 3);
  loading_ = true;
  pass(100s);
  EXPECT_EQ(refreshes_, 3);
  // Without a sign-in client only the first refresh is asked for.
  loading_ = false;
  configured_ = false;
  pass(300s);
  EXPECT_EQ(refreshes_, 3);
  configured_ = true;
  detector_.stopMonitoring();
  pass(300s);
  EXPECT_EQ(refreshes_, 3);
  EXPECT_FALSE(detector_.isMonitoring());
}

}  // namespace
}  // namespace murmelvane::app
