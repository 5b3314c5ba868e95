// label: unit
// The keyed list model that views bind to: replacing its rows tells the view what changed row by
// row (removals, moves, insertions, changed roles), never as a reset, so that a view following only
// those signals ends with the same rows; and the model stays a valid Qt model throughout
// (QAbstractItemModelTester).
#include "app/kit/KeyedListModel.h"
#include "platform/ThreadChecks.h"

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
  // The test's main thread stands for the application's: nothing may block on it.
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;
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

// A view's copy of the list that follows only the model's signals: after every replacement it must
// read as the model does, or the view would show rows that are not there.
class SignalMirror {
 public:
  explicit SignalMirror(KeyedListModel& model) : model_(model) {
    for (int i = 0; i < model.rowCount(); ++i) rows_.push_back(read(i));
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
      for (int i = first; i <= last; ++i) rows_.insert(rows_.begin() + i, read(i));
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
      rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                     [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
                       ASSERT_EQ(first, last);
                       auto moved = rows_[static_cast<std::size_t>(first)];
                       rows_.erase(rows_.begin() + first);
                       rows_.insert(rows_.begin() + (destination > first ? destination - 1 : destination), moved);
                     });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [this](const QModelIndex& from, const QModelIndex& to, const QList<int>&) {
                       for (int i = from.row(); i <= to.row(); ++i) rows_[static_cast<std::size_t>(i)] = read(i);
                     });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
  }
  QStringList rows() const {
    QStringList list;
    for (const auto& row : rows_) list << row;
    return list;
  }
  int resets = 0;

 private:
  QString read(int row) const {
    const QVariantMap values = model_.get(row);
    return values["modelId"].toString() + "=" + values["size"].toString();
  }
  KeyedListModel& model_;
  std::vector<QString> rows_;
};

// "key=size" entries, space-separated.
std::vector<Row> rowsOf(const QString& text) {
  std::vector<Row> rows;
  for (const auto& entry : text.split(' ', Qt::SkipEmptyParts)) {
    const auto parts = entry.split('=');
    rows.push_back(row(parts[0], parts[1].toInt()));
  }
  return rows;
}

TEST_F(KeyedListModelTest, EveryReplacementReachesAViewThatFollowsOnlyTheSignals) {
  struct Case {
    const char* name;
    QString before;
    QString after;
  };
  const std::vector<Case> cases{
      {"from empty", "", "a=1 b=2 c=3"},
      {"to empty", "a=1 b=2 c=3", ""},
      {"unchanged", "a=1 b=2", "a=1 b=2"},
      {"one value", "a=1 b=2 c=3", "a=1 b=9 c=3"},
      {"reversed", "a=1 b=2 c=3 d=4", "d=4 c=3 b=2 a=1"},
      {"rotated", "a=1 b=2 c=3", "b=2 c=3 a=1"},
      {"first to last", "a=1 b=2 c=3", "c=3 a=1 b=2"},
      {"moved and changed", "a=1 b=2 c=3", "c=7 b=2 a=8"},
      {"every kind at once", "a=1 b=2 c=3 d=4", "e=5 d=4 b=6 f=7"},
      {"all new", "a=1 b=2", "c=3 d=4"},
      {"insert between", "a=1 c=3", "a=1 b=2 c=3"},
      {"remove between", "a=1 b=2 c=3", "a=1 c=3"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    KeyedListModel model{{"modelId", "size", "downloaded"}};
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(rowsOf(testCase.before));
    SignalMirror mirror(model);
    model.setRows(rowsOf(testCase.after));
    EXPECT_EQ(mirror.rows(), testCase.after.split(' ', Qt::SkipEmptyParts));
    EXPECT_EQ(mirror.resets, 0);
  }
}

}  // namespace
}  // namespace murmelvane::app
