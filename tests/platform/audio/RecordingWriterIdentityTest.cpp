// The writer identity of a health file: this process is alive; a process that ended, a reused
// process id and another boot are not; the keys read back from a document. Whether a recording's
// writer runs: the lock it holds beside the health file, else the process the file names once the
// file has gone quiet.
// label: unit
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/TempDir.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

TEST(RecordingWriterIdentityTest, ThisProcessIsAliveAndReadsBack) {
  const auto identity = RecordingWriterIdentity::current();
  EXPECT_EQ(identity.pid, ::getpid());
  EXPECT_GT(identity.startTicks, 0u);
  EXPECT_FALSE(identity.bootID.empty());
  EXPECT_TRUE(identity.isAlive());
  Json document = Json::object();
  identity.addTo(document, "application", 5);
  EXPECT_EQ(document["writer"], "application");
  EXPECT_EQ(document["heartbeatIntervalSeconds"], 5);
  const auto back = RecordingWriterIdentity::from(document);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pid, identity.pid);
  EXPECT_EQ(back->startTicks, identity.startTicks);
  EXPECT_EQ(back->bootID, identity.bootID);
}

TEST(RecordingWriterIdentityTest, EndedReusedAndEarlierBootWritersAreGone) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  RecordingWriterIdentity ended{child, 1, RecordingWriterIdentity::currentBootID()};
  EXPECT_FALSE(ended.isAlive());

  auto reused = RecordingWriterIdentity::current();
  reused.startTicks += 1;  // the same id, started at another moment: another process
  EXPECT_FALSE(reused.isAlive());

  auto otherBoot = RecordingWriterIdentity::current();
  otherBoot.bootID = "00000000-0000-0000-0000-000000000000";
  EXPECT_FALSE(otherBoot.isAlive());

  EXPECT_FALSE(RecordingWriterIdentity::from(Json{{"pid", "12"}}));
  EXPECT_FALSE(RecordingWriterIdentity::from(Json::array()));
  const auto older =
      RecordingWriterIdentity::from(Json{{"pid", ::getpid()}});  // a writer without the new keys
  ASSERT_TRUE(older);
  EXPECT_TRUE(older->isAlive());
}

TEST(RecordingWriterIdentityTest, TheLockBesideTheHealthFileTellsAndOtherwiseTheQuietFile) {
  namespace fs = std::filesystem;
  using Writer = RecordingWriterIdentity::Writer;
  using namespace std::chrono_literals;
  TempDir folder;
  const auto now = std::chrono::system_clock::now();
  const auto healthFile = [&](const std::string& name, const std::optional<RecordingWriterIdentity>& writer,
                              double heartbeat = 5) {
    const fs::path file = folder.path() / name / ".recording-health.json";
    fs::create_directories(file.parent_path());
    Json health = Json{{"status", "recording"}};
    if (writer) writer->addTo(health, "command-line", heartbeat);
    testing::writeFile(file, health.dump());
    return std::pair{file, health};
  };
  auto gone = RecordingWriterIdentity::current();
  gone.startTicks += 1;

  // Held: it writes, whatever the id it wrote down says (another namespace's names nothing here).
  auto [held, heldHealth] = healthFile("held", gone);
  auto lock = RecordingWriterIdentity::holdWhileWriting(held);
  ASSERT_TRUE(lock);
  EXPECT_EQ(OwnerLock::of(held).filename(), ".recording-health.json.owner");
  EXPECT_EQ(RecordingWriterIdentity::writerOf(held, heldHealth, now), Writer::writing);
  // Left free: gone, though its id is this running process's.
  auto [left, leftHealth] = healthFile("left", RecordingWriterIdentity::current());
  testing::writeFile(OwnerLock::of(left), "4242\n");
  EXPECT_EQ(RecordingWriterIdentity::writerOf(left, leftHealth, now), Writer::gone);
  // Given up at the end: the file names the writer again.
  lock.reset();
  EXPECT_FALSE(fs::exists(OwnerLock::of(held)));

  // Files of earlier versions, without the lock.
  auto [alive, aliveHealth] = healthFile("alive", RecordingWriterIdentity::current());
  fs::last_write_time(alive, fs::file_time_type::clock::now() - 1h);
  EXPECT_EQ(RecordingWriterIdentity::writerOf(alive, aliveHealth, now), Writer::writing);
  auto [fresh, freshHealth] = healthFile("fresh", gone);
  EXPECT_EQ(RecordingWriterIdentity::writerOf(fresh, freshHealth, now), Writer::writing)
      << "another namespace's writer rewrites it";
  fs::last_write_time(fresh,
                      fs::file_time_type::clock::now() - RecordingWriterIdentity::unlockedQuietTime - 1s);
  EXPECT_EQ(RecordingWriterIdentity::writerOf(fresh, freshHealth, std::chrono::system_clock::now()),
            Writer::gone);
  // A slow heartbeat makes the wait longer: six of its beats.
  auto [slow, slowHealth] = healthFile("slow", gone, 20);
  fs::last_write_time(slow, fs::file_time_type::clock::now() - 90s);
  EXPECT_EQ(RecordingWriterIdentity::writerOf(slow, slowHealth, now), Writer::writing);
  fs::last_write_time(slow, fs::file_time_type::clock::now() - 121s);
  EXPECT_EQ(RecordingWriterIdentity::writerOf(slow, slowHealth, std::chrono::system_clock::now()),
            Writer::gone);
  auto [nameless, namelessHealth] = healthFile("nameless", std::nullopt);
  EXPECT_EQ(RecordingWriterIdentity::writerOf(nameless, namelessHealth, now), Writer::unknown);
  EXPECT_EQ(RecordingWriterIdentity::writerOf(nameless, std::nullopt, now), Writer::unknown);
}

}  // namespace
}  // namespace murmelvane::platform
