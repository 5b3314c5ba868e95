// label: integration
// Every file the application appends to (error.log, diagnostics.jsonl, updates.log, codex.log and
// its own log), planted as a link to a file elsewhere, as a FIFO nobody reads and as one a reader
// holds open: nothing is written through the link or into the FIFO, no append waits, and each
// refusal is said in the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/coordinator/CoordinatorNotices.h"
#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/shell/UpdateLog.h"
#include "core/agents/CodexExec.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Planted { link, fifo, readFifo };

const char* nameOf(Planted planted) {
  switch (planted) {
    case Planted::link:
      return "a link to a file elsewhere";
    case Planted::fifo:
      return "a FIFO nobody reads";
    case Planted::readFifo:
      return "a FIFO a reader holds open";
  }
  return "";
}

class AppendedFilesTest : public ::testing::Test {
 protected:
  AppendedFilesTest() { platform::Log::setLogFile(logged_); }
  ~AppendedFilesTest() override { platform::Log::setLogFile({}); }

  // Plants `planted` at `path` (a fresh "kept" in the file elsewhere); returns the reader's
  // descriptor for a FIFO a reader holds open, else -1.
  int plant(const fs::path& path, Planted planted) {
    fs::create_directories(path.parent_path());
    std::error_code ignored;
    fs::remove(path, ignored);
    testing::writeFile(elsewhere_, "kept");
    if (planted == Planted::link) {
      fs::create_symlink(elsewhere_, path);
    } else if (::mkfifo(path.c_str(), 0600) != 0) {
      ADD_FAILURE() << "no FIFO at " << path;
    } else if (planted == Planted::readFifo) {
      return ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    }
    return -1;
  }

  // Runs `append`, which must return on its own, and checks that nothing went through `planted`
  // at `path` and that the refusal was logged.
  void check(const fs::path& path, Planted planted, const std::function<void()>& append) {
    SCOPED_TRACE(path.filename().string() + ", " + nameOf(planted));
    const int reader = plant(path, planted);
    auto done = std::async(std::launch::async, append);
    if (done.wait_for(testing::patience(20s)) != std::future_status::ready) {
      ADD_FAILURE() << "the append waits on the FIFO";
      // Let the writer go: a reader that takes what it wrote.
      const int release = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
      done.wait();
      if (release >= 0) ::close(release);
    }
    done.get();
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LE(::read(reader, &byte, 1), 0) << "something reached the FIFO's reader";
      ::close(reader);
    }
    EXPECT_EQ(testing::readFile(elsewhere_), "kept");
    EXPECT_EQ(fs::symlink_status(path).type(),
              planted == Planted::link ? fs::file_type::symlink : fs::file_type::fifo);
    EXPECT_NE(testing::readFile(logged_).find("Skipped " + path.string() + ": it is "), std::string::npos)
        << testing::readFile(logged_);
  }

  testing::TemporaryHome home_;
  fs::path logged_ = home_.path() / "logged.log";
  fs::path elsewhere_ = home_.path() / "elsewhere.txt";
  fs::path logs_ = home_.path() / "logs";
};

TEST_F(AppendedFilesTest, NoAppendFollowsALinkOrWaitsOnAFifo) {
  platform::Preferences preferences(platform::Preferences::appDomain, home_.path() / "prefs");
  CoordinatorNotices::Environment environment;
  environment.preferences = &preferences;
  environment.applicationSupport = home_.path() / "support";
  CoordinatorNotices notices(environment);
  AppDiagnosticsLogger diagnostics(logs_, AppDiagnosticsLogger::defaultMaxFileBytes);
  UpdateLog updates(logs_);

  struct Appender {
    fs::path file;
    std::function<void()> append;
  };
  const std::vector<Appender> appenders = {
      {notices.errorLogPath(),
       [&notices] {
         notices.appendErrorLog("Recording Start Failed", std::runtime_error("the disk is full"));
         notices.waitForPendingWrites();
       }},
      {logs_ / AppDiagnosticsLogger::currentFileName,
       [&diagnostics] {
         diagnostics.log("recording", "started", "info");
         diagnostics.waitForPendingWrites();
       }},
      {updates.file(),
       [&updates] {
         updates.info("Checking for updates");
         updates.flush();
       }},
      {logs_ / "codex.log",
       [this] {
         EXPECT_EQ(CodexExec::appendFailureLog("ERROR: failed", {"exec"}, std::nullopt, logs_ / "codex.log",
                                               std::chrono::system_clock::now()),
                   std::nullopt);
       }},
  };
  for (const Appender& appender : appenders) {
    for (const Planted planted : {Planted::link, Planted::fifo, Planted::readFifo})
      check(appender.file, planted, appender.append);
  }
}

// The log itself: a refused file leaves logging to standard error, and takes nothing else with it.
// The refusal is said in the log that was open until then.
TEST_F(AppendedFilesTest, TheApplicationsLogIsNeverOpenedThroughALinkOrOntoAFifo) {
  const fs::path log = logs_ / "murmelvane.log";
  for (const Planted planted : {Planted::link, Planted::fifo, Planted::readFifo}) {
    check(log, planted, [&log] {
      platform::Log::setLogFile(log);
      platform::Log("test", "Test").warning("a line for the log");
    });
    platform::Log::setLogFile(logged_);
  }
}

}  // namespace
}  // namespace murmelvane::app
