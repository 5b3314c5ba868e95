// label: integration
// The Cloud Sync page: the two cards' rules as tables over a stored state, then the page's model
// over the real Drive sync (settings.json, the test keyring, the loopback Google and the scripted
// browser as the Drive picker's page) and the real recording folders, which announces only the
// properties a change moved.
#include "app/settings/CloudSyncSettingsModel.h"

#include <QAbstractItemModelTester>

#include "app/categories/CategoryManager.h"
#include "app/drive/CloudSyncManager.h"
#include "app/drive/CloudSyncModel.h"
#include "app/drive/DriveTestFixture.h"
#include "support/TestEnvironment.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using platform::MainThread;

// MARK: The cards' rules

DriveDestination storedDestination(const std::string& id, const std::string& name, const std::string& connection,
                             DriveUploadPolicy policy = DriveUploadPolicy::recommended()) {
  DriveDestination made;
  made.id = id;
  made.name = name;
  made.connectionId = connection;
  made.folderId = "f-" + id;
  made.displayPath = "My Drive / " + name;
  made.uploadPolicy = policy;
  return made;
}

TEST(CloudSyncSettingsPageTest, WithNothingStoredOnlyTheMainFolderShowsLocal) {
  const auto page = CloudSyncSettingsPage::from({}, {});
  EXPECT_TRUE(page.destinations.empty());
  ASSERT_EQ(page.folders.size(), 1u);
  const auto& main = page.folders[0];
  EXPECT_EQ(main.key, "__main__");
  EXPECT_EQ(main.slug, "");
  EXPECT_EQ(main.name, "Main folder");
  EXPECT_EQ(main.pathPreview, "YYYY/MM/DD");
  EXPECT_FALSE(main.isRouted);
  EXPECT_EQ(main.routeLabel, "Local only");
  EXPECT_EQ(main.routeHelp, "This folder is local only");
}

TEST(CloudSyncSettingsPageTest, DestinationRowsNameTheirAccountPolicyAndSharedDrive) {
  CloudSyncSettings settings;
  settings.connections = {{"conn-1", "ana@acme.io", std::nullopt, {}, {}}};
  auto shared = storedDestination("d2", "Board", "conn-1", {true, true, true, true});
  shared.sharedDriveId = "drive-9";
  settings.destinations = {storedDestination("d1", "Team", "conn-1", {false, false, false, false}), shared,
                           storedDestination("d3", "Orphan", "gone")};
  const auto page = CloudSyncSettingsPage::from(settings, {});
  ASSERT_EQ(page.destinations.size(), 3u);
  struct Row {
    const char* account;
    const char* files;
    bool shared;
  };
  const Row rows[] = {{"ana@acme.io", "Files: nothing", false},
                     {"ana@acme.io", "Files: recap Google Doc, metadata, transcript, audio", true},
                     {"Unknown account", "Files: recap Google Doc, metadata", false}};
  for (std::size_t index = 0; index < std::size(rows); ++index) {
    SCOPED_TRACE(page.destinations[index].name);
    EXPECT_EQ(page.destinations[index].account, rows[index].account);
    EXPECT_EQ(page.destinations[index].filesLabel, rows[index].files);
    EXPECT_EQ(page.destinations[index].isSharedDrive, rows[index].shared);
  }
  EXPECT_EQ(page.destinations[1].policyHelp, "Choose which files Board uploads to Google Drive");
  EXPECT_EQ(page.destinations[1].reconnectHelp, "Reconnect Board");
  EXPECT_EQ(page.destinations[1].removeHelp, "Remove Board");
}

TEST(CloudSyncSettingsPageTest, FolderRowsAreLocalUnlessTheirDestinationExists) {
  CloudSyncSettings settings;
  settings.connections = {{"conn-1", "ana@acme.io", std::nullopt, {}, {}}};
  settings.destinations = {storedDestination("d1", "Team Drive", "conn-1")};
  settings.routes = {{"", "d1"}, {"sales", "removed"}, {"private", std::nullopt}};
  const std::vector<RecordingCategory> folders = {
      {"sales", "Sales", std::nullopt}, {"private", "Private", std::nullopt},
      {"team-meetings", "Team Meetings", std::nullopt}, {"board", "Board", std::nullopt}};
  settings.routes.push_back({"board", "d1"});
  const auto page = CloudSyncSettingsPage::from(settings, folders);
  struct Row {
    const char* key;
    const char* path;
    bool routed;
    const char* label;
    const char* help;
  };
  const Row rows[] = {
      {"__main__", "YYYY/MM/DD", true, "Team Drive", "Uploads to Team Drive"},
      {"sales", "sales/YYYY/MM/DD", false, "Local only", "This folder is local only"},  // destination gone
      {"private", "private/YYYY/MM/DD", false, "Local only", "This folder is local only"},
      {"team-meetings", "team-meetings/YYYY/MM/DD", false, "Local only", "This folder is local only"},
      {"board", "board/YYYY/MM/DD", true, "Team Drive", "Uploads to Team Drive"},
  };
  ASSERT_EQ(page.folders.size(), std::size(rows));
  for (std::size_t index = 0; index < std::size(rows); ++index) {
    const auto& folder = page.folders[index];
    SCOPED_TRACE(folder.key);
    EXPECT_EQ(folder.key, rows[index].key);
    EXPECT_EQ(folder.pathPreview, rows[index].path);
    EXPECT_EQ(folder.isRouted, rows[index].routed);
    EXPECT_EQ(folder.routeLabel, rows[index].label);
    EXPECT_EQ(folder.routeHelp, rows[index].help);
    EXPECT_EQ(folder.destinationId, rows[index].routed ? "d1" : "");
  }
  EXPECT_EQ(page.folders[3].name, "Team Meetings");
}

// MARK: The page over the real Drive sync

class CloudSyncSettingsModelTest : public drivetest::DriveFixture {
 protected:
  void TearDown() override {
    page.reset();
    categories.reset();
    sync.reset();
    driveService.reset();
    DriveFixture::TearDown();
  }
  bool hasTokens(const std::string& id) { return storedTokens(id).has_value(); }
  CloudSyncSettingsModel& make() {
    CloudSyncManager::Dependencies dependencies;
    dependencies.credentials = credentials.get();
    dependencies.clock = &clock;
    driveService.reset(std::make_unique<CloudSyncManager>(std::move(dependencies)));
    CloudSyncModel::Dependencies model;
    model.service = driveService.handle();
    model.preferences = preferences.get();
    model.clock = &clock;
    model.picker = &picker;
    model.copyText = [this](const std::string& text) { copied = text; };
    model.tasks = tasks;
    sync = std::make_unique<CloudSyncModel>(std::move(model));
    categories = std::make_unique<CategoryManager>();
    page = std::make_unique<CloudSyncSettingsModel>(*sync, *categories);
    destinationsTester.emplace(page->destinations(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    foldersTester.emplace(page->folders(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    shown();
    return *page;
  }
  void shown() {
    int reloads = 0;
    auto connection = QObject::connect(categories.get(), &CategoryManager::reloaded, [&reloads] { ++reloads; });
    page->shown();
    EXPECT_TRUE(murmelvane::testing::pumpUntil([&reloads] { return reloads > 0; }, 20000));
    QObject::disconnect(connection);
  }
  // Waits for the Drive model's next change to end.
  void settle(const std::function<void()>& change) {
    bool ended = false;
    std::vector<QMetaObject::Connection> connections;
    for (auto signal : {&CloudSyncModel::routeSet, &CloudSyncModel::destinationRemoved, &CloudSyncModel::uploadPolicySet}) {
      connections.push_back(QObject::connect(sync.get(), signal, [&ended](const QString&, const QString&) { ended = true; }));
    }
    change();
    EXPECT_TRUE(murmelvane::testing::pumpUntil([&ended] { return ended; }, 20000));
    for (const auto& connection : connections) QObject::disconnect(connection);
  }
  QVariantMap row(KeyedListModel& list, const QString& key) { return list.get(list.indexOf(key)); }
  std::vector<QVariant> column(KeyedListModel& list, const QByteArray& role) {
    std::vector<QVariant> values;
    for (int index = 0; index < list.rowCount(); ++index) values.push_back(list.get(index).value(role));
    return values;
  }

  platform::Keeper<CloudSyncManager> driveService;
  platform::TaskRoot tasks;
  std::unique_ptr<CloudSyncModel> sync;
  std::unique_ptr<CategoryManager> categories;
  std::unique_ptr<CloudSyncSettingsModel> page;
  std::optional<QAbstractItemModelTester> destinationsTester, foldersTester;
  std::string copied;
};

TEST_F(CloudSyncSettingsModelTest, TheCardsShowTheStoredStateAndTheRecordingFolders) {
  auto& model = make();
  EXPECT_FALSE(model.showsPickerStatus());
  EXPECT_FALSE(model.showsDestinationsEmptyState());
  const auto team = row(*model.destinations(), "dest-1");
  EXPECT_EQ(team["account"], "ana@acme.io");
  EXPECT_EQ(team["displayPath"], "My Drive / Team");
  EXPECT_EQ(team["filesLabel"], "Files: metadata, transcript, audio");
  EXPECT_EQ(column(*model.folders(), "name"), (std::vector<QVariant>{"Main folder", "Team Meetings"}));
  EXPECT_EQ(column(*model.folders(), "routeLabel"), (std::vector<QVariant>{"Team", "Local only"}));

  // Opening the page again reads what another program wrote meanwhile.
  settings["categories"].push_back({{"name", "Sales"}, {"slug", "sales"}});
  settings["cloudSync"]["folderRoutes"].push_back({{"folderSlug", "sales"}, {"destinationId", "dest-1"}});
  writeSettings();
  shown();
  EXPECT_EQ(column(*model.folders(), "key"), (std::vector<QVariant>{"__main__", "team-meetings", "sales"}));
  EXPECT_EQ(row(*model.folders(), "sales")["routeLabel"], "Team");
}

TEST_F(CloudSyncSettingsModelTest, PolicyTogglesAndRecommendedAreStoredAndAFailedSaveShowsInThePanel) {
  auto& model = make();
  settle([&] { model.setPolicyFlag("dest-1", "includeRecap", true); });
  EXPECT_EQ(readSettings()["cloudSync"]["driveDestinations"][0]["uploadPolicy"],
            Json({{"includeRecap", true}, {"includeMetadata", true}, {"includeTranscript", true}, {"includeAudio", true}}));
  EXPECT_EQ(row(*model.destinations(), "dest-1")["filesLabel"], "Files: recap Google Doc, metadata, transcript, audio");

  settle([&] { model.useRecommendedPolicy("dest-1"); });
  EXPECT_EQ(readSettings()["cloudSync"]["driveDestinations"][0]["uploadPolicy"],
            Json({{"includeRecap", true}, {"includeMetadata", true}, {"includeTranscript", false}, {"includeAudio", false}}));
  EXPECT_EQ(row(*model.destinations(), "dest-1")["filesLabel"], "Files: recap Google Doc, metadata");

  // A destination no longer stored, or a flag that is not one, changes nothing and says nothing.
  const std::string before = settingsText();
  model.setPolicyFlag("gone", "includeAudio", true);
  model.setPolicyFlag("dest-1", "includeEverything", true);
  model.useRecommendedPolicy("gone");
  murmelvane::testing::pumpUntil([] { return false; }, 300);
  EXPECT_EQ(settingsText(), before);
  EXPECT_FALSE(model.showsPickerStatus());

  // The section cannot be read: nothing is written over it, the reason shows in the status panel
  // without the buttons, and the row keeps the policy it had.
  settings["cloudSync"] = "written by something else";
  writeSettings();
  settle([&] { model.setPolicyFlag("dest-1", "includeAudio", true); });
  EXPECT_TRUE(model.showsPickerStatus());
  EXPECT_FALSE(model.isWaitingForPicker());
  EXPECT_FALSE(model.pickerStatusMessage().isEmpty());
  EXPECT_EQ(readSettings()["cloudSync"], "written by something else");
  EXPECT_EQ(row(*model.destinations(), "dest-1")["filesLabel"], "Files: recap Google Doc, metadata");
}

TEST_F(CloudSyncSettingsModelTest, RemovingADestinationLeavesItsFoldersLocalAndDropsAnUnusedAccount) {
  settings["cloudSync"]["driveConnections"].push_back(
      {{"id", "conn-2"}, {"email", "bo@acme.io"}, {"createdAt", 0}, {"grantedScopes", Json::array()}});
  settings["cloudSync"]["driveDestinations"].push_back({{"id", "dest-2"}, {"name", "Bo"}, {"connectionId", "conn-2"},
                                                        {"folderId", "folder2"}, {"displayPath", "My Drive / Bo"}});
  settings["cloudSync"]["folderRoutes"].push_back({{"folderSlug", "team-meetings"}, {"destinationId", "dest-1"}});
  writeSettings();
  storeTokens("conn-2", "at-2", "rt-2", 1h);
  auto& model = make();
  EXPECT_EQ(column(*model.folders(), "isRouted"), (std::vector<QVariant>{true, true}));

  settle([&] { model.removeDestination("dest-1"); });
  EXPECT_EQ(column(*model.folders(), "isRouted"), (std::vector<QVariant>{false, false}));
  EXPECT_EQ(column(*model.destinations(), "destinationId"), (std::vector<QVariant>{"dest-2"}));
  EXPECT_FALSE(hasTokens("conn-1"));
  EXPECT_TRUE(hasTokens("conn-2"));
  EXPECT_EQ(readSettings()["cloudSync"]["driveConnections"].size(), 1u);

  settle([&] { model.removeDestination("dest-2"); });
  EXPECT_TRUE(model.showsDestinationsEmptyState());
}

// A change announces only the properties whose values it changed, the picker's message once with
// whether its panel shows and the wait once with whether the routes take a change; a change that
// moves no value (a row's policy, the page read again) announces nothing.
TEST_F(CloudSyncSettingsModelTest, AChangeAnnouncesOnlyWhatItChanged) {
  testing::ScriptedBrowser browser;
  browser.stayIdle();
  auto& model = make();
  testing::NotifySpy spy(model, CloudSyncSettingsModel::staticMetaObject);

  // In order, each from where the one before left the page.
  const testing::AnnouncedStep cases[] = {
      {"the page shown again", [&] { shown(); }, {}},
      {"a destination's policy", [&] { settle([&] { model.setPolicyFlag("dest-1", "includeRecap", true); }); }, {}},
      {"a folder selection begun",
       [&] {
         beginSelection(model, [&] { model.chooseDriveFolder("team-meetings"); });
         ASSERT_TRUE(browser.waitForLaunches(1, 10s));
       },
       {"pickerStatusMessageChanged", "isWaitingForPickerChanged"}},
      {"the selection cancelled", [&] { model.cancelPicker(); },
       {"pickerStatusMessageChanged", "isWaitingForPickerChanged"}},
      {"open again with nothing pending", [&] { model.openPickerAgain(); }, {"pickerStatusMessageChanged"}},
      {"open again once more", [&] { model.openPickerAgain(); }, {}},
      {"the only destination removed", [&] { settle([&] { model.removeDestination("dest-1"); }); },
       {"showsDestinationsEmptyStateChanged"}},
  };
  for (const auto& step : cases) EXPECT_EQ(spy.during(step.change), step.announced) << step.what;
}

TEST_F(CloudSyncSettingsModelTest, RoutesChangeAndArePinnedWhileAFolderSelectionWaits) {
  testing::ScriptedBrowser browser;
  browser.stayIdle();
  auto& model = make();
  settle([&] { model.setRoute("team-meetings", "dest-1"); });
  EXPECT_EQ(row(*model.folders(), "team-meetings")["destinationId"], "dest-1");
  settle([&] { model.setRoute("", ""); });
  EXPECT_EQ(row(*model.folders(), "__main__")["routeLabel"], "Local only");
  // "Local only" leaves an explicit route without a destination.
  bool explicitLocal = false;
  const Json stored = readSettings();
  for (const auto& route : stored["cloudSync"]["folderRoutes"])
    explicitLocal |= route["folderSlug"] == "" && !route.contains("destinationId");
  EXPECT_TRUE(explicitLocal) << stored["cloudSync"].dump();

  beginSelection(model, [&] { model.chooseDriveFolder("team-meetings"); });
  ASSERT_TRUE(model.isWaitingForPicker());
  EXPECT_FALSE(model.canChangeRoutes());
  EXPECT_EQ(model.pickerStatusMessage(),
            "Waiting for Google Drive folder selection. You can reopen, copy, or cancel this flow.");
  ASSERT_TRUE(browser.waitForLaunches(1, 10s));
  // Every route menu is pinned, the main folder's included: a change asked now is not made.
  const std::string before = settingsText();
  model.setRoute("", "dest-1");
  model.chooseDriveFolder("");
  murmelvane::testing::pumpUntil([] { return false; }, 300);
  EXPECT_EQ(settingsText(), before);
  EXPECT_EQ(browser.openedLines().size(), 1u);

  model.copyPickerLink();
  EXPECT_EQ(copied, *preferences->stringValue(CloudSyncModel::pendingURLKey));
  EXPECT_TRUE(model.isWaitingForPicker());

  model.cancelPicker();
  EXPECT_EQ(model.pickerStatusMessage(), "Google Drive folder selection cancelled.");
  EXPECT_FALSE(model.isWaitingForPicker());
  EXPECT_TRUE(model.canChangeRoutes());
  EXPECT_FALSE(preferences->stringValue(CloudSyncModel::pendingStateKey));

  // Nothing pending any more: Open Again says so and Copy Link has nothing to copy.
  model.openPickerAgain();
  EXPECT_EQ(model.pickerStatusMessage(), "No pending Google Drive folder selection to reopen.");
  EXPECT_FALSE(model.isWaitingForPicker());
  model.copyPickerLink();
  EXPECT_EQ(model.pickerStatusMessage(), "No pending Google Drive picker link to copy.");
}

TEST_F(CloudSyncSettingsModelTest, ReconnectingADestinationNoFolderUsesRoutesTheMainFolderToThePick) {
  settings["cloudSync"]["folderRoutes"] = Json::array();
  writeSettings();
  testing::ScriptedBrowser browser;
  browser.pickFolder("folder1");
  google.setAuthorizationGrant("ana@acme.io", "at-new", "rt-new");
  google.setDriveFolder("folder1", {{"id", "folder1"},
                                    {"name", "Team"},
                                    {"mimeType", "application/vnd.google-apps.folder"},
                                    {"parents", {"root"}}});
  auto& model = make();
  EXPECT_EQ(row(*model.folders(), "__main__")["isRouted"], false);
  beginSelection(model, [&] { model.reconnectDestination("dest-1"); });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !model.isWaitingForPicker(); }, 30000));
  EXPECT_EQ(model.pickerStatusMessage(), "Connected Team for Main folder.");
  // The same Drive folder of the same account: the destination is refreshed, not added.
  EXPECT_EQ(column(*model.destinations(), "destinationId"), (std::vector<QVariant>{"dest-1"}));
  EXPECT_EQ(row(*model.folders(), "__main__")["destinationId"], "dest-1");
}

TEST_F(CloudSyncSettingsModelTest, APickedFolderStartsWithTheRecommendedPolicy) {
  testing::ScriptedBrowser browser;
  browser.pickFolder("sales1");
  google.setAuthorizationGrant("bo@acme.io", "at-bo", "rt-bo");
  google.setDriveFolder("sales1", {{"id", "sales1"},
                                   {"name", "Sales Calls"},
                                   {"mimeType", "application/vnd.google-apps.folder"},
                                   {"parents", {"root"}}});
  auto& model = make();
  beginSelection(model, [&] { model.chooseDriveFolder("team-meetings"); });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !model.isWaitingForPicker(); }, 30000));
  const auto routed = row(*model.folders(), "team-meetings");
  ASSERT_EQ(routed["isRouted"], true) << model.pickerStatusMessage().toStdString();
  const auto made = row(*model.destinations(), routed["destinationId"].toString());
  EXPECT_EQ(made["filesLabel"], "Files: recap Google Doc, metadata");
  EXPECT_EQ(made["account"], "bo@acme.io");
  for (const auto& connection : sync->state().connections) connectionIds.push_back(connection.id);
}

}  // namespace
}  // namespace murmelvane::app
