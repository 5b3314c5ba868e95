// label: ui
// The recorder's choices every recorder view shows: the one microphone menu with its two forms (the
// column keeps a disconnected choice, the bar shows no check mark), the folders over the real folder
// manager (the main folder first, the active one checked, a list past the limit cut with its
// notice), the Whisper language and the processing mode resolved by the one rule, each announced
// by its own signal only when it changed, and the choices made through it.
#include "app/state/RecorderChoices.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/categories/CategoryManager.h"
#include "app/state/PreferencesModel.h"
#include "app/support/QtTestLoop.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using Choice = RecorderChoices::MicrophoneChoice;
using platform::Json;

TEST(RecorderChoicesRulesTest, OneMicrophoneMenuInTheColumnsAndTheBarsForm) {
  const std::vector<RecorderChoices::Device> devices = {{"usb", "USB Mic"}, {"pci", "Built-in Audio"}};
  const std::string systemDefault = RecorderChoices::systemDefaultMicrophone;
  struct Case {
    const char* name;
    std::vector<RecorderChoices::Device> devices;
    std::string selection;
    std::optional<std::string> defaultName;
    bool stale;
    std::vector<Choice> menu;
  };
  const std::vector<Case> cases = {
      {"no device", {}, systemDefault, std::nullopt, false, {{systemDefault, "System Default", true, true}}},
      {"the default named",
       devices,
       systemDefault,
       "Built-in Audio",
       false,
       {{systemDefault, "System Default \u2014 Built-in Audio", true, true},
        {"usb", "USB Mic", false, true},
        {"pci", "Built-in Audio", false, true}}},
      {"a device chosen",
       devices,
       "usb",
       std::nullopt,
       false,
       {{systemDefault, "System Default", false, true}, {"usb", "USB Mic", true, true}, {"pci", "Built-in Audio", false, true}}},
      // The bar: a chosen microphone that is gone leaves no check mark.
      {"gone, the bar's form",
       devices,
       "unplugged",
       std::nullopt,
       false,
       {{systemDefault, "System Default", false, true}, {"usb", "USB Mic", false, true}, {"pci", "Built-in Audio", false, true}}},
      // The column: it stays shown as the choice, and cannot be chosen again.
      {"gone, the column's form",
       {{"pci", "Built-in Audio"}},
       "unplugged",
       std::nullopt,
       true,
       {{systemDefault, "System Default", false, true},
        {"pci", "Built-in Audio", false, true},
        {"unplugged", "Selected microphone disconnected", true, false}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecorderChoices::microphoneChoices(c.devices, c.selection, c.defaultName, c.stale), c.menu) << c.name;
  }
  const QVariantMap entry = RecorderChoices::microphoneEntries({{"usb", "USB Mic", true, false}}).front().toMap();
  EXPECT_EQ(entry, (QVariantMap{{"value", "usb"}, {"title", "USB Mic"}, {"checked", true}, {"enabled", false}}));

  // The folder menu: the main folder first; the language menu: three entries, separated.
  const auto options = RecorderChoices::folderOptions({{"team", "Team", std::nullopt}});
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0], RecordingCategory::mainFolder());
  const auto rows = RecorderChoices::folderRows(options, "team");
  EXPECT_EQ(rows[1].values, (QVariantList{"team", "Team", true}));
  EXPECT_EQ(rows[0].values, (QVariantList{"", "Main Folder", false}));
  const QVariantList languages = RecorderChoices::languageEntries("es");
  ASSERT_EQ(languages.size(), 3);
  EXPECT_TRUE(languages[2].toMap()["selected"].toBool());
  EXPECT_FALSE(languages[2].toMap()["separatorAfter"].toBool());
  EXPECT_TRUE(languages[0].toMap()["separatorAfter"].toBool());
}

class RecorderChoicesTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::qtApplication(); }

  void writeSettings(const Json& settings) const {
    home_.writeFile(".config/murmelvane-app/settings.json", settings.dump());
  }
  void reloadFolders() {
    QSignalSpy reloaded(&categories_, &CategoryManager::reloaded);
    categories_.reload();
    ASSERT_TRUE(testing::runUntil([&] { return reloaded.count() > 0; }, 60000));
  }
  // A preference written elsewhere in the application is told on the main thread.
  void store(const char* key, const std::string& value) {
    QSignalSpy told(&preferencesModel_, &PreferencesModel::preferenceChanged);
    preferences_.set(key, value);
    ASSERT_TRUE(testing::runUntil([&] { return told.count() > 0; }));
  }

  testing::TemporaryHome home_;
  platform::Preferences preferences_{"test.choices", home_.path() / "preferences"};
  PreferencesModel preferencesModel_{preferences_};
  CategoryManager categories_;
};

TEST_F(RecorderChoicesTest, FoldersFromTheFolderManagerAndTheChoiceOfOne) {
  writeSettings({{"categories", {{{"slug", "client-work"}, {"name", "Client Work"}}, {{"slug", "team"}, {"name", "Team"}}}},
                 {"activeCategory", "team"}});
  RecorderChoices choices({nullptr, &categories_, &preferences_, &preferencesModel_});
  KeyedListModel& folders = *choices.foldersModel();
  QAbstractItemModelTester tester(&folders, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(folders.count(), 1) << "the main folder alone until the folders are read";

  QSignalSpy listed(&choices, &RecorderChoices::foldersChanged);
  QSignalSpy active(&choices, &RecorderChoices::activeFolderChanged);
  QSignalSpy languages(&choices, &RecorderChoices::whisperLanguageChanged);
  reloadFolders();
  ASSERT_EQ(folders.count(), 3);
  EXPECT_EQ(folders.get(0)["name"], "Main Folder");
  EXPECT_EQ(folders.get(1)["slug"], "client-work");
  EXPECT_TRUE(folders.get(2)["checked"].toBool());
  EXPECT_EQ(choices.property("activeFolderName").toString(), "Team");
  EXPECT_EQ(listed.count(), 1);
  EXPECT_EQ(languages.count(), 0) << "a folder change is not a language change";

  // Any text goes through the one slug rule; the main folder is "".
  choices.selectFolder("Client Work");
  ASSERT_TRUE(testing::runUntil([&] { return choices.activeFolderSlug() == "client-work"; }, 60000));
  EXPECT_TRUE(folders.get(1)["checked"].toBool());
  EXPECT_FALSE(folders.get(2)["checked"].toBool());
  EXPECT_EQ(listed.count(), 1) << "the list itself did not change";
  choices.selectFolder("");
  ASSERT_TRUE(testing::runUntil([&] { return choices.activeFolderSlug().empty(); }, 60000));
  EXPECT_TRUE(folders.get(0)["checked"].toBool());
  EXPECT_EQ(choices.property("activeFolderName").toString(), "Main Folder");
}

TEST_F(RecorderChoicesTest, AFolderListPastTheLimitReachesTheViewsCutAndWithItsNotice) {
  Json list = Json::array();
  for (int i = 0; i < 1200; ++i)
    list.push_back({{"slug", "f" + std::to_string(i)}, {"name", "Folder " + std::to_string(i)}});
  writeSettings({{"categories", list}});
  RecorderChoices choices({nullptr, &categories_, &preferences_, &preferencesModel_});
  QSignalSpy notices(&choices, &RecorderChoices::folderLimitNoticeChanged);
  reloadFolders();
  EXPECT_EQ(choices.foldersModel()->count(), static_cast<int>(CategoryManager::folderLimit) + 1);
  EXPECT_EQ(notices.count(), 1);
  EXPECT_EQ(choices.property("folderLimitNotice").toString().toStdString(),
            "Only 1,000 of the 1,200 folders in settings.json are listed. The others are kept in the file.");
}

TEST_F(RecorderChoicesTest, TheLanguageAndTheModeByTheOneRuleEachToldApart) {
  RecorderChoices choices({nullptr, nullptr, &preferences_, &preferencesModel_});
  QSignalSpy modes(&choices, &RecorderChoices::processingModeChanged);
  QSignalSpy providers(&choices, &RecorderChoices::aiProviderChanged);
  QSignalSpy languages(&choices, &RecorderChoices::whisperLanguageChanged);
  EXPECT_EQ(choices.whisperLanguage(), "auto");
  EXPECT_EQ(choices.processingMode(), ProcessingMode::gemini) << "nothing stored: the audio recap with Gemini";
  ASSERT_EQ(choices.languagesModel()->count(), 3);
  EXPECT_TRUE(choices.languagesModel()->get(0)["selected"].toBool());

  // The mode the next recording is processed in, whatever the stored text says.
  struct Row {
    const char* provider;
    const char* mode;
    ProcessingMode resolved;
  };
  for (const Row& row : {Row{"codex", "gemini", ProcessingMode::hybrid}, Row{"codex", "nonsense", ProcessingMode::hybrid},
                         Row{"gemini", "nonsense", ProcessingMode::gemini}, Row{"claude", "record-only", ProcessingMode::recordOnly},
                         Row{"gemini", "whisper", ProcessingMode::whisper}}) {
    store(PreferenceKeys::aiProvider, row.provider);
    store(PreferenceKeys::processingMode, row.mode);
    EXPECT_EQ(choices.processingMode(), row.resolved) << row.provider << " " << row.mode;
    EXPECT_EQ(choices.property("processingMode").toString().toStdString(), rawValue(row.resolved));
  }
  EXPECT_EQ(languages.count(), 0) << "the mode and the provider are not the language";
  const int modeChanges = modes.count();
  store(PreferenceKeys::processingMode, "whisper");
  EXPECT_EQ(modes.count(), modeChanges) << "the same mode again is no change";
  EXPECT_EQ(choices.aiProvider(), AIProvider::gemini);
  EXPECT_GE(providers.count(), 1);

  choices.selectLanguage("es");
  EXPECT_EQ(preferences_.stringValue(PreferenceKeys::whisperLanguage), "es");
  EXPECT_EQ(choices.whisperLanguage(), "es");
  EXPECT_EQ(languages.count(), 1);
  EXPECT_TRUE(choices.languagesModel()->get(2)["selected"].toBool());
  EXPECT_FALSE(choices.languagesModel()->get(0)["selected"].toBool());
}

// The one place the stored mode is kept in step with the provider (the rule's cases have their own
// table), and the one way every view chooses a mode.
TEST_F(RecorderChoicesTest, TheStoredModeFollowsTheProviderAndEveryViewChoosesItHere) {
  RecorderChoices choices({nullptr, nullptr, &preferences_, &preferencesModel_});
  store(PreferenceKeys::processingMode, "gemini");
  store(PreferenceKeys::aiProvider, "codex");
  EXPECT_EQ(preferences_.stringValue(PreferenceKeys::processingMode), "hybrid") << "the audio recap is Gemini's";
  EXPECT_EQ(choices.processingMode(), ProcessingMode::hybrid);
  store(PreferenceKeys::processingMode, "whisper");
  EXPECT_EQ(preferences_.stringValue(PreferenceKeys::processingMode), "whisper") << "a local mode stays";

  // A stored value the provider already rules out is put right when the choices are made too.
  preferences_.set(PreferenceKeys::processingMode, std::string("gemini"));
  RecorderChoices later({nullptr, nullptr, &preferences_, nullptr});
  EXPECT_EQ(preferences_.stringValue(PreferenceKeys::processingMode), "hybrid");

  choices.selectProcessingMode("record-only");
  EXPECT_EQ(preferences_.stringValue(PreferenceKeys::processingMode), "record-only");
  EXPECT_EQ(choices.processingMode(), ProcessingMode::recordOnly) << "at once, for the menu that chose it";
  choices.selectProcessingMode("Record Only");
  EXPECT_EQ(preferences_.stringValue(PreferenceKeys::processingMode), "record-only") << "no mode's raw value";

  using M = ProcessingMode;
  EXPECT_EQ(RecorderChoices::offeredProcessingModes(AIProvider::gemini),
            (std::vector<M>{M::gemini, M::whisper, M::hybrid, M::recordOnly}));
  EXPECT_EQ(RecorderChoices::offeredProcessingModes(AIProvider::openai),
            (std::vector<M>{M::whisper, M::hybrid, M::recordOnly}));
}

}  // namespace
}  // namespace murmelvane::app
