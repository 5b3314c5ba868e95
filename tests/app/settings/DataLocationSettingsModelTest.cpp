// The Storage page's data location model on its own: without the data location the folder is empty
// and "Open" does nothing, with it the block shows the location's folder and follows it, announcing
// only a move; without a chooser there is no "Change", and each action reaches the hook it was given. Over the real settings window it
// is tested by the Storage page's view test.
#include "app/settings/DataLocationSettingsModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QCoreApplication>

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "app/state/DataLocation.h"
#include "app/support/QtTestLoop.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

TEST(DataLocationSettingsModelTest, WithoutTheWindowNothingIsShownOrOpened) {
  murmelvane::testing::qtApplication();
  std::vector<fs::path> opened;
  DataLocationSettingsModel::Dependencies d;
  d.openFolder = [&opened](const fs::path& folder) { opened.push_back(folder); };
  DataLocationSettingsModel model(std::move(d));
  EXPECT_TRUE(model.dataDirectoryPath().isEmpty());
  EXPECT_FALSE(model.canChooseDataDirectory());
  model.chooseDataDirectory();
  model.openDataDirectory();
  EXPECT_TRUE(opened.empty());
}

TEST(DataLocationSettingsModelTest, TheFolderIsTheDataLocationsAndOnlyAMoveIsAnnounced) {
  murmelvane::testing::qtApplication();
  std::mutex mutex;
  fs::path stored = "/srv/recordings";
  platform::TaskRoot tasks;
  DataLocation location({[&] {
                           std::lock_guard lock(mutex);
                           return std::optional<fs::path>(stored);
                         },
                         std::nullopt, tasks});
  ASSERT_TRUE(murmelvane::testing::runUntil([&] { return location.isKnown(); }));
  std::vector<fs::path> opened;
  DataLocationSettingsModel::Dependencies d;
  d.location = &location;
  d.openFolder = [&opened](const fs::path& folder) { opened.push_back(folder); };
  DataLocationSettingsModel model(std::move(d));
  EXPECT_EQ(model.dataDirectoryPath().toStdString(), "/srv/recordings");
  QSignalSpy pathChanged(&model, &DataLocationSettingsModel::dataDirectoryPathChanged);

  // Read again, unmoved: nothing is announced.
  location.reload();
  tasks.join();
  for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
  EXPECT_EQ(pathChanged.count(), 0);

  // Moved (by the tool's `config`, say): the block follows its owner.
  {
    std::lock_guard lock(mutex);
    stored = "/srv/elsewhere";
  }
  location.reload();
  ASSERT_TRUE(murmelvane::testing::runUntil([&] { return pathChanged.count() == 1; }));
  EXPECT_EQ(model.dataDirectoryPath().toStdString(), "/srv/elsewhere");
  model.openDataDirectory();
  EXPECT_EQ(opened, std::vector<fs::path>{"/srv/elsewhere"});
}

TEST(DataLocationSettingsModelTest, TheChooserIsTheOneGiven) {
  murmelvane::testing::qtApplication();
  int chosen = 0;
  DataLocationSettingsModel::Dependencies d;
  d.chooseDataDirectory = [&chosen] { ++chosen; };
  DataLocationSettingsModel model(std::move(d));
  EXPECT_TRUE(model.canChooseDataDirectory());
  model.chooseDataDirectory();
  EXPECT_EQ(chosen, 1);
}

}  // namespace
}  // namespace murmelvane::app
