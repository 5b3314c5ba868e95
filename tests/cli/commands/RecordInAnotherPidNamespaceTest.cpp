// A `record` of another process-id namespace (a container sharing the data folder), run as the built
// tool in a private one on the private PulseAudio server: its process id names no process here, yet
// while it records, status, list, info and the application's launch sweep take it for the live
// recording it is, and leave its reserve and its converter's file alone; once it is killed they
// read it as interrupted and give back what it left. Run as root (a private process-id namespace
// needs it); elsewhere the tests are listed as not run.
// label: integration
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/record/RecordingToolFixture.h"
#include "core/session/InterruptedRecording.h"
#include "core/session/SessionLeftovers.h"
#include "platform/Json.h"
#include "platform/OwnerLock.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;

class RecordInAnotherPidNamespaceTest : public testsupport::RecordingToolFixture {
 protected:
  // The tool as process 99991 of a private process-id namespace (with its own /proc), which cannot
  // exist here; killed with the namespace when `unshare` is.
  Running spawnInPrivateNamespace(const std::vector<std::string>& arguments, const std::string& name) const {
    return spawnThrough({"unshare", "--pid", "--fork", "--mount-proc", "--kill-child", "sh", "-c",
                         "echo 99990 > /proc/sys/kernel/ns_last_pid || exit 77; \"$0\" \"$@\"; exit $?"},
                        arguments, name);
  }

  // Its first event, once it records. One that ends without it is killed: `skip` says why where no
  // private namespace can be made here (a user without the rights); otherwise the test fails.
  static std::optional<Json> recording(const Running& running, std::string& skip) {
    std::string first;
    const bool said = testing::eventually([&] {
      const std::string err = testing::readFile(running.err);
      if (const auto end = err.find('\n'); end != std::string::npos) {
        first = err.substr(0, end);
        return true;
      }
      int status = 0;
      return ::waitpid(running.pid, &status, WNOHANG) == running.pid;
    }, 60s);
    const Json event = platform::JsonFile::parse(first);
    if (said && event.is_object() && event.value("event", "") == "recording_started") return event;
    kill(running);
    const std::string err = testing::readFile(running.err);
    if (err.find("unshare") != std::string::npos || err.find("ns_last_pid") != std::string::npos)
      skip = "no private process-id namespace here: " + err;
    else
      ADD_FAILURE() << "it did not start recording: " << err;
    return std::nullopt;
  }

  static void kill(const Running& running) {
    ::kill(running.pid, SIGKILL);
    wait(running);
  }

  static platform::TimePoint now() { return std::chrono::system_clock::now(); }
};

TEST_F(RecordInAnotherPidNamespaceTest, ALiveRecorderIsNeverTakenForInterruptedAndKeepsItsReserve) {
  const auto running = spawnInPrivateNamespace({"record", "--json", "--no-system-audio"}, "live");
  std::string skip;
  const auto event = recording(running, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["pid"], 99991) << event->dump();
  EXPECT_NE(::kill(99991, 0), 0) << "its id names no process here";
  const fs::path wav = (*event)["audioFile"].get<std::string>();
  const fs::path folder = wav.parent_path();
  const std::string path = (*event)["path"].get<std::string>();
  ASSERT_TRUE(testing::waitForRecordedSeconds(wav, 1.0)) << testing::readFile(running.err);
  ASSERT_TRUE(fs::exists(folder / ".recording-reserve"));
  EXPECT_EQ(platform::OwnerLock::ownerOf(folder / ".recording-health.json"),
            platform::OwnerLock::Owner::running);

  const Json status = runJson({"status", "--json"});
  ASSERT_EQ(status["recording"]["sessions"].size(), 1u) << status.dump(2);
  EXPECT_EQ(status["recording"]["sessions"][0]["fullPath"], folder.string());
  EXPECT_FALSE(status["recording"]["sessions"][0].contains("interrupted")) << status.dump(2);
  EXPECT_TRUE(status["recording"]["staleSessions"].empty()) << status.dump(2);
  EXPECT_EQ(runTool({"list", "--date", path.substr(0, 10), "--json"}).exitStatus, 0);
  EXPECT_EQ(runTool({"info", path}).exitStatus, 0);
  EXPECT_TRUE(fs::exists(folder / ".recording-reserve")) << "a running recorder's reserve is its own";
  // The application's launch leaves it alone too.
  SessionLeftovers::sweep(data(), now(), {});
  EXPECT_TRUE(fs::exists(folder / ".recording-reserve"));
  EXPECT_FALSE(InterruptedRecording::inspect(folder, now(), true, 0)) << "repaired while it records";

  // Killed with its namespace: the lock it held is free, and the recording reads as cut at once.
  kill(running);
  ASSERT_TRUE(testing::eventually([&] {
    return platform::OwnerLock::ownerOf(folder / ".recording-health.json") ==
           platform::OwnerLock::Owner::gone;
  }));
  const Json after = runJson({"status", "--json"});
  EXPECT_TRUE(after["recording"]["sessions"].empty()) << after.dump(2);
  ASSERT_EQ(after["recording"]["staleSessions"].size(), 1u) << after.dump(2);
  EXPECT_EQ(after["recording"]["staleSessions"][0]["interrupted"], true);
  EXPECT_FALSE(fs::exists(folder / ".recording-reserve")) << "the space is given back";
  EXPECT_TRUE(fs::exists(wav));
}

TEST_F(RecordInAnotherPidNamespaceTest, ALiveConvertersFileIsKeptAndGoesOnceItIsKilled) {
  // A converter that writes part of its file and takes its time.
  testing::ScriptsOnPath scripts;
  scripts.add("ffmpeg",
              "#!/bin/sh\nfor last; do :; done\nprintf partial > \"${last#file:}\"\nexec sleep 300\n");
  const auto running =
      spawnInPrivateNamespace({"record", "--json", "--no-system-audio", "--duration", "1s"}, "converting");
  std::string skip;
  const auto event = recording(running, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(event);
  const fs::path folder = fs::path((*event)["audioFile"].get<std::string>()).parent_path();
  std::optional<fs::path> temporary;
  ASSERT_TRUE(testing::eventually(
      [&] {
        for (const auto& entry : fs::directory_iterator(folder)) {
          if (SessionLeftovers::isConverterTemporary(entry.path().filename().string()))
            temporary = entry.path();
        }
        return temporary.has_value();
      },
      60s))
      << testing::readFile(running.err);
  EXPECT_EQ(platform::OwnerLock::ownerOf(*temporary), platform::OwnerLock::Owner::running);
  // However long it seems to have been left alone.
  EXPECT_FALSE(SessionLeftovers::isAbandonedTemporary(*temporary, now() + 24h));
  SessionLeftovers::sweep(data(), now() + 24h, {});
  EXPECT_TRUE(fs::exists(*temporary)) << "removed while it was written";

  kill(running);
  ASSERT_TRUE(testing::eventually(
      [&] { return platform::OwnerLock::ownerOf(*temporary) == platform::OwnerLock::Owner::gone; }));
  SessionLeftovers::sweep(data(), now(), {});
  EXPECT_FALSE(fs::exists(*temporary));
  EXPECT_FALSE(fs::exists(platform::OwnerLock::of(*temporary))) << "its lock goes with it";
  EXPECT_TRUE(fs::exists(folder / "recording.wav"));
}

}  // namespace
}  // namespace murmelvane::cli
