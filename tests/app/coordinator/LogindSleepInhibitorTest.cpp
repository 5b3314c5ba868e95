// label: integration
// shares: logind-service
// The sleep inhibitor against python-dbusmock's logind on the test session bus: the lock taken with
// the reason, held while the assertion lives and given back when it goes (also when it goes before
// logind answered), and nothing at all where no logind runs.
#include "app/desktop/LogindSleepInhibitor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <tuple>
#include <vector>

namespace murmelvane::app {
namespace {

using Inhibitor = std::tuple<std::string, std::string, std::string, std::string>;  // what, who, why, mode

bool spinUntil(const std::function<bool()>& done, int milliseconds = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

bool logindRunning() {
  auto* bus = QDBusConnection::sessionBus().interface();
  return bus != nullptr && bus->isServiceRegistered(LogindSleepInhibitor::serviceName).value();
}

std::vector<Inhibitor> inhibitors() {
  const QDBusMessage call =
      QDBusMessage::createMethodCall(LogindSleepInhibitor::serviceName, LogindSleepInhibitor::objectPath,
                                     LogindSleepInhibitor::interfaceName, "ListInhibitors");
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
  std::vector<Inhibitor> result;
  if (reply.type() != QDBusMessage::ReplyMessage) return result;
  const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    QString what, who, why, mode;
    uint uid = 0, pid = 0;
    list.beginStructure();
    list >> what >> who >> why >> mode >> uid >> pid;
    list.endStructure();
    result.emplace_back(what.toStdString(), who.toStdString(), why.toStdString(), mode.toStdString());
  }
  list.endArray();
  return result;
}

class LogindSleepInhibitorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "inhibitor-test";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
  }
  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  }
  void TearDown() override {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
    spinUntil([] { return !logindRunning(); });
  }
  void startLogind() {
    server_ = ::fork();
    if (server_ == 0) {
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
      ::execl("/usr/bin/python3", "python3", "-m", "dbusmock", "--session", "--template", "logind",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(server_, 0);
    ASSERT_TRUE(spinUntil(logindRunning)) << "the logind stand-in did not start";
  }

  pid_t server_ = -1;
};

TEST_F(LogindSleepInhibitorTest, HoldsTheLockWhileTheActivityLasts) {
  startLogind();
  LogindSleepInhibitor inhibitor(QDBusConnection::sessionBus());
  auto recording = inhibitor.begin("Murmelvane is recording");
  ASSERT_TRUE(spinUntil([&] { return recording->isHeld(); }));
  auto processing = inhibitor.begin("Murmelvane is processing a recording");
  ASSERT_TRUE(spinUntil([&] { return processing->isHeld(); }));
  EXPECT_EQ(inhibitors(),
            (std::vector<Inhibitor>{
                {"sleep:idle", "Murmelvane", "Murmelvane is recording", "block"},
                {"sleep:idle", "Murmelvane", "Murmelvane is processing a recording", "block"}}));

  recording.reset();
  ASSERT_TRUE(spinUntil([] { return inhibitors().size() == 1; }));
  EXPECT_EQ(std::get<2>(inhibitors().front()), "Murmelvane is processing a recording");
  processing.reset();
  EXPECT_TRUE(spinUntil([] { return inhibitors().empty(); }));
}

TEST_F(LogindSleepInhibitorTest, AnActivityEndedBeforeLogindAnsweredGivesTheLockBack) {
  startLogind();
  LogindSleepInhibitor inhibitor(QDBusConnection::sessionBus());
  inhibitor.begin("Murmelvane is recording").reset();  // gone before the answer arrived
  auto marker = inhibitor.begin("marker");             // answered after the first
  ASSERT_TRUE(spinUntil([&] { return marker->isHeld(); }));
  EXPECT_TRUE(spinUntil([] {
    const auto held = inhibitors();
    return held.size() == 1 && std::get<2>(held.front()) == "marker";
  }));
}

TEST_F(LogindSleepInhibitorTest, WithoutLogindNothingIsHeldAndNothingFails) {
  ASSERT_FALSE(logindRunning());
  LogindSleepInhibitor inhibitor(QDBusConnection::sessionBus());
  auto assertion = inhibitor.begin("Murmelvane is recording");
  spinUntil([] { return false; }, 300);
  EXPECT_FALSE(assertion->isHeld());
  LogindSleepInhibitor disconnected(QDBusConnection("no-such-connection"));
  EXPECT_FALSE(disconnected.begin("Murmelvane is recording")->isHeld());
}

}  // namespace
}  // namespace murmelvane::app
