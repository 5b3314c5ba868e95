// The Recaps page as one: what a change announces across its list, pane and actions, over a real
// data directory and the real library.
// label: integration
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/recaps/RecapsPageFixture.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

class RecapsPageModelTest : public recapstest::RecapsPageFixture {};

// The NOTIFY signals of the page's objects as one set (no two of them share a signal's name).
class PageSpy {
 public:
  explicit PageSpy(RecapsPageModel& page) {
    spies_.push_back(std::make_unique<testing::NotifySpy>(page, RecapsPageModel::staticMetaObject));
    spies_.push_back(std::make_unique<testing::NotifySpy>(*page.sessions(), RecapSessionFilterModel::staticMetaObject));
    spies_.push_back(std::make_unique<testing::NotifySpy>(*page.detail(), RecapSessionDetailModel::staticMetaObject));
    spies_.push_back(std::make_unique<testing::NotifySpy>(*page.actions(), RecapSessionActionsModel::staticMetaObject));
  }
  std::set<std::string> during(const std::function<void()>& action) {
    for (auto& spy : spies_) spy->clear();
    action();
    std::set<std::string> names;
    for (auto& spy : spies_) names.merge(spy->emitted());
    return names;
  }
  qsizetype count(const std::string& signal) const {
    qsizetype sent = 0;
    for (const auto& spy : spies_) {
      if (spy->emitted().contains(signal)) sent += spy->count(signal);
    }
    return sent;
  }

 private:
  std::vector<std::unique_ptr<testing::NotifySpy>> spies_;
};

// A change announces only the properties whose values it changed, a group's signal once however
// many of its properties moved; a change or a scan that moves no value announces nothing, and a scan
// that finds the same sessions only its loading.
TEST_F(RecapsPageModelTest, AChangeAnnouncesOnlyWhatItChanged) {
  session("2025/03/04/10-00 - Standup", {{"recap.md", "# Standup"}, {"transcript.md", "T"}});
  session("Work/2025/03/03/10-00 - Only transcript", {{"transcript.md", "Hello transcript"}});
  page();
  ASSERT_EQ(shownTitle(), "Standup");
  ASSERT_EQ(detail().detailBody(), "preview");
  PageSpy spy(*page_);

  // What showing the other session moves: its title, recap, body and copy button.
  const std::set<std::string> otherSessionShown = {"selectedTitleChanged", "selectedHasRecapChanged",
                                                   "detailBodyChanged", "copyButtonChanged",
                                                   "showsTranscriptCopyEntryChanged"};
  const auto plus = [](std::set<std::string> names, const std::string& name) {
    names.insert(name);
    return names;
  };
  // In order, each from where the one before left the page.
  const testing::AnnouncedStep cases[] = {
      {"the same search again", [&] { page_->sessions()->setSearchText(""); }, {}},
      {"all folders again", [&] { page_->sessions()->selectFolderFilter(RecapSessionFilterModel::allFoldersID); }, {}},
      {"a scan that finds the same sessions", [&] { loaded(); }, {"isLoadingChanged"}},
      {"a search every session matches", [&] { page_->sessions()->setSearchText("10-00"); }, {"searchTextChanged"}},
      {"the search cleared", [&] { page_->sessions()->clearSearch(); }, {"searchTextChanged"}},
      {"the Work folder", [&] { page_->sessions()->selectFolderFilter("Work"); },
       plus(otherSessionShown, "folderFilterChanged")},
      {"all folders, the recap read again",
       [&] {
         page_->sessions()->selectFolderFilter(RecapSessionFilterModel::allFoldersID);
         settle();
       },
       plus(otherSessionShown, "folderFilterChanged")},
      {"the rename sheet", [&] { actions().beginRename(); }, {"isRenameSheetOpenChanged", "renameTitleTextChanged"}},
      {"a new title typed", [&] { actions().setRenameTitleText("Retro"); }, {"renameTitleTextChanged", "canRenameChanged"}},
      {"another new title", [&] { actions().setRenameTitleText("Retro 2"); }, {"renameTitleTextChanged"}},
      {"the sheet cancelled", [&] { actions().cancelRename(); }, {"isRenameSheetOpenChanged", "canRenameChanged"}},
      {"the Trash asked", [&] { actions().requestTrashOfSelection(); }, {"deleteConfirmationChanged"}},
      {"the Trash cancelled", [&] { actions().cancelDelete(); }, {"deleteConfirmationChanged"}},
      {"an announcement", [&] { actions().announce("Saved", false); }, {"announcementChanged"}},
      {"the same words as an error", [&] { actions().announce("Saved", true); }, {"announcementChanged"}},
      {"the first one's time up", [&] { timers_.advance(RecapSessionActionsModel::announcementLifetime); }, {}},
      {"the error's time up",
       [&] { timers_.advance(RecapSessionActionsModel::errorAnnouncementLifetime - RecapSessionActionsModel::announcementLifetime); },
       {"announcementChanged"}},
      {"no export error to dismiss", [&] { actions().dismissExportError(); }, {}},
  };
  for (const auto& step : cases) EXPECT_EQ(spy.during(step.change), step.announced) << step.what;

  // The copy button's title, symbol and tint moved together: their signal went once.
  spy.during([&] { actions().copyFromDetail(); });
  EXPECT_EQ(actions().copyTitle(), "Copied");
  EXPECT_EQ(spy.count("copyButtonChanged"), 1);
  EXPECT_EQ(spy.count("announcementChanged"), 1);
}

}  // namespace
}  // namespace murmelvane::app
