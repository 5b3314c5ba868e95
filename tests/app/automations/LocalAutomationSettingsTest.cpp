// label: unit
// The automation settings: normalising, which script a folder runs, folder rules, the stored file
// as the manager loads and saves it, and the settings page's side of the manager.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/automations/LocalAutomationManager.h"
#include "app/automations/LocalAutomationSettings.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using Mode = LocalAutomationFolderRule::Mode;
using platform::Json;
using testing::readFile;
using testing::TemporaryHome;

TEST(LocalAutomationSettingsTest, PathsAreTrimmedExpandedAndOnlyKeptWhenAbsolute) {
  TemporaryHome home;
  EXPECT_EQ(LocalAutomationSettings::normalizedScriptPath("  ~/bin/after.sh\n"),
            (home.path() / "bin/after.sh").string());
  EXPECT_EQ(LocalAutomationSettings::normalizedScriptPath(" /opt/x.sh "), "/opt/x.sh");
  EXPECT_EQ(LocalAutomationSettings::normalizedScriptPath("   \n"), "");
  // Relative paths would be resolved in the session folder: not kept.
  EXPECT_EQ(LocalAutomationSettings::normalizedScriptPath("scripts/after.sh"), "");
  EXPECT_EQ(LocalAutomationSettings::normalizedFolderSlug("Client Work"), "client-work");
  EXPECT_EQ(LocalAutomationSettings::normalizedFolderSlug("---"), "");
}

TEST(LocalAutomationSettingsTest, NormalizingDropsEmptyInheritRulesKeepsOrderAndClampsTheLimit) {
  LocalAutomationSettings settings;
  settings.timeoutSeconds = 1;
  settings.folderRules = {{"Zeta Team", Mode::custom, "/z.sh"},
                          {"alpha", Mode::inherit, ""},
                          {"beta", Mode::disabled, ""},
                          {"zeta-team", Mode::custom, "/second.sh"}};
  const auto normalized = settings.normalized();
  EXPECT_EQ(normalized.timeoutSeconds, 5);
  ASSERT_EQ(normalized.folderRules.size(), 3u);
  EXPECT_EQ(normalized.folderRules[0], (LocalAutomationFolderRule{"zeta-team", Mode::custom, "/z.sh"}));
  EXPECT_EQ(normalized.folderRules[1].folderSlug, "beta");
  EXPECT_EQ(normalized.rule("ZETA team").scriptPath, "/z.sh") << "the first of two equal slugs wins";
  settings.timeoutSeconds = 7200;
  EXPECT_EQ(settings.normalized().timeoutSeconds, 3600);
  EXPECT_EQ(LocalAutomationFolderRule{}.identity(), "__main__");
}

TEST(LocalAutomationSettingsTest, TheScriptForAFolderFollowsItsRuleWithoutFallingBack) {
  LocalAutomationSettings settings;
  settings.defaultScriptPath = "/default.sh";
  settings.folderRules = {
      {"custom", Mode::custom, "/own.sh"}, {"empty", Mode::custom, ""}, {"off", Mode::disabled, ""}};
  EXPECT_EQ(settings.scriptPath("custom"), std::nullopt) << "nothing runs while automations are off";
  settings.isEnabled = true;
  EXPECT_EQ(settings.scriptPath("Custom"), "/own.sh");
  EXPECT_EQ(settings.scriptPath("empty"), std::nullopt);
  EXPECT_EQ(settings.scriptPath("off"), std::nullopt);
  EXPECT_EQ(settings.scriptPath("other"), "/default.sh");
  EXPECT_EQ(settings.scriptPath(""), "/default.sh");
  settings.defaultScriptPath.clear();
  EXPECT_EQ(settings.scriptPath("other"), std::nullopt);
}

class LocalAutomationManagerTest : public ::testing::Test {
 protected:
  fs::path file() const { return LocalAutomationManager::settingsFile(); }
  // The file is read on the manager's queue; its settings are published on the main thread.
  static void loaded(LocalAutomationManager& manager) {
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !manager.isLoading(); }, 10'000));
  }
  // Every write asked for so far has ended and been told (the queue keeps their order).
  static void flushed(LocalAutomationManager& manager) {
    bool told = false;
    manager.save([&](bool) { told = true; });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return told; }, 10'000));
  }
  TemporaryHome home;
};

TEST_F(LocalAutomationManagerTest, WithoutAFileTheDefaultsApplyAndChangesAreStoredSortedAndEscaped) {
  LocalAutomationManager manager;
  loaded(manager);
  EXPECT_EQ(manager.settings(), LocalAutomationSettings::defaults());
  manager.setTimeoutSeconds(0);
  EXPECT_EQ(manager.settings().timeoutSeconds, 5);
  manager.setDefaultScriptPath("  ~/after.sh\n");
  manager.setFolderScriptPath("/z/own.sh", "Zulu");
  manager.setFolderMode(Mode::disabled, "Alpha Team");
  ASSERT_EQ(manager.settings().folderRules.size(), 2u);
  EXPECT_EQ(manager.settings().folderRules[0].folderSlug, "alpha-team") << "sorted after a folder operation";

  flushed(manager);
  const std::string stored = readFile(file());
  EXPECT_NE(stored.find("\\/z\\/own.sh"), std::string::npos) << stored;
  const Json json = platform::JsonFile::parse(stored);
  EXPECT_EQ(json["timeoutSeconds"], 5);
  EXPECT_EQ(json["defaultScriptPath"], (home.path() / "after.sh").string());
  EXPECT_EQ(json.size(), 8u);

  manager.setFolderMode(Mode::custom, "zulu");
  EXPECT_EQ(manager.settings().rule("zulu").scriptPath, "/z/own.sh") << "custom keeps its path";
  manager.setFolderMode(Mode::disabled, "zulu");
  EXPECT_EQ(manager.settings().rule("zulu").scriptPath, "");
  manager.resetFolderRule("zulu");
  manager.resetFolderRule("alpha team");
  EXPECT_TRUE(manager.settings().folderRules.empty());

  flushed(manager);
  LocalAutomationManager reloaded;
  loaded(reloaded);
  EXPECT_EQ(reloaded.settings(), manager.settings());
}

TEST_F(LocalAutomationManagerTest, OneBadMemberOrRuleCostsOnlyItself) {
  home.writeFile(".local/share/Quillhaven/local-automations.json", R"({
    "isEnabled": true, "defaultScriptPath": "/d.sh", "timeoutSeconds": "60",
    "includeRecapPath": true, "includeTranscriptPath": false, "includeMetadataPath": true,
    "folderRules": [{"folderSlug": "Client Work", "mode": "custom", "scriptPath": "/c.sh"},
                    {"folderSlug": "x", "mode": "sometimes", "scriptPath": ""}, 7]})");
  LocalAutomationManager manager;
  loaded(manager);
  const auto& settings = manager.settings();
  EXPECT_TRUE(settings.isEnabled);
  EXPECT_EQ(settings.defaultScriptPath, "/d.sh");
  EXPECT_EQ(settings.timeoutSeconds, 60) << "a wrong-typed limit keeps the default";
  EXPECT_FALSE(settings.includeTranscriptPath);
  EXPECT_FALSE(settings.includeAudioPath) << "a missing member keeps its default";
  ASSERT_EQ(settings.folderRules.size(), 1u);
  EXPECT_EQ(settings.folderRules[0].folderSlug, "client-work");
  EXPECT_EQ(settings.scriptPath("client work"), "/c.sh");
  EXPECT_FALSE(manager.storageProblem());
}

TEST_F(LocalAutomationManagerTest, ADamagedFileIsNeverReplaced) {
  const std::string damaged = R"({"isEnabled": true, "folderRules": [)";
  home.writeFile(".local/share/Quillhaven/local-automations.json", damaged);
  LocalAutomationManager manager;
  loaded(manager);
  EXPECT_EQ(manager.settings(), LocalAutomationSettings::defaults());
  ASSERT_TRUE(manager.storageProblem());
  manager.setEnabled(true);
  EXPECT_TRUE(manager.settings().isEnabled) << "the change still applies in memory";
  std::optional<bool> stored;
  manager.save([&](bool ok) { stored = ok; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return stored.has_value(); }, 10'000));
  EXPECT_FALSE(*stored);
  EXPECT_EQ(readFile(file()), damaged);
}

TEST_F(LocalAutomationManagerTest, ThePageChangesOneSettingAtATimeAndHearsWhetherItWasStored) {
  LocalAutomationManager manager;
  loaded(manager);
  auto* rules = manager.property("folderRules").value<KeyedListModel*>();
  ASSERT_NE(rules, nullptr);
  QAbstractItemModelTester tester(rules, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy enabled(&manager, &LocalAutomationManager::isEnabledChanged);
  QSignalSpy audio(&manager, &LocalAutomationManager::includeAudioPathChanged);
  QSignalSpy script(&manager, &LocalAutomationManager::defaultScriptPathChanged);
  std::vector<bool> stored;
  QObject::connect(&manager, &LocalAutomationManager::edited, [&](bool ok) { stored.push_back(ok); });

  // As QML writes and calls them.
  ASSERT_TRUE(manager.setProperty("includeAudioPath", true));
  ASSERT_TRUE(QMetaObject::invokeMethod(&manager, "setFolderMode", Q_ARG(QString, "disabled"),
                                        Q_ARG(QString, "Client Work")));
  ASSERT_TRUE(QMetaObject::invokeMethod(&manager, "setFolderScriptPath", Q_ARG(QString, "/a/own.sh"),
                                        Q_ARG(QString, "alpha")));
  ASSERT_TRUE(QMetaObject::invokeMethod(&manager, "setFolderMode", Q_ARG(QString, "sometimes"),
                                        Q_ARG(QString, "alpha")));
  flushed(manager);
  EXPECT_EQ(audio.count(), 1);
  EXPECT_EQ(enabled.count(), 0);
  EXPECT_EQ(script.count(), 0);
  EXPECT_EQ(stored, (std::vector<bool>{true, true, true}));  // an unknown mode changes nothing
  ASSERT_EQ(rules->rowCount(), 2);
  EXPECT_EQ(rules->get(0), (QVariantMap{{"folderSlug", "alpha"}, {"mode", "custom"}, {"scriptPath", "/a/own.sh"}}));
  EXPECT_EQ(rules->get(1)["mode"].toString(), "disabled");
  EXPECT_TRUE(platform::JsonFile::parse(readFile(file()))["includeAudioPath"].get<bool>());

  ASSERT_TRUE(QMetaObject::invokeMethod(&manager, "resetFolderRule", Q_ARG(QString, "client-work")));
  flushed(manager);
  EXPECT_EQ(rules->rowCount(), 1);
  EXPECT_TRUE(manager.property("storageProblem").toString().isEmpty());

  // A damaged file found at the next reload: changes stay in memory and say they were not stored.
  home.writeFile(".local/share/Quillhaven/local-automations.json", "{");
  QSignalSpy problem(&manager, &LocalAutomationManager::storageProblemChanged);
  ASSERT_TRUE(QMetaObject::invokeMethod(&manager, "reload"));
  loaded(manager);
  EXPECT_EQ(problem.count(), 1);
  EXPECT_FALSE(manager.property("storageProblem").toString().isEmpty());
  EXPECT_EQ(rules->rowCount(), 0);
  ASSERT_TRUE(manager.setProperty("isEnabled", true));
  flushed(manager);
  EXPECT_EQ(stored.back(), false);
  EXPECT_EQ(readFile(file()), "{");
}

}  // namespace
}  // namespace murmelvane::app
