// The thread contracts and the two ways work crosses to the main thread: a worker's question that
// the main thread answers (at once, later, never, or after the worker stopped waiting), work posted
// for an owner that may be gone, and the checks: every blocking call refuses a main thread that must
// not block, and main-thread entries refuse other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileLock.h"
#include "platform/HttpClient.h"
#include "platform/Keychain.h"
#include "platform/Lifeline.h"
#include "platform/MainThread.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/ThreadChecks.h"
#include "platform/audio/PulseAudioClient.h"

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;

class ThreadContractsTest : public ::testing::Test {
 protected:
  void SetUp() override { MainThread::resetForTesting(); }
  void TearDown() override { MainThread::resetForTesting(); }

  // Runs `work` on a worker while the main thread answers what it posts, until it returns.
  template <typename T>
  T fromWorker(std::function<T()> work) {
    auto answer = std::async(std::launch::async, std::move(work));
    EXPECT_TRUE(MainThread::pumpUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }, 10000));
    return answer.get();
  }
};

TEST_F(ThreadContractsTest, AWorkersQuestionIsAnsweredOnTheMainThreadAtOnceOrLater) {
  const auto answer = fromWorker<std::optional<int>>([] {
    return MainThread::call<int>({}, [] { return MainThread::isCurrent() ? 42 : -1; });
  });
  EXPECT_EQ(answer, 42);

  // Answered later: the reply is kept and given once; a second answer is ignored.
  std::optional<MainThread::Reply<std::string>> kept;
  auto later = std::async(std::launch::async, [&] {
    return MainThread::await<std::string>({}, [&](MainThread::Reply<std::string> reply) { kept = reply; });
  });
  ASSERT_TRUE(MainThread::pumpUntil([&] { return kept.has_value(); }));
  (*kept)("first");
  (*kept)("second");
  EXPECT_EQ(later.get(), "first");

  // What the main thread throws is thrown in the worker.
  EXPECT_THROW(fromWorker<std::optional<int>>([] {
                 return MainThread::call<int>({}, []() -> int { throw std::runtime_error("no answer"); });
               }),
               std::runtime_error);
}

TEST_F(ThreadContractsTest, AQuestionEndsWithoutAnAnswerWhenTheWorkerStopsOrTheReplyIsDropped) {
  // The worker is asked to stop while the main thread has not answered.
  std::stop_source stop;
  std::optional<MainThread::Reply<int>> held;
  auto stopped = std::async(std::launch::async, [&] {
    return MainThread::await<int>(stop.get_token(), [&](MainThread::Reply<int> reply) { held = reply; });
  });
  ASSERT_TRUE(MainThread::pumpUntil([&] { return held.has_value(); }));
  stop.request_stop();
  EXPECT_EQ(stopped.get(), std::nullopt);
  (*held)(1);  // a late answer goes nowhere

  // The owner that would answer is gone: its reply is dropped unanswered.
  const auto dropped = fromWorker<std::optional<int>>(
      [] { return MainThread::await<int>({}, [](MainThread::Reply<int>) {}); });
  EXPECT_EQ(dropped, std::nullopt);
}

TEST_F(ThreadContractsTest, WorkForAnOwnerRunsOnlyWhileTheOwnerLives) {
  auto owner = std::make_unique<Lifeline>();
  const Lifeline::Ref ref = owner->ref();
  int ran = 0;
  std::thread([&] {
    ref.post([&] { ++ran; });
    ref.post([&] { ++ran; });
  }).join();
  MainThread::pump();
  EXPECT_EQ(ran, 2);

  auto guarded = ref.guard([&](int by) { ran += by; });
  guarded(10);
  EXPECT_EQ(ran, 12);

  std::thread([&] { ref.post([&] { ++ran; }); }).join();
  owner.reset();  // gone before the work gets to the main thread
  MainThread::pump();
  guarded(10);
  EXPECT_EQ(ran, 12);
  EXPECT_FALSE(ref.isAlive());
}

// The checks -------------------------------------------------------------------------------------

#ifdef MURMELVANE_THREAD_CHECKS

class BlockingOnTheMainThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MainThread::resetForTesting();
  }

  // The call is refused on a main thread that must not block, with the call's name.
  static void expectRefused(const std::function<void()>& call, const std::string& name) {
    EXPECT_DEATH(
        {
          ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
          call();
        },
        name + " refused on the main thread");
  }
};

TEST_F(BlockingOnTheMainThreadTest, AnHTTPRequestIsRefused) {
  expectRefused(
      [] {
        HttpRequest request;
        request.url = "http://127.0.0.1:9/";
        HttpClient().send(request);
      },
      "HTTP request");
}

TEST_F(BlockingOnTheMainThreadTest, AChildProcessIsRefused) {
  expectRefused(
      [] {
        ProcessOptions options;
        options.executable = "/bin/true";
        Process::run(options);
      },
      "Child process");
}

TEST_F(BlockingOnTheMainThreadTest, AFileLockIsRefusedButASingleTryIsNot) {
  TempDir folder;
  expectRefused([&] { FileLock::forFile(folder.path() / "settings.json"); }, "FileLock::forFile");
  expectRefused([&] { FileLock::onFile(folder.path() / ".lock", FileLock::Mode::exclusive, 100ms); },
                "FileLock::onFile");
  expectRefused([&] { FileLock::inExistingFolder(folder.path() / ".lock"); }, "FileLock::inExistingFolder");
  ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
  EXPECT_TRUE(FileLock::onFile(folder.path() / ".lock", FileLock::Mode::exclusive, 0ms));
  // The preferences' own lock is held only for a small write by any holder: the main thread takes it.
  EXPECT_TRUE(FileLock::briefly(folder.path() / "preferences.json").isHeld());
}

TEST_F(BlockingOnTheMainThreadTest, TheKeychainIsRefused) {
  expectRefused([] { Keychain::system().read("murmelvane.test", "nobody"); }, "Keychain read");
  expectRefused([] { Keychain::system().write("murmelvane.test", "nobody", "secret", "test"); },
                "Keychain write");
  expectRefused([] { Keychain::system().remove("murmelvane.test", "nobody"); }, "Keychain remove");
  expectRefused([] { Keychain::system().accounts("murmelvane.test"); }, "Keychain accounts");
}

TEST_F(BlockingOnTheMainThreadTest, TheSoundServerIsRefused) {
  expectRefused([] { PulseAudioClient::connect("murmelvane-test"); }, "Sound server connection");
}

TEST_F(BlockingOnTheMainThreadTest, AQuestionToTheMainThreadIsRefusedThere) {
  // Even where blocking is allowed: the main thread would wait for itself.
  EXPECT_DEATH(MainThread::call<int>({}, [] { return 1; }), "MainThread::await refused on the main thread");
}

TEST_F(BlockingOnTheMainThreadTest, WorkersStillBlockAndTheToolsMainThreadToo) {
  TempDir folder;
  // The command-line tool never forbids it: its main thread does the work.
  EXPECT_TRUE(FileLock::forFile(folder.path() / "settings.json").isHeld());
  ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
  std::thread([&] { EXPECT_TRUE(FileLock::forFile(folder.path() / "metadata.json").isHeld()); }).join();
  // A test that drives a blocking service from its own thread says so.
  ThreadChecks::ScopedAllowBlockingForTesting allow;
  EXPECT_TRUE(FileLock::forFile(folder.path() / "metadata.json").isHeld());
}

TEST_F(BlockingOnTheMainThreadTest, TheGuardForbidsBlockingOnlyWhileItLives) {
  EXPECT_FALSE(ThreadChecks::isBlockingForbiddenOnMainThread());
  {
    ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
    EXPECT_TRUE(ThreadChecks::isBlockingForbiddenOnMainThread());
  }
  EXPECT_FALSE(ThreadChecks::isBlockingForbiddenOnMainThread());
}

// The application's reaction: a person's session is never ended by a check. Each broken contract is
// reported once, and the main thread that asks itself a question is not left waiting for itself.
TEST_F(BlockingOnTheMainThreadTest, TheApplicationLogsEachBrokenContractOnceAndGoesOn) {
  std::vector<std::string> reported;
  ThreadChecks::setReporter([&](const std::string& message) { reported.push_back(message); });
  ThreadChecks::setReaction(ThreadChecks::Reaction::logOnce);
  TempDir folder;
  {
    ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(FileLock::forFile(folder.path() / "settings.json").isHeld());
    std::thread([] { ThreadChecks::assertMainThread("Coordinator::startRecording"); }).join();
    std::thread([] { ThreadChecks::assertMainThread("Coordinator::startRecording"); }).join();
    EXPECT_EQ(MainThread::call<int>({}, [] { return 7; }), 7);
    EXPECT_EQ(MainThread::await<int>({}, [](MainThread::Reply<int>) {}), std::nullopt);
  }
  ThreadChecks::setReaction(ThreadChecks::Reaction::fatal);
  ThreadChecks::setReporter({});
  // The lock for a file takes the general one inside: each call is reported once.
  EXPECT_EQ(reported, (std::vector<std::string>{"FileLock::forFile refused on the main thread: it blocks",
                                                "FileLock::onFile refused on the main thread: it blocks",
                                                "Coordinator::startRecording called off the main thread",
                                                "MainThread::await refused on the main thread: it waits for it"}));
}

// A program the tests start (the application under a real-window test, say) is told by its
// environment to end at a broken contract, though its own choice is the application's logging.
TEST_F(BlockingOnTheMainThreadTest, TheEnvironmentMakesABrokenContractFatal) {
  EXPECT_DEATH(
      {
        ThreadChecks::setReaction(ThreadChecks::Reaction::logOnce);
        ::setenv("MURMELVANE_FATAL_THREAD_CONTRACTS", "1", 1);
        std::thread([] { ThreadChecks::assertMainThread("Coordinator::stopRecording"); }).join();
      },
      "Coordinator::stopRecording called off the main thread");
}

TEST_F(BlockingOnTheMainThreadTest, AMainThreadEntryIsRefusedOnAnotherThread) {
  EXPECT_DEATH(std::thread([] { ThreadChecks::assertMainThread("Coordinator::startRecording"); }).join(),
               "Coordinator::startRecording called off the main thread");
  ThreadChecks::assertMainThread("Coordinator::startRecording");
}

#endif

}  // namespace
}  // namespace murmelvane::platform
