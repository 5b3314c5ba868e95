// label: integration
// The launch-time repair of captures cut by a crash: small fixture folders for the alarm texts and
// the automatic resume, and a real recording killed in a child process, found, repaired, resumed
// and handed to processing by the launch work.
#include "app/coordinator/InterruptedCaptureRepair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "app/alarms/RecordingAlarm.h"
#include "app/coordinator/InterruptedSessionRecovery.h"
#include "app/coordinator/LaunchRecovery.h"
#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/sessions/SessionTitle.h"
#include "core/session/CaptureIntegrity.h"
#include "core/session/SessionContinuation.h"
#include "core/session/SessionLeftovers.h"
#include "core/session/SessionLock.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavRepair.h"
#include "support/PrivateMounts.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Decision = InterruptedCaptureRepair::ResumeDecision;

fs::file_time_type repairFileTime(platform::TimePoint time) {
  return std::chrono::time_point_cast<fs::file_time_type::duration>(std::chrono::file_clock::from_sys(time));
}

platform::TimePoint now() {
  return std::chrono::time_point_cast<platform::TimePoint::duration>(std::chrono::system_clock::now());
}

class InterruptedCaptureRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MainThread::resetForTesting();
    root_ = home_.path() / "Recordings";
    home_.writeFile(".config/murmelvane-app/settings.json",
                    platform::Json{{"dataDirectory", root_.string()}}.dump());
  }

  // The events that tie a cut session to the fresh one its recording resumed in, as the repair writes
  // them.
  static void continueIn(const fs::path& old, const fs::path& fresh) {
    fs::create_directories(fresh);
    InterruptedRecording record;
    record.sessionFolder = old;
    InterruptedCaptureRepair::recordContinuationEvents(
        record, fresh, now(), [](const CaptureEventEntry& entry, const fs::path& folder) {
          CaptureEventEntry::append(entry, folder);
        });
  }

  // A folder left by a recording cut `age` ago: a health file that still says it records and a
  // WAV whose header was never finalised (`seconds` of audio; 0 leaves the bare header).
  fs::path cut(const std::string& relative, std::chrono::seconds age, bool processed = false,
               const char* writer = nullptr, double seconds = 3) {
    const fs::path folder = root_ / relative;
    fs::create_directories(folder);
    testing::writeWav(folder / "recording.wav", testing::tone(seconds, 0.3f), 16000);
    {
      std::fstream file(folder / "recording.wav", std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(40);
      file.write("\0\0\0\0", 4);
    }
    const platform::TimePoint cutAt = now() - age;
    platform::Json health{{"isRecording", true},
                          {"updatedAt", platform::Dates::iso8601(cutAt, true)},
                          {"recordingStartTime", platform::Dates::iso8601(cutAt - 3s, true)}};
    if (writer) {
      auto gone = platform::RecordingWriterIdentity::current();
      gone.startTicks += 1;  // the same id, a later process: the writer is gone
      gone.addTo(health, writer, 5);
    }
    testing::writeFile(folder / ".recording-health.json", health.dump());
    if (processed) testing::writeFile(folder / "transcript.md", "# Transcript\n");
    fs::last_write_time(folder / "recording.wav", repairFileTime(cutAt));
    return folder;
  }

  InterruptedCaptureRepair::Environment environment() {
    InterruptedCaptureRepair::Environment env;
    env.tasks = tasks_;
    env.dataDirectory = [this] { return root_; };
    env.currentAudioURL = [this] { return current_; };
    env.reportAlarm = [this](const RecordingAlarmEvent& event) {
      EXPECT_EQ(event.code, RecordingAlarmCode::previousRecordingInterrupted);
      EXPECT_EQ(event.severity, RecordingAlarmSeverity::critical);
      reports_.push_back(event.detail);
    };
    env.resumeInterruptedRecording = [this](const InterruptedRecording& record, std::function<void(bool)> started) {
      resumed_.push_back(record.sessionFolder.filename().string());
      started(resumeStarts_);
    };
    env.preferences = &preferences_;
    return env;
  }
  void repair() {
    InterruptedCaptureRepair repairer(environment());
    bool done = false;
    repairer.repairInterruptedCaptures([&] { done = true; });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return done; }, 30'000));
  }

  testing::TemporaryHome home_;
  fs::path root_;
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
  std::optional<fs::path> current_;
  std::vector<std::string> reports_, resumed_;
  bool resumeStarts_ = true;
  // The scans end before the folders they read go.
  platform::TaskRoot tasks_;
};

TEST_F(InterruptedCaptureRepairTest, TheResumeWindowAndSpacing) {
  const platform::TimePoint at = now();
  EXPECT_EQ(InterruptedCaptureRepair::resumeDecision(at - 30s, at, std::nullopt), Decision::resume);
  EXPECT_EQ(InterruptedCaptureRepair::resumeDecision(at - 120s, at, std::nullopt), Decision::resume);
  EXPECT_EQ(InterruptedCaptureRepair::resumeDecision(at - 121s, at, std::nullopt), Decision::outsideWindow);
  EXPECT_EQ(InterruptedCaptureRepair::resumeDecision(at + 5s, at, std::nullopt), Decision::outsideWindow);
  EXPECT_EQ(InterruptedCaptureRepair::resumeDecision(at - 30s, at, at - 5min), Decision::refusedBySpacing);
  EXPECT_EQ(InterruptedCaptureRepair::resumeDecision(at - 30s, at, at - 10min), Decision::resume);
}

TEST_F(InterruptedCaptureRepairTest, ARecentCutIsReportedRepairedAndResumed) {
  const fs::path latest = cut("2026/12/14/10-02", 30s);
  cut("2026/12/14/10-01", 1h);
  cut("2026/12/14/10-00", 2h);
  repair();
  // One report that tells it all: a second one would fall in the notification's quiet period.
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].rfind("The previous recording was cut at ", 0), 0u);
  EXPECT_NE(reports_[0].find("of audio was saved in \u201c10-02\u201d. 2 earlier cut recording(s) were "
                             "repaired as well. Recording resumed automatically in a new session."),
            std::string::npos)
      << reports_[0];
  EXPECT_EQ(resumed_, std::vector<std::string>{"10-02"});
  const auto stamped = preferences_.dateValue(InterruptedCaptureRepair::lastResumeKey);
  ASSERT_TRUE(stamped);
  EXPECT_LT(std::chrono::abs(*stamped - now()), 60s);
  // Repaired and marked, so the next launch does not report it again.
  EXPECT_NEAR(platform::WavFile::readHeader(latest / "recording.wav").dataSize / 32000.0, 3, 0.01);
  reports_.clear();
  repair();
  EXPECT_TRUE(reports_.empty());
}

TEST_F(InterruptedCaptureRepairTest, AResumeIsRefusedWithinTenMinutesOfTheLast) {
  cut("2026/12/14/10-00", 30s);
  preferences_.setDate(InterruptedCaptureRepair::lastResumeKey, now() - 5min);
  repair();
  EXPECT_TRUE(resumed_.empty());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(reports_[0].ends_with(
      "\u201d. It was not resumed automatically because Murmelvane already did that less than 10 "
      "minutes ago. Start a new recording if the meeting is still going on."))
      << reports_[0];
}

TEST_F(InterruptedCaptureRepairTest, AFailedResumeStillCounts) {
  cut("2026/12/14/10-00", 30s);
  resumeStarts_ = false;
  repair();
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(reports_[0].ends_with(
      "\u201d. It could not be resumed automatically: start a new recording if the meeting is still going "
      "on."))
      << reports_[0];
  EXPECT_TRUE(preferences_.dateValue(InterruptedCaptureRepair::lastResumeKey));
}

TEST_F(InterruptedCaptureRepairTest, OldAndProcessedCutsAreQuietAndTheCurrentFolderIsUntouched) {
  cut("2026/12/14/09-00", 10min);
  repair();
  EXPECT_EQ(reports_.size(), 1u);  // too old to resume: reported once, nothing added
  EXPECT_TRUE(resumed_.empty());

  reports_.clear();
  const fs::path processed = cut("2026/12/14/10-00", 30s, true);
  const fs::path current = cut("2026/12/14/11-00", 30s);
  current_ = current / "recording.wav";
  repair();
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(resumed_.empty());
  EXPECT_NEAR(platform::WavFile::readHeader(processed / "recording.wav").dataSize / 32000.0, 3, 0.01);
  EXPECT_EQ(platform::WavFile::readHeader(current / "recording.wav").dataSize, 0u);
}

// Evidence the launch must not trust: a log that is a FIFO, a WAV touched long after its cut, a
// recording the command-line tool made.
TEST_F(InterruptedCaptureRepairTest, AFifoInACutSessionBlocksNothing) {
  const fs::path blocked = cut("2026/12/14/10-02", 30s);
  ASSERT_EQ(::mkfifo((blocked / "capture-events.jsonl").c_str(), 0600), 0);
  const fs::path other = cut("2026/12/14/10-01", 1h);
  InterruptedCaptureRepair repairer(environment());
  bool done = false;
  repairer.repairInterruptedCaptures([&] { done = true; });
  const bool finished = platform::MainThread::pumpUntil([&] { return done; }, 30'000);
  if (!finished) {
    // Let a writer stuck on the FIFO go, so that the failure is reported rather than hung.
    const int reader = ::open((blocked / "capture-events.jsonl").c_str(), O_RDONLY | O_NONBLOCK);
    platform::MainThread::pumpUntil([&] { return done; }, 30'000);
    if (reader >= 0) ::close(reader);
  }
  ASSERT_TRUE(finished) << "the launch repair waited on a FIFO";
  for (const fs::path& folder : {blocked, other}) {
    EXPECT_NEAR(platform::WavFile::readHeader(folder / "recording.wav").dataSize / 32000.0, 3, 0.01) << folder;
    EXPECT_EQ(platform::JsonFile::readObject(folder / ".recording-health.json").object.value("status", ""),
              "interrupted")
        << folder;
  }
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("\u201c10-02\u201d. 1 earlier cut recording(s)"), std::string::npos) << reports_[0];
  EXPECT_EQ(CaptureEventEntry::readAll(other).back().kind, "interrupted");
}

TEST_F(InterruptedCaptureRepairTest, AWavTouchedLongAfterItsCutIsNotResumed) {
  const fs::path old = cut("2026/12/11/10-00", 72h);
  // A copy, a backup restored, the tool's repair: the file's time is now, the cut is not.
  fs::last_write_time(old / "recording.wav", fs::file_time_type::clock::now());
  repair();
  EXPECT_TRUE(resumed_.empty());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].find("Recording resumed"), std::string::npos) << reports_[0];
  const auto heartbeat = platform::Dates::parseISO8601(
      platform::JsonFile::readObject(old / ".recording-health.json").object.value("updatedAt", ""));
  ASSERT_TRUE(heartbeat);
  EXPECT_NE(reports_[0].find("cut at " + platform::Dates::format(*heartbeat, "HH:mm", "")), std::string::npos)
      << reports_[0];
}

// A health file without the writer's heartbeat (none, or one that does not read) has only its own
// time, which a copy made now moves: the cut is repaired and told as an old one, never resumed.
TEST_F(InterruptedCaptureRepairTest, ACutWithoutAReadableHeartbeatIsToldButNotResumed) {
  int index = 0;
  for (const platform::Json& heartbeat : {platform::Json(), platform::Json("not a date")}) {
    SCOPED_TRACE("updatedAt " + heartbeat.dump());
    reports_.clear();
    const fs::path folder = cut("2026/12/11/10-00-0" + std::to_string(index++), 72h);
    platform::Json health{{"isRecording", true}};
    if (!heartbeat.is_null()) health["updatedAt"] = heartbeat;
    testing::writeFile(folder / ".recording-health.json", health.dump());  // copied just now
    repair();
    EXPECT_TRUE(resumed_.empty());
    EXPECT_FALSE(preferences_.dateValue(InterruptedCaptureRepair::lastResumeKey));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0],
              "The previous recording was cut at a time its health file does not tell (Murmelvane quit "
              "unexpectedly); 3 s of audio was saved in \u201c" + folder.filename().string() + "\u201d.");
    EXPECT_NEAR(platform::WavFile::readHeader(folder / "recording.wav").dataSize / 32000.0, 3, 0.01);
  }
}

// Killed a moment after its start, a recording leaves no audio: the launch decides once that its
// folder goes, and then neither names it nor links the resumed recording to it. An earlier cut
// beside it stays, and is counted.
TEST_F(InterruptedCaptureRepairTest, AnEmptyCutIsResumedWithoutNamingOrLinkingAFolderThatGoes) {
  const fs::path empty = cut("2026/12/14/13-31-59", 20s, false, platform::RecordingWriterIdentity::applicationWriter, 0);
  testing::writeFile(empty / "tags.txt", "");
  testing::writeFile(empty / ".recording-health.json.owner", "4242\n");  // the lock it was killed holding
  ASSERT_EQ(fs::file_size(empty / "recording.wav"), 44u);
  const fs::path earlier = cut("2026/12/14/12-00-00", 1h, false, platform::RecordingWriterIdentity::applicationWriter);
  const fs::path fresh = root_ / "2026/12/14/13-32-30";
  auto env = environment();
  // The resume writes the continuation events as the coordinator's start does.
  env.resumeInterruptedRecording = [&](const InterruptedRecording& record, std::function<void(bool)> started) {
    resumed_.push_back(record.sessionFolder.filename().string());
    fs::create_directories(fresh);
    InterruptedCaptureRepair::recordContinuationEvents(
        record, fresh, now(), [](const CaptureEventEntry& entry, const fs::path& folder) {
          CaptureEventEntry::append(entry, folder);
        });
    started(true);
  };
  InterruptedCaptureRepair repairer(env);
  bool done = false;
  repairer.repairInterruptedCaptures([&] { done = true; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return done; }, 30'000));

  EXPECT_FALSE(fs::exists(empty)) << "an empty cut's folder goes at once";
  EXPECT_EQ(resumed_, std::vector<std::string>{"13-31-59"}) << "the meeting may still go on";
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(reports_[0].starts_with("The previous recording was cut at "));
  EXPECT_TRUE(reports_[0].ends_with(
      " (Murmelvane quit unexpectedly) before any audio was saved. 1 earlier cut recording(s) were repaired as "
      "well. Recording resumed automatically in a new session."))
      << reports_[0];
  EXPECT_EQ(reports_[0].find("13-31-59"), std::string::npos) << reports_[0];
  EXPECT_TRUE(CaptureEventEntry::readAll(fresh).empty()) << "no link to a folder that is gone";
  EXPECT_TRUE(fs::exists(earlier / "recording.wav"));
  // The launch's sweep of leftovers finds nothing more of it.
  EXPECT_TRUE(SessionLeftovers::sweep(root_, now(), {}).empty());
}

// The child half of the read-only test: the launch repair over a data folder that a private mount
// namespace shows read-only; what it reported goes to a file beside.
TEST(InterruptedCaptureRepairReadOnlyChild, RepairsAReadOnlyFolder) {
  const char* report = std::getenv("MURMELVANE_READ_ONLY_CHILD_REPORT");
  const char* root = std::getenv("MURMELVANE_READ_ONLY_CHILD_ROOT");
  if (report == nullptr || root == nullptr) GTEST_SKIP() << "runs only as the child of the read-only test";
  platform::MainThread::resetForTesting();
  platform::TempDir folder;
  platform::Preferences preferences(platform::Preferences::appDomain, folder.path() / "prefs");
  std::string told;
  platform::TaskRoot tasks;
  InterruptedCaptureRepair::Environment env;
  env.tasks = tasks;
  env.dataDirectory = [root] { return fs::path(root); };
  env.reportAlarm = [&](const RecordingAlarmEvent& event) { told += event.detail; };
  env.preferences = &preferences;
  InterruptedCaptureRepair repairer(env);
  bool done = false;
  repairer.repairInterruptedCaptures([&] { done = true; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return done; }, 30'000));
  testing::writeFile(report, told.empty() ? "nothing told" : told);
}

// A data folder on a read-only mount: the repair can write nothing, yet the alarm tells the audio
// the file holds, read from its data, and names the folder as read-only.
TEST_F(InterruptedCaptureRepairTest, AReadOnlyFolderIsNamedAndItsAudioToldFromItsData) {
  const fs::path folder = cut("2026/12/14/10-00", 10min);
  const std::string wav = testing::readFile(folder / "recording.wav");
  const std::string health = testing::readFile(folder / ".recording-health.json");
  const fs::path report = home_.path() / "told.txt";
  testing::ScopedEnvironment reportVariable("MURMELVANE_READ_ONLY_CHILD_REPORT", report.string());
  testing::ScopedEnvironment rootVariable("MURMELVANE_READ_ONLY_CHILD_ROOT", root_.string());
  const auto ran = testing::ReadOnlyFolder::runChild(
      "InterruptedCaptureRepairReadOnlyChild.RepairsAReadOnlyFolder", folder, 120s);
  if (!ran || !fs::exists(report)) GTEST_SKIP() << "no private mount namespace here (the test needs root)";
  EXPECT_EQ(ran->exitStatus, 0) << ran->standardOutput << ran->standardError;
  const auto heartbeat = platform::Dates::parseISO8601(
      platform::JsonFile::readObject(folder / ".recording-health.json").object.value("updatedAt", ""));
  ASSERT_TRUE(heartbeat);
  EXPECT_EQ(testing::readFile(report),
            "The previous recording was cut at " + platform::Dates::format(*heartbeat, "HH:mm", "") +
                " (Murmelvane quit unexpectedly); 3 s of audio was saved in \u201c10-00\u201d. \u201c10-00\u201d is "
                "in a read-only folder, so its recording could not be repaired.");
  EXPECT_EQ(testing::readFile(folder / "recording.wav"), wav) << "nothing was written";
  EXPECT_EQ(testing::readFile(folder / ".recording-health.json"), health);
}

TEST_F(InterruptedCaptureRepairTest, TheToolsCutIsRepairedButNeitherAnnouncedNorResumed) {
  const fs::path tools = cut("2026/12/14/10-00", 30s, false, platform::RecordingWriterIdentity::toolWriter);
  repair();
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(resumed_.empty());
  EXPECT_FALSE(preferences_.dateValue(InterruptedCaptureRepair::lastResumeKey));
  // Repaired and marked all the same, so that the recovery that follows processes all of it.
  EXPECT_NEAR(platform::WavFile::readHeader(tools / "recording.wav").dataSize / 32000.0, 3, 0.01);
  EXPECT_EQ(platform::JsonFile::readObject(tools / ".recording-health.json").object.value("status", ""),
            "interrupted");

  // The application's own, cut beside it, is told and resumed as ever.
  const fs::path own = cut("2026/12/14/10-01", 20s, false, platform::RecordingWriterIdentity::applicationWriter);
  repair();
  EXPECT_EQ(resumed_, std::vector<std::string>{own.filename().string()});
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].find("earlier cut"), std::string::npos) << reports_[0];
}

TEST_F(InterruptedCaptureRepairTest, ContinuationEventsTieTheTwoSessionsTogether) {
  const fs::path old = cut("2026/12/14/10-00", 30s);
  const fs::path fresh = root_ / "2026/12/14/10-01";
  continueIn(old, fresh);
  const CaptureIntegrity newer(CaptureEventEntry::readAll(fresh), std::nullopt);
  const CaptureIntegrity older(CaptureEventEntry::readAll(old), std::nullopt);
  EXPECT_EQ(newer.continues, "10-00");
  EXPECT_EQ(older.continuedIn, "10-01");
  EXPECT_EQ(CaptureEventEntry::readAll(fresh).front().detail,
            "Started automatically after the previous recording was cut.");
  EXPECT_EQ(CaptureEventEntry::readAll(fresh).front().fields.at("path"), old.string());
}

// Processing names both folders after their meeting, and a recording may move to another recording
// folder: each log's latest entry still names where the other session is.
TEST_F(InterruptedCaptureRepairTest, ContinuationEventsFollowRenamesAndMoves) {
  const fs::path old = cut("2026/12/14/10-00-10", 30s);
  const fs::path fresh = root_ / "2026/12/14/10-00-55";
  continueIn(old, fresh);
  const auto named = [](const fs::path& folder, const std::string& kind) {
    std::optional<std::string> path;
    for (const auto& entry : CaptureEventEntry::readAll(folder))
      if (entry.kind == kind) path = entry.fields.at("path");
    return path.value_or("");
  };

  // The cut session is named first (recovery), then the new one; then the new one moves.
  const fs::path titledOld = SessionTitle::applyTitle("Budget review", old, now());
  const fs::path titledFresh = SessionTitle::applyTitle("Budget review (continued)", fresh, now());
  ASSERT_NE(titledOld, old);
  ASSERT_NE(titledFresh, fresh);
  fs::create_directories(root_ / "clients/2026/12/14");
  const fs::path moved = root_ / "clients/2026/12/14" / titledFresh.filename();
  {
    auto lock = SessionLock::acquire(titledFresh);
    ASSERT_FALSE(lock.moveFolder(moved));
  }
  EXPECT_EQ(named(moved, "continues"), titledOld.string());
  EXPECT_EQ(named(titledOld, "continued-in"), moved.string());
  EXPECT_EQ(SessionContinuation::partner(titledOld, SessionContinuation::continuedInKind), moved);
  EXPECT_EQ(CaptureIntegrity(CaptureEventEntry::readAll(titledOld), std::nullopt).continuedIn,
            moved.filename().string());
}

// The desktop's notification service as the alarm engine sees it.
class PostedNotifications : public RecordingAlarmNotifications {
 public:
  void post(const RecordingAlarmNotification& notification, Completion completion) override {
    {
      std::lock_guard lock(lock_);
      bodies_.push_back(notification.body);
    }
    if (completion) completion(true, "");
  }
  void withdraw(const std::string&) override {}
  void checkSettings(std::function<void(std::optional<std::string>)> completion) override {
    completion(std::nullopt);
  }
  std::vector<std::string> bodies() {
    std::lock_guard lock(lock_);
    return bodies_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> bodies_;
};

// A recording killed at a random instant, in a child process that records the test sound server.
class KilledRecordingTest : public InterruptedCaptureRepairTest {
 protected:
  void SetUp() override {
    InterruptedCaptureRepairTest::SetUp();
    MURMELVANE_NEEDS_SESSION_SERVICE(pulse_.isRunning(), "PulseAudio");
  }
  struct Killed {
    fs::path wav;
    double sinceFirstAudio = 0;  // seconds from the child's first audio to the kill
    double sinceStart = 0;       // seconds from the moment the child asked for the start to the kill
  };
  Killed recordAndKill(std::mt19937& random) {
    const fs::path report = home_.path() / "child.txt";
    const pid_t child =
        testing::spawnChild({child_.string(), "--gtest_filter=AudioRecorderCrashChild.RecordsUntilKilled"},
                            {"MURMELVANE_RECORDER_CHILD_REPORT=" + report.string()});
    EXPECT_GT(child, 0);
    if (child <= 0) return {};
    for (int i = 0; i < 600 && !fs::exists(report); ++i) std::this_thread::sleep_for(50ms);
    std::ifstream in(report);
    std::string wav;
    double firstAudio = 0;
    double askedAt = 0;
    std::getline(in, wav);
    in >> firstAudio >> askedAt;
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(1200, 4500)(random)));
    const double killedAt = platform::Dates::secondsSince1970(std::chrono::system_clock::now());
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {wav, killedAt - firstAudio, killedAt - askedAt};
  }

  testing::PrivatePulseAudio pulse_;
  // The recorder's crash child is built into this same test program.
  fs::path child_ = fs::read_symlink("/proc/self/exe");
};

TEST_F(KilledRecordingTest, TheLaunchWorkRepairsResumesTellsAndRecoversIt) {
  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  const auto [wav, sinceFirstAudio, sinceStart] = recordAndKill(random);
  ASSERT_FALSE(wav.empty()) << "the child did not start recording";
  const fs::path folder = wav.parent_path();
  ASSERT_EQ(folder.parent_path().parent_path().parent_path().parent_path(), root_);

  // The real alarm engine between the repair and the desktop's notifications, and a resume that
  // starts a recording as the coordinator's does.
  platform::TempDir engineFolder;
  platform::Preferences hookPreferences("murmelvane.alarm-test", engineFolder.path() / "preferences");
  RecordingAlarmHook hook(hookPreferences);
  PostedNotifications notifications;
  AppDiagnosticsLogger diagnostics(engineFolder.path() / "logs", AppDiagnosticsLogger::defaultMaxFileBytes);
  RecordingAlarm engine({platform::Clock::system(), notifications, hook, diagnostics, std::chrono::hours(1)});
  auto env = environment();
  env.reportAlarm = [&](const RecordingAlarmEvent& event) {
    reports_.push_back(event.detail);
    engine.report(event, RecordingAlarmOrigin::app);
  };
  env.resumeInterruptedRecording = [&](const InterruptedRecording& record, std::function<void(bool)> started) {
    resumed_.push_back(record.sessionFolder.filename().string());
    fs::create_directories(root_ / "resumed");
    engine.recordingStarted(root_ / "resumed", now(), true, [] {
      return RecordingSourceFreshness{std::nullopt, std::nullopt, true};
    });
    started(true);
  };
  InterruptedCaptureRepair repairer(env);
  std::vector<InterruptedSessionRecovery::Handover> handed;
  platform::TaskRoot sweepTasks;
  InterruptedSessionRecovery::Environment sweepEnv;
  sweepEnv.tasks = sweepTasks;
  sweepEnv.dataDirectory = [this] { return root_; };
  sweepEnv.isRecordingIdle = [] { return true; };
  sweepEnv.exclusions = [] { return InterruptedSessionRecovery::Exclusions{}; };
  sweepEnv.process = [&](const InterruptedSessionRecovery::Handover& handover, std::function<void()> done) {
    handed.push_back(handover);
    done();
  };
  sweepEnv.after = [](double, std::function<void()>) {};
  InterruptedSessionRecovery sweep(sweepEnv);
  bool keyChecked = false, done = false;
  LaunchRecovery::Steps steps;
  steps.repairInterruptedCaptures = [&](std::function<void()> next) {
    repairer.repairInterruptedCaptures(next);
  };
  steps.waitForGeminiKeyCheck = [&](std::function<void()> next) {
    keyChecked = true;
    next();
  };
  steps.recoverInterruptedSessions = [&](std::function<void()> next) {
    EXPECT_TRUE(keyChecked);
    sweep.recoverInterruptedSessions(next);
  };
  LaunchRecovery::run(steps, [&] { done = true; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return done; }, 60'000));
  engine.waitUntilIdle();

  // Repaired: the header describes every whole frame in the file.
  const auto header = platform::WavFile::readHeader(wav);
  EXPECT_FALSE(platform::WavRepair::plan(header, platform::WavRepair::followedByKnownChunk(wav, header)));
  EXPECT_EQ(resumed_, std::vector<std::string>{folder.filename().string()});
  // Told: the microphone is live again, and the user's notification says so.
  ASSERT_EQ(reports_.size(), 1u);
  const auto posted = notifications.bodies();
  ASSERT_FALSE(posted.empty());
  EXPECT_NE(posted.back().find("Recording resumed automatically in a new session."), std::string::npos)
      << posted.back();
  // The cut is measured from the moments recorded, not from whole-second time stamps.
  const auto events = CaptureEventEntry::readAll(folder);
  const auto interrupted = std::find_if(events.begin(), events.end(), [](const CaptureEventEntry& entry) {
    return entry.kind == "interrupted";
  });
  ASSERT_NE(interrupted, events.end());
  const double recordedSeconds = std::stod(interrupted->fields.at("recordedSeconds"));
  const double audioSeconds = std::stod(interrupted->fields.at("audioSeconds"));
  // The recording ran from before its start returned to the kill; a busy machine may take a while to
  // hand over the first audio, so that bound, not the audio's length, is the measure.
  EXPECT_GE(recordedSeconds, audioSeconds - 0.05);
  EXPECT_LT(recordedSeconds, sinceStart + 0.25)
      << "the child's audio began " << sinceFirstAudio << " s before the kill";
  // Then handed to processing as a cut session.
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].audioURL, wav);
  EXPECT_GT(handed[0].duration, 0.5);
  if (handed[0].road == InterruptedSessionRecovery::Handover::Road::fullProcessing) {
    ASSERT_TRUE(handed[0].captureNotice);
    EXPECT_NE(handed[0].captureNotice->find("when Murmelvane quit unexpectedly"), std::string::npos);
  }
}

}  // namespace
}  // namespace murmelvane::app
