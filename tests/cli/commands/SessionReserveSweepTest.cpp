// The disk space a killed `record` set aside beside its recording is given back by the tool's own
// session commands (status, list, info, transcribe), as the application's launch gives it back; a
// recorder that still runs keeps its own.
// label: integration
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/SessionToolFixture.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/audio/RecordingWriterIdentity.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testsupport::SessionToolFixture;

class SessionReserveSweepTest : public SessionToolFixture {
 protected:
  // A folder as a recording of the tool leaves it: its health file names `writer` and still says it
  // records, its reserve beside the audio (none when `withAudio` is false).
  // `freeLock`: beside the health file, the lock a killed recorder leaves.
  fs::path recordedBy(const std::string& relative, const platform::RecordingWriterIdentity& writer,
                      bool withAudio, bool freeLock = false) {
    const fs::path folder = session(relative, {{"tags.txt", ""}});
    if (withAudio) toneWav(folder / "recording.wav", 1);
    if (freeLock) testing::writeFile(folder / ".recording-health.json.owner", "4242\n");
    Json health{{"isRecording", true},
                {"status", "recording"},
                {"updatedAt", platform::Dates::iso8601(std::chrono::system_clock::now() - std::chrono::seconds(5))}};
    writer.addTo(health, platform::RecordingWriterIdentity::toolWriter, 5);
    testing::writeFile(folder / ".recording-health.json", health.dump());
    return folder;
  }
  static void reserve(const fs::path& folder) {
    testing::writeFile(folder / ".recording-reserve", std::string(64 * 1024, '\0'));
  }
};

TEST_F(SessionReserveSweepTest, TheToolsSessionCommandsGiveBackAKilledRecordersReserve) {
  auto gone = platform::RecordingWriterIdentity::current();
  gone.startTicks += 1;  // the same id, a later process: the recorder was killed
  const fs::path killed = recordedBy("2026/03/18/10-14-43", gone, true, true);
  const fs::path empty = recordedBy("2026/03/18/10-20-00", gone, false, true);
  // One of an earlier version, without the lock, killed a while ago: the process it names decides.
  const fs::path earlier = recordedBy("2026/03/18/10-25-00", gone, true);
  fs::last_write_time(earlier / ".recording-health.json",
                      fs::file_time_type::clock::now() - std::chrono::minutes(2));
  // A recorder of another process-id namespace holds its lock; the id it wrote names nothing here.
  auto elsewhereWriter = gone;
  elsewhereWriter.pid = 99991;
  const fs::path elsewhere = recordedBy("2026/03/18/10-40-00", elsewhereWriter, true);
  auto elsewhereLock =
      platform::RecordingWriterIdentity::holdWhileWriting(elsewhere / ".recording-health.json");
  ASSERT_TRUE(elsewhereLock);
  reserve(elsewhere);

  // A recorder that still runs: a child of this test stands in for it.
  const pid_t live = ::fork();
  if (live == 0) {
    ::execl("/bin/sleep", "sleep", "120", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(live, 0);
  std::optional<std::uint64_t> ticks;
  for (int attempt = 0; attempt < 200 && !ticks; ++attempt) ticks = platform::RecordingWriterIdentity::startTicksOf(live);
  ASSERT_TRUE(ticks);
  const fs::path running = recordedBy(
      "2026/03/18/10-30-00", {live, *ticks, platform::RecordingWriterIdentity::currentBootID()}, true);
  reserve(running);

  struct Case {
    std::vector<std::string> arguments;
    fs::path folder;
  };
  const Case cases[] = {
      {{"status", "--json"}, killed},
      {{"list", "--date", "2026/03/18", "--json"}, killed},
      {{"status", "--json"}, earlier},
      {{"info", "2026/03/18/10-14-43"}, killed},
      // It finds no audio to transcribe, and gives the space back all the same.
      {{"transcribe", "2026/03/18/10-20-00"}, empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    reserve(c.folder);
    runTool(c.arguments);
    EXPECT_FALSE(fs::exists(c.folder / ".recording-reserve"));
    EXPECT_TRUE(fs::exists(running / ".recording-reserve")) << "a running recorder's reserve is its own";
    EXPECT_TRUE(fs::exists(elsewhere / ".recording-reserve")) << "so is one of another namespace";
  }
  EXPECT_TRUE(fs::exists(killed / "recording.wav"));
  EXPECT_TRUE(fs::exists(killed / ".recording-health.json"));
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
}

}  // namespace
}  // namespace murmelvane::cli
