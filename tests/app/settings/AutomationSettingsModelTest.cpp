// label: unit
// The Automations page's model over the real automation settings manager and folder list (each on
// its own queue, in a temporary home): the folder rows' rules as a table, the exposed paths, the
// time limit, the path editors (home expansion, relative text, warnings, clearing), the run list,
// the AI prompt on the clipboard and its "Copied" time, a settings file that cannot be read, and
// that a change announces only the properties of the page and of its editor that it moved.
#include "app/settings/AutomationSettingsModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/automations/LocalAutomationManager.h"
#include "app/categories/CategoryManager.h"
#include "app/kit/PanelFakes.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "support/TestEnvironment.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using Mode = LocalAutomationFolderRule::Mode;
using platform::MainThread;
using testing::readFile;
using testing::TemporaryHome;

TEST(AutomationFolderRowsTest, TheFolderListStartsWithTheMainFolder) {
  EXPECT_EQ(AutomationSettingsModel::folderOptions({}),
            (std::vector<AutomationFolderOption>{{"", "Main folder", "YYYY/MM/DD"}}));
  const auto options =
      AutomationSettingsModel::folderOptions({{"team-sync", "Team Sync", std::nullopt}, {"acme", "ACME", std::nullopt}});
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(options[1], (AutomationFolderOption{"team-sync", "Team Sync", "team-sync/YYYY/MM/DD"}));
  EXPECT_EQ(options[2].pathPreview, "acme/YYYY/MM/DD");
  EXPECT_EQ(options[0].id(), "__main__");
  EXPECT_EQ(options[1].id(), "team-sync");
}

TEST(AutomationFolderRowsTest, EachRowShowsWhatRunsThereAndHowItsMenuReads) {
  struct Case {
    const char* name;
    bool enabled;
    std::string defaultScript;
    std::optional<LocalAutomationFolderRule> rule;
    bool active;
    std::string status;
    std::string menuTitle;
    std::string menuSymbol;
    std::string inheritTitle;
  };
  const std::string off = "Off until you set a default script or choose a custom script.";
  const std::vector<Case> cases{
      {"switched off, default set", false, "/d.sh", std::nullopt, false, "Uses the default script.", "Use default",
       "arrow.triangle.branch", "Use default"},
      {"on, default set", true, "/d.sh", std::nullopt, true, "Runs: /d.sh", "Use default", "arrow.triangle.branch",
       "Use default"},
      {"on, no default", true, "", std::nullopt, false, off, "Off", "nosign", "Use default (off)"},
      {"folder off", true, "/d.sh", LocalAutomationFolderRule{"team-sync", Mode::disabled, ""}, false,
       "Automation is off for this folder.", "Off", "nosign", "Use default"},
      {"custom without a path", true, "/d.sh", LocalAutomationFolderRule{"team-sync", Mode::custom, ""}, false,
       "Choose a script or paste its path above.", "Custom script", "terminal", "Use default"},
      // A path naming no file still runs (and fails there): the row says so.
      {"custom with a missing file", true, "", LocalAutomationFolderRule{"team-sync", Mode::custom, "/no/such.sh"},
       true, "Runs: /no/such.sh", "Custom script", "terminal", "Use default (off)"},
      {"custom while switched off", false, "", LocalAutomationFolderRule{"team-sync", Mode::custom, "/own.sh"},
       false, "Choose a script or paste its path above.", "Custom script", "terminal", "Use default (off)"},
  };
  const AutomationFolderOption folder{"team-sync", "Team Sync", "team-sync/YYYY/MM/DD"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalAutomationSettings settings;
    settings.isEnabled = c.enabled;
    settings.defaultScriptPath = c.defaultScript;
    if (c.rule) settings.folderRules.push_back(*c.rule);
    const auto row = AutomationSettingsModel::folderRow(settings, folder);
    EXPECT_EQ(row.active, c.active);
    EXPECT_EQ(row.status, c.status);
    EXPECT_EQ(row.menuTitle, c.menuTitle);
    EXPECT_EQ(row.menuSymbol, c.menuSymbol);
    EXPECT_EQ(row.inheritTitle, c.inheritTitle);
    EXPECT_EQ(row.placeholder, "~/scripts/team-sync-after-recap.sh");
  }
  EXPECT_EQ(AutomationSettingsModel::folderRow({}, {"", "Main folder", "YYYY/MM/DD"}).placeholder,
            "~/scripts/main-after-recap.sh");
}

TEST(AutomationFolderRowsTest, TheExposeSummaryAndTheRunLine) {
  LocalAutomationSettings settings;
  EXPECT_EQ(AutomationSettingsModel::exposeSummary(settings), "recap, transcript, metadata");
  settings.includeRecapPath = settings.includeTranscriptPath = settings.includeMetadataPath = false;
  EXPECT_EQ(AutomationSettingsModel::exposeSummary(settings), "none");
  settings.includeAudioPath = true;
  EXPECT_EQ(AutomationSettingsModel::exposeSummary(settings), "audio");

  EXPECT_EQ(AutomationSettingsModel::durationText(12.34), "12.3s");
  EXPECT_EQ(AutomationSettingsModel::durationText(0.04), "0.0s");
  LocalAutomationRunRecord record;
  record.folderName = "Team Sync";
  record.durationSeconds = 12.34;
  EXPECT_EQ(AutomationSettingsModel::runLine(record, "1/2/26, 9:05 AM"), "Team Sync \u00B7 1/2/26, 9:05 AM \u00B7 12.3s");
}

TEST(AutomationScriptContractTest, ThePromptIsPlainLinuxWordedTextOf36Lines) {
  const std::string& prompt = AutomationScriptContract::prompt();
  EXPECT_EQ(prompt.size(), 2061u);
  EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 35);
  EXPECT_TRUE(std::all_of(prompt.begin(), prompt.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7f); }));
  EXPECT_TRUE(prompt.ends_with("\n4. A safe test command using sample environment variables."));
  for (const char* word : {"macOS", "Mac ", "/bin/zsh", "zsh"}) EXPECT_EQ(prompt.find(word), std::string::npos) << word;
  EXPECT_NE(prompt.find("login shell"), std::string::npos);
}

TEST(AutomationScriptContractTest, TheCardNamesEveryVariableAScriptReceives) {
  const auto& rows = AutomationScriptContract::rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].title, "Working directory");
  EXPECT_EQ(rows[1].title, "Environment variables");
  EXPECT_EQ(rows[2].title, "Failure behavior");
  // What the runner sets for a session, each named on the card.
  for (const char* variable :
       {"MURMELVANE_SESSION_DIR", "MURMELVANE_RECAP_PATH", "MURMELVANE_TRANSCRIPT_PATH", "MURMELVANE_METADATA_PATH",
        "MURMELVANE_AUDIO_PATH", "MURMELVANE_FOLDER_SLUG", "MURMELVANE_FOLDER_NAME",
        "MURMELVANE_AUTOMATION_TRIGGER", "MURMELVANE_APP_VERSION"})
    EXPECT_NE(rows[1].detail.find(variable), std::string::npos) << variable;
  EXPECT_NE(rows[1].detail.find("without API keys"), std::string::npos);
}

class AutomationSettingsModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = std::make_unique<LocalAutomationManager>();
    categories_ = std::make_unique<CategoryManager>();
    categories_->reload();
    settle();
  }
  void make() {
    AutomationSettingsModel::Dependencies dependencies;
    dependencies.manager = manager_.get();
    dependencies.categories = categories_.get();
    dependencies.chooseScript = [this] { return chosen_; };
    dependencies.copyText = [this](const QString& text) { clipboard_.push_back(text.toStdString()); };
    dependencies.recentRuns = [this](std::size_t limit) {
      limits_.push_back(limit);
      return history_;
    };
    dependencies.timers = &timers_;
    dependencies.tasks = tasks_;
    model_ = std::make_unique<AutomationSettingsModel>(dependencies);
  }
  // Every read and write asked for has ended and been told. The loads first: a write asked for while
  // a load is under way would store what the page shows over a file the load finds damaged.
  void settle() {
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !manager_->isLoading(); }, 10'000));
    bool told = false;
    manager_->save([&](bool) { told = true; });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return told; }, 10'000));
    bool reloaded = false;
    auto connection = QObject::connect(categories_.get(), &CategoryManager::reloaded, [&] { reloaded = true; });
    categories_->reload();
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return reloaded; }, 10'000));
    QObject::disconnect(connection);
    if (model_) {
      ASSERT_TRUE(murmelvane::testing::pumpUntil(
          [&] { return !model_->isLoadingRuns() && !model_->defaultEditor()->isChecking(); }, 10'000));
    }
  }
  QVariantMap folder(int row) const { return model_->folders()->get(row); }

  TemporaryHome home_;
  std::unique_ptr<LocalAutomationManager> manager_;
  std::unique_ptr<CategoryManager> categories_;
  platform::TaskRoot tasks_;
  std::unique_ptr<AutomationSettingsModel> model_;
  std::optional<std::string> chosen_;
  std::vector<std::string> clipboard_;
  std::vector<LocalAutomationRunRecord> history_;
  std::vector<std::size_t> limits_;
  fakes::ManualPanelTimers timers_;
};

TEST_F(AutomationSettingsModelTest, TheFolderRowsFollowTheFoldersAndTheRules) {
  home_.writeFile(".config/murmelvane-app/settings.json",
                  platform::Json{{"categories", {{{"slug", "team-sync"}, {"name", "Team Sync"}}}}}.dump());
  settle();
  make();
  QAbstractItemModelTester tester(model_->folders(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(model_->folders()->rowCount(), 2);
  EXPECT_EQ(folder(0)["name"], "Main folder");
  EXPECT_EQ(folder(1)["folderId"], "team-sync");

  model_->setEnabled(true);
  model_->defaultEditor()->edit("/opt/after.sh");
  EXPECT_EQ(folder(0)["status"], "Runs: /opt/after.sh");
  EXPECT_EQ(folder(0)["active"], true);

  // Custom without a path: an empty editor with the folder's placeholder, the row still neutral.
  model_->setFolderMode("team-sync", "custom");
  EXPECT_EQ(folder(1)["mode"], "custom");
  EXPECT_EQ(folder(1)["active"], false);
  EXPECT_EQ(folder(1)["menuTitle"], "Custom script");
  auto* editor = model_->folderEditor("team-sync");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->draftPath(), "");
  EXPECT_EQ(editor->placeholder(), "~/scripts/team-sync-after-recap.sh");

  // Typing stores the custom mode and the text at every keystroke.
  editor->edit("/srv/own.sh");
  EXPECT_EQ(manager_->settings().rule("team-sync"), (LocalAutomationFolderRule{"team-sync", Mode::custom, "/srv/own.sh"}));
  EXPECT_EQ(folder(1)["status"], "Runs: /srv/own.sh");
  EXPECT_EQ(folder(1)["active"], true);

  // Off and back to custom forgets the path: the field is empty again.
  model_->setFolderMode("team-sync", "disabled");
  model_->setFolderMode("team-sync", "custom");
  EXPECT_EQ(editor->draftPath(), "");
  editor->edit("/srv/again.sh");
  // The clear button returns the folder to the default script.
  editor->clear();
  EXPECT_EQ(manager_->settings().rule("team-sync").mode, Mode::inherit);
  EXPECT_EQ(folder(1)["status"], "Runs: /opt/after.sh");

  // The open panel's choice, and its cancel.
  chosen_ = "/srv/chosen.sh";
  model_->setFolderMode("__main__", "choose");
  EXPECT_EQ(manager_->settings().rule(""), (LocalAutomationFolderRule{"", Mode::custom, "/srv/chosen.sh"}));
  chosen_.reset();
  model_->chooseFolderScript("__main__");
  EXPECT_EQ(manager_->settings().rule("").scriptPath, "/srv/chosen.sh");
  EXPECT_EQ(model_->folderEditor("no-such-folder"), nullptr);
  settle();
}

TEST_F(AutomationSettingsModelTest, ThePathEditorExpandsHomeWarnsAndNeverStoresARelativePath) {
  make();
  auto* editor = model_->defaultEditor();
  EXPECT_EQ(editor->placeholder(), "~/scripts/murmelvane-after-recap.sh");
  // "~" typed first becomes the home folder's path in the field at once.
  editor->edit("~");
  EXPECT_EQ(manager_->settings().defaultScriptPath, home_.path().string());
  EXPECT_EQ(editor->draftPath().toStdString(), home_.path().string());
  settle();
  EXPECT_EQ(editor->warning(), "Script file does not exist yet.") << "the home folder is a folder";

  const auto notes = home_.writeFile("notes.txt", "not a script\n");
  fs::permissions(notes, fs::perms::owner_read | fs::perms::owner_write);
  editor->edit(QString::fromStdString(notes.string()));
  settle();
  EXPECT_EQ(editor->warning(), "Use a .sh, .zsh, .command script, or an executable file.");
  const auto script = home_.writeFile("scripts/after.sh", "#!/bin/sh\n");
  editor->edit(QString::fromStdString(script.string()));
  settle();
  EXPECT_EQ(editor->warning(), "");
  EXPECT_EQ(manager_->settings().defaultScriptPath, script.string());

  // Text that is not an absolute path stays in the field with its warning; the stored path stays.
  editor->edit("scripts/after.sh");
  EXPECT_EQ(editor->draftPath(), "scripts/after.sh");
  EXPECT_EQ(editor->warning(), AutomationScriptPathEditorModel::relativePathWarning);
  settle();
  EXPECT_EQ(manager_->settings().defaultScriptPath, script.string());
  EXPECT_EQ(platform::JsonFile::parse(readFile(LocalAutomationManager::settingsFile()))["defaultScriptPath"],
            script.string());

  // Spaces typed at the end stay in the field: the stored, trimmed path does not change.
  editor->edit(QString::fromStdString(script.string() + "  "));
  EXPECT_EQ(editor->draftPath().toStdString(), script.string() + "  ");

  editor->clear();
  EXPECT_EQ(manager_->settings().defaultScriptPath, "");
  EXPECT_EQ(editor->draftPath(), "");
  EXPECT_EQ(editor->warning(), "");

  chosen_ = "~/picked.sh";
  editor->choose();
  EXPECT_EQ(manager_->settings().defaultScriptPath, (home_.path() / "picked.sh").string());
  EXPECT_EQ(editor->draftPath().toStdString(), (home_.path() / "picked.sh").string());
  settle();
}

TEST_F(AutomationSettingsModelTest, TheTimeLimitAndTheExposedPaths) {
  home_.writeFile(".local/share/Quillhaven/local-automations.json", R"({"timeoutSeconds": 45})");
  manager_->reload();
  settle();
  make();
  EXPECT_EQ(model_->timeoutSeconds(), 45) << "a limit written by hand stays";
  EXPECT_EQ(model_->timeoutChoiceIndex(), -1);
  model_->chooseTimeout(1);
  EXPECT_EQ(model_->timeoutSeconds(), 60);
  EXPECT_EQ(model_->timeoutChoiceIndex(), 1);
  model_->chooseTimeout(3);
  EXPECT_EQ(manager_->settings().timeoutSeconds, 300);
  model_->chooseTimeout(4);
  EXPECT_EQ(manager_->settings().timeoutSeconds, 300);

  ASSERT_TRUE(model_->setProperty("includeRecapPath", false));
  model_->setIncludeTranscriptPath(false);
  model_->setIncludeMetadataPath(false);
  EXPECT_EQ(model_->exposeSummary(), "none");
  model_->setIncludeAudioPath(true);
  EXPECT_EQ(model_->exposeSummary(), "audio");
  settle();
}

TEST_F(AutomationSettingsModelTest, AtMostEightOfTenRunsAreShownAndAnEmptyErrorShowsNoLine) {
  make();
  QAbstractItemModelTester tester(model_->runs(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  model_->pageShown();
  settle();
  EXPECT_FALSE(model_->hasRuns());
  for (int index = 0; index < 10; ++index) {
    LocalAutomationRunRecord record;
    record.id = "RUN-" + std::to_string(index);
    record.status = index == 1 ? LocalAutomationRunStatus::timedOut : LocalAutomationRunStatus::success;
    record.scriptName = "after.sh";
    record.folderName = "Main folder";
    record.durationSeconds = 12.34;
    if (index == 1) record.error = "Timed out after 60 seconds";
    if (index == 2) record.error = "";
    history_.push_back(record);
  }
  model_->refreshRuns();
  settle();
  EXPECT_EQ(limits_, (std::vector<std::size_t>{10, 10}));
  ASSERT_EQ(model_->runs()->rowCount(), 8);
  EXPECT_TRUE(model_->hasRuns());
  EXPECT_EQ(model_->runs()->get(1)["statusWord"], "Timed out");
  EXPECT_EQ(model_->runs()->get(1)["symbol"], "timer");
  EXPECT_EQ(model_->runs()->get(1)["error"], "Timed out after 60 seconds");
  EXPECT_EQ(model_->runs()->get(2)["error"], "");
  EXPECT_TRUE(model_->runs()->get(0)["line"].toString().endsWith(QStringLiteral(" \u00B7 12.3s")));
}

TEST_F(AutomationSettingsModelTest, ThePromptIsCopiedExactlyAndTheLabelSaysSoForTwoSeconds) {
  make();
  QSignalSpy copied(model_.get(), &AutomationSettingsModel::aiPromptCopiedChanged);
  model_->copyPrompt();
  ASSERT_EQ(clipboard_.size(), 1u);
  EXPECT_EQ(clipboard_[0], AutomationScriptContract::prompt());
  EXPECT_TRUE(model_->aiPromptCopied());
  timers_.advance(std::chrono::milliseconds(1000));
  model_->copyPrompt();
  timers_.advance(std::chrono::milliseconds(999));
  EXPECT_TRUE(model_->aiPromptCopied());
  // Each press has its own reset: the first one ends the label 2 s after it.
  timers_.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(model_->aiPromptCopied());
  timers_.advance(std::chrono::milliseconds(1000));
  EXPECT_FALSE(model_->aiPromptCopied());
  EXPECT_EQ(copied.count(), 4);
}

// A change announces only the properties whose values it changed, on the page and on the default
// script's editor; a change that moves no value announces nothing. The run list and the copy label
// are told at each reading of the history and each press.
TEST_F(AutomationSettingsModelTest, AChangeAnnouncesOnlyWhatItChanged) {
  make();
  settle();
  auto* editor = model_->defaultEditor();
  testing::NotifySpy page(*model_, AutomationSettingsModel::staticMetaObject);
  testing::NotifySpy field(*editor, AutomationScriptPathEditorModel::staticMetaObject);

  // In order, each from where the one before left the page.
  const testing::AnnouncedStep cases[] = {
      {"switched on", [&] { model_->setEnabled(true); }, {"isEnabledChanged"}},
      {"switched on again", [&] { model_->setEnabled(true); }, {}},
      {"a time limit", [&] { model_->chooseTimeout(3); }, {"timeoutSecondsChanged"}},
      {"a choice there is none of", [&] { model_->chooseTimeout(4); }, {}},
      {"the recap's path left out", [&] { model_->setIncludeRecapPath(false); },
       {"includeRecapPathChanged", "exposeSummaryChanged"}},
      {"the audio's path given", [&] { model_->setIncludeAudioPath(true); },
       {"includeAudioPathChanged", "exposeSummaryChanged"}},
      {"the transcript's path given as it already is", [&] { model_->setIncludeTranscriptPath(true); }, {}},
      {"a default script that is not there yet",
       [&] {
         editor->edit("/opt/after.sh");
         settle();
       },
       {"draftPathChanged", "pathChanged", "warningChanged"}},
      {"a relative text, kept in the field only", [&] { editor->edit("scripts/after.sh"); },
       {"draftPathChanged", "warningChanged"}},
      {"the same text again", [&] { editor->edit("scripts/after.sh"); }, {}},
      {"the page shown again",
       [&] {
         model_->pageShown();
         settle();
       },
       {"runsChanged"}},
      {"the field cleared", [&] { editor->clear(); }, {"draftPathChanged", "pathChanged", "warningChanged"}},
      {"the prompt copied", [&] { model_->copyPrompt(); }, {"aiPromptCopiedChanged"}},
  };
  for (const auto& step : cases) {
    page.clear();
    field.clear();
    step.change();
    std::set<std::string> announced = page.emitted();
    announced.merge(field.emitted());
    EXPECT_EQ(announced, step.announced) << step.what;
  }
  settle();
}

TEST_F(AutomationSettingsModelTest, AFileThatCannotBeReadIsShownAndOnlyReplacedByReset) {
  const std::string damaged = R"({"isEnabled": true, "folderRules": [)";
  const auto file = home_.writeFile(".local/share/Quillhaven/local-automations.json", damaged);
  make();
  model_->pageShown();
  settle();
  EXPECT_NE(model_->storageProblem().toStdString().find("local-automations.json"), std::string::npos);
  model_->setEnabled(true);
  model_->defaultEditor()->edit("/opt/after.sh");
  settle();
  EXPECT_EQ(readFile(file), damaged) << "changes never overwrite it on their own";

  QSignalSpy edited(manager_.get(), &LocalAutomationManager::edited);
  model_->resetStorage();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return edited.count() == 1; }, 10'000));
  EXPECT_TRUE(edited.at(0).at(0).toBool());
  EXPECT_EQ(model_->storageProblem(), "");
  EXPECT_EQ(readFile(fs::path(file.string() + ".damaged")), damaged) << "the unreadable file is kept beside";
  const auto stored = platform::JsonFile::parse(readFile(file));
  EXPECT_EQ(stored["isEnabled"], true);
  EXPECT_EQ(stored["defaultScriptPath"], "/opt/after.sh");
}

}  // namespace
}  // namespace murmelvane::app
