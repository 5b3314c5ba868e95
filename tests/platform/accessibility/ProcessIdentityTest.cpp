// label: unit
#include "platform/accessibility/ProcessIdentity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/RunningProcesses.h"
#include "support/FakeProc.h"

using namespace murmelvane;
using murmelvane::testing::FakeProc;

TEST(ProcessIdentity, StartTimeComesFromTheStatLineAfterACommandWithSpacesAndParentheses) {
  FakeProc proc;
  proc.add(41, "/usr/bin/chrome", {"chrome"}, 1, {}, "we (ird) name", 987654321ULL);
  const auto process = platform::RunningProcesses(proc.root()).process(41);
  ASSERT_TRUE(process);
  EXPECT_EQ(process->startTime, 987654321ULL);
  EXPECT_EQ(process->parent, 1);
}

TEST(ProcessIdentity, AShortStatLineGivesNoStartTimeAndNoIdentity) {
  FakeProc proc;
  proc.add(42, "/usr/bin/chrome", {"chrome"});
  EXPECT_FALSE(platform::RunningProcesses(proc.root()).process(42)->startTime);
  EXPECT_FALSE(platform::ProcessIdentity::of(42, proc.root()));
}

TEST(ProcessIdentity, APidReusedByAnotherProcessIsNotTheSameProcess) {
  FakeProc proc;
  proc.add(43, "/usr/bin/chrome", {"chrome"}, 1, {}, "", 1000);
  const auto first = platform::ProcessIdentity::of(43, proc.root());
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isRunning(proc.root()));

  FakeProc later;  // the same pid, started later: another program
  later.add(43, "/usr/bin/editor", {"editor"}, 1, {}, "", 5000);
  EXPECT_FALSE(first->isRunning(later.root()));
  FakeProc gone;
  EXPECT_FALSE(first->isRunning(gone.root()));
}

TEST(ProcessIdentity, ThisProcessIsRunning) {
  const auto self = platform::ProcessIdentity::of(getpid());
  ASSERT_TRUE(self);
  EXPECT_GT(self->startTime, 0ULL);
  EXPECT_TRUE(self->isRunning());
}
