// label: integration
// The recovery sweep on real session folders: which sessions it picks, the road each one takes
// (cut sessions included), its notification, and how it yields to a recording.
#include "app/coordinator/InterruptedSessionRecovery.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "app/coordinator/InterruptedCaptureFailure.h"
#include "core/session/CaptureEventEntry.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "platform/audio/WavFile.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Road = InterruptedSessionRecovery::Handover::Road;

fs::file_time_type recoveryFileTime(platform::TimePoint time) {
  return std::chrono::time_point_cast<fs::file_time_type::duration>(std::chrono::file_clock::from_sys(time));
}

class InterruptedSessionRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MainThread::resetForTesting();
    root_ = home_.path() / "Recordings";
    fs::create_directories(root_);
  }

  // A session folder with `seconds` of audio, last changed `age` before now.
  fs::path session(const std::string& relative, std::chrono::seconds age, double seconds = 2,
                   const std::string& audioName = "recording.wav") {
    const fs::path folder = root_ / relative;
    fs::create_directories(folder);
    testing::writeWav(folder / audioName, testing::tone(seconds, 0.3f), 16000);
    age_[folder] = age;
    return folder;
  }
  // Folder times are set last: writing a file into a folder changes its time.
  void stamp() {
    for (const auto& [folder, age] : age_) fs::last_write_time(folder, recoveryFileTime(now_ - age));
  }
  std::vector<std::string> names(const std::vector<InterruptedSessionRecovery::Candidate>& found) const {
    std::vector<std::string> result;
    for (const auto& candidate : found)
      result.push_back(candidate.audioURL.parent_path().lexically_relative(root_).string());
    return result;
  }

  testing::TemporaryHome home_;
  fs::path root_;
  platform::TimePoint now_ =
      std::chrono::time_point_cast<platform::TimePoint::duration>(std::chrono::system_clock::now());
  std::map<fs::path, std::chrono::seconds> age_;
};

TEST_F(InterruptedSessionRecoveryTest, PicksTheThreeNewestUnfinishedSessions) {
  session("2026/12/10/09-00", 5h);
  session("2026/12/10/10-00", 4h);
  session("2026/12/10/11-00", 3h);
  session("2026/12/10/12-00", 2h, 2, "recording.m4a");  // a converted recording counts too
  session("2026/12/10/13-00", 1h);
  stamp();
  const auto found = InterruptedSessionRecovery::candidates(root_, {}, now_);
  EXPECT_EQ(names(found),
            (std::vector<std::string>{"2026/12/10/13-00", "2026/12/10/12-00", "2026/12/10/11-00"}));
  // The recording date comes from the folder's date tree.
  const auto civil = platform::Dates::civil(found.front().recordedAt);
  EXPECT_EQ(civil.hour, 13);
  EXPECT_EQ(civil.day, 10);
}

TEST_F(InterruptedSessionRecoveryTest, LeavesFinishedSkippedAndOldSessionsAlone) {
  session("2026/12/01/09-00", std::chrono::hours(24 * 8));
  testing::writeFile(session("2026/12/10/09-01", 1h) / ".processing-complete.json", "{}");
  testing::writeFile(session("2026/12/10/09-02", 1h) / "transcript.md", "# T\n");
  testing::writeFile(session("2026/12/10/09-03", 1h) / "error.txt", "failed\n");
  testing::writeFile(session("2026/12/10/09-04", 1h) / ".discarded.json", "{}");
  testing::writeFile(session("2026/12/10/09-05", 1h) / "metadata.json",
                     R"({"processingMode": "record-only"})");
  const fs::path tiny = session("2026/12/10/09-06", 1h);
  fs::resize_file(tiny / "recording.wav", 4096);
  const fs::path current = session("2026/12/10/09-07", 1h);
  const fs::path processing = session("2026/12/10/09-08", 1h);
  const fs::path discarded = session("2026/12/10/09-09", 1h);
  // A metadata file that does not parse says nothing about the mode: the session is recovered.
  testing::writeFile(session("2026/12/10/09-10", 1h) / "metadata.json", "{not json");
  stamp();

  InterruptedSessionRecovery::Exclusions exclusions;
  exclusions.currentAudioURL = current / "recording.wav";
  exclusions.processingSessionFolders = {processing.string()};
  exclusions.discardedKeys = {discarded.lexically_normal().string()};
  EXPECT_EQ(names(InterruptedSessionRecovery::candidates(root_, exclusions, now_, 10)),
            (std::vector<std::string>{"2026/12/10/09-10"}));
}

TEST_F(InterruptedSessionRecoveryTest, AudioRecapSessionsWaitForAUsableKey) {
  testing::writeFile(session("2026/12/10/09-00", 1h) / "metadata.json", R"({"processingMode": "gemini"})");
  testing::writeFile(session("2026/12/10/10-00", 2h) / "metadata.json", R"({"processingMode": "hybrid"})");
  stamp();
  InterruptedSessionRecovery::Exclusions exclusions;
  EXPECT_EQ(names(InterruptedSessionRecovery::candidates(root_, exclusions, now_)),
            (std::vector<std::string>{"2026/12/10/10-00"}));
  exclusions.geminiKeyUsable = true;
  EXPECT_EQ(names(InterruptedSessionRecovery::candidates(root_, exclusions, now_)),
            (std::vector<std::string>{"2026/12/10/09-00", "2026/12/10/10-00"}));
}

TEST_F(InterruptedSessionRecoveryTest, SkipsForeignTopLevelFoldersOnly) {
  session("models/whisper/2026/12/10/09-00", 1h);  // foreign: no year right below it, no recording folder
  session("client-work/2026/12/10/10-00", 2h);     // a recording folder
  session("Archive/2025/12/10/11-00", 3h);         // holds a year folder
  session("2026/12/10/models/12-00", 4h);          // deeper down nothing is foreign
  stamp();
  InterruptedSessionRecovery::Exclusions exclusions;
  exclusions.categorySlugs = {"client-work"};
  EXPECT_EQ(names(InterruptedSessionRecovery::candidates(root_, exclusions, now_, 10)),
            (std::vector<std::string>{"client-work/2026/12/10/10-00", "Archive/2025/12/10/11-00",
                                      "2026/12/10/models/12-00"}));
  EXPECT_TRUE(InterruptedSessionRecovery::isForeignTopLevelFolder(root_ / "models", root_, {}));
  EXPECT_FALSE(
      InterruptedSessionRecovery::isForeignTopLevelFolder(root_ / "Client Work", root_, {"client-work"}));
  EXPECT_FALSE(InterruptedSessionRecovery::isForeignTopLevelFolder(root_ / "2026", root_, {}));
}

TEST_F(InterruptedSessionRecoveryTest, ACutSessionTakesTheRoadItsSavedAudioAllows) {
  struct Case {
    double recorded;
    double audio;
    Road road;
    bool failure;
  };
  const Case cases[] = {
      {200, 15, Road::audioOnly, true},        // 15 s is below min(30, 20)
      {200, 25, Road::fullProcessing, false},  // enough audio: full processing with the cut notice
      {9, 1, Road::fullProcessing, false},     // the failure rule needs at least 10 s recorded
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index);
    const fs::path folder = session("2026/12/10/10-0" + std::to_string(index++), 1h, 2);
    const platform::TimePoint cutAt = now_ - 1h;
    CaptureEventEntry::append({cutAt,
                               "interrupted",
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               "cut",
                               {{"cutAt", platform::Dates::iso8601(cutAt, true)},
                                {"audioSeconds", std::to_string(c.audio)},
                                {"recordedSeconds", std::to_string(c.recorded)}}},
                              folder);
    const auto handover =
        InterruptedSessionRecovery::prepare({folder / "recording.wav", cutAt - 1h, now_ - 1h}, {});
    EXPECT_EQ(handover.road, c.road);
    EXPECT_EQ(handover.captureFailure != nullptr, c.failure);
    if (c.failure) {
      EXPECT_EQ(handover.duration, c.audio);
      EXPECT_EQ(handover.audioOnlyRequest().captureFailure, handover.captureFailure);
      EXPECT_NE(
          handover.captureFailure->description().find("only 15 s of audio reached the file in 3 min of "
                                                      "recording. No transcript or recap was generated."),
          std::string::npos)
          << handover.captureFailure->description();
    } else {
      ASSERT_TRUE(handover.captureNotice);
      EXPECT_NE(handover.captureNotice->find("when Murmelvane quit unexpectedly; "), std::string::npos);
      EXPECT_EQ(handover.recordingRequest().captureNotice, handover.captureNotice);
      EXPECT_EQ(handover.recordingRequest().endedAt, std::nullopt);
      EXPECT_EQ(handover.duration, c.audio);
    }
  }
}

// The notice tells the seconds the launch's alarm told, measured once when it found the cut: where
// that measure failed (a header nothing reads), it says so, never 0 s for audio that is there. A
// recording stopped because its folder went away says that, not that Murmelvane quit.
TEST_F(InterruptedSessionRecoveryTest, TheNoticeTellsTheAlarmsSecondsAndItsCause) {
  const platform::TimePoint cutAt = now_ - 1h;
  const auto cut = [&](const std::string& relative, std::map<std::string, std::string> fields) {
    const fs::path folder = session(relative, 1h, 4);
    fields["cutAt"] = platform::Dates::iso8601(cutAt, true);
    fields["recordedSeconds"] = "40.000";
    CaptureEventEntry::append({cutAt, "interrupted", std::nullopt, std::nullopt, std::nullopt, "cut", fields},
                              folder);
    return InterruptedSessionRecovery::prepare({folder / "recording.wav", cutAt - 1h, now_ - 1h}, {});
  };
  const std::string clock = platform::Dates::format(cutAt, "HH:mm", "");

  const auto unmeasured = cut("2026/12/10/11-00", {});
  EXPECT_EQ(unmeasured.road, Road::fullProcessing);
  EXPECT_EQ(unmeasured.captureFailure, nullptr) << "an unknown amount is no proof of lost audio";
  EXPECT_EQ(unmeasured.captureNotice,
            "The recording was cut at " + clock +
                " when Murmelvane quit unexpectedly; how much audio was saved could not be measured. The "
                "transcript and recap end there.");

  const auto measured = cut("2026/12/10/11-01", {{"audioSeconds", "4.000"}, {"cause", "quit"}});
  EXPECT_EQ(measured.captureNotice,
            "The recording was cut at " + clock +
                " when Murmelvane quit unexpectedly; 4 s of audio was saved. The transcript "
                "and recap end there.");

  const auto gone = cut("2026/12/10/11-02", {{"audioSeconds", "25.000"}, {"cause", "folderUnavailable"}});
  EXPECT_EQ(gone.captureNotice,
            "The recording stopped at " + clock +
                " because its folder was no longer available; 25 s of audio was saved. The "
                "transcript and recap end there.");
  const auto goneShort = cut("2026/12/10/11-03", {{"audioSeconds", "2.000"}, {"cause", "folderUnavailable"}});
  ASSERT_TRUE(goneShort.captureFailure);
  EXPECT_TRUE(goneShort.captureFailure->description().starts_with(
      "Recording failed: the recording stopped at " + clock +
      " because its folder was no longer available, and only "
      "2 s of audio reached the file in 40 s of recording."))
      << goneShort.captureFailure->description();

  // A disk turned read-only kept the folder where it was: the words say it could not be written.
  const auto unwritable = cut("2026/12/10/11-04", {{"audioSeconds", "25.000"}, {"cause", "folderNotWritable"}});
  EXPECT_EQ(unwritable.captureNotice,
            "The recording stopped at " + clock +
                " because its folder could no longer be written; 25 s of audio was saved. The "
                "transcript and recap end there.");
  const auto unwritableShort =
      cut("2026/12/10/11-05", {{"audioSeconds", "2.000"}, {"cause", "folderNotWritable"}});
  ASSERT_TRUE(unwritableShort.captureFailure);
  EXPECT_TRUE(unwritableShort.captureFailure->description().starts_with(
      "Recording failed: the recording stopped at " + clock +
      " because its folder could no longer be written, and only 2 s of audio reached the file in 40 s of "
      "recording."))
      << unwritableShort.captureFailure->description();
}

TEST_F(InterruptedSessionRecoveryTest, AnUncutSessionIsRepairedAndGoesByItsLength) {
  const fs::path shortOne = session("2026/12/10/09-00", 1h, 2);
  const fs::path longOne = session("2026/12/10/10-00", 1h, 4);
  // A header left as a crash leaves it: the data size still says nothing was written.
  {
    std::fstream file(longOne / "recording.wav", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(40);
    const char zero[4] = {0, 0, 0, 0};
    file.write(zero, 4);
  }
  const auto shortHandover =
      InterruptedSessionRecovery::prepare({shortOne / "recording.wav", now_ - 2h, now_ - 1h}, {});
  EXPECT_EQ(shortHandover.road, Road::audioOnly);
  EXPECT_EQ(shortHandover.captureFailure, nullptr);
  std::vector<std::string> events;
  const auto longHandover = InterruptedSessionRecovery::prepare(
      {longOne / "recording.wav", now_ - 2h, now_ - 1h},
      [&](const fs::path&, const std::string& kind, const std::string&,
          const std::map<std::string, std::string>&) { events.push_back(kind); });
  EXPECT_EQ(longHandover.road, Road::fullProcessing);
  EXPECT_NEAR(longHandover.duration, 4, 0.01);
  EXPECT_EQ(events, std::vector<std::string>{"wav-repaired"});
  EXPECT_NEAR(platform::WavFile::readHeader(longOne / "recording.wav").dataSize / 32000.0, 4, 0.01);
}

// The sweep itself, with the coordinator's side played by the test.
class RecoverySweepTest : public InterruptedSessionRecoveryTest {
 protected:
  InterruptedSessionRecovery::Environment environment() {
    InterruptedSessionRecovery::Environment env;
    env.dataDirectory = [this] { return root_; };
    env.isRecordingIdle = [this] { return !recording_; };
    env.exclusions = [] { return InterruptedSessionRecovery::Exclusions{}; };
    env.process = [this](const InterruptedSessionRecovery::Handover& handover, std::function<void()> done) {
      processed_.push_back(handover.audioURL.parent_path().filename().string());
      if (onProcess_) onProcess_();
      done();
    };
    env.postUserNotification = [this](const std::string& title, const std::string& body) {
      notifications_.push_back(title + ": " + body);
    };
    env.after = [this](double seconds, std::function<void()> work) {
      delays_.push_back(seconds);
      timers_.push_back(std::move(work));
    };
    env.printLine = [this](const std::string& line) { lines_.push_back(line); };
    env.tasks = tasks_;
    return env;
  }
  void sweep(InterruptedSessionRecovery& recovery) {
    bool finished = false;
    recovery.recoverInterruptedSessions([&] { finished = true; });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return finished; }, 20'000));
  }

  bool recording_ = false;
  std::function<void()> onProcess_;
  std::vector<std::string> processed_, notifications_, lines_;
  std::vector<double> delays_;
  std::vector<std::function<void()>> timers_;
  // The sweeps' work ends before the folders it reads go.
  platform::TaskRoot tasks_;
};

TEST_F(RecoverySweepTest, ProcessesNewestFirstAndTellsTheUser) {
  for (int i = 0; i < 5; ++i)
    session("2026/12/10/0" + std::to_string(i) + "-00", std::chrono::hours(5 - i), 4);
  stamp();
  InterruptedSessionRecovery recovery(environment());
  sweep(recovery);
  EXPECT_EQ(processed_, (std::vector<std::string>{"04-00", "03-00", "02-00"}));
  EXPECT_EQ(notifications_, std::vector<std::string>{
                                "Recovering Recordings: Queued 3 recent saved audio file(s) for recovery."});
  EXPECT_FALSE(recovery.isRunning());
  EXPECT_FALSE(recovery.isPending());
}

// A recording made with the command-line tool was never interrupted: the notice says it is being
// processed, and, in Audio Recap, that its audio goes to Gemini.
TEST_F(RecoverySweepTest, TheToolsRecordingsAreAnnouncedAsProcessedAndWhereTheirAudioGoes) {
  testing::writeFile(session("2026/12/10/09-00", 1h, 4) / ".recording-health.json",
                     R"({"writer": "command-line", "pid": 1})");
  session("2026/12/10/08-00", 2h, 4);
  stamp();
  bool toGemini = true;
  auto env = environment();
  env.sendsAudioToGemini = [&toGemini] { return toGemini; };
  InterruptedSessionRecovery recovery(env);
  sweep(recovery);
  EXPECT_EQ(processed_, (std::vector<std::string>{"09-00", "08-00"}));
  EXPECT_EQ(notifications_,
            std::vector<std::string>{
                "Processing Recordings: Processing 1 recording made with the command-line tool "
                "and recovering 1 interrupted recording. In Audio Recap their audio is sent to "
                "Gemini, which writes the recap."});

  // The wording by what was found; Gemini only where the audio goes there.
  using Candidate = InterruptedSessionRecovery::Candidate;
  const Candidate tool{root_ / "a/recording.wav", now_, now_, Candidate::Origin::recordedByTool};
  const Candidate cut{root_ / "b/recording.wav", now_, now_, Candidate::Origin::interrupted};
  const Candidate imported{root_ / "c/recording.m4a", now_, now_, Candidate::Origin::imported};
  const struct {
    std::vector<Candidate> found;
    bool gemini;
    std::string title, body;
  } cases[] = {
      {{cut, cut}, false, "Recovering Recordings", "Queued 2 recent saved audio file(s) for recovery."},
      {{tool}, false, "Processing Recordings", "Processing 1 recording made with the command-line tool."},
      {{tool, tool},
       true,
       "Processing Recordings",
       "Processing 2 recordings made with the command-line tool. In Audio Recap their audio is sent to "
       "Gemini, "
       "which writes the recap."},
      {{imported, imported}, false, "Processing Recordings", "Processing 2 imported recordings."},
      {{tool, imported}, false, "Processing Recordings",
       "Processing 1 recording made with the command-line tool and 1 imported recording."},
      {{tool, imported, cut}, false, "Processing Recordings",
       "Processing 1 recording made with the command-line tool, 1 imported recording and recovering 1 "
       "interrupted recording."},
      {{cut},
       true,
       "Recovering Recordings",
       "Queued 1 recent saved audio file(s) for recovery. In Audio Recap their audio is sent to Gemini, "
       "which "
       "writes the recap."},
  };
  for (const auto& c : cases) {
    const auto [title, body] = InterruptedSessionRecovery::queuedNotice(c.found, c.gemini);
    EXPECT_EQ(title, c.title) << c.body;
    EXPECT_EQ(body, c.body);
  }
}

// A file brought in with the tool's import before the first start is found by its metadata and
// named as imported, not as a recording that was cut.
TEST_F(RecoverySweepTest, AnImportedRecordingIsAnnouncedAsImported) {
  testing::writeFile(session("2026/12/10/09-00", 1h, 4) / "metadata.json",
                     R"({"imported": true, "importSource": "/home/someone/meeting.m4a"})");
  stamp();
  InterruptedSessionRecovery recovery(environment());
  sweep(recovery);
  EXPECT_EQ(processed_, (std::vector<std::string>{"09-00"}));
  EXPECT_EQ(notifications_, std::vector<std::string>{"Processing Recordings: Processing 1 imported recording."});
}

TEST_F(RecoverySweepTest, NothingFoundPostsNothing) {
  InterruptedSessionRecovery recovery(environment());
  sweep(recovery);
  EXPECT_TRUE(processed_.empty());
  EXPECT_TRUE(notifications_.empty());
}

TEST_F(RecoverySweepTest, WaitsForTheRecordingAndStopsWhenOneStarts) {
  for (int i = 0; i < 3; ++i)
    session("2026/12/10/0" + std::to_string(i) + "-00", std::chrono::hours(5 - i), 4);
  stamp();
  InterruptedSessionRecovery recovery(environment());

  recording_ = true;
  sweep(recovery);
  EXPECT_EQ(lines_,
            std::vector<std::string>{"Deferring interrupted session recovery until the recording stops"});
  EXPECT_TRUE(recovery.isPending());
  EXPECT_TRUE(processed_.empty());

  // The end of the recording brings the sweep back 3 s later; a recording that starts while the
  // second session is processed lets it finish but stops the third.
  recording_ = false;
  recovery.recordingEnded();
  EXPECT_FALSE(recovery.isPending());
  ASSERT_EQ(delays_, std::vector<double>{3});
  onProcess_ = [this] {
    if (processed_.size() == 2) recording_ = true;
  };
  timers_.front()();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !recovery.isRunning() && processed_.size() >= 2; },
                                              20'000));
  EXPECT_EQ(processed_, (std::vector<std::string>{"02-00", "01-00"}));
  EXPECT_EQ(lines_.back(), "Stopping interrupted session recovery because a new recording started");
  EXPECT_TRUE(recovery.isPending());

  // A sweep asked for while one runs is put off as well; a recording end without anything pending
  // starts nothing.
  recovery.recordingEnded();
  EXPECT_EQ(delays_.size(), 2u);
  recovery.recordingEnded();
  EXPECT_EQ(delays_.size(), 2u);
}

TEST_F(RecoverySweepTest, AFolderStillBeingWrittenIsDropped) {
  const fs::path live = session("2026/12/10/09-00", 0s, 4);
  session("2026/12/10/08-00", 1h, 4);
  stamp();
  // The health file names this very process as the writer, which is still running.
  testing::writeFile(
      live / ".recording-health.json",
      platform::Json{{"isRecording", true}, {"pid", static_cast<long long>(::getpid())}}.dump());
  fs::last_write_time(live, recoveryFileTime(now_));
  InterruptedSessionRecovery::Candidate candidate{live / "recording.wav", now_ - 1h, now_};
  // Whatever the writer check decides for this process, a file that grows is never taken.
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    while (!stop) {
      std::ofstream(live / "recording.wav", std::ios::app | std::ios::binary) << std::string(3200, '\0');
      std::this_thread::sleep_for(100ms);
    }
  });
  EXPECT_TRUE(InterruptedSessionRecovery::isStillLive(candidate,
                                                      platform::TimePoint(std::chrono::system_clock::now())));
  stop = true;
  writer.join();
  InterruptedSessionRecovery::Candidate old{live / "recording.wav", now_ - 1h, now_ - 1h};
  EXPECT_FALSE(InterruptedSessionRecovery::isStillLive(old, now_));
}

}  // namespace
}  // namespace murmelvane::app
