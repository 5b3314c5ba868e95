// The Storage page's data location model on its own: without the window's state the folder is empty
// and "Open" does nothing, without a chooser there is no "Change", and each action reaches the hook
// it was given, and a folder that did not move is not announced. Over the real settings window it
// is tested by the Storage page's view test.
#include "app/settings/DataLocationSettingsModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>
#include <vector>

#include "app/support/QtTestLoop.h"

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

TEST(DataLocationSettingsModelTest, AFolderThatDidNotMoveIsNotAnnounced) {
  murmelvane::testing::qtApplication();
  DataLocationSettingsModel model({});
  QSignalSpy pathChanged(&model, &DataLocationSettingsModel::dataDirectoryPathChanged);
  model.followDataDirectory();
  EXPECT_EQ(pathChanged.count(), 0);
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
