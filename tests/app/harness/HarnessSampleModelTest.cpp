// label: ui
// The first layer of the UI tests, on the harness's own sample: a view's rules are its model's,
// tested without QML, one table per rule.
#include "support/ui/HarnessSampleModel.h"

#include <gtest/gtest.h>

#include "app/support/QtTestLoop.h"

namespace murmelvane::testing {
namespace {

TEST(HarnessSampleModelTest, TheTitleAndTheButtonFollowTheCount) {
  struct Row {
    int presses;
    const char* title;
    bool canPress;
  };
  const Row rows[] = {
      {0, "Not pressed yet", true},
      {1, "Pressed once", true},
      {2, "Pressed 2 times", true},
      {3, "Pressed 3 times, that is enough", false},
      {4, "Pressed 3 times, that is enough", false},  // a press past the limit counts nothing
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.presses);
    HarnessSampleModel model;
    for (int press = 0; press < row.presses; ++press) model.press();
    EXPECT_EQ(model.title().toStdString(), row.title);
    EXPECT_EQ(model.canPress(), row.canPress);
  }
}

TEST(HarnessSampleModelTest, EachChangeIsSignalledOnceAndNoneWithoutAChange) {
  qtApplication();
  HarnessSampleModel model;
  int changes = 0;
  QObject::connect(&model, &HarnessSampleModel::countChanged, [&changes] { ++changes; });
  model.reset();
  EXPECT_EQ(changes, 0);
  for (int press = 0; press < 5; ++press) model.press();
  EXPECT_EQ(changes, HarnessSampleModel::limit);
  model.reset();
  EXPECT_EQ(changes, HarnessSampleModel::limit + 1);
  EXPECT_EQ(model.count(), 0);
}

}  // namespace
}  // namespace murmelvane::testing
