// The Recaps list as the page shows it, over a real data directory and the real library: the
// folder menu's choices and badges, the search, the shown row as the selection, the arrows and a
// filter hiding the selection, and a page opened again over the engine's shared library.
// label: integration
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/recaps/RecapsPageFixture.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

class RecapSessionFilterModelTest : public recapstest::RecapsPageFixture {};

TEST_F(RecapSessionFilterModelTest, FoldersSearchSelectionAndArrows) {
  session("2025/03/04/10-00 - Standup", {{"recap.md", "# Standup"}, {"metadata.json", R"({"ai": {"provider": "codex"}})"}});
  session("2025/03/05/10-00 - Budget", {{"recap.md", "# Budget"}, {"metadata.json", R"({"cloudSync": {"status": "uploaded", "destinationName": "Finance Team"}})"}});
  session("Work/2025/03/06/10-00 - Planning", {{"transcript.md", "t"}});
  session("alpha/2025/03/01/10-00 - Kickoff", {{"recap.md", "# K"}});
  RecapsPageModel& page = this->page();
  RecapSessionFilterModel& model = *page.sessions();

  std::vector<std::string> options;
  for (const auto& option : model.folderOptions()) options.push_back(option.name + " " + std::to_string(option.count));
  EXPECT_EQ(options, (std::vector<std::string>{"alpha 1", "Recordings 2", "Work 1"}));
  EXPECT_EQ(model.allFoldersLabel(), "All folders (4)");
  EXPECT_TRUE(model.showsFolderMenu());
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Planning", "Budget", "Standup", "Kickoff"}));
  EXPECT_EQ(column(RecapSessionListModel::folderNameRole)[0].toString(), "Work") << "folder badges with several folders";

  model.selectFolderFilter("Recordings");
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Budget", "Standup"}));
  EXPECT_EQ(model.folderMenuLabel(), "Recordings");
  EXPECT_EQ(column(RecapSessionListModel::folderNameRole)[0].toString(), "") << "no badge under a folder filter";
  model.selectFolderFilter(RecapSessionFilterModel::allFoldersID);

  model.setSearchText("   ");
  EXPECT_EQ(rowTitles().size(), 4u) << "a blank search filters nothing";
  model.setSearchText("CODEX");
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Standup"}));
  model.setSearchText("finance");
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Budget"}));
  model.setSearchText("nothing like it");
  EXPECT_TRUE(rowTitles().empty());
  EXPECT_FALSE(detail().hasSelection());
  model.clearSearch();

  // The newest is selected; a search that hides it shows the first visible row and brings it back after.
  EXPECT_EQ(shownTitle(), "Planning");
  model.setSearchText("10-00");  // folder names match
  model.moveSelection(1);
  EXPECT_EQ(shownTitle(), "Budget");
  model.setSearchText("standup");
  EXPECT_EQ(shownTitle(), "Standup") << "the hidden selection falls to the first visible row";
  EXPECT_EQ(*page.library().selectedID(), (data() / "2025/03/05/10-00 - Budget").string()) << "unchanged";
  model.clearSearch();
  EXPECT_EQ(shownTitle(), "Budget");

  model.moveSelection(-1);
  model.moveSelection(-1);
  EXPECT_EQ(shownTitle(), "Planning") << "up stops at the first row";
  for (int i = 0; i < 5; ++i) model.moveSelection(1);
  EXPECT_EQ(shownTitle(), "Kickoff") << "down stops at the last row";
  model.moveSelectionToEnd(-1);
  EXPECT_EQ(shownTitle(), "Planning") << "Home goes to the first row";
  model.moveSelectionToEnd(1);
  EXPECT_EQ(shownTitle(), "Kickoff") << "End goes to the last row";
  model.selectFolderFilter("Recordings");
  model.moveSelectionToEnd(-1);
  EXPECT_EQ(shownTitle(), "Budget") << "Home goes to the first row the filter shows";
  model.moveSelectionToEnd(1);
  EXPECT_EQ(shownTitle(), "Standup") << "End goes to the last row the filter shows";
  model.selectFolderFilter(RecapSessionFilterModel::allFoldersID);
  model.setSearchText("budget");
  model.moveSelection(-1);
  EXPECT_EQ(*page.library().selectedID(), (data() / "2025/03/05/10-00 - Budget").string())
      << "with the selection hidden, either arrow selects the first visible row";
}

// The engine's library outlives each page: a page opened again starts as a new page does, on the
// newest meeting, not on the one picked during an earlier visit; the list is there at once.
TEST_F(RecapSessionFilterModelTest, APageOpenedAgainOverTheSharedLibraryShowsTheNewest) {
  session("2025/03/04/10-00 - Standup", {{"recap.md", "# Standup"}});
  session("2025/03/05/10-00 - Budget", {{"transcript.md", "t"}});
  RecapLibrary shared([this] { return std::optional<fs::path>(data()); }, tasks_);
  RecapsPageModel::Dependencies first;
  first.library = &shared;
  page(std::move(first)).sessions()->moveSelection(1);
  ASSERT_EQ(shownTitle(), "Standup");
  page_.reset();

  RecapsPageModel::Dependencies again;
  again.library = &shared;
  again.tasks = tasks_;
  page_ = std::make_unique<RecapsPageModel>(std::move(again));
  EXPECT_EQ(detail().bodyState(), "browser") << "the rows are there before any scan";
  EXPECT_EQ(shownTitle(), "Budget");
  loaded();
  EXPECT_EQ(shownTitle(), "Budget") << "the scan keeps the newest shown";
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Budget", "Standup"}));
  page_.reset();
}

}  // namespace
}  // namespace murmelvane::app
