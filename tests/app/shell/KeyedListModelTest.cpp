// label: unit
// The keyed list model that views bind to: replacing its rows tells the view what changed row by
// row (removals, moves, insertions, changed roles), never as a reset, and the model stays a valid
// Qt model throughout (QAbstractItemModelTester).
#include "app/shell/KeyedListModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <string>
#include <vector>

namespace murmelvane::app {
namespace {

using Row = KeyedListModel::Row;

Row row(const QString& key, int size, bool downloaded = false) {
  return {key, {key, size, downloaded}};
}

QStringList keys(const KeyedListModel& model) {
  QStringList list;
  for (int i = 0; i < model.rowCount(); ++i) list << model.data(model.index(i), Qt::UserRole + 1).toString();
  return list;
}

class KeyedListModelTest : public ::testing::Test {
 protected:
  KeyedListModel model_{{"modelId", "size", "downloaded"}};
  QAbstractItemModelTester tester_{&model_, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(KeyedListModelTest, RowsAreChangedOneByOneNeverReset) {
  QSignalSpy resets(&model_, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model_, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model_, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&model_, &QAbstractItemModel::rowsMoved);
  QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
  QSignalSpy counted(&model_, &KeyedListModel::countChanged);

  model_.setRows({row("tiny", 75), row("base", 142), row("small", 466)});
  EXPECT_EQ(keys(model_), (QStringList{"tiny", "base", "small"}));
  EXPECT_EQ(inserted.count(), 3);
  EXPECT_EQ(counted.count(), 1);

  // One role of one row: one change of that row, naming the role.
  model_.setRows({row("tiny", 75), row("base", 142, true), row("small", 466)});
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{Qt::UserRole + 3});
  EXPECT_EQ(counted.count(), 1);

  // Nothing new: nothing said.
  model_.setRows({row("tiny", 75), row("base", 142, true), row("small", 466)});
  EXPECT_EQ(changed.count(), 1);

  // A removal, a move and an insertion in one replacement.
  model_.setRows({row("small", 466), row("large", 2900), row("tiny", 75)});
  EXPECT_EQ(keys(model_), (QStringList{"small", "large", "tiny"}));
  EXPECT_EQ(removed.count(), 1);
  EXPECT_GE(moved.count(), 1);
  EXPECT_EQ(inserted.count(), 4);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(model_.get(1)["size"].toInt(), 2900);
  EXPECT_EQ(model_.value("tiny", "size").toInt(), 75);
  EXPECT_EQ(model_.indexOf("base"), -1);
  EXPECT_EQ(model_.data(model_.index(0), Qt::DisplayRole).toString(), "small");

  model_.setRows({});
  EXPECT_EQ(model_.rowCount(), 0);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_TRUE(model_.get(0).isEmpty());
}

TEST_F(KeyedListModelTest, TheRolesAreNamedForTheView) {
  const auto names = model_.roleNames();
  EXPECT_EQ(names.value(Qt::UserRole + 1), "modelId");
  EXPECT_EQ(names.value(Qt::UserRole + 2), "size");
  EXPECT_EQ(names.value(Qt::UserRole + 3), "downloaded");
}

}  // namespace
}  // namespace murmelvane::app
