// The Recaps list's rows over a real data directory and the real library: each row's texts, and
// scans that add, drop and change sessions changing the rows one by one, never by a reset (Qt's
// model tester checks every change); and the duration texts a row and the detail's chip show.
// label: integration
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/recaps/RecapsPageFixture.h"
#include "app/state/RecapLibrary.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

class RecapSessionListModelTest : public recapstest::RecapsPageFixture {
 protected:
  void scan(RecapLibrary& library) {
    const int generation = library.reloadGeneration();
    library.reload();
    ASSERT_TRUE(testing::runUntil([&] { return library.reloadGeneration() > generation && !library.isLoading(); }));
  }
  static std::vector<std::string> texts(const RecapSessionListModel& list, int role) {
    std::vector<std::string> values;
    for (int row = 0; row < list.rowCount(); ++row) values.push_back(list.index(row).data(role).toString().toStdString());
    return values;
  }
};

TEST(RecapSessionListRulesTest, Durations) {
  const std::vector<std::pair<std::optional<double>, std::optional<std::string>>> durations = {
      {std::nullopt, std::nullopt}, {0.0, std::nullopt},  {29.4, "29 sec"}, {30.0, "1 min"},  {90.0, "2 min"},
      {3569.0, "59 min"},           {3570.0, "1h 0m"},    {3599.0, "1h 0m"}, {7500.0, "2h 5m"}, {-5.0, std::nullopt},
  };
  for (const auto& [seconds, text] : durations) {
    EXPECT_EQ(RecapSessionListModel::durationText(seconds), text) << seconds.value_or(-1);
  }
}

TEST_F(RecapSessionListModelTest, RowsFollowTheLibraryOneByOne) {
  session("2025/03/04/10-00 - Standup",
          {{"recap.md", "# Standup"},
           {"metadata.json", R"({"recordedAt": "2025-03-04T10:00:00Z", "durationSeconds": 1810,
               "ai": {"provider": "claude", "model": "sonnet"}})"}});
  const fs::path budget = session("Work/2025/03/03/09-00 - Budget", {{"transcript.md", "t"}});
  RecapLibrary library([this] { return std::optional<fs::path>(data()); }, tasks_);
  RecapSessionListModel list(library);
  QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
  scan(library);

  EXPECT_EQ(texts(list, RecapSessionListModel::titleRole), (std::vector<std::string>{"Standup", "Budget"}));
  EXPECT_EQ(texts(list, RecapSessionListModel::sessionIdRole),
            (std::vector<std::string>{(data() / "2025/03/04/10-00 - Standup").string(), budget.string()}));
  EXPECT_EQ(texts(list, RecapSessionListModel::dateTextRole)[0], "Mar 4, 10:00");
  EXPECT_EQ(texts(list, RecapSessionListModel::durationTextRole), (std::vector<std::string>{"30 min", ""}));
  EXPECT_EQ(texts(list, RecapSessionListModel::providerNameRole), (std::vector<std::string>{"Claude", ""}));
  EXPECT_EQ(texts(list, RecapSessionListModel::folderNameRole), (std::vector<std::string>{"Recordings", "Work"}))
      << "the list names every row's folder; the page decides whether a badge shows it";
  EXPECT_TRUE(list.index(0).data(RecapSessionListModel::hasRecapRole).toBool());
  EXPECT_FALSE(list.index(1).data(RecapSessionListModel::hasRecapRole).toBool());
  EXPECT_TRUE(list.index(1).data(RecapSessionListModel::searchValuesRole).value<QByteArrayList>().contains("work/2025/03/03/09-00 - budget"))
      << "the search reads the folder, lowercased";

  // A session gone, one new and one whose recap appeared: the rows change where they differ.
  QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);
  fs::remove_all(data() / "2025/03/04");
  session("2025/03/06/11-00 - Retro", {{"transcript.md", "t"}});
  testing::writeFile(budget / "recap.md", "# Budget");
  scan(library);
  EXPECT_EQ(texts(list, RecapSessionListModel::titleRole), (std::vector<std::string>{"Retro", "Budget"}));
  EXPECT_TRUE(list.index(1).data(RecapSessionListModel::hasRecapRole).toBool());
  EXPECT_EQ(resets.count(), 0) << "never a reset, so the list keeps its place";
  EXPECT_EQ(changes.count(), 1) << "only Budget's row changed";
}

}  // namespace
}  // namespace murmelvane::app
