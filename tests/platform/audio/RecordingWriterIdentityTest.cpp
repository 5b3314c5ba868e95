// The writer identity of a health file: this process is alive; a process that ended, a reused
// process id and another boot are not; the keys read back from a document.
// label: unit
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/audio/RecordingWriterIdentity.h"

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

}  // namespace
}  // namespace murmelvane::platform
