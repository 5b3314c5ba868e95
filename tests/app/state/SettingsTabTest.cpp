// The settings window's tabs and page requests: the twelve tabs with their identifiers, titles and
// symbols; the sidebar's three groups holding each tab once; the names older releases stored or
// sent for the pages (exact, case-sensitive, untrimmed); and the navigation state's waiting request
// and its signal, which a name that is no page leaves alone.
#include "app/state/SettingsTab.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/state/SettingsNavigationState.h"
#include "app/support/QtTestLoop.h"

namespace murmelvane::app {
namespace {

TEST(SettingsTabTest, TwelveTabsWithTheirIdentifiersTitlesAndSymbolsInDeclarationOrder) {
  struct Expected {
    std::string identifier, title, symbol;
  };
  const std::vector<Expected> expected{
      {"aiModel", "AI", "cpu"},
      {"recording", "Recording", "waveform"},
      {"dictation", "Dictation", "text.cursor"},
      {"recaps", "Recaps", "doc.text.magnifyingglass"},
      {"setup", "Setup", "checklist.checked"},
      {"permissions", "Permissions", "lock.shield"},
      {"calendar", "Calendar", "calendar"},
      {"storage", "Storage", "externaldrive"},
      {"cloudSync", "Cloud Sync", "icloud.and.arrow.up"},
      {"automations", "Automations", "bolt.horizontal.circle"},
      {"menuBar", "Tray", "menubar.rectangle"},
      {"advanced", "Advanced", "slider.horizontal.3"},
  };
  const auto& all = SettingsTabs::all();
  ASSERT_EQ(all.size(), expected.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(expected[i].identifier);
    EXPECT_EQ(SettingsTabs::identifier(all[i]), expected[i].identifier);
    EXPECT_EQ(SettingsTabs::title(all[i]), expected[i].title);
    EXPECT_EQ(SettingsTabs::systemImage(all[i]), expected[i].symbol);
    EXPECT_EQ(SettingsTabs::fromIdentifier(expected[i].identifier), all[i]);
    EXPECT_EQ(SettingsTabs::fromRawValue(expected[i].title), all[i]);
  }
}

TEST(SettingsTabTest, TheSidebarGroupsHoldEveryTabOnceInTheirOwnOrder) {
  std::vector<std::string> shown;
  std::vector<std::string> headings;
  std::vector<SettingsTab> seen;
  for (const auto& section : SettingsTabs::sections()) {
    headings.emplace_back(section.title);
    for (const SettingsTab tab : section.tabs) {
      shown.emplace_back(SettingsTabs::title(tab));
      seen.push_back(tab);
    }
  }
  EXPECT_EQ(headings, (std::vector<std::string>{"Core", "Workspace", "App"}));
  EXPECT_EQ(shown, (std::vector<std::string>{"AI", "Recording", "Dictation", "Recaps", "Storage", "Calendar",
                                             "Cloud Sync", "Automations", "Tray", "Setup", "Permissions",
                                             "Advanced"}));
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, SettingsTabs::all());
}

TEST(SettingsTabTest, StoredNamesFindTheirTabsExactlyAndNothingElse) {
  struct Case {
    std::string name;
    std::optional<SettingsTab> tab;
  };
  const std::vector<Case> cases{
      {"Summaries", SettingsTab::recaps},
      {"Summary", SettingsTab::recaps},
      {"Recap", SettingsTab::recaps},
      {"Folders", SettingsTab::storage},
      {"Tray Icon", SettingsTab::menuBar},
      {"Status Item", SettingsTab::menuBar},
      {"Developer", SettingsTab::advanced},
      {"System", SettingsTab::advanced},
      {"Google Drive", SettingsTab::cloudSync},
      {"Cloud Sync", SettingsTab::cloudSync},
      {"Speech to Text", SettingsTab::dictation},
      {"Setup Guide", SettingsTab::setup},
      {"Local Automations", SettingsTab::automations},
      {"AI Model", SettingsTab::aiModel},
      // Not in the table: the raw values.
      {"AI", SettingsTab::aiModel},
      {"Permissions", SettingsTab::permissions},
      {"Calendar", SettingsTab::calendar},
      // Exact only.
      {"cloud sync", std::nullopt},
      {" Cloud Sync", std::nullopt},
      {"Cloud Sync ", std::nullopt},
      {"", std::nullopt},
      {"aiModel", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\"");
    EXPECT_EQ(SettingsTabs::fromStoredName(c.name), c.tab);
  }
  EXPECT_EQ(SettingsTabs::fromRawValue("Cloud Sync"), SettingsTab::cloudSync);
  EXPECT_EQ(SettingsTabs::fromRawValue("cloud sync"), std::nullopt);
  // What the application's callers pass: identifiers, and the stored names as well.
  EXPECT_EQ(SettingsTabs::fromRequestName("cloudSync"), SettingsTab::cloudSync);
  EXPECT_EQ(SettingsTabs::fromRequestName("Drive"), SettingsTab::cloudSync);
  EXPECT_EQ(SettingsTabs::fromRequestName("Cloudsync"), std::nullopt);
}

TEST(SettingsNavigationStateTest, ARequestWaitsUntilItIsTakenAndEachOneIsAnnounced) {
  testing::qtApplication();
  SettingsNavigationState navigation;
  QSignalSpy announced(&navigation, &SettingsNavigationState::requested);
  QSignalSpy changed(&navigation, &SettingsNavigationState::requestedTabChanged);
  EXPECT_FALSE(navigation.requestedTab());
  EXPECT_EQ(navigation.requestedTabIdentifier(), "");

  navigation.open(SettingsTab::calendar);
  navigation.open(SettingsTab::calendar);
  ASSERT_EQ(announced.count(), 2) << "announced synchronously, once per request";
  EXPECT_EQ(announced.at(0).at(0).toString(), "Calendar");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(navigation.requestedTab(), SettingsTab::calendar);

  navigation.open(SettingsTab::storage);
  EXPECT_EQ(navigation.requestedTabIdentifier(), "storage") << "waits while nobody takes it";
  EXPECT_EQ(navigation.takeRequest(), SettingsTab::storage);
  EXPECT_FALSE(navigation.requestedTab());
  EXPECT_EQ(navigation.takeRequest(), std::nullopt) << "taken once";
}

TEST(SettingsNavigationStateTest, ANameThatIsNoPageIsIgnored) {
  testing::qtApplication();
  SettingsNavigationState navigation;
  QSignalSpy announced(&navigation, &SettingsNavigationState::requested);
  EXPECT_TRUE(navigation.open(std::string_view("Tray")));
  EXPECT_EQ(navigation.requestedTab(), SettingsTab::menuBar);
  EXPECT_TRUE(navigation.open(std::string_view("recording")));
  EXPECT_EQ(navigation.requestedTab(), SettingsTab::recording);
  EXPECT_FALSE(navigation.open(std::string_view("Nowhere")));
  EXPECT_EQ(navigation.requestedTab(), SettingsTab::recording);
  EXPECT_EQ(announced.count(), 2);
}

}  // namespace
}  // namespace murmelvane::app
