// The running jobs' list model: kept in step with the activity book row by row, never reset, and
// sound by the item-model checker through every change.
#include "app/coordinator/ProcessingActivityListModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace murmelvane::app {
namespace {

ProcessingActivity activity(const std::string& id, const std::string& status) {
  ProcessingActivity made;
  made.id = id;
  made.title = "Session " + id;
  made.statusText = status;
  return made;
}

std::vector<std::string> ids(const ProcessingActivityListModel& model) {
  std::vector<std::string> all;
  for (int row = 0; row < model.rowCount(); ++row)
    all.push_back(model.data(model.index(row), ProcessingActivityListModel::IdRole).toString().toStdString());
  return all;
}

TEST(ProcessingActivityListModelTest, EachChangeOfTheBookIsTheFewestRowChanges) {
  ProcessingActivityListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy count(&model, &ProcessingActivityListModel::countChanged);

  struct Step {
    std::vector<ProcessingActivity> book;
    int inserts, removals, moves, changes;
  };
  const std::vector<Step> steps{
      {{activity("a", "Transcribing")}, 1, 0, 0, 0},
      {{activity("a", "Transcribing"), activity("b", "Preparing")}, 1, 0, 0, 0},
      {{activity("a", "Writing recap"), activity("b", "Preparing")}, 0, 0, 0, 1},   // a new stage
      {{activity("a", "Writing recap"), activity("b", "Preparing")}, 0, 0, 0, 0},   // nothing new
      {{activity("b", "Preparing")}, 0, 1, 0, 0},                                   // the first ends
      {{activity("c", "Preparing"), activity("b", "Preparing")}, 1, 0, 0, 0},       // one before
      {{activity("b", "Preparing"), activity("c", "Preparing")}, 0, 0, 1, 0},       // order changed
      {{}, 0, 2, 0, 0},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    inserted.clear();
    removed.clear();
    moved.clear();
    changed.clear();
    model.sync(steps[i].book);
    std::vector<std::string> wanted;
    for (const auto& row : steps[i].book) wanted.push_back(row.id);
    EXPECT_EQ(ids(model), wanted) << "step " << i;
    EXPECT_EQ(inserted.count(), steps[i].inserts) << "step " << i;
    EXPECT_EQ(removed.count(), steps[i].removals) << "step " << i;
    EXPECT_EQ(moved.count(), steps[i].moves) << "step " << i;
    EXPECT_EQ(changed.count(), steps[i].changes) << "step " << i;
  }
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(count.count(), 5);  // the steps that changed the number of rows
}

TEST(ProcessingActivityListModelTest, RowsReadByTheirRoleNames) {
  ProcessingActivityListModel model;
  auto row = activity("a", "Transcribing");
  row.estimatedTotalSeconds = 42;
  row.estimateSampleCount = 3;
  model.sync({row, activity("b", "Preparing")});
  const auto roles = model.roleNames();
  auto read = [&](int index, const char* name) {
    return model.data(model.index(index), roles.key(name));
  };
  EXPECT_EQ(read(0, "activityId").toString(), "a");
  EXPECT_EQ(read(0, "title").toString(), "Session a");
  EXPECT_EQ(read(0, "statusText").toString(), "Transcribing");
  EXPECT_DOUBLE_EQ(read(0, "estimatedTotalSeconds").toDouble(), 42);
  EXPECT_EQ(read(0, "estimateSampleCount").toLongLong(), 3);
  EXPECT_FALSE(read(1, "estimatedTotalSeconds").isValid());  // no estimate: undefined in the view
  EXPECT_TRUE(read(0, "startedAt").toDateTime().isValid());
}

}  // namespace
}  // namespace murmelvane::app
