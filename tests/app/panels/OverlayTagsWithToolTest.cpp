// label: integration
// The recorder bar's tags beside the real tool: tags that the bar and the tool's `tag --add` write
// to one session at the same time all survive, whichever gets the session's lock first; a tags.txt
// that cannot be read is left as it is by both, and the bar says its tag was not saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/kit/PanelFakes.h"
#include "app/panels/OverlayTagsPeopleModel.h"
#include "app/support/QtTestLoop.h"
#include "core/session/SessionLock.h"
#include "core/session/SessionTags.h"
#include "platform/AtomicFile.h"
#include "platform/Json.h"
#include "support/LockWaiters.h"
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

class OverlayTagsWithToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::murmelvane::testing::qtApplication();
    home_.writeFile(".config/murmelvane-app/settings.json", platform::Json{{"dataDirectory", data_.string()}}.dump());
    session_ = data_ / relative_;
    fs::create_directories(session_);
    platform::AtomicFile::write(session_ / "tags.txt", "first");
    OverlayTagsPeopleModel::Environment environment;
    environment.dataDirectory = [root = data_] { return root; };
    environment.timers = &timers_;
    model_ = std::make_unique<OverlayTagsPeopleModel>(environment);
    model_->setSessionFolder(session_);
    model_->appear();
    ASSERT_TRUE(::murmelvane::testing::runUntil([&] { return model_->tags() == std::vector<std::string>{"first"}; }));
  }

  std::vector<std::string> fileTags() const { return SessionTags::read(session_ / "tags.txt").tags; }
  void addFromBar(const std::string& tag) {
    model_->setNewTag(QString::fromStdString(tag));
    model_->addTypedTag();
  }

  ::murmelvane::testing::TemporaryHome home_;
  fs::path data_ = home_.path() / "Recordings";
  const std::string relative_ = "2026/12/15/10-00-00";
  fs::path session_;
  fakes::ManualPanelTimers timers_;
  std::unique_ptr<OverlayTagsPeopleModel> model_;
};

TEST_F(OverlayTagsWithToolTest, TagsFromTheBarAndTheToolAtTheSameTimeAllSurvive) {
  // Both wait for the lock the test holds, then go one after the other.
  std::optional<SessionLock> held(SessionLock::acquire(session_));
  addFromBar("From The Bar");
  ::murmelvane::testing::waitForLockWaiter(session_ / SessionLock::fileName);
  platform::ProcessResult tool;
  std::thread toolRun([&] { tool = ::murmelvane::testing::runTool({"tag", relative_, "--add", "from-the-tool"}); });
  held.reset();
  toolRun.join();
  EXPECT_EQ(tool.exitStatus, 0) << tool.standardError;
  ASSERT_TRUE(::murmelvane::testing::runUntil([&] { return model_->panelStatus() == "Tag saved"; }));
  ASSERT_TRUE(::murmelvane::testing::runUntil([&] { return fileTags().size() == 3; }));
  const std::set<std::string> expected{"first", "from the bar", "from-the-tool"};
  const auto afterBoth = fileTags();
  EXPECT_EQ(std::set<std::string>(afterBoth.begin(), afterBoth.end()), expected);

  // Many at once: none is lost.
  std::vector<std::thread> tools;
  std::vector<platform::ProcessResult> results(6);
  for (int i = 0; i < 6; ++i) {
    tools.emplace_back([&, i] { results[i] = ::murmelvane::testing::runTool({"tag", relative_, "--add", "tool-" + std::to_string(i)}); });
    addFromBar("bar-" + std::to_string(i));
  }
  for (auto& run : tools) run.join();
  for (const auto& result : results) EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  ASSERT_TRUE(::murmelvane::testing::runUntil([&] { return fileTags().size() == 15; }))
      << platform::AtomicFile::read(session_ / "tags.txt");
  ASSERT_TRUE(::murmelvane::testing::runUntil([&] { return model_->tags().size() >= 9; }));
  for (int i = 0; i < 6; ++i) {
    const auto tags = fileTags();
    EXPECT_NE(std::find(tags.begin(), tags.end(), "bar-" + std::to_string(i)), tags.end());
    EXPECT_NE(std::find(tags.begin(), tags.end(), "tool-" + std::to_string(i)), tags.end());
  }
}

TEST_F(OverlayTagsWithToolTest, AnUnreadableTagsFileStaysUntouchedAndTheFailureShows) {
  const std::string damaged = "first\n\xc3\x28 not text";
  platform::AtomicFile::write(session_ / "tags.txt", damaged);
  addFromBar("from the bar");
  ASSERT_TRUE(::murmelvane::testing::runUntil(
      [&] { return model_->panelStatus() == "Tag not saved: tags.txt could not be read"; }));
  EXPECT_TRUE(model_->panelStatusIsFailure());
  const auto tool = ::murmelvane::testing::runTool({"tag", relative_, "--add", "from-the-tool"});
  EXPECT_EQ(tool.exitStatus, 1);
  EXPECT_EQ(platform::AtomicFile::read(session_ / "tags.txt"), damaged);
}

}  // namespace
}  // namespace murmelvane::app
