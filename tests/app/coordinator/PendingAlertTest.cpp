// The coordinator's alerts with buttons as requests answered one at a time: a closed alert goes
// without running any of its actions, and the next one is shown.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <vector>

#include "app/coordinator/PendingAlert.h"

namespace murmelvane::app {
namespace {

TEST(PendingAlertTest, AClosedAlertGoesWithoutAnActionAndTheNextIsShown) {
  PendingAlert pending;
  QSignalSpy changed(&pending, &PendingAlert::pendingChanged);
  std::vector<std::string> ran;
  pending.post({"First", "one", {{"OK", [&] { ran.push_back("first OK"); }}}});
  pending.post({"Second", "two", {{"Record Only", [&] { ran.push_back("second Record Only"); }}, {"Cancel", {}}}});
  EXPECT_EQ(changed.size(), 1) << "the second waits";

  pending.dismiss();
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(changed.size(), 2);
  ASSERT_NE(pending.current(), nullptr);
  EXPECT_EQ(pending.current()->title, "Second");
  EXPECT_EQ(pending.waitingCount(), 1);

  EXPECT_TRUE(pending.answer(0));
  EXPECT_EQ(ran, std::vector<std::string>{"second Record Only"});
  EXPECT_FALSE(pending.isPending());
  pending.dismiss();  // nothing shown: nothing happens
  EXPECT_EQ(changed.size(), 3);
}

}  // namespace
}  // namespace murmelvane::app
