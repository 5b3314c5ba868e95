// label: integration
// shares: logind-service
// The sleep inhibitor against python-dbusmock's logind on the test session bus: the lock taken with
// the reason, held while the assertion lives and given back when it goes (also when it goes before
// logind answered), and nothing at all where no logind runs.
#include "app/coordinator/ports/LogindPowerAssertion.h"
#include "app/coordinator/ports/LogindSleepInhibitor.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "app/support/DBusMock.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using Inhibitor = std::tuple<std::string, std::string, std::string, std::string>;  // what, who, why, mode
using testing::spinUntil;

bool logindRunning() {
  return testing::sessionServiceRunning(LogindSleepInhibitor::serviceName);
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
  static void SetUpTestSuite() { testing::ensureCoreApplication(); }
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(QDBusConnection::sessionBus().isConnected(), "the session bus");
  }
  void startLogind() { ASSERT_TRUE(server_.start()) << "the logind stand-in did not start"; }

  testing::DBusMockServer server_{"logind", LogindSleepInhibitor::serviceName};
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

TEST_F(LogindSleepInhibitorTest, TheCoordinatorsPowerAssertionHoldsALockPerActivityUntilItsLastHandleGoes) {
  startLogind();
  LogindPowerAssertion power(QDBusConnection::sessionBus());
  auto recording = power.begin("Murmelvane is recording audio");
  auto processing = power.begin("Murmelvane is processing a recording");
  ASSERT_TRUE(spinUntil([] { return inhibitors().size() == 2; }));
  EXPECT_EQ(inhibitors(),
            (std::vector<Inhibitor>{
                {"sleep:idle", "Murmelvane", "Murmelvane is recording audio", "block"},
                {"sleep:idle", "Murmelvane", "Murmelvane is processing a recording", "block"}}));
  // A copy of the handle keeps the lock; the lock goes with the last one.
  auto copy = processing;
  processing.reset();
  recording.reset();
  ASSERT_TRUE(spinUntil([] { return inhibitors().size() == 1; }));
  EXPECT_EQ(std::get<2>(inhibitors().front()), "Murmelvane is processing a recording");
  copy.reset();
  EXPECT_TRUE(spinUntil([] { return inhibitors().empty(); }));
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
