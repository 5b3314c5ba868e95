// label: ui
// The Storage page's model over the real folder manager and a real settings.json in a temporary
// home: the two after-recap switches (missing, legacy and damaged stored defaults, a folder with its
// own policy left alone), the folder rows (adding, refused names, renaming, the single rename
// editor, removing, the active folder, the main folder made active again), each folder's cleanup
// menu with its labels, the refill of the rename field when the page is shown again, and that a
// change announces only the properties it moved.
#include "app/settings/StorageSettingsModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/categories/CategoryManager.h"
#include "app/state/DataLocation.h"
#include "app/support/QtTestLoop.h"
#include "core/session/SettingsFile.h"
#include "platform/Json.h"
#include "platform/TaskScope.h"
#include "support/TestEnvironment.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

using platform::Json;

class StorageSettingsModelTest : public ::testing::Test {
 protected:
  // Before the manager: its announcements reach the main thread through the application.
  struct Application {
    Application() { testing::qtApplication(); }
  } application_;

  void writeSettings(const Json& settings) { writeSettingsText(settings.dump(2)); }
  void writeSettingsText(const std::string& text) {
    home_.writeFile(".config/murmelvane-app/settings.json", text);
  }
  Json settings() const { return Json::parse(testing::readFile(SettingsFile::path())); }

  // The page as it is shown: the manager reloaded from the file.
  StorageSettingsModel& page() {
    if (!model_) {
      model_ = std::make_unique<StorageSettingsModel>(manager_, &location_);
      tester_ = std::make_unique<QAbstractItemModelTester>(model_->folders(),
                                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
      moveDataFolder(home_.path() / "Recordings");
    }
    shown();
    return *model_;
  }
  void shown() {
    bool reloaded = false;
    auto connection = QObject::connect(&manager_, &CategoryManager::reloaded, [&reloaded] { reloaded = true; });
    model_->pageShown();
    ASSERT_TRUE(testing::runUntil([&reloaded] { return reloaded; }));
    QObject::disconnect(connection);
  }
  // The data folder moved (or not) as its owner, the data location, reads it.
  void moveDataFolder(const std::filesystem::path& folder) {
    dataFolder_.set(folder);
    location_.reload();
    ASSERT_TRUE(testing::runUntil([&] { return location_.path() == folder; }));
  }
  // Every edit the page asked for has ended and been shown.
  void settle() { ASSERT_TRUE(testing::runUntil([this] { return model_->pendingEdits() == 0; })); }

  QVariant row(const QString& slug, const char* role) const { return model_->folders()->value(slug, role); }
  std::vector<std::string> slugs() const {
    std::vector<std::string> listed;
    for (const auto& row : model_->folders()->rows()) listed.push_back(row.key.toStdString());
    return listed;
  }
  std::vector<std::string> activeRows() const {
    std::vector<std::string> active;
    for (const auto& row : model_->folders()->rows())
      if (row.values[3].toBool()) active.push_back(row.key.toStdString());
    return active;
  }

  testing::TemporaryHome home_;
  CategoryManager manager_;
  // What the data location reads as the data folder (on its workers).
  struct Folder {
    void set(std::filesystem::path folder) {
      std::lock_guard lock(mutex);
      path = std::move(folder);
    }
    std::optional<std::filesystem::path> get() {
      std::lock_guard lock(mutex);
      return path;
    }
    std::mutex mutex;
    std::optional<std::filesystem::path> path;
  } dataFolder_;
  platform::TaskRoot tasks_;
  DataLocation location_{{[this] { return dataFolder_.get(); }, std::nullopt, tasks_}};
  std::unique_ptr<StorageSettingsModel> model_;
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

Json policy(bool moveAudio, bool moveTranscript) {
  return Json{{"moveAudioToTrashAfterRecap", moveAudio}, {"moveTranscriptToTrashAfterRecap", moveTranscript}};
}

TEST_F(StorageSettingsModelTest, TheAfterRecapSwitchesKeepWhatTheDefaultDoesNotMove) {
  writeSettings({{"categories",
                  {{{"slug", "clients"}, {"name", "Clients"}, {"retentionPolicy", policy(false, true)}},
                   {{"slug", "team"}, {"name", "Team"}}}}});
  auto& model = page();
  // Nothing stored: nothing is moved.
  EXPECT_TRUE(model.keepAudio());
  EXPECT_TRUE(model.keepTranscript());
  EXPECT_EQ(row("team", "cleanupLabel").toString(), "Default: recap, metadata, transcript, audio");

  model.setKeepAudio(false);
  EXPECT_FALSE(model.keepAudio()) << "the switch shows its new position while the edit runs";
  settle();
  EXPECT_FALSE(model.keepAudio());
  EXPECT_TRUE(model.keepTranscript());
  EXPECT_EQ(settings()["retentionPolicy"], policy(true, false));
  model.setKeepTranscript(false);
  settle();
  EXPECT_EQ(settings()["retentionPolicy"], policy(true, true));

  // The folder that follows the default shows the new one; the folder with its own policy keeps it.
  EXPECT_EQ(row("team", "cleanupLabel").toString(), "Default: recap, metadata");
  EXPECT_EQ(row("clients", "cleanupLabel").toString(), "Keep: recap, metadata, audio");
  EXPECT_EQ(settings()["categories"][0]["retentionPolicy"], policy(false, true));
  EXPECT_FALSE(settings()["categories"][1].contains("retentionPolicy"));
}

TEST_F(StorageSettingsModelTest, ALegacyDefaultIsShownAndRewrittenWithTheCurrentKeysAtTheFirstChange) {
  writeSettings({{"retentionPolicy", {{"deleteAudioAfterRecap", true}}}, {"other", "kept"}});
  auto& model = page();
  EXPECT_FALSE(model.keepAudio());
  EXPECT_TRUE(model.keepTranscript());
  model.setKeepTranscript(false);
  settle();
  EXPECT_EQ(settings()["retentionPolicy"], policy(true, true)) << "both current keys, no legacy key";
  EXPECT_EQ(settings()["other"], "kept");
}

TEST_F(StorageSettingsModelTest, ASwitchOverADamagedFileReturnsToTheStoredPositionAndTheFileStays) {
  writeSettingsText("[1, 2, 3]");
  auto& model = page();
  EXPECT_TRUE(model.keepAudio());
  model.setKeepAudio(false);
  settle();
  EXPECT_TRUE(model.keepAudio()) << "the write failed: the switch shows what is stored";
  EXPECT_EQ(testing::readFile(SettingsFile::path()), "[1, 2, 3]");
}

TEST_F(StorageSettingsModelTest, WithoutFoldersOnlyTheActiveMainFolderIsListed) {
  writeSettings({{"dataDirectory", (home_.path() / "Recordings").string()}});
  auto& model = page();
  EXPECT_EQ(model.folders()->count(), 0);
  EXPECT_TRUE(model.mainFolderActive());
  EXPECT_EQ(model.mainFolderPathText().toStdString(), (home_.path() / "Recordings").string() + "/YYYY/MM/DD");
}

TEST_F(StorageSettingsModelTest, AddingAFolderMakesItActiveAndRefusedNamesOnlyEmptyTheField) {
  auto& model = page();
  model.setNewCategoryName("Clients & Partners");
  EXPECT_TRUE(model.canAddFolder());
  model.addFolder();
  EXPECT_EQ(model.newCategoryName(), "");
  settle();
  ASSERT_EQ(slugs(), std::vector<std::string>{"clients-partners"});
  EXPECT_EQ(row("clients-partners", "name").toString(), "Clients & Partners");
  EXPECT_EQ(row("clients-partners", "pathText").toString(), "clients-partners/YYYY/MM/DD");
  EXPECT_EQ(activeRows(), std::vector<std::string>{"clients-partners"});
  EXPECT_FALSE(model.mainFolderActive());
  EXPECT_TRUE(row("clients-partners", "inheritsDefault").toBool());

  // Names whose slug is taken, "legacy", or no slug at all add nothing; the field is emptied.
  for (const char* name : {"clients partners", "CLIENTS-PARTNERS!", "Legacy", " ?! ", ""}) {
    SCOPED_TRACE(name);
    model.setNewCategoryName(name);
    const bool hasSlug = !CategoryManager::normalizedSlug(name).empty();
    EXPECT_EQ(model.canAddFolder(), hasSlug);
    model.addFolder();
    EXPECT_EQ(model.newCategoryName(), "");
    settle();
    EXPECT_EQ(slugs(), std::vector<std::string>{"clients-partners"});
  }
  // A name that differs only by accents folds to the same slug in every locale.
  model.setNewCategoryName("Clïents & Pártners");
  model.addFolder();
  settle();
  EXPECT_EQ(slugs(), std::vector<std::string>{"clients-partners"});
}

TEST_F(StorageSettingsModelTest, OneRenameEditorAtATimeAndARenameKeepsTheSlug) {
  writeSettings({{"categories", {{{"slug", "alpha"}, {"name", "Alpha"}}, {{"slug", "beta"}, {"name", "Beta"}}}},
                 {"activeCategory", "alpha"}});
  auto& model = page();
  model.beginRename("alpha");
  model.setRenameCategoryName("Alpha edited, not saved");
  model.beginRename("beta");
  EXPECT_EQ(model.selectedCategoryForEditing(), "beta");
  EXPECT_EQ(model.renameCategoryName(), "Beta") << "the first editor's text is dropped";
  EXPECT_FALSE(row("alpha", "isEditing").toBool());
  EXPECT_TRUE(row("beta", "isEditing").toBool());

  for (const char* blank : {"", "  ", "\n\t"}) {
    model.setRenameCategoryName(blank);
    EXPECT_FALSE(model.canSaveRename()) << "\"" << blank << "\"";
  }
  // Return in a blank field still commits: the name stays and the editor closes.
  model.commitRename();
  settle();
  EXPECT_EQ(model.selectedCategoryForEditing(), "");
  EXPECT_EQ(row("beta", "name").toString(), "Beta");

  model.beginRename("beta");
  model.setRenameCategoryName("  Board of Directors ");
  EXPECT_TRUE(model.canSaveRename());
  model.commitRename();
  settle();
  EXPECT_EQ(model.selectedCategoryForEditing(), "");
  EXPECT_EQ(model.renameCategoryName(), "");
  EXPECT_EQ(row("beta", "name").toString(), "Board of Directors");
  EXPECT_EQ(row("beta", "pathText").toString(), "beta/YYYY/MM/DD");
  EXPECT_EQ(row("beta", "renameToolTip").toString(), "Rename Board of Directors");
  EXPECT_EQ(settings()["categories"][1], (Json{{"slug", "beta"}, {"name", "Board of Directors"}}));
}

// A change announces only the properties whose values it changed, the data folder's signal once for
// the path and its line; a change that moves no value announces nothing. An edit of the folder
// manager also tells its count of edits under way, which goes up and comes down again.
TEST_F(StorageSettingsModelTest, AChangeAnnouncesOnlyWhatItChanged) {
  writeSettings({{"categories", {{{"slug", "alpha"}, {"name", "Alpha"}}, {{"slug", "beta"}, {"name", "Beta"}}}},
                 {"activeCategory", "alpha"}});
  auto& model = page();
  testing::NotifySpy spy(model, StorageSettingsModel::staticMetaObject);
  const QString recordings = model.dataDirectoryPath();

  // In order, each from where the one before left the page.
  const testing::AnnouncedStep cases[] = {
      {"the data folder it already shows", [&] { moveDataFolder(recordings.toStdString()); }, {}},
      {"another data folder", [&] { moveDataFolder(recordings.toStdString() + "-moved"); },
       {"dataDirectoryPathChanged"}},
      {"a new folder's name", [&] { model.setNewCategoryName("Gamma"); },
       {"newCategoryNameChanged", "canAddFolderChanged"}},
      {"another name that also gives a slug", [&] { model.setNewCategoryName("Gamma Team"); },
       {"newCategoryNameChanged"}},
      {"a name that gives none", [&] { model.setNewCategoryName("!!"); },
       {"newCategoryNameChanged", "canAddFolderChanged"}},
      {"audio no longer kept",
       [&] {
         model.setKeepAudio(false);
         settle();
       },
       {"keepAudioChanged", "pendingEditsChanged"}},
      {"a rename begun", [&] { model.beginRename("beta"); },
       {"selectedCategoryForEditingChanged", "renameCategoryNameChanged", "canSaveRenameChanged"}},
      {"the same rename begun again", [&] { model.beginRename("beta"); }, {}},
      {"a new name typed", [&] { model.setRenameCategoryName("Board"); }, {"renameCategoryNameChanged"}},
      {"the main folder made active",
       [&] {
         model.makeFolderActive("");
         settle();
       },
       {"mainFolderActiveChanged", "pendingEditsChanged"}},
      {"the page shown again: the open editor takes its folder's name back", [&] { shown(); },
       {"renameCategoryNameChanged"}},
      {"the page shown once more", [&] { shown(); }, {}},
  };
  for (const auto& step : cases)
    EXPECT_EQ(spy.duringAndPosted(step.change), step.announced) << step.what;
  // The path and its line moved together: their signal went once.
  spy.during([&] { moveDataFolder(recordings.toStdString()); });
  EXPECT_EQ(spy.count("dataDirectoryPathChanged"), 1);
  EXPECT_EQ(model.mainFolderPathText(), recordings + "/YYYY/MM/DD");
}

TEST_F(StorageSettingsModelTest, RemovingFoldersMovesTheActiveMarkAndClosesOnlyTheirOwnEditor) {
  writeSettings({{"categories",
                  {{{"slug", "alpha"}, {"name", "Alpha"}},
                   {{"slug", "beta"}, {"name", "Beta"}},
                   {{"slug", "gamma"}, {"name", "Gamma"}}}},
                 {"activeCategory", "beta"}});
  auto& model = page();
  model.beginRename("gamma");
  model.removeFolder("alpha");
  settle();
  EXPECT_EQ(model.selectedCategoryForEditing(), "gamma") << "another folder's removal leaves the editor";
  EXPECT_EQ(activeRows(), std::vector<std::string>{"beta"});

  model.removeFolder("beta");
  settle();
  EXPECT_EQ(slugs(), std::vector<std::string>{"gamma"});
  EXPECT_EQ(activeRows(), std::vector<std::string>{"gamma"}) << "the first folder left becomes active";

  model.removeFolder("gamma");
  EXPECT_EQ(model.selectedCategoryForEditing(), "") << "its own removal closes the editor";
  settle();
  EXPECT_EQ(model.folders()->count(), 0);
  EXPECT_TRUE(model.mainFolderActive());
  EXPECT_FALSE(settings().contains("activeCategory"));
}

TEST_F(StorageSettingsModelTest, TheMainFolderIsMadeActiveAgainWithUse) {
  writeSettings({{"categories", {{{"slug", "alpha"}, {"name", "Alpha"}}, {{"slug", "beta"}, {"name", "Beta"}}}},
                 {"activeCategory", "beta"}});
  auto& model = page();
  EXPECT_FALSE(model.mainFolderActive());
  model.makeFolderActive("");
  settle();
  EXPECT_TRUE(model.mainFolderActive());
  EXPECT_TRUE(activeRows().empty());
  EXPECT_FALSE(settings().contains("activeCategory"));
  EXPECT_EQ(slugs(), (std::vector<std::string>{"alpha", "beta"})) << "no folder is touched";

  // "Use" passes the row's slug through the slug rule.
  model.makeFolderActive("Alpha");
  settle();
  EXPECT_EQ(activeRows(), std::vector<std::string>{"alpha"});
  EXPECT_FALSE(model.mainFolderActive());
  EXPECT_EQ(settings()["activeCategory"], "alpha");
}

TEST_F(StorageSettingsModelTest, TheCleanupMenuStoresOwnPoliciesAndUseDefaultClearsThem) {
  writeSettings({{"retentionPolicy", policy(true, false)}, {"categories", {{{"slug", "team"}, {"name", "Team"}}}}});
  auto& model = page();
  EXPECT_TRUE(row("team", "inheritsDefault").toBool());
  EXPECT_FALSE(row("team", "keepAudio").toBool());
  EXPECT_TRUE(row("team", "keepTranscript").toBool());
  EXPECT_EQ(row("team", "cleanupLabel").toString(), "Default: recap, metadata, transcript");
  EXPECT_EQ(row("team", "useDefaultTitle").toString(), "Use default - Keep: recap, metadata, transcript");
  EXPECT_EQ(row("team", "cleanupToolTip").toString(),
            "Uses default. Keep recap, metadata, transcript after recap.md is created. Move audio to Trash.");

  // Switching the transcript off builds on the default the folder followed.
  model.setFolderKeeps("team", true, false);
  settle();
  EXPECT_EQ(settings()["categories"][0]["retentionPolicy"], policy(true, true));
  EXPECT_FALSE(row("team", "inheritsDefault").toBool());
  EXPECT_EQ(row("team", "cleanupLabel").toString(), "Keep: recap, metadata");
  EXPECT_EQ(row("team", "cleanupToolTip").toString(),
            "Keep recap, metadata after recap.md is created. Move audio and transcript inputs to Trash.");
  // The audio switch builds on the folder's own policy now.
  model.setFolderKeeps("team", false, true);
  settle();
  EXPECT_EQ(settings()["categories"][0]["retentionPolicy"], policy(false, true));

  model.useDefaultRetention("team");
  settle();
  EXPECT_FALSE(settings()["categories"][0].contains("retentionPolicy"));
  EXPECT_TRUE(row("team", "inheritsDefault").toBool());
  EXPECT_EQ(row("team", "cleanupLabel").toString(), "Default: recap, metadata, transcript");

  model.keepRecapAndMetadataOnly("team");
  settle();
  EXPECT_EQ(settings()["categories"][0]["retentionPolicy"], policy(true, true));

  // "Keep everything" is stored even where it equals the default, and then outlives a change of it.
  model.setKeepAudio(true);
  settle();
  model.keepEverything("team");
  settle();
  EXPECT_EQ(settings()["categories"][0]["retentionPolicy"], policy(false, false));
  EXPECT_EQ(row("team", "cleanupLabel").toString(), "Keep: recap, metadata, transcript, audio");
  EXPECT_EQ(row("team", "cleanupToolTip").toString(), "Keep audio, transcript, recap, metadata, and tags.");
  model.setKeepTranscript(false);
  settle();
  EXPECT_EQ(row("team", "cleanupLabel").toString(), "Keep: recap, metadata, transcript, audio");
  EXPECT_EQ(row("team", "useDefaultTitle").toString(), "Use default - Keep: recap, metadata, audio");
}

TEST_F(StorageSettingsModelTest, TheEffectivePolicyPrefersTheListedFolderThenTheRowsCopyThenTheDefault) {
  const StorageRetentionPolicy fallback{true, false};
  const StorageRetentionPolicy own{false, true};
  const StorageRetentionPolicy copy{true, true};
  const std::vector<RecordingCategory> listed{{"a", "A", own}, {"b", "B", std::nullopt}};
  EXPECT_EQ(StorageSettingsModel::effectiveRetentionPolicy(listed, {"a", "A", copy}, fallback), own);
  EXPECT_EQ(StorageSettingsModel::effectiveRetentionPolicy(listed, {"b", "B", copy}, fallback), copy);
  EXPECT_EQ(StorageSettingsModel::effectiveRetentionPolicy(listed, {"gone", "Gone", copy}, fallback), copy);
  EXPECT_EQ(StorageSettingsModel::effectiveRetentionPolicy(listed, {"b", "B", std::nullopt}, fallback), fallback);
}

TEST_F(StorageSettingsModelTest, ShowingThePageAgainRefillsTheOpenEditorFromTheFile) {
  writeSettings({{"categories", {{{"slug", "alpha"}, {"name", "Alpha"}}, {{"slug", "beta"}, {"name", "Beta"}}}}});
  auto& model = page();
  model.beginRename("alpha");
  model.setRenameCategoryName("Typed");
  // Another program renames the folder meanwhile.
  writeSettings({{"categories", {{{"slug", "alpha"}, {"name", "Alpha Renamed"}}, {{"slug", "beta"}, {"name", "Beta"}}}}});
  shown();
  EXPECT_EQ(model.selectedCategoryForEditing(), "alpha");
  EXPECT_EQ(model.renameCategoryName(), "Alpha Renamed");
  EXPECT_EQ(row("alpha", "name").toString(), "Alpha Renamed");

  // Or removes it: the field empties, the stale slug stays and no row shows the editor.
  writeSettings({{"categories", {{{"slug", "beta"}, {"name", "Beta"}}}}});
  shown();
  EXPECT_EQ(model.selectedCategoryForEditing(), "alpha");
  EXPECT_EQ(model.renameCategoryName(), "");
  EXPECT_EQ(slugs(), std::vector<std::string>{"beta"});
  EXPECT_FALSE(row("beta", "isEditing").toBool());
}

}  // namespace
}  // namespace murmelvane::app
