// label: ui
// One copy per user: the lock itself (only a lock held elsewhere is contention; a stale file or an
// unusable one never blocks), and the real application started twice: the second copy hands its
// request ("activate", or the URL it was opened with) to the first and ends; with several copies
// allowed both run; and a log file refused at launch is said on the standard error.
#include "app/root/SingleInstance.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "app/support/QtTestLoop.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "murmelvane/Version.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "support/BackgroundApp.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(InstanceLockTest, OnlyAnotherHolderIsContentionAndTheLockGoesWithItsDescriptor) {
  testing::TemporaryHome home;
  const fs::path file = home.path() / "support" / "instance.lock";
  {
    std::ofstream stale(home.writeFile("support/instance.lock", ""));  // left by a crashed copy
  }
  auto first = std::make_unique<InstanceLock>(file);
  EXPECT_EQ(first->tryLock(), InstanceLock::Attempt::locked);
  InstanceLock second(file);
  EXPECT_EQ(second.tryLock(), InstanceLock::Attempt::contended);
  EXPECT_FALSE(second.isHeld());
  first.reset();
  EXPECT_EQ(second.tryLock(), InstanceLock::Attempt::locked);
  EXPECT_TRUE(fs::exists(file)) << "the file is never deleted";
  EXPECT_EQ(fs::file_size(file), 0u) << "nor written";

  // A lock file that cannot be opened is no second copy.
  fs::create_directories(home.path() / "folder.lock");
  InstanceLock unusable(home.path() / "folder.lock");
  EXPECT_EQ(unusable.tryLock(), InstanceLock::Attempt::unusable);
  EXPECT_NE(unusable.problem().find("folder.lock"), std::string::npos);
}

TEST(InstanceLockTest, AcquireGivesUpWhenNoRunningCopyAnswersAndRespectsTheVariable) {
  testing::qtApplication();
  testing::TemporaryHome home;
  testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", home.path().string());
  const fs::path file = home.path() / "instance.lock";
  InstanceLock holder(file);
  ASSERT_EQ(holder.tryLock(), InstanceLock::Attempt::locked);
  {
    testing::ScopedEnvironment allow(SingleInstance::allowMultipleVariable, "true");
    SingleInstance copy(file);
    const fs::path log = home.path() / "launch.log";
    platform::Log::setLogFile(log);
    EXPECT_EQ(copy.acquire({"activate"}, 500ms), SingleInstance::Role::gaveUp) << "only \"1\" allows copies";
    platform::Log::setLogFile({});
    // The copy that gives up says so at error level, in the launch category.
    EXPECT_NE(testing::readFile(log).find(
                  " error shell [Launch] Another Murmelvane is already using this data directory; quitting this copy\n"),
              std::string::npos)
        << testing::readFile(log);
  }
  {
    testing::ScopedEnvironment allow(SingleInstance::allowMultipleVariable, "1");
    SingleInstance copy(file);
    EXPECT_EQ(copy.acquire({"activate"}, 500ms), SingleInstance::Role::multiple);
  }
  InstanceLock free(home.path() / "other.lock");
  SingleInstance other(home.path() / "other.lock");
  EXPECT_EQ(other.acquire({"activate"}, 500ms), SingleInstance::Role::primary);
  EXPECT_NE(other.socketPath(), SingleInstance(file).socketPath()) << "data folders of their own never meet";
}

class SingleInstanceAppTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home_;
  testing::ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", home_.path().string()};
  testing::ScopedEnvironment platform_{"QT_QPA_PLATFORM", "offscreen"};
  testing::FakeHttpServer updates_;
  testing::ScopedEnvironment updateHost_{MeetTalkingClassConfig::baseURLVariable, updates_.baseURL()};
  const std::string startLine_ = std::string("[App] Murmelvane ") + build::version + " started\n";

  platform::ProcessResult runSecondCopy(std::vector<std::string> arguments = {}) {
    platform::ProcessOptions options;
    options.executable = MURMELVANE_APP_PATH;
    options.arguments = std::move(arguments);
    options.timeout = 60s;
    return platform::Process::run(options);
  }
};

TEST_F(SingleInstanceAppTest, ASecondCopyHandsOverItsRequestsAndEnds) {
  testing::BackgroundApp first;
  ASSERT_TRUE(first.waitFor(startLine_)) << first.standardError();
  EXPECT_NE(first.standardError().find("No tray host is running; the settings window opens instead"),
            std::string::npos);

  const auto started = std::chrono::steady_clock::now();
  const auto second = runSecondCopy();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(second.exitStatus, 0) << second.standardError;
  EXPECT_NE(second.standardError.find("handed over and ends"), std::string::npos) << second.standardError;
  EXPECT_EQ(second.standardError.find(startLine_), std::string::npos) << "the second copy never starts";
  EXPECT_TRUE(first.waitFor("[App] Another copy asked for this one")) << first.standardError();

  const auto withURL = runSecondCopy({"murmelvane.murmelvane://oauth2callback?code=secret-code&state=1"});
  EXPECT_EQ(withURL.exitStatus, 0) << withURL.standardError;
  EXPECT_TRUE(first.waitFor("[App] Accepted the sign-in callback URL")) << first.standardError();
  const auto otherURL = runSecondCopy({"file:///etc/passwd"});
  EXPECT_EQ(otherURL.exitStatus, 0) << otherURL.standardError;
  EXPECT_TRUE(first.waitFor("[App] Ignored a URL with the scheme file")) << first.standardError();
  EXPECT_EQ(first.standardError().find("secret-code"), std::string::npos) << "a URL's query is never shown";
  EXPECT_TRUE(first.isRunning());

  first.stop();
  EXPECT_EQ(first.result().exitStatus, 0) << first.standardError();
}

// What a copy says about the lock reaches the application's log and its standard error, though it
// says it before the rest of the launch: the lock held by a process that is no copy of ours (so no
// copy answers), then a lock file that cannot be opened.
TEST_F(SingleInstanceAppTest, WhatTheLockTellsReachesTheLogAndTheStandardError) {
  const fs::path lockFile = home_.path() / ".local/share/Quillhaven/instance.lock";
  const fs::path log = home_.path() / ".local/state/Murmelvane/murmelvane.log";
  fs::create_directories(lockFile.parent_path());
  testing::writeFile(log, "2026-12-14T08:00:00.000Z info app [App] the running copy's line\n");
  {
    // The shell takes the lock on a descriptor of its own and hands it to the sleep it becomes.
    testing::BackgroundApp holder(
        {"-c", "exec 9>\"$1\" && flock -n 9 && echo held >&2 && exec sleep 600", "sh", lockFile.string()}, "/bin/sh");
    ASSERT_TRUE(holder.waitFor("held")) << holder.standardError();
    const auto copy = runSecondCopy();
    EXPECT_EQ(copy.exitStatus, 0) << copy.standardError;
    const std::string line = "[Launch] Another Murmelvane is already using this data directory; quitting this copy\n";
    EXPECT_NE(copy.standardError.find(line), std::string::npos) << copy.standardError;
    EXPECT_EQ(copy.standardError.find(startLine_), std::string::npos) << "it never starts";
    const std::string logged = testing::readFile(log);
    EXPECT_TRUE(logged.starts_with("2026-12-14T08:00:00.000Z info app [App] the running copy's line\n"))
        << "the running copy's log is added to, never moved or cut";
    EXPECT_NE(logged.find(" error shell " + line), std::string::npos) << logged;
  }

  fs::remove(lockFile);
  fs::create_directories(lockFile);
  testing::BackgroundApp unlocked;
  ASSERT_TRUE(unlocked.waitFor(startLine_)) << unlocked.standardError();
  const std::string line = "[Launch] Running without the single-instance lock: cannot open " + lockFile.string();
  EXPECT_NE(unlocked.standardError().find(line), std::string::npos) << unlocked.standardError();
  EXPECT_NE(testing::readFile(log).find(" warning shell " + line), std::string::npos) << testing::readFile(log);
  unlocked.stop();
  EXPECT_EQ(unlocked.result().exitStatus, 0) << unlocked.standardError();
}

// A link or a FIFO in place of the application's own log is refused, and the refusal is said on
// the standard error, the one log open at that moment; the application runs on without the file.
TEST_F(SingleInstanceAppTest, ARefusedApplicationLogIsSaidOnTheStandardError) {
  const fs::path log = home_.path() / ".local/state/Murmelvane/murmelvane.log";
  const fs::path mine = home_.path() / "mine.txt";
  testing::writeFile(mine, "my own notes\n");
  fs::create_directories(log.parent_path());
  struct Case {
    const char* name;
    bool link;
    std::string said;
  };
  for (const Case& c : {Case{"a link", true, "it is a symbolic link, which is not written through"},
                        Case{"a FIFO", false, "it is a FIFO, not a regular file"}}) {
    SCOPED_TRACE(c.name);
    fs::remove(log);
    if (c.link)
      fs::create_symlink(mine, log);
    else
      ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    testing::BackgroundApp app;
    ASSERT_TRUE(app.waitFor(startLine_)) << app.standardError();
    EXPECT_NE(app.standardError().find("[Files] Skipped " + log.string() + ": " + c.said + "\n"),
              std::string::npos)
        << app.standardError();
    app.stop();
    EXPECT_EQ(app.result().exitStatus, 0) << app.standardError();
    EXPECT_EQ(testing::readFile(mine), "my own notes\n");
    EXPECT_EQ(fs::is_symlink(log), c.link) << "what stood there stays";
  }
}

TEST_F(SingleInstanceAppTest, WithSeveralCopiesAllowedBothRun) {
  testing::ScopedEnvironment allow(SingleInstance::allowMultipleVariable, "1");
  testing::BackgroundApp first;
  ASSERT_TRUE(first.waitFor(startLine_)) << first.standardError();
  testing::BackgroundApp second;
  ASSERT_TRUE(second.waitFor(startLine_)) << second.standardError();
  EXPECT_TRUE(first.isRunning());
  EXPECT_TRUE(second.isRunning());
}

}  // namespace
}  // namespace murmelvane::app
