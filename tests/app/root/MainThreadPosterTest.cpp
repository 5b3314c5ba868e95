// The application's main-thread poster: results posted from workers arrive through Qt's event
// loop on the GUI thread, in order, also while the tray's menu is open, and nothing is lost once the
// poster is gone.
// label: ui
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

#include "app/root/MainThreadPoster.h"
#include "platform/MainThread.h"
#include "platform/Tasks.h"

namespace murmelvane::app {
namespace {

using platform::MainThread;
using platform::Tasks;

class MainThreadPosterTest : public ::testing::Test {
 protected:
  void SetUp() override { MainThread::resetForTesting(); }
  void TearDown() override { MainThread::resetForTesting(); }

  int argc_ = 1;
  char name_[16] = "poster-test";
  char* argv_[2] = {name_, nullptr};
};

TEST_F(MainThreadPosterTest, WorkerResultsArriveOnTheGuiThreadInOrder) {
  QCoreApplication application(argc_, argv_);
  MainThreadPoster poster(&application);
  ASSERT_TRUE(MainThread::isCurrent());
  QThread* const guiThread = QThread::currentThread();

  std::vector<int> arrived;
  bool allOnGuiThread = true;
  const auto record = [&](int value) {
    allOnGuiThread = allOnGuiThread && QThread::currentThread() == guiThread && MainThread::isCurrent();
    arrived.push_back(value);
    if (arrived.size() == 4) QCoreApplication::quit();
  };

  // A pool task's result, then posts straight from one plain thread: work that throws in between
  // is logged and the rest still arrives.
  Tasks::run<int>([](std::stop_token) { return 1; }, std::function<void(int)>(record));
  std::thread worker([&] {
    MainThread::post([&] { record(2); });
    MainThread::post([] { throw std::runtime_error("posted work failed"); });
    MainThread::post([&] { record(3); });
    MainThread::post([&] { record(4); });
  });
  // Guard only: a post that never arrives ends the loop with a failure below instead of a hang.
  QTimer::singleShot(30000, &application, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  worker.join();

  ASSERT_EQ(arrived.size(), 4u) << "posted work did not arrive through the event loop";
  EXPECT_TRUE(allOnGuiThread);
  // The task's result may come before or after the thread's posts; the thread's keep their order.
  std::vector<int> fromThread;
  for (int value : arrived) {
    if (value != 1) fromThread.push_back(value);
  }
  EXPECT_EQ(fromThread, (std::vector<int>{2, 3, 4}));
  // Nothing went to the pumpable queue while the poster was installed.
  EXPECT_EQ(MainThread::pump(), 0);
}

TEST_F(MainThreadPosterTest, PostsAfterThePosterIsGoneWaitInThePumpableQueue) {
  QCoreApplication application(argc_, argv_);
  std::atomic<int> ran{0};
  { MainThreadPoster poster(&application); }
  std::thread([&] { MainThread::post([&] { ++ran; }); }).join();
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(MainThread::pump(), 1);
  EXPECT_EQ(ran.load(), 1);
}

TEST_F(MainThreadPosterTest, WorkPostedFromAWorkerRunsWhileTheTrayMenuIsOpen) {
  QApplication application(argc_, argv_);
  MainThreadPoster poster(&application);
  QMenu menu;
  menu.addAction("Quit Murmelvane");
  bool ranWhileOpen = false;
  std::thread worker;
  // Inside the menu's own loop: a worker posts, and nothing else arrives to wake the loop.
  QTimer::singleShot(0, &menu, [&] {
    worker = std::thread([&] {
      MainThread::post([&] {
        ranWhileOpen = menu.isVisible();
        menu.close();
      });
    });
  });
  QTimer::singleShot(30000, &menu, [&] { menu.close(); });  // guard against a hang only
  menu.exec(QPoint(0, 0));
  if (worker.joinable()) worker.join();
  EXPECT_TRUE(ranWhileOpen);
}

}  // namespace
}  // namespace murmelvane::app
