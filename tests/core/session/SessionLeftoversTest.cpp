// What the launch removes of cut runs in session folders: the converter's temporary file once its
// run is gone, the disk space a gone recorder set aside, the WAV beside a checked M4A once nothing
// will be made from it, and the folder of a start that never got audio; and everything it must
// leave alone.
// label: integration
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <utility>
#include <vector>

#include "core/session/SessionLeftovers.h"
#include "core/session/SessionPath.h"
#include "platform/Json.h"
#include "platform/OwnerLock.h"
#include "platform/TempDir.h"
#include "platform/audio/M4AConverter.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

platform::TimePoint now() {
  return std::chrono::time_point_cast<platform::TimePoint::duration>(std::chrono::system_clock::now());
}

void age(const fs::path& path, std::chrono::seconds by) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - by);
}

class SessionLeftoversTest : public ::testing::Test {
 protected:
  fs::path session(const std::string& relative) {
    const fs::path folder = root_ / relative;
    fs::create_directories(folder);
    return folder;
  }
  // A recording and the M4A the converter made and checked from it (`m4aSeconds` long).
  void converted(const fs::path& folder, double seconds, double m4aSeconds) {
    testing::writeWav(folder / "recording.wav", testing::tone(seconds, 0.2f), 16000);
    testing::writeWav(folder / "source.wav", testing::tone(m4aSeconds, 0.2f), 16000);
    platform::M4AConverter::convert(folder / "source.wav", folder / "recording.m4a", true);
  }
  pid_t deadProcess() {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    return gone;
  }

  platform::TempDir folder_;
  fs::path root_ = folder_.path() / "Murmelvane";
};

// The converter holds a lock beside its file for as long as it writes it: a free lock (its run was
// killed) lets the file go with its lock at once, a held one keeps it, whatever process-id namespace
// the run is in. An earlier version's file has no lock, and the process id in its name tells nothing:
// it goes once nothing wrote it for as long as a gone owner's temporary folder waits.
TEST_F(SessionLeftoversTest, TheConverterFileGoesOnceItsRunIsGone) {
  const fs::path folder = session("2026/12/14/10-00-00");
  const auto quiet = platform::TempDir::abandonedAfter;
  struct Case {
    std::string name;
    std::optional<std::string> lock;  // what a lock beside it holds
    std::chrono::seconds idle;
    bool goes;
  };
  const std::string dead = std::to_string(deadProcess()), alive = std::to_string(::getpid());
  const std::vector<Case> cases = {
      {".recording-0F8FAD5B-D9CB-469F-A165-70867728950A.m4a", "4242\n", 0s, true},  // its run was killed
      {".recording-" + dead + "-0F8FAD5B-D9CB-469F-A165-70867728950B.m4a", std::nullopt, 0s,
       false},  // maybe another namespace's
      {".recording-" + dead + "-0F8FAD5B-D9CB-469F-A165-70867728950C.m4a", std::nullopt, quiet + 1s, true},
      {".recording-" + alive + "-0F8FAD5B-D9CB-469F-A165-70867728950D.m4a", std::nullopt, quiet + 1s,
       true},  // a reused id
      {".recording-0F8FAD5B-D9CB-469F-A165-70867728950E.m4a", std::nullopt, 2min, false},
      {".recording-1F8FAD5B-D9CB-469F-A165-70867728950E.m4a", std::nullopt, quiet + 1s, true},
  };
  for (const auto& c : cases) {
    testing::writeFile(folder / c.name, "partial");
    age(folder / c.name, c.idle);
    if (c.lock) testing::writeFile(platform::OwnerLock::of(folder / c.name), *c.lock);
  }
  // A run that still converts, however long its file has not changed.
  const fs::path converting = folder / ".recording-2F8FAD5B-D9CB-469F-A165-70867728950E.m4a";
  auto held = platform::OwnerLock::take(converting);
  ASSERT_TRUE(held);
  testing::writeFile(converting, "partial");
  age(converting, quiet + 1h);
  // The lock of a run killed once its file was named, and that of a run about to make its file.
  const fs::path named = folder / ".recording-3F8FAD5B-D9CB-469F-A165-70867728950E.m4a";
  testing::writeFile(platform::OwnerLock::of(named), "4243\n");
  const fs::path starting = folder / ".recording-4F8FAD5B-D9CB-469F-A165-70867728950E.m4a";
  auto startingLock = platform::OwnerLock::take(starting);
  ASSERT_TRUE(startingLock);
  testing::writeFile(folder_.path() / "target.m4a", "not ours");
  fs::create_symlink(folder_.path() / "target.m4a", folder / (".recording-" + dead + "-0F8FAD5B.m4a"));
  age(folder / (".recording-" + dead + "-0F8FAD5B.m4a"), quiet + 1s);

  const auto removed = SessionLeftovers::sweep(root_, now(), {});
  for (const auto& c : cases) {
    EXPECT_EQ(fs::exists(folder / c.name), !c.goes) << c.name;
    EXPECT_FALSE(fs::exists(platform::OwnerLock::of(folder / c.name)) && c.goes) << c.name;
  }
  EXPECT_TRUE(fs::exists(converting));
  EXPECT_TRUE(fs::exists(platform::OwnerLock::of(converting)));
  EXPECT_FALSE(fs::exists(platform::OwnerLock::of(named)));
  EXPECT_TRUE(fs::exists(platform::OwnerLock::of(starting)));
  EXPECT_EQ(removed.size(), 6u);  // four files, the killed run's lock and the named one's
  EXPECT_EQ(testing::readFile(folder_.path() / "target.m4a"), "not ours");
}

// A recorder holds a lock beside the health file for as long as it writes the recording: a free one
// gives its reserve back at once, a held one keeps it, in whatever process-id namespace it runs (there
// the id in the health file names no process here). A health file of an earlier version has no lock:
// its named writer is taken for gone only once the file is quiet, since another namespace's keeps
// rewriting it; one that names no writer, once the reserve is idle.
TEST_F(SessionLeftoversTest, TheSpaceAGoneRecorderSetAsideGoes) {
  enum class Lock { none, held, free };
  std::vector<platform::OwnerLock> held;
  const auto recorded = [&](const std::string& name, std::optional<pid_t> writer, Lock lock) {
    const fs::path folder = session("2026/12/14/" + name);
    testing::writeWav(folder / "recording.wav", testing::tone(1, 0.2f), 16000);
    if (lock == Lock::held) held.push_back(*platform::OwnerLock::take(folder / ".recording-health.json"));
    if (lock == Lock::free) testing::writeFile(folder / ".recording-health.json.owner", "4242\n");
    testing::writeFile(folder / ".recording-reserve", std::string(4096, '\0'));
    if (writer) {
      platform::Json health{{"status", "recording"}, {"isRecording", true}};
      auto identity = platform::RecordingWriterIdentity::current();
      identity.pid = *writer;
      identity.addTo(health, "application", 5);
      testing::writeFile(folder / ".recording-health.json", health.dump());
    }
    return folder;
  };
  const fs::path killed = recorded("killed", ::getpid(), Lock::free);  // its id names nothing: a lock does
  const fs::path elsewhere = recorded("elsewhere", deadProcess(), Lock::held);  // another namespace's
  const fs::path starting = recorded("starting", std::nullopt, Lock::held);
  const fs::path earlierKilled = recorded("earlier-killed", deadProcess(), Lock::none);
  age(earlierKilled / ".recording-health.json", platform::RecordingWriterIdentity::unlockedQuietTime + 1s);
  const fs::path earlierFresh = recorded("earlier-fresh", deadProcess(), Lock::none);
  const fs::path recording = recorded("recording", ::getpid(), Lock::none);
  age(recording / ".recording-health.json", 1h);
  const fs::path justStarted = recorded("just-started", std::nullopt, Lock::none);
  const fs::path idle = recorded("idle", std::nullopt, Lock::none);
  age(idle / ".recording-reserve", 2min);
  const fs::path current = recorded("current", deadProcess(), Lock::free);
  testing::writeFile(folder_.path() / "target", "not ours");
  const fs::path linked = session("2026/12/14/linked");
  fs::create_symlink(folder_.path() / "target", linked / ".recording-reserve");

  SessionLeftovers::sweep(root_, now(), {SessionPath::standardized(current)});
  for (const auto& gone : {killed, earlierKilled, idle})
    EXPECT_FALSE(fs::exists(gone / ".recording-reserve")) << gone;
  for (const auto& kept : {elsewhere, starting, earlierFresh, recording, justStarted, current}) {
    EXPECT_TRUE(fs::exists(kept / ".recording-reserve")) << kept;
    EXPECT_TRUE(fs::exists(kept / "recording.wav")) << kept;
  }
  EXPECT_EQ(testing::readFile(folder_.path() / "target"), "not ours");
}

TEST_F(SessionLeftoversTest, TheWAVGoesBesideItsCheckedM4AOnceNothingIsMadeFromIt) {
  struct Case {
    std::string name;
    double m4aSeconds;
    std::string extra;  // a file that says how far the session got
    bool wavGoes;
  };
  const std::vector<Case> cases = {
      {"transcribed", 2, "transcript.md", true},
      {"recapped", 2, "recap.md", true},
      {"record-only", 2, "metadata.json", true},
      {"not yet transcribed", 2, "", false},
      {"an M4A of another length", 1, "transcript.md", false},
  };
  for (const auto& c : cases) {
    const fs::path folder = session("2026/12/14/" + c.name);
    converted(folder, 2, c.m4aSeconds);
    if (c.extra == "metadata.json") {
      testing::writeFile(folder / "metadata.json", platform::Json{{"processingMode", "record-only"}}.dump());
    } else if (!c.extra.empty()) {
      testing::writeFile(folder / c.extra, "# Meeting\n");
    }
  }
  const fs::path current = session("2026/12/14/current");
  converted(current, 2, 2);
  testing::writeFile(current / "transcript.md", "# Meeting\n");

  SessionLeftovers::sweep(root_, now(), {SessionPath::standardized(current)});
  for (const auto& c : cases) {
    const fs::path folder = root_ / "2026/12/14" / c.name;
    EXPECT_EQ(fs::exists(folder / "recording.wav"), !c.wavGoes) << c.name;
    EXPECT_TRUE(fs::exists(folder / "recording.m4a")) << c.name;
  }
  EXPECT_TRUE(fs::exists(current / "recording.wav"));
}

TEST_F(SessionLeftoversTest, AFolderAStartLeftWithoutAudioGoes) {
  const auto start = [&](const std::string& name, const std::string& tags = "") {
    const fs::path folder = session("2026/12/14/" + name);
    testing::writeFile(folder / "tags.txt", tags);
    testing::writeFile(folder / ".session.lock", "");
    age(folder / "tags.txt", 2min);
    return folder;
  };
  const fs::path abandoned = start("09-00-00");
  const fs::path tagged = start("09-01-00", "client\n");
  const fs::path fresh = session("2026/12/14/09-02-00");
  testing::writeFile(fresh / "tags.txt", "");
  const fs::path recording = start("09-03-00");
  platform::Json health{{"status", "recording-started"}, {"isRecording", true}};
  platform::RecordingWriterIdentity::current().addTo(health, "command-line", 1);
  testing::writeFile(recording / ".recording-health.json", health.dump());
  const fs::path withAudio = start("09-04-00");
  testing::writeWav(withAudio / "recording.wav", testing::tone(1, 0.2f), 16000);
  const fs::path withOther = start("09-05-00");
  testing::writeFile(withOther / "notes.txt", "mine");

  SessionLeftovers::sweep(root_, now(), {});
  EXPECT_FALSE(fs::exists(abandoned));
  for (const auto& kept : {tagged, fresh, recording, withAudio, withOther})
    EXPECT_TRUE(fs::exists(kept / "tags.txt")) << kept;
}

// A recording of either program cut before any audio reached its file: nothing could ever be made
// of it, so it would stay in the library for good.
TEST_F(SessionLeftoversTest, ARecordingCutBeforeItsAudioGoes) {
  auto gone = platform::RecordingWriterIdentity::current();
  gone.startTicks += 1;  // the same id, a later process: the writer is gone
  const auto health = [](const platform::RecordingWriterIdentity& writer, const char* program, bool recording,
                         const char* status) {
    platform::Json document{{"status", status}, {"isRecording", recording}};
    writer.addTo(document, program, 5);
    return document;
  };
  using Writer = platform::RecordingWriterIdentity;
  struct Case {
    const char* name;
    platform::Json health;
    std::vector<std::pair<std::string, std::string>> files;  // beside tags.txt and the health file
    bool goes;
    bool lockHeld = false;  // its recorder holds the lock beside the health file
  };
  const std::string header(44, 'h');
  const Case cases[] = {
      {"the tool killed in its first second",
       health(gone, Writer::toolWriter, true, "recording-started"),
       {{"recording.wav", header}, {".channels/activity.json", "{}"}},
       true},
      {"the same, once the launch marked it",
       health(gone, Writer::toolWriter, false, "interrupted"),
       {{"recording.wav", header}, {"capture-events.jsonl", "{}\n"}},
       true},
      {"the application's",
       health(gone, Writer::applicationWriter, true, "recording"),
       {{"recording.wav", ""}, {".recording-reserve", "r"}, {".session.lock", ""}, {".session.hold", ""}},
       true},
      {"killed holding its lock",
       health(Writer::current(), Writer::toolWriter, true, "recording"),
       {{"recording.wav", header}, {".recording-health.json.owner", "4242\n"}},
       true},
      {"another namespace's, recording",
       health(gone, Writer::toolWriter, true, "recording"),
       {{"recording.wav", header}},
       false,
       true},
      {"one byte of audio",
       health(gone, Writer::toolWriter, true, "recording"),
       {{"recording.wav", header + "a"}},
       false},
      {"its writer still records",
       health(Writer::current(), Writer::toolWriter, true, "recording-started"),
       {{"recording.wav", header}},
       false},
      {"stopped, not cut",
       health(gone, Writer::toolWriter, false, "stopped"),
       {{"recording.wav", header}},
       false},
      {"something of the user's",
       health(gone, Writer::toolWriter, true, "recording"),
       {{"recording.wav", header}, {"metadata.json", "{\"userTitle\": \"Board call\"}"}},
       false},
      {"a sidecar with audio",
       health(gone, Writer::applicationWriter, true, "recording"),
       {{"recording.wav", header}, {".channels/channels.wav", header + "ab"}},
       false},
      // A health file that names no writer: only once nothing touched it for a minute.
      {"no writer named, aged", platform::Json{{"isRecording", true}}, {{"recording.wav", header}}, true},
  };
  int index = 0;
  std::vector<fs::path> folders;
  std::vector<platform::OwnerLock> held;
  for (const Case& c : cases) {
    const fs::path folder = session("2026/12/15/10-00-" + std::to_string(10 + index++));
    if (c.lockHeld)
      held.push_back(*platform::RecordingWriterIdentity::holdWhileWriting(folder / ".recording-health.json"));
    testing::writeFile(folder / "tags.txt", "");
    testing::writeFile(folder / ".recording-health.json", c.health.dump());
    for (const auto& [name, bytes] : c.files) testing::writeFile(folder / name, bytes);
    age(folder / ".recording-health.json", 2min);
    folders.push_back(folder);
  }
  const fs::path fresh = session("2026/12/15/11-00-00");
  testing::writeFile(fresh / "tags.txt", "");
  testing::writeFile(fresh / "recording.wav", header);
  testing::writeFile(fresh / ".recording-health.json", platform::Json{{"isRecording", true}}.dump());

  SessionLeftovers::sweep(root_, now(), {});
  for (std::size_t i = 0; i < folders.size(); ++i) {
    EXPECT_EQ(!fs::exists(folders[i]), cases[i].goes) << cases[i].name;
    if (!cases[i].goes) {
      for (const auto& [name, bytes] : cases[i].files)
        EXPECT_EQ(testing::readFile(folders[i] / name), bytes) << cases[i].name << ": " << name;
    }
  }
  EXPECT_TRUE(fs::exists(fresh / "recording.wav"));
}

}  // namespace
}  // namespace murmelvane
