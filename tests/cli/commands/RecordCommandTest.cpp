// The record command run as the built tool on a private PulseAudio server (a tone on the default
// input, a null sink as the default output): stopped by SIGINT, by --duration and by kill -9
// followed by the repair; the files, the JSON answers, the health file and the channel activity.
// label: integration
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/record/RecordingTerminal.h"
#include "cli/record/RecordingToolFixture.h"
#include "core/session/DataDirectoryUse.h"
#include "core/session/InterruptedRecording.h"
#include "platform/FileLock.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "platform/audio/AudioFileDuration.h"
#include "platform/audio/RecorderError.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavRepair.h"
#include "support/PrivateMounts.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;

using RecordCommandTest = testsupport::RecordingToolFixture;

TEST_F(RecordCommandTest, RecordsMicrophoneAndSystemAudioUntilInterrupted) {
  const fs::path played = tone(2);
  const auto running = spawnTool({"record", "--json", "--language", "en"}, "record");
  const Json started = waitForStart(running);
  ASSERT_EQ(started["event"], "recording_started");
  EXPECT_EQ(started["systemAudioRequested"], true);
  EXPECT_EQ(started["systemAudioActive"], true);
  EXPECT_EQ(started["localRemoteDiarization"], true);
  // Recorded for as long again as the tone plays out, and for three seconds at least.
  const fs::path wav = started["audioFile"].get<std::string>();
  const double beforeTone = testing::recordedSeconds(wav);
  pulse_.play(played);
  ASSERT_TRUE(testing::waitForRecordedSeconds(wav, std::max(beforeTone + 1.5, 3.2)))
      << testing::readFile(running.err);
  ::kill(running.pid, SIGINT);
  ASSERT_EQ(wait(running), 0) << testing::readFile(running.out) << testing::readFile(running.err);

  const Json result = platform::JsonFile::parse(testing::readFile(running.out));
  ASSERT_TRUE(result.is_object()) << testing::readFile(running.out);
  const fs::path folder = result["fullPath"].get<std::string>();
  EXPECT_EQ(folder, fs::path(started["fullPath"].get<std::string>()));
  EXPECT_EQ(result["audioFile"], "recording.m4a");
  EXPECT_EQ(result["systemAudio"], true);
  EXPECT_EQ(result["pid"], running.pid);
  const double duration = result["durationSeconds"];
  EXPECT_GT(duration, 3);
  EXPECT_TRUE(fs::exists(folder / "tags.txt"));
  EXPECT_FALSE(fs::exists(folder / "recording.wav"));

  const Json health = readJson(folder / ".recording-health.json");
  EXPECT_EQ(health["status"], "stopped");
  EXPECT_EQ(health["writer"], "command-line");
  EXPECT_EQ(health["pid"], running.pid);
  EXPECT_EQ(health["audioFile"], "recording.wav");
  EXPECT_EQ(health["systemAudioRequested"], true);
  EXPECT_GT(health["totalFramesWritten"].get<std::int64_t>(), 16000 * 3);
  EXPECT_GT(health["totalSystemAudioBuffers"].get<std::int64_t>(), 0);
  // The M4A holds what was written (the test source delivers in bursts, so the written length
  // follows the recorded time only roughly).
  const double written = health["totalFramesWritten"].get<double>() / 16000;
  EXPECT_GT(written, 1.0);
  const auto m4aSeconds = platform::AudioFileDuration::of(folder / "recording.m4a");
  ASSERT_TRUE(m4aSeconds);
  EXPECT_NEAR(*m4aSeconds, written, 0.3);

  const Json activity = readJson(folder / ".channels/activity.json");
  EXPECT_EQ(activity["version"], 1);
  EXPECT_EQ(activity["status"], "stopped");
  EXPECT_EQ(activity["containsAudio"], false);
  const auto& bins = activity["bins"];
  ASSERT_GE(bins.size(), 3u);
  int localBins = 0;
  int remoteBins = 0;
  for (const auto& bin : bins) {
    localBins += bin["local"]["active"].get<bool>() ? 1 : 0;
    remoteBins += bin["remote"]["active"].get<bool>() ? 1 : 0;
    EXPECT_EQ(bin["local"]["samples"], bin["remote"]["samples"]);
  }
  EXPECT_GE(localBins, 3);   // the test source's tone
  EXPECT_GE(remoteBins, 1);  // the tone played into the output
  // The meeting is private: folders 0700, every file 0600.
  EXPECT_EQ(testing::notPrivate(folder), std::vector<std::string>{});
}

TEST_F(RecordCommandTest, StopsAtTheTimeLimitWithTheHumanReport) {
  // Longer than the two seconds the test source takes to hand over its first burst of audio, so
  // that the recording holds some.
  const auto result =
      runTool({"record", "--duration", "3s", "--no-system-audio", "--no-local-remote-diarization"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  const std::string& out = result.standardOutput;
  EXPECT_NE(out.find("Recording\n\n  Session:  "), std::string::npos) << out;
  EXPECT_NE(out.find("  Max:      0:03\n"), std::string::npos);
  EXPECT_NE(out.find("  Audio:    mic\n"), std::string::npos);
  EXPECT_NE(out.find("■ Stopped"), std::string::npos);
  EXPECT_NE(out.find("  Audio:     mic only\n"), std::string::npos);
  EXPECT_NE(out.find("Next: murmelvane transcribe "), std::string::npos);
  // Standard output is a pipe here: no frame of the live status line reaches it.
  EXPECT_EQ(out.find('\r'), std::string::npos) << out;
  EXPECT_EQ(out.find("░"), std::string::npos) << out;
  const auto saved = out.find("Saved to:  ");
  ASSERT_NE(saved, std::string::npos);
  const fs::path audio = out.substr(saved + 11, out.find('\n', saved) - saved - 11);
  // Also a recording that ends up very short on a starved machine converts.
  EXPECT_EQ(audio.filename(), "recording.m4a") << out;
  EXPECT_EQ(out.find("M4A conversion failed"), std::string::npos) << out;
  const auto seconds = platform::AudioFileDuration::of(audio);
  ASSERT_TRUE(seconds);
  const Json health = readJson(audio.parent_path() / ".recording-health.json");
  EXPECT_EQ(health["status"], "stopped");
  EXPECT_NEAR(*seconds, health["totalFramesWritten"].get<double>() / 16000, 0.3);
  // The limit runs from the start; on a starved machine the sound server may deliver the first
  // samples late, so only "some audio" is certain, and the length reported is the audio's.
  EXPECT_GT(*seconds, 0.0);
  EXPECT_NE(out.find("  Duration:  " + RecordingTerminal::formatTime(health["totalFramesWritten"].get<double>() / 16000) +
                     "\n"),
            std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(audio.parent_path() / ".channels"));
  EXPECT_EQ(health["systemAudioRequested"], false);
}

// The test source delivers its audio in bursts of two seconds (a sound server's own sources may
// start late too), so a recording that stops between two holds less than the time it ran: the
// length reported is that of the audio written, as the health file and the M4A have it.
TEST_F(RecordCommandTest, TheReportedLengthIsTheAudioWritten) {
  for (int run = 0; run < 3; ++run) {
    const auto result =
        runTool({"record", "--duration", "3s", "--no-system-audio", "--no-local-remote-diarization", "--json"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    const Json answer = platform::JsonFile::parse(result.standardOutput);
    ASSERT_TRUE(answer.is_object()) << result.standardOutput;
    const fs::path folder = answer["fullPath"].get<std::string>();
    const Json health = readJson(folder / ".recording-health.json");
    const double written = health["totalFramesWritten"].get<double>() / 16000;
    EXPECT_GT(written, 0.0);
    EXPECT_NEAR(answer["durationSeconds"].get<double>(), written, 0.051) << "run " << run;
    const auto m4aSeconds = platform::AudioFileDuration::of(folder / "recording.m4a");
    ASSERT_TRUE(m4aSeconds);
    EXPECT_NEAR(*m4aSeconds, written, 0.3) << "run " << run;
  }
}

// On a terminal the status line (the time and the level bar) is rewritten in place.
TEST_F(RecordCommandTest, ATerminalGetsTheLiveStatusLine) {
  int terminal = -1;
  int tool = -1;
  ASSERT_EQ(::openpty(&terminal, &tool, nullptr, nullptr, nullptr), 0);
  std::vector<std::string> all = {MURMELVANE_CLI_PATH, "record", "--duration", "2s", "--no-system-audio",
                                  "--no-local-remote-diarization"};
  std::vector<char*> argv;
  for (auto& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, tool, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, terminal);
  posix_spawn_file_actions_addclose(&actions, tool);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(tool);
  ASSERT_EQ(spawned, 0);
  // Read until the tool has ended and closed its side.
  std::string seen;
  char chunk[4096];
  for (ssize_t got; (got = ::read(terminal, chunk, sizeof chunk)) > 0;) seen.append(chunk, static_cast<std::size_t>(got));
  ::close(terminal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  EXPECT_NE(seen.find("\r  "), std::string::npos) << seen;
  // The level meter, whatever the tone's level fills of it.
  EXPECT_TRUE(seen.find("░") != std::string::npos || seen.find("█") != std::string::npos) << seen;
  EXPECT_NE(seen.find("■ Stopped"), std::string::npos) << seen;
}

TEST_F(RecordCommandTest, RefusedOptionsCreateNothing) {
  // A limit that does not parse is refused instead of recording without one; a limit not above 0
  // instead of recording an empty session.
  for (const char* limit : {"1h30m", "-5s", "0s", "0", "-1m", "0h"}) {
    for (const char* command : {"record", "live"}) {
      const auto duration = runTool({command, "--duration", limit, "--json"});
      EXPECT_EQ(duration.exitStatus, 1) << command << " " << limit;
      EXPECT_NE(duration.standardError.find(std::string("--duration: ")), std::string::npos)
          << command << " " << limit << ": " << duration.standardError;
      EXPECT_NE(duration.standardError.find(std::string("\"") + limit + "\""), std::string::npos);
    }
  }
  const auto folder = runTool({"record", "--folder", "no-such-folder", "--json"});
  EXPECT_EQ(folder.exitStatus, 1);
  EXPECT_EQ(
      folder.standardOutput,
      "Invalid recording folder. Use a configured folder slug from Settings → Storage, or omit --folder to "
      "use the main folder.\n");
  EXPECT_TRUE(fs::is_empty(data()));
}

TEST_F(RecordCommandTest, AStartWithoutTheSoundServerLeavesNothingBehind) {
  testing::ScopedEnvironment noServer("PULSE_SERVER", "unix:" + (home_.path() / "no-server").string());
  const auto result = runTool({"record", "--json", "--duration", "5s"});
  EXPECT_EQ(result.exitStatus, 1) << result.standardOutput << result.standardError;
  const Json report = platform::JsonFile::parse(result.standardOutput);
  ASSERT_TRUE(report.is_object()) << result.standardOutput;
  EXPECT_EQ(report["stage"], "start_recording");
  EXPECT_FALSE(report.value("error", "").empty());
  // No session folder is left to become `latest`.
  for (const auto& entry : fs::recursive_directory_iterator(data())) {
    EXPECT_TRUE(entry.is_directory()) << entry.path();
    EXPECT_NE(entry.path().filename().string().size(), 8u) << entry.path();  // HH-mm-ss
  }
  const auto latest = runTool({"info", "latest"});
  EXPECT_EQ(latest.exitStatus, 1) << latest.standardOutput;

  const auto human = runTool({"record", "--duration", "5s"});
  EXPECT_EQ(human.exitStatus, 1);
  EXPECT_NE(human.standardOutput.find("Could not start recording:"), std::string::npos) << human.standardOutput;
  EXPECT_EQ(runTool({"info", "latest"}).exitStatus, 1);
}

// A data folder recorded into before that is gone (its disk unplugged, the folder moved away) is not
// made again by the next recording (record, or live, whose model lies there), which fails naming it; a folder
// never recorded into is made, the default at the first start as well as one just chosen.
TEST_F(RecordCommandTest, ADataFolderThatWentAwayIsNotMadeAgain) {
  const fs::path disk = home_.path() / "usb-disk";
  const fs::path chosen = disk / "Murmelvane";
  home_.writeFile(".config/murmelvane-app/settings.json",
                  platform::JsonFile::pretty(Json{{"dataDirectory", chosen.string()}}));
  const auto first = runTool({"record", "--duration", "2s", "--json", "--no-system-audio"});
  ASSERT_EQ(first.exitStatus, 0) << first.standardOutput << first.standardError;
  EXPECT_TRUE(fs::is_directory(chosen));

  fs::rename(disk, home_.path() / "moved-away");
  const std::string words = "Error: The data folder \u201c" + chosen.string() +
                            "\u201d is missing, so nothing was recorded: its disk may not be connected.";
  const std::vector<std::vector<std::string>> commands{{"record", "--duration", "2s", "--json"},
                                                       {"record", "--duration", "2s"},
                                                       {"live", "--duration", "2s", "--json"}};
  for (const auto& arguments : commands) {
    const auto refused = runTool(arguments);
    EXPECT_EQ(refused.exitStatus, 1) << arguments[0] << ": " << refused.standardOutput;
    EXPECT_TRUE(refused.standardError.starts_with(words)) << arguments[0] << ": " << refused.standardError;
    EXPECT_FALSE(fs::exists(disk)) << arguments[0];
  }

  // The first start makes the default folder.
  home_.writeFile(".config/murmelvane-app/settings.json", "{}\n");
  const auto fresh = runTool({"record", "--duration", "2s", "--json", "--no-system-audio"});
  ASSERT_EQ(fresh.exitStatus, 0) << fresh.standardOutput << fresh.standardError;
  const Json answer = platform::JsonFile::parse(fresh.standardOutput);
  EXPECT_TRUE(
      answer.value("fullPath", "").starts_with(platform::Paths::defaultDataDirectory().string() + "/"))
      << answer.dump();
}

// The child half of the vanished-disk test: the data folder's disk is unmounted between two
// recordings, leaving its mount point an empty folder of the system disk.
TEST_F(RecordCommandTest, VanishedDiskChildRecordsNothingWhereTheDiskWas) {
  const auto folders = testing::VanishingDisk::current();
  if (!folders) GTEST_SKIP() << "runs only as the child of the vanished-disk test";
  const fs::path data = folders->mountPoint / "Murmelvane";
  home_.writeFile(".config/murmelvane-app/settings.json",
                  platform::JsonFile::pretty(Json{{"dataDirectory", data.string()}}));
  const auto first = runTool({"record", "--duration", "2s", "--json", "--no-system-audio"});
  ASSERT_EQ(first.exitStatus, 0) << first.standardOutput << first.standardError;
  ASSERT_TRUE(testing::VanishingDisk::detach(*folders)) << std::strerror(errno);
  const auto refused = runTool({"record", "--duration", "2s", "--json", "--no-system-audio"});
  EXPECT_EQ(refused.exitStatus, 1) << refused.standardOutput;
  EXPECT_NE(refused.standardError.find("its disk may not be connected"), std::string::npos)
      << refused.standardError;
  EXPECT_TRUE(fs::is_empty(folders->mountPoint)) << fs::directory_iterator(folders->mountPoint)->path();
  ASSERT_TRUE(testing::VanishingDisk::attach(*folders)) << std::strerror(errno);
  const Json answer = platform::JsonFile::parse(first.standardOutput);
  EXPECT_TRUE(fs::is_directory(answer["fullPath"].get<std::string>()))
      << "the first recording is on the disk";
}

TEST(RecordCommandVanishedDisk, ARecordingAfterTheDataDiskWentAwayIsNotMadeOnTheSystemDisk) {
  platform::TempDir base;
  const auto ran =
      testing::VanishingDisk::runChild("RecordCommandTest.VanishedDiskChildRecordsNothingWhereTheDiskWas",
                                       {base.path() / "usb-disk", base.path() / "media"});
  if (!ran) GTEST_SKIP() << "no private mount namespace here (the test needs root)";
  EXPECT_TRUE(ran->succeeded()) << ran->standardOutput;
  EXPECT_NE(ran->standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << ran->standardOutput;
}

// The child half of the mount-point test: the data folder is a disk's own mount point, and the disk is
// unmounted lazily after a recording, leaving its mount point an empty folder of the system disk.
TEST_F(RecordCommandTest, DisksMountPointChildRecordsNothingOnTheSystemDisk) {
  const auto disk = testing::FailingDisk::current();
  if (!disk) GTEST_SKIP() << "runs only as the child of the mount-point test";
  home_.writeFile(".config/murmelvane-app/settings.json",
                  platform::JsonFile::pretty(Json{{"dataDirectory", disk->mountPoint.string()}}));
  const auto first = runTool({"record", "--duration", "2s", "--json", "--no-system-audio"});
  ASSERT_EQ(first.exitStatus, 0) << first.standardOutput << first.standardError;
  ASSERT_TRUE(testing::FailingDisk::detach(*disk)) << std::strerror(errno);
  const std::string words = "Error: " + DataDirectoryUse::missing(disk->mountPoint).description();
  const auto refused = runTool({"record", "--duration", "2s", "--json", "--no-system-audio"});
  EXPECT_EQ(refused.exitStatus, 1) << refused.standardOutput;
  EXPECT_TRUE(refused.standardError.starts_with(words)) << refused.standardError;
  EXPECT_TRUE(fs::is_empty(disk->mountPoint)) << fs::directory_iterator(disk->mountPoint)->path();

  // An installation from before the memory of the folders used knows the disk by the system's table.
  platform::Preferences(platform::Preferences::appDomain).remove(DataDirectoryUse::preferenceKey);
  ASSERT_TRUE(testing::FailingDisk::listInSystemTable(*disk)) << std::strerror(errno);
  const auto unlisted = runTool({"record", "--duration", "2s", "--json", "--no-system-audio"});
  EXPECT_EQ(unlisted.exitStatus, 1) << unlisted.standardOutput;
  EXPECT_TRUE(unlisted.standardError.starts_with(words)) << unlisted.standardError;
  EXPECT_TRUE(fs::is_empty(disk->mountPoint)) << fs::directory_iterator(disk->mountPoint)->path();

  // Back, the disk holds the first recording, and is recorded into again.
  ASSERT_EQ(testing::FailingDisk::attach(*disk), "");
  const Json answer = platform::JsonFile::parse(first.standardOutput);
  EXPECT_TRUE(fs::is_directory(answer["fullPath"].get<std::string>())) << "the first recording is on the disk";
  const auto again = runTool({"record", "--duration", "2s", "--json", "--no-system-audio"});
  EXPECT_EQ(again.exitStatus, 0) << again.standardOutput << again.standardError;
}

TEST(RecordCommandDisksMountPoint, ARecordingAfterTheDiskWentIsNotMadeOnItsEmptyMountPoint) {
  platform::TempDir base;
  const auto ran = testing::FailingDisk::runChild(
      "RecordCommandTest.DisksMountPointChildRecordsNothingOnTheSystemDisk", base.path());
  if (!ran) GTEST_SKIP() << "no private mount namespace or loop device here (the test needs root)";
  testing::expectChildPassed(*ran);
}

// A preferences' lock kept by a process stopped inside its write holds the tool back: the wait is said
// on standard error once it goes on, and the recording follows once the lock is let go. The tool reads
// the application's preferences under their lock only once the file is there, as it is after any launch.
TEST_F(RecordCommandTest, AWaitForThePreferencesLockIsSaid) {
  platform::Preferences shared(platform::Preferences::appDomain);
  shared.set("murmelvane_test_marker", true);
  const fs::path preferences = shared.filePath();
  ASSERT_TRUE(fs::exists(preferences));
  auto held = platform::FileLock::forFile(preferences);
  const auto running = spawnTool({"record", "--duration", "2s", "--json", "--no-system-audio"}, "held");
  const std::string waiting = "Warning: Waiting for " +
                              platform::FileLock::lockPathFor(preferences).string() + ", held by process " +
                              std::to_string(::getpid());
  const bool said = testing::eventually(
      [&] {
        return fs::exists(running.err) && testing::readFile(running.err).find(waiting) != std::string::npos;
      },
      std::chrono::seconds(60));
  held.unlock();
  EXPECT_EQ(wait(running), 0) << testing::readFile(running.err);
  EXPECT_TRUE(said) << testing::readFile(running.err);
}

// The child halves of the frozen-disk tests: the data folder on a disk of its own that stops
// answering (frozen: every write waits) while the tool records the test source's tone in real time.
class RecordCommandFrozenDiskChild : public RecordCommandTest {
 protected:
  // The recording started on the disk, with two seconds of it written; nullopt outside the child.
  std::optional<fs::path> startOnTheDisk() {
    disk_ = testing::FailingDisk::current();
    if (!disk_) return std::nullopt;
    home_.writeFile(
        ".config/murmelvane-app/settings.json",
        platform::JsonFile::pretty(Json{{"dataDirectory", (disk_->mountPoint / "Murmelvane").string()}}));
    running_ = spawnTool({"record", "--json", "--no-system-audio"}, "record");
    const fs::path wav = waitForStart(running_)["audioFile"].get<std::string>();
    EXPECT_TRUE(testing::waitForRecordedSeconds(wav, 2.0)) << testing::readFile(running_.err);
    return wav;
  }

  std::optional<testing::FailingDisk::Folders> disk_;
  Running running_;
};

TEST_F(RecordCommandFrozenDiskChild, RidesOutAThreeSecondStall) {
  const auto wav = startOnTheDisk();
  if (!wav) GTEST_SKIP() << "runs only as the child of the frozen-disk test";
  const double before = testing::recordedSeconds(*wav);
  const auto beforeAt = std::chrono::steady_clock::now();
  {
    const testing::FailingDisk::Frozen frozen(*disk_, 20s);
    ASSERT_TRUE(frozen.held());
    std::this_thread::sleep_for(3s);
  }
  std::this_thread::sleep_for(1s);
  // Every second since is recorded: what the stall held in memory reaches the disk a moment after
  // it answers, where a recorder that waited on the disk lost the stall's seconds for good.
  const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - beforeAt).count();
  EXPECT_TRUE(testing::waitForRecordedSeconds(*wav, before + since - 0.3, 2s))
      << testing::recordedSeconds(*wav) - before << " s written in " << since << " s";
  EXPECT_LE(testing::secondsWithoutTone(*wav), 0.3) << "the microphone is whole across the stall";
  ::kill(running_.pid, SIGINT);
  ASSERT_EQ(wait(running_), 0) << testing::readFile(running_.out) << testing::readFile(running_.err);
  const Json answer = platform::JsonFile::parse(testing::readFile(running_.out));
  EXPECT_GE(answer["durationSeconds"].get<double>(), before + since - 0.3);
  const std::string events = testing::readFile(running_.err);
  EXPECT_EQ(events.find(platform::RecorderError::diskWriteFailurePrefix), std::string::npos)
      << "nothing lost, nothing to tell: " << events;
}

TEST_F(RecordCommandFrozenDiskChild, AStopOnTheFrozenDiskSaysItWaitsForTheDisk) {
  const auto wav = startOnTheDisk();
  if (!wav) GTEST_SKIP() << "runs only as the child of the frozen-disk test";
  const fs::path folder = wav->parent_path();
  double before = 0;
  {
    const testing::FailingDisk::Frozen frozen(*disk_, 30s);
    ASSERT_TRUE(frozen.held());
    before = testing::recordedSeconds(*wav);
    std::this_thread::sleep_for(500ms);
    ::kill(running_.pid, SIGTERM);
    const std::string waiting = "The recording's stop waits for its disk: " + folder.string();
    EXPECT_TRUE(testing::eventually(
        [&] { return testing::readFile(running_.err).find(waiting) != std::string::npos; }, 10s))
        << testing::readFile(running_.err);
    EXPECT_EQ(::waitpid(running_.pid, nullptr, WNOHANG), 0) << "the stop cannot end before the disk answers";
  }
  ASSERT_EQ(wait(running_), 0) << testing::readFile(running_.out) << testing::readFile(running_.err);
  EXPECT_NE(testing::readFile(running_.err).find("The disk of " + folder.string() + " answered"),
            std::string::npos)
      << testing::readFile(running_.err);
  const Json answer = platform::JsonFile::parse(testing::readFile(running_.out));
  ASSERT_TRUE(answer.is_object()) << testing::readFile(running_.out);
  // What was on the disk before it froze is kept, and what the freeze held in memory with it.
  EXPECT_GE(answer["durationSeconds"].get<double>(), before + 0.4);
  const auto m4aSeconds = platform::AudioFileDuration::of(folder / "recording.m4a");
  ASSERT_TRUE(m4aSeconds);
  EXPECT_GE(*m4aSeconds, before + 0.4);
}

TEST(RecordCommandFrozenDisk, TheToolRidesOutAStallOfItsDataDiskAndAStopThereSaysWhatItWaitsFor) {
  for (const std::string child : {"RidesOutAThreeSecondStall", "AStopOnTheFrozenDiskSaysItWaitsForTheDisk"}) {
    SCOPED_TRACE(child);
    platform::TempDir base;
    const auto ran =
        testing::FailingDisk::runChild("RecordCommandFrozenDiskChild." + child, base.path(), 512);
    if (!ran) GTEST_SKIP() << "no private mount namespace or loop device here (the test needs root)";
    testing::expectChildPassed(*ran);
  }
}

TEST_F(RecordCommandTest, RecordingsStartedTogetherGetFoldersOfTheirOwn) {
  const auto first = spawnTool({"record", "--duration", "2s", "--json", "--no-system-audio"}, "first");
  const auto second = spawnTool({"record", "--duration", "2s", "--json", "--no-system-audio"}, "second");
  ASSERT_EQ(wait(first), 0) << testing::readFile(first.err);
  ASSERT_EQ(wait(second), 0) << testing::readFile(second.err);
  const Json a = platform::JsonFile::parse(testing::readFile(first.out));
  const Json b = platform::JsonFile::parse(testing::readFile(second.out));
  EXPECT_NE(a["fullPath"], b["fullPath"]);
  for (const auto& result : {a, b}) {
    EXPECT_TRUE(
        fs::exists(fs::path(result["fullPath"].get<std::string>()) / result["audioFile"].get<std::string>()));
  }
}

TEST_F(RecordCommandTest, AKilledRecordingIsWholeAfterRepairAndReadsAsInterrupted) {
  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(1500, 4000);
  SCOPED_TRACE("seed " + std::to_string(seed));
  const auto running = spawnTool({"record", "--json"}, "killed");
  const Json started = waitForStart(running);
  const fs::path wav = started["audioFile"].get<std::string>();
  for (int i = 0; i < 400 && (!fs::exists(wav) || fs::file_size(wav) <= 44); ++i)
    std::this_thread::sleep_for(25ms);
  const auto firstAudio = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
  const double recorded =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - firstAudio).count();
  ::kill(running.pid, SIGKILL);
  wait(running);

  // Its health file is still fresh, but its writer is gone: a cut recording, never an active one.
  // (Whether some recording is active also depends on other recorders running on this machine.)
  const Json status = runJson({"status", "--json"});
  EXPECT_TRUE(status["recording"]["sessions"].empty()) << status.dump(2);
  ASSERT_EQ(status["recording"]["staleSessions"].size(), 1u) << status.dump(2);
  EXPECT_EQ(status["recording"]["staleSessions"][0]["fullPath"], wav.parent_path().string());
  EXPECT_EQ(status["recording"]["staleSessions"][0]["interrupted"], true);

  // The header, which the writer's syncs bring up to the audio already on storage, covers all but
  // the last two seconds at most; the repair finds the rest.
  const auto before = platform::WavFile::readHeader(wav);
  EXPECT_GT(before.dataSize / 32000.0, recorded - 2.1);
  const auto outcome = platform::WavRepair::repair(wav);
  EXPECT_GT(outcome.durationSeconds, recorded - 1.0);
  EXPECT_LT(outcome.durationSeconds, recorded + 1.0);  // the start is noticed a moment late
  const Json health = readJson(wav.parent_path() / ".recording-health.json");
  EXPECT_NE(health["status"], "stopped");
  const auto writer = platform::RecordingWriterIdentity::from(health);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->pid, running.pid);
  EXPECT_FALSE(writer->isAlive());

  // The application's launch finds it as a recording cut short, as it finds its own.
  EXPECT_EQ(health["isRecording"], true);
  const auto interrupted =
      InterruptedRecording::inspect(wav.parent_path(), std::chrono::system_clock::now(), true, 0);
  ASSERT_TRUE(interrupted);
  EXPECT_EQ(interrupted->audioURL, wav);
  ASSERT_TRUE(interrupted->startedAt);
  EXPECT_GT(interrupted->recordedSeconds, recorded - 1.0);
  EXPECT_FALSE(interrupted->alreadyProcessed);
}

}  // namespace
}  // namespace murmelvane::cli
