// Recordings cut by an abrupt end: which folders are candidates, what an inspection repairs,
// records and marks, and that a folder whose writer still runs (paused for longer than any
// staleness limit) is never touched.
// label: integration
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "core/session/CaptureEventEntry.h"
#include "core/session/CaptureIntegrity.h"
#include "core/session/InterruptedRecording.h"
#include "core/session/SessionFileNames.h"
#include "platform/Json.h"
#include "platform/TempDir.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

namespace fs = std::filesystem;
using platform::Dates;
using platform::Json;
using platform::TimePoint;

TimePoint wallNow() {
  return std::chrono::system_clock::now();
}

void setModified(const fs::path& path, TimePoint time) {
  const auto since = time.time_since_epoch();
  const auto secondsPart = std::chrono::duration_cast<std::chrono::seconds>(since);
  const timespec times[2] = {
      {secondsPart.count(), 0},
      {secondsPart.count(), static_cast<long>((since - secondsPart).count() % 1'000'000'000)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A WAV file whose header still carries the sizes of an early update: 1 s of audio at 16 kHz, the
// header saying none.
void writeCutWav(const fs::path& path) {
  testing::writeWav(path, testing::tone(1.0, 0.3), 16000);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(40);
  const char zero[4] = {0, 0, 0, 0};
  file.write(zero, 4);
}

std::string fileBytes(const fs::path& path) {
  return testing::readFile(path);
}

class InterruptedRecordingTest : public ::testing::Test {
 protected:
  fs::path session(const std::string& relative, const Json& health, TimePoint healthModified) {
    const fs::path folder = root_.path() / relative;
    fs::create_directories(folder);
    platform::JsonFile::writePretty(folder / SessionFileNames::recordingHealth, health);
    setModified(folder / SessionFileNames::recordingHealth, healthModified);
    return folder;
  }
  static Json runningHealth(TimePoint updatedAt) {
    return Json{{"isRecording", true},
                {"status", "recording"},
                {"updatedAt", Dates::iso8601(updatedAt, true)},
                {"recordingStartTime", Dates::iso8601(updatedAt - std::chrono::seconds(100), true)},
                {"effectiveDurationSeconds", 100},
                {"keptKey", "kept"}};
  }

  platform::TempDir root_;
};

TEST_F(InterruptedRecordingTest, CandidateWalkStopsAtSessionFoldersAndHonoursAgeExclusionAndDiscards) {
  const TimePoint now = wallNow();
  const double week = 604800;
  const auto fresh = now - std::chrono::hours(1);
  session("a", runningHealth(fresh), fresh);
  session("a/nested", runningHealth(fresh), fresh);
  session("2024/05/b", runningHealth(fresh), fresh);
  const fs::path discarded = session("c", runningHealth(fresh), fresh);
  std::ofstream(discarded / ".discarded.json") << "{}";
  const fs::path excluded = session("d", runningHealth(fresh), fresh);
  session("old", runningHealth(fresh), now - std::chrono::seconds(static_cast<long>(week) + 1));
  session("edge", runningHealth(fresh), now - std::chrono::seconds(static_cast<long>(week)));
  session(".hidden/f", runningHealth(fresh), fresh);

  const auto found =
      InterruptedRecording::candidateFolders(root_.path(), now, {excluded.lexically_normal().string()}, week);
  std::set<fs::path> names;
  for (const auto& folder : found) names.insert(fs::relative(folder, root_.path()));
  EXPECT_EQ(names, (std::set<fs::path>{"a", "2024/05/b", "edge"}));
  EXPECT_TRUE(InterruptedRecording::candidateFolders(root_.path() / "missing", now, {}, week).empty());
}

TEST_F(InterruptedRecordingTest, InspectionRepairsRecordsAndMarksOnce) {
  // Whole seconds, so that the dates written with milliseconds read back exactly.
  const TimePoint now = std::chrono::floor<std::chrono::seconds>(wallNow());
  const TimePoint updatedAt = now - std::chrono::minutes(10);
  const fs::path folder = session("Weekly sync", runningHealth(updatedAt), updatedAt);
  writeCutWav(folder / "recording.wav");
  // Touched after the writer's last heartbeat (a copy, a backup restored): the cut stays where the
  // writer left it.
  setModified(folder / "recording.wav", updatedAt + std::chrono::seconds(30));
  std::ofstream(folder / "Team sync.transcript.md") << "text";

  const auto found = InterruptedRecording::inspect(folder, now, true, 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->audioURL, folder / "recording.wav");
  EXPECT_EQ(found->cutAt, updatedAt);
  EXPECT_NEAR(found->recordedSeconds, 100, 0.01);
  EXPECT_NEAR(found->audioSeconds.value_or(-1), 1.0, 0.001);
  EXPECT_TRUE(found->cutTimeKnown);
  EXPECT_FALSE(found->readOnly);
  ASSERT_TRUE(found->repair);
  EXPECT_TRUE(found->repair->repaired);
  EXPECT_TRUE(found->alreadyProcessed);
  EXPECT_EQ(found->noticeText("UTC"),
            "The previous recording was cut at " + Dates::format(found->cutAt, "HH:mm", "UTC") +
                " (Murmelvane quit unexpectedly); 1 s of audio was saved in \u201cWeekly sync\u201d.");

  const auto events = CaptureEventEntry::readAll(folder);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, "wav-repaired");
  EXPECT_EQ(events[0].fields.at("durationSeconds"), "1.000");
  EXPECT_EQ(events[1].kind, "interrupted");
  EXPECT_EQ(events[1].code, "previousRecordingInterrupted");
  EXPECT_EQ(events[1].severity, "critical");
  EXPECT_EQ(events[1].origin, "app");
  EXPECT_EQ(events[1].fields.at("recordedSeconds"), "100.000");
  EXPECT_EQ(events[1].fields.at("audioSeconds"), "1.000");
  EXPECT_FALSE(events[1].fields.contains("repairError"));

  const auto health = platform::JsonFile::readObject(folder / SessionFileNames::recordingHealth);
  EXPECT_EQ(health.object["isRecording"], false);
  EXPECT_EQ(health.object["status"], "interrupted");
  EXPECT_EQ(health.object["keptKey"], "kept");
  EXPECT_EQ(health.object["interruptionDetectedAt"], Dates::iso8601(now, true));
  EXPECT_EQ(health.object["updatedAt"], Dates::iso8601(updatedAt, true));

  EXPECT_FALSE(InterruptedRecording::inspect(folder, now, true, 0));
  EXPECT_EQ(CaptureEventEntry::readAll(folder).size(), 2u);
}

// A recording stopped because its folder went away is told as such, never as a crash: from its own
// final state where that reached the disk (an unmount the files outlived), or from when the
// application saw the folder go (a pulled disk, whose health file still says it records).
TEST_F(InterruptedRecordingTest, ARecordingWhoseFolderWentAwayIsToldAsSuch) {
  const TimePoint now = std::chrono::floor<std::chrono::seconds>(wallNow());
  const TimePoint updatedAt = now - std::chrono::minutes(10);

  Json stopped = runningHealth(updatedAt);
  stopped["isRecording"] = false;
  stopped["status"] = "folderUnavailable";
  stopped["folderUnavailable"] = true;
  const fs::path unmounted = session("Unmounted", stopped, updatedAt);
  testing::writeWav(unmounted / "recording.wav", testing::tone(2.0, 0.3), 16000);
  const auto told = InterruptedRecording::inspect(unmounted, now, true, 0);
  ASSERT_TRUE(told);
  EXPECT_TRUE(told->folderUnavailable);
  EXPECT_EQ(told->cutAt, updatedAt);
  EXPECT_EQ(told->noticeText("UTC"),
            "The previous recording stopped at " + Dates::format(updatedAt, "HH:mm", "UTC") +
                " because its folder was no longer available (its disk was removed or unmounted); 2 s of "
                "audio was saved in \u201cUnmounted\u201d.");
  EXPECT_EQ(CaptureEventEntry::readAll(unmounted).back().fields.at("cause"), "folderUnavailable");
  EXPECT_FALSE(InterruptedRecording::inspect(unmounted, now, true, 0)) << "told once";

  // Renamed under the recording, the folder is on its disk still: no disk went anywhere.
  Json moved = stopped;
  moved["folderMoved"] = true;
  const fs::path renamed = session("Renamed", moved, updatedAt);
  testing::writeWav(renamed / "recording.wav", testing::tone(2.0, 0.3), 16000);
  const auto toldMoved = InterruptedRecording::inspect(renamed, now, true, 0);
  ASSERT_TRUE(toldMoved);
  EXPECT_TRUE(toldMoved->folderMoved);
  EXPECT_EQ(toldMoved->noticeText("UTC"), "The previous recording stopped at " +
                                              Dates::format(updatedAt, "HH:mm", "UTC") +
                                              " because its folder was moved or renamed; 2 s of audio was saved "
                                              "in \u201cRenamed\u201d.");

  const TimePoint gone = updatedAt + std::chrono::seconds(4);
  const fs::path pulled = session("Pulled", runningHealth(updatedAt), updatedAt);
  writeCutWav(pulled / "recording.wav");
  const auto remembered = InterruptedRecording::inspect(pulled, now, true, 0, gone);
  ASSERT_TRUE(remembered);
  EXPECT_TRUE(remembered->folderUnavailable);
  EXPECT_EQ(remembered->cutAt, gone);
  EXPECT_NEAR(remembered->recordedSeconds, 104, 0.01);
  EXPECT_TRUE(remembered->noticeText("UTC").starts_with(
      "The previous recording stopped at " + Dates::format(gone, "HH:mm", "UTC") + " because its folder"));
  // A folder its disk refused to write stays where it was: its cause is logged as such, for the words
  // of the processing that follows.
  const fs::path refused = session("Refused", runningHealth(updatedAt), updatedAt);
  writeCutWav(refused / "recording.wav");
  const auto unwritable = InterruptedRecording::inspect(refused, now, true, 0, gone, true);
  ASSERT_TRUE(unwritable);
  EXPECT_TRUE(unwritable->folderNotWritable);
  EXPECT_EQ(CaptureEventEntry::readAll(refused).back().fields.at("cause"), "folderNotWritable");
  const CaptureIntegrity integrity(CaptureEventEntry::readAll(refused), std::nullopt);
  ASSERT_TRUE(integrity.interruption);
  EXPECT_TRUE(integrity.interruption->folderUnavailable);
  EXPECT_TRUE(integrity.interruption->folderNotWritable);

  // A plain stop is no cut, whatever else its health file holds.
  Json plain = stopped;
  plain["folderUnavailable"] = false;
  plain["status"] = "stopped";
  const fs::path ended = session("Ended", plain, updatedAt);
  testing::writeWav(ended / "recording.wav", testing::tone(2.0, 0.3), 16000);
  EXPECT_FALSE(InterruptedRecording::inspect(ended, now, true, 0));
  EXPECT_EQ(CaptureEventEntry::readAll(pulled).back().fields.at("cause"), "folderUnavailable");
}

TEST_F(InterruptedRecordingTest, TheCutIsTheWritersLastHeartbeat) {
  const TimePoint now = std::chrono::floor<std::chrono::milliseconds>(wallNow());
  const TimePoint daysAgo = now - std::chrono::hours(72);
  struct Case {
    const char* name;
    Json health;
    TimePoint healthWritten;
    TimePoint expected;
    bool known;
  };
  const Json running{{"isRecording", true}};
  Json heartbeat = running;
  heartbeat["updatedAt"] = Dates::iso8601(std::chrono::floor<std::chrono::seconds>(daysAgo), true);
  Json measured = heartbeat;
  measured["effectiveDurationMeasuredAt"] = Dates::iso8601(daysAgo, true);
  Json unreadable = running;
  unreadable["updatedAt"] = "yesterday";
  const Case cases[] = {
      {"whole seconds of updatedAt", heartbeat, daysAgo, std::chrono::floor<std::chrono::seconds>(daysAgo), true},
      {"the exact instant of the same heartbeat", measured, daysAgo, daysAgo, true},
      // The health file's own time stands in, but says it is no heartbeat: a copy made now moves it.
      {"no date: the health file's own time", running, daysAgo, daysAgo, false},
      {"a date that does not read", unreadable, daysAgo, daysAgo, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    const fs::path folder = session("beat" + std::to_string(index++), c.health, c.healthWritten);
    writeCutWav(folder / "recording.wav");
    // The WAV was touched just now (the tool's repair, a copy): that is no cut.
    setModified(folder / "recording.wav", now);
    const auto found = InterruptedRecording::inspect(folder, now, false, 0);
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->cutAt, c.expected) << c.name;
    EXPECT_EQ(found->cutTimeKnown, c.known) << c.name;
    EXPECT_EQ(found->noticeText("UTC").find("at a time its health file does not tell") != std::string::npos, !c.known)
        << found->noticeText("UTC");
    // It ran at least as long as the audio it left.
    EXPECT_GE(found->recordedSeconds, found->audioSeconds.value_or(-1)) << c.name;
  }
}

TEST_F(InterruptedRecordingTest, FoldersThatDoNotClaimARunningRecordingAreLeftAlone) {
  const TimePoint now = wallNow();
  const Json healths[] = {
      Json{{"isRecording", false}},
      Json{{"status", "recording"}},
      Json{{"isRecording", "true"}},
      Json{{"isRecording", true}, {"status", "interrupted"}},
  };
  int index = 0;
  for (const Json& health : healths) {
    const fs::path folder = session("s" + std::to_string(index++), health, now);
    writeCutWav(folder / "recording.wav");
    const std::string before = fileBytes(folder / "recording.wav");
    EXPECT_FALSE(InterruptedRecording::inspect(folder, now, false, 0)) << health.dump();
    EXPECT_EQ(fileBytes(folder / "recording.wav"), before);
    EXPECT_FALSE(fs::exists(folder / CaptureEventEntry::fileName));
  }
  const fs::path broken = root_.path() / "broken";
  fs::create_directories(broken);
  std::ofstream(broken / SessionFileNames::recordingHealth) << "{\"isRecording\": tr";
  EXPECT_FALSE(InterruptedRecording::inspect(broken, now, false, 0));
  EXPECT_EQ(fileBytes(broken / SessionFileNames::recordingHealth), "{\"isRecording\": tr");
}

TEST_F(InterruptedRecordingTest, WithoutAudioOrDatesTheCutIsNowAndTheFirstAudioNameWins) {
  const TimePoint now = wallNow();
  const fs::path bare = session("bare", Json{{"isRecording", true}}, now);
  std::ofstream(bare / ".recording.wav") << "hidden";
  const auto found = InterruptedRecording::inspect(bare, now, true, 0);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->audioURL);
  EXPECT_EQ(found->cutAt, now);
  EXPECT_FALSE(found->audioSeconds) << "no audio file is no measure of the audio";
  EXPECT_FALSE(found->alreadyProcessed);

  const fs::path two = session("two", Json{{"isRecording", true}, {"effectiveDurationSeconds", "12"}}, now);
  writeCutWav(two / "b.recording.wav");
  std::ofstream(two / "a.recording.wav") << "not a wav file at all";
  const auto chosen = InterruptedRecording::inspect(two, now + std::chrono::minutes(1), true, 0);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->audioURL, two / "a.recording.wav");
  EXPECT_FALSE(chosen->repair);
  ASSERT_TRUE(chosen->repairError);
  EXPECT_EQ(CaptureEventEntry::readAll(two).back().fields.at("repairError"), *chosen->repairError);
  EXPECT_FALSE(chosen->audioSeconds);
  EXPECT_FALSE(CaptureEventEntry::readAll(two).back().fields.contains("audioSeconds"));
  EXPECT_NE(chosen->noticeText("UTC").find("; how much audio was saved in \u201ctwo\u201d could not be measured."),
            std::string::npos)
      << chosen->noticeText("UTC");
}

// A header the repair refuses to cut by (its block align fits no frame of its format) holds audio
// all the same: it is never told as none.
TEST_F(InterruptedRecordingTest, AudioBehindARefusedHeaderIsNotMeasuredAsNone) {
  const TimePoint now = wallNow();
  const fs::path folder = session("refused", runningHealth(now - std::chrono::minutes(5)), now);
  writeCutWav(folder / "recording.wav");
  {
    std::fstream file(folder / "recording.wav", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(32);
    file.write("\xff\xff", 2);  // block align 65,535
  }
  const std::string before = fileBytes(folder / "recording.wav");
  const auto found = InterruptedRecording::inspect(folder, now, false, 0);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->repairError);
  EXPECT_FALSE(found->audioSeconds);
  EXPECT_FALSE(found->readOnly);
  EXPECT_EQ(fileBytes(folder / "recording.wav"), before);
  EXPECT_EQ(found->noticeText("UTC").find("0 s"), std::string::npos) << found->noticeText("UTC");
}

TEST_F(InterruptedRecordingTest, ALiveWriterPausedLongerThanTheStaleLimitIsNeverRepaired) {
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(writer, 0);
  std::optional<std::uint64_t> ticks;
  for (int attempt = 0; attempt < 200 && !ticks; ++attempt)
    ticks = platform::RecordingWriterIdentity::startTicksOf(writer);
  ASSERT_TRUE(ticks);

  // The other program paused its recording a minute ago: neither the health file nor the audio
  // has changed since, which alone would read as a crash.
  const TimePoint pausedAt = wallNow() - std::chrono::minutes(1);
  Json health = runningHealth(pausedAt);
  health["status"] = "paused";
  health["isPaused"] = true;
  platform::RecordingWriterIdentity{writer, *ticks, platform::RecordingWriterIdentity::currentBootID()}.addTo(
      health, "command-line", 5);
  const fs::path folder = session("live", health, pausedAt);
  writeCutWav(folder / "recording.wav");
  setModified(folder / "recording.wav", pausedAt);
  const std::string audio = fileBytes(folder / "recording.wav");
  const std::string healthText = fileBytes(folder / SessionFileNames::recordingHealth);

  EXPECT_TRUE(InterruptedRecording::isStillBeingWritten(folder / "recording.wav", health, wallNow(), 0));
  EXPECT_FALSE(InterruptedRecording::inspect(folder, wallNow(), true, 0));
  EXPECT_EQ(fileBytes(folder / "recording.wav"), audio);
  EXPECT_EQ(fileBytes(folder / SessionFileNames::recordingHealth), healthText);
  EXPECT_FALSE(fs::exists(folder / CaptureEventEntry::fileName));

  // Once that writer has ended, the same folder is an interrupted recording.
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  EXPECT_FALSE(InterruptedRecording::isStillBeingWritten(folder / "recording.wav", health, wallNow(), 0));
  EXPECT_TRUE(InterruptedRecording::inspect(folder, wallNow(), true, 0));
}

TEST_F(InterruptedRecordingTest, ThisProcessAsWriterFallsBackToTheFileItself) {
  const TimePoint now = wallNow();
  Json health = runningHealth(now);
  platform::RecordingWriterIdentity::current().addTo(health, "application", 5);
  const fs::path folder = session("own", health, now);
  writeCutWav(folder / "recording.wav");
  setModified(folder / "recording.wav", now - std::chrono::seconds(3));
  // Changed 3 s ago, size steady over the settle time: not being written.
  EXPECT_FALSE(InterruptedRecording::isStillBeingWritten(folder / "recording.wav", health, now, 0.01));
  setModified(folder / "recording.wav", now - std::chrono::seconds(10));
  EXPECT_FALSE(InterruptedRecording::isStillBeingWritten(folder / "recording.wav", health, now, 0));
}

}  // namespace
}  // namespace murmelvane
