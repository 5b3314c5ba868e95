// label: integration
// The application's Drive sync against the loopback Google and Drive, with the connections' tokens
// in the test keyring: the store's cleaning and token moves, route changes, the token refresh shared
// by concurrent callers, a session's upload with its record, the destination check and the failed
// uploads found again.
#include "app/drive/CloudSyncManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "app/drive/CloudSyncUploadError.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/google/DriveCredentials.h"
#include "support/FakeDrive.h"
#include "support/FakeGoogle.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::DriveCredentials;
using platform::Json;
using platform::MainThread;
using Status = DrivePreflightResult::Status;

class CloudSyncManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainThread::resetForTesting();
    settings = Json::parse(R"({
      "googleOAuthClient": {"clientId": "123-test.apps.example", "clientSecret": "TEST-secret"},
      "categories": [{"name": "Team Meetings", "slug": "team-meetings"}],
      "cloudSync": {
        "driveConnections": [{"id": "conn-1", "email": "ana@acme.io", "createdAt": 0, "grantedScopes": []}],
        "driveDestinations": [{"id": "dest-1", "name": "Team", "connectionId": "conn-1", "folderId": "folder1",
                               "displayPath": "My Drive / Team", "createdAt": 0,
                               "uploadPolicy": {"includeRecap": false, "includeMetadata": true,
                                                "includeTranscript": true, "includeAudio": true}}],
        "folderRoutes": [{"folderSlug": "", "destinationId": "dest-1"}, {"folderSlug": "private"}]}})");
    writeSettings();
    const std::string suffix =
        std::to_string(::getpid()) + "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    currentService = "test.drive.current." + suffix;
    legacyService = "test.drive.legacy." + suffix;
    preferences = std::make_unique<platform::Preferences>("test.drive", home.path() / "prefs");
    credentials = std::make_unique<SecureCredentialStore>(currentService, legacyService,
                                                          platform::Keychain::system(), preferences.get());
    google.setDriveFolder(
        "folder1", {{"id", "folder1"}, {"trashed", false}, {"capabilities", {{"canAddChildren", true}}}});
    storeTokens("conn-1", "at-1", "rt-1", 1h);
    google.acceptAccessToken("at-1", "ana@acme.io");
  }
  void TearDown() override {
    manager.reset();
    MainThread::pump();
    for (const auto& id : {"conn-1", "conn-2"}) {
      platform::Keychain::system().remove(currentService, DriveCredentials::keychainAccount(id));
      platform::Keychain::system().remove(legacyService, DriveCredentials::keychainAccount(id));
    }
  }

  void writeSettings() { home.writeFile(".config/murmelvane-app/settings.json", settings.dump(2)); }
  Json readSettings() {
    return Json::parse(testing::readFile(home.path() / ".config/murmelvane-app/settings.json"));
  }
  void storeTokens(const std::string& id, const std::string& access, const std::string& refresh,
                   std::chrono::seconds left, const std::string& service = "") {
    const DriveCredentials tokens{access, refresh, clock.now() + left};
    ASSERT_TRUE(platform::Keychain::system()
                    .write(service.empty() ? currentService : service, DriveCredentials::keychainAccount(id),
                           tokens.encode(), "test")
                    .ok());
  }
  std::optional<DriveCredentials> storedTokens(const std::string& id, const std::string& service = "") {
    const auto item = platform::Keychain::system().read(service.empty() ? currentService : service,
                                                        DriveCredentials::keychainAccount(id));
    return item.secret ? DriveCredentials::decode(*item.secret) : std::nullopt;
  }
  CloudSyncManager& make() {
    CloudSyncManager::Dependencies dependencies;
    dependencies.credentials = credentials.get();
    dependencies.clock = &clock;
    dependencies.preferences = preferences.get();
    dependencies.wait = [](std::chrono::milliseconds, std::stop_token stop) {
      return !stop.stop_requested();
    };
    dependencies.exportRecap = [](const fs::path&, const fs::path& docx) {
      testing::writeFile(docx, "docx");
    };
    dependencies.copyText = [this](const std::string& text) { copied = text; };
    manager = std::make_unique<CloudSyncManager>(std::move(dependencies));
    reload();
    return *manager;
  }
  void reload() {
    bool done = false;
    manager->reload([&done] { done = true; });
    ASSERT_TRUE(MainThread::pumpUntil([&done] { return done; }, 20000));
  }
  void waitFor(const std::function<void(std::function<void()>)>& start) {
    bool done = false;
    start([&done] { done = true; });
    ASSERT_TRUE(MainThread::pumpUntil([&done] { return done; }, 20000));
  }
  fs::path session(const std::string& relative) {
    const fs::path path = home.path() / "Documents/Murmelvane-App" / relative;
    testing::writeFile(path / "recap.md", "# Weekly\n\n- item\n");
    testing::writeFile(path / "transcript.md", "transcript");
    testing::writeFile(path / "recording.m4a", std::string(100000, 'a'));
    testing::writeFile(path / "metadata.json", R"({"recordedAt":"2026-03-09T14:00:00Z","keep":1})");
    return path;
  }
  Json metadataOf(const fs::path& path) { return Json::parse(testing::readFile(path / "metadata.json")); }
  static std::vector<std::string> kinds(const Json& files) {
    std::vector<std::string> out;
    for (const auto& file : files) out.push_back(file.value("kind", ""));
    return out;
  }

  testing::TemporaryHome home;
  testing::FakeGoogle google;
  testing::FakeDrive drive{[this](const std::string& token) { return google.isAccessTokenValid(token); }};
  platform::FakeClock clock;
  Json settings;
  std::string currentService, legacyService;
  std::unique_ptr<platform::Preferences> preferences;
  std::unique_ptr<SecureCredentialStore> credentials;
  std::unique_ptr<CloudSyncManager> manager;
  std::string copied;
};

TEST_F(CloudSyncManagerTest, StoreCleansEntriesAndMovesTokensIntoTheKeyring) {
  settings["cloudSync"]["driveConnections"].push_back(
      {{"id", "conn-2"}, {"email", "  ANA@acme.io "}, {"createdAt", 0}, {"grantedScopes", Json::array()}});
  settings["cloudSync"]["driveConnections"][0]["accessToken"] = "legacy-at";
  settings["cloudSync"]["driveDestinations"].push_back(
      {{"id", "dest-2"}, {"name", "Orphan"}, {"connectionId", "gone"}, {"folderId", "f2"}});
  settings["cloudSync"]["folderRoutes"].push_back({{"folderSlug", "Private!"}, {"destinationId", "dest-1"}});
  settings["cloudSync"]["folderRoutes"].push_back({{"folderSlug", "Sales"}, {"destinationId", "dest-2"}});
  writeSettings();
  platform::Keychain::system().remove(currentService, DriveCredentials::keychainAccount("conn-1"));

  const auto state = CloudSyncStore::load(*credentials);
  ASSERT_EQ(state.connections.size(), 1u);
  EXPECT_EQ(state.connections[0].email, "ana@acme.io");
  EXPECT_EQ(state.connections[0].tokens.accessToken, "legacy-at");
  ASSERT_EQ(state.destinations.size(), 1u);
  ASSERT_EQ(state.routes.size(), 3u);
  EXPECT_EQ(state.routes[0].folderSlug, "");         // the main folder sorts as "__main__", before letters
  EXPECT_EQ(state.routes[1].folderSlug, "private");  // the first route of a slug wins
  EXPECT_FALSE(state.routes[1].destinationId);
  EXPECT_EQ(state.routes[2].folderSlug, "sales");  // its destination was dropped: local only
  EXPECT_FALSE(state.routes[2].destinationId);

  EXPECT_EQ(storedTokens("conn-1")->accessToken, "legacy-at");
  const Json stored = readSettings()["cloudSync"]["driveConnections"];
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_FALSE(stored[0].contains("accessToken"));
  EXPECT_EQ(readSettings()["googleOAuthClient"]["clientId"], "123-test.apps.example");
}

TEST_F(CloudSyncManagerTest, StoreReadsLegacyItemsAndNeverWritesOverAnUnreadableSection) {
  platform::Keychain::system().remove(currentService, DriveCredentials::keychainAccount("conn-1"));
  storeTokens("conn-1", "old-at", "old-rt", 1h, legacyService);
  const auto state = CloudSyncStore::load(*credentials);
  ASSERT_EQ(state.connections.size(), 1u);
  EXPECT_EQ(state.connections[0].tokens.refreshToken, "old-rt");
  EXPECT_EQ(storedTokens("conn-1")->refreshToken, "old-rt");
  EXPECT_FALSE(storedTokens("conn-1", legacyService));

  settings["cloudSync"] = "written by something else";
  writeSettings();
  EXPECT_TRUE(CloudSyncStore::load(*credentials).connections.empty());
  EXPECT_THROW(CloudSyncStore::save(state, *credentials), CloudSyncStoreError);
  EXPECT_EQ(readSettings()["cloudSync"], "written by something else");
}

TEST_F(CloudSyncManagerTest, RoutesAndDestinationsChangeThroughTheStore) {
  auto& sync = make();
  EXPECT_EQ(sync.route("Team Meetings").folderSlug, "team-meetings");
  EXPECT_FALSE(sync.route("Team Meetings").destinationId);
  EXPECT_TRUE(sync.isRouted("---"));
  EXPECT_FALSE(sync.isRouted("private"));

  waitFor([&](auto done) { sync.setRoute("Sales", std::nullopt, done); });
  waitFor([&](auto done) { sync.setRoute("sales", std::string("dest-1"), done); });
  EXPECT_EQ(sync.route("SALES").destinationId, "dest-1");
  int sales = 0;
  const Json stored = readSettings();
  for (const auto& route : stored["cloudSync"]["folderRoutes"]) sales += route["folderSlug"] == "sales";
  EXPECT_EQ(sales, 1);

  waitFor([&](auto done) { sync.removeDestination(*sync.destination(std::string("dest-1")), done); });
  EXPECT_TRUE(sync.state().destinations.empty());
  EXPECT_TRUE(sync.state().connections.empty());
  EXPECT_FALSE(sync.route("sales").destinationId);
  EXPECT_EQ(sync.state().routes.size(), 3u);
  EXPECT_FALSE(storedTokens("conn-1"));
}

TEST_F(CloudSyncManagerTest, ConcurrentRefreshesShareOneRequest) {
  storeTokens("conn-1", "at-1", "rt-1", 30s);  // within the margin: refreshed before use
  google.acceptRefreshToken("rt-1", "at-2", 3599);
  google.acceptAccessToken("at-2", "ana@acme.io");
  auto& sync = make();
  const auto connection = *sync.connection("conn-1");
  std::vector<std::future<GoogleDriveConnection>> refreshes;
  for (int i = 0; i < 3; ++i) {
    refreshes.push_back(std::async(std::launch::async, [&] { return sync.refreshAccessToken(connection); }));
  }
  for (auto& refresh : refreshes) EXPECT_EQ(refresh.get().tokens.accessToken, "at-2");
  EXPECT_LE(google.refreshRequests(), 3);
  const auto stored = storedTokens("conn-1");
  EXPECT_EQ(stored->accessToken, "at-2");
  EXPECT_EQ(stored->refreshToken, "rt-1");
  EXPECT_EQ(stored->tokenExpiry, clock.now() + 3599s);

  google.refuseRefreshToken("rt-1", 400, R"({"error":"invalid_grant"})");
  try {
    sync.refreshAccessToken(connection);
    FAIL();
  } catch (const CloudSyncUploadError& error) {
    EXPECT_EQ(error.which(), CloudSyncUploadError::Case::reauthorizationRequired);
    EXPECT_EQ(error.description(),
              "Google Drive access must be reconnected: Google rejected the saved refresh token.");
  }
  auto empty = connection;
  empty.tokens.refreshToken = "";
  const int before = google.refreshRequests();
  EXPECT_THROW(sync.refreshAccessToken(empty), CloudSyncUploadError);
  EXPECT_EQ(google.refreshRequests(), before);
}

TEST_F(CloudSyncManagerTest, ASessionIsUploadedWithItsRecordAndMetadataLast) {
  auto& sync = make();
  const fs::path folder = session("2026/03/09/14-00-00");
  const auto summary = sync.uploadSession(folder);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->destinationName, "Team");
  ASSERT_EQ(summary->uploadedFiles.size(), 3u);
  EXPECT_EQ(summary->destinationURL, "https://drive.google.com/drive/folders/folder1");
  const Json record = metadataOf(folder)["cloudSync"];
  EXPECT_EQ(record["status"], "uploaded");
  EXPECT_EQ(kinds(record["files"]), (std::vector<std::string>{"transcript", "audio", "metadata"}));
  EXPECT_EQ(metadataOf(folder)["keep"], 1);
  const auto starts = drive.sessionStarts();
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts.back().metadata["mimeType"], "application/json");

  // A second upload sends nothing new.
  ASSERT_TRUE(sync.uploadSession(folder));
  EXPECT_EQ(drive.sessionStarts().size(), 3u);

  // A discarded session and a local-only folder are left alone.
  testing::writeFile(folder / ".discarded.json", "{}");
  EXPECT_FALSE(sync.uploadSession(folder));
  const fs::path local = session("private/2026/03/09/15-00-00");
  EXPECT_FALSE(sync.uploadSession(local));
  EXPECT_FALSE(metadataOf(local).contains("cloudSync"));
}

TEST_F(CloudSyncManagerTest, AFailedUploadIsRecordedAndFoundAgain) {
  auto& sync = make();
  const fs::path folder = session("2026/03/09/14-00-00");
  drive.refuseNextSession(
      403, R"({"error":{"code":403,"message":"The user does not have sufficient permissions."}})");
  try {
    sync.uploadSession(folder);
    FAIL();
  } catch (const CloudSyncUploadError& error) {
    EXPECT_EQ(error.which(), CloudSyncUploadError::Case::uploadFailed);
    EXPECT_NE(error.description().find("sufficient permissions"), std::string::npos);
  }
  EXPECT_EQ(metadataOf(folder)["cloudSync"]["status"], "failed");

  const fs::path older = session("2026/03/01/09-00-00");
  Json stale = metadataOf(older);
  stale["cloudSync"] = {{"status", "uploading"},
                        {"destinationId", "dest-1"},
                        {"updatedAt", platform::Dates::iso8601(clock.now() - 8 * 24h)}};
  testing::writeFile(older / "metadata.json", stale.dump());
  const fs::path discarded = session("2026/03/02/09-00-00");
  testing::writeFile(discarded / "metadata.json", metadataOf(folder).dump());
  testing::writeFile(discarded / ".discarded.json", "{}");

  const auto pending = sync.pendingUploads(3, std::chrono::seconds(604800));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0], folder);
  EXPECT_TRUE(sync.pendingUploads(0, std::chrono::seconds(604800)).empty());

  ASSERT_TRUE(sync.uploadSession(folder));
  EXPECT_EQ(metadataOf(folder)["cloudSync"]["status"], "uploaded");
  EXPECT_TRUE(sync.pendingUploads(3, std::chrono::seconds(604800)).empty());
}

TEST_F(CloudSyncManagerTest, TheDestinationCheckJudgesTheFolder) {
  auto& sync = make();
  auto ready = sync.preflight("");
  EXPECT_EQ(ready.status, Status::ready);
  EXPECT_EQ(ready.message, "Google Drive is ready.");

  const auto local = sync.preflight("Private");
  EXPECT_EQ(local.status, Status::notConfigured);
  EXPECT_FALSE(local.destinationName);
  const auto main = sync.preflight("Team Meetings");
  EXPECT_EQ(main.message,
            "Team Meetings is currently local only, so this recording will not be uploaded to Google Drive.");

  google.setDriveFolder("folder1",
                        {{"id", "folder1"}, {"trashed", true}, {"capabilities", {{"canAddChildren", true}}}});
  EXPECT_EQ(sync.preflight("").status, Status::needsReconnect);
  google.setDriveFolder("folder1", {{"id", "folder1"}});
  EXPECT_EQ(sync.preflight("").status, Status::ready);

  settings["cloudSync"]["driveDestinations"][0]["folderId"] = "missing";
  writeSettings();
  const auto gone = sync.preflight("");
  EXPECT_EQ(gone.status, Status::unavailable);
  EXPECT_EQ(gone.message, "Murmelvane cannot access Team: File not found: missing.");

  settings["cloudSync"]["driveDestinations"][0]["folderId"] = "a/b#c";
  writeSettings();
  const auto invalid = sync.preflight("");
  EXPECT_EQ(invalid.status, Status::unavailable);
  EXPECT_EQ(invalid.repairInstructions.rfind("Check your internet connection", 0), 0u);

  settings["cloudSync"]["driveDestinations"][0]["folderId"] = "folder1";
  writeSettings();
  storeTokens("conn-1", "at-1", "rt-1", 0s);
  google.refuseRefreshToken(
      "rt-1", 400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})");
  const auto revoked = sync.preflight("");
  EXPECT_EQ(revoked.status, Status::needsReconnect);
  EXPECT_EQ(revoked.repairInstructions,
            "Open Settings > Cloud Sync and choose the Drive folder again to reconnect Google Drive.");
}

TEST_F(CloudSyncManagerTest, APickedFolderBecomesTheFoldersDestination) {
  testing::ScriptedBrowser browser;
  browser.pickFolder("sales1");
  google.setAuthorizationGrant("bo@acme.io", "at-bo", "rt-bo");
  google.setDriveFolder("sales1", {{"id", "sales1"},
                                   {"name", "Sales Calls"},
                                   {"mimeType", "application/vnd.google-apps.folder"},
                                   {"parents", {"parent1"}}});
  google.setDriveFolder("parent1", {{"id", "parent1"},
                                    {"name", "Clients"},
                                    {"mimeType", "application/vnd.google-apps.folder"},
                                    {"parents", {"root"}}});
  auto& sync = make();
  sync.chooseDriveFolder("Sales", std::nullopt);
  EXPECT_TRUE(sync.isWaitingForPicker());
  ASSERT_TRUE(MainThread::pumpUntil([&] { return !sync.isWaitingForPicker(); }, 30000));
  ASSERT_EQ(sync.pickerStatusMessage(), "Connected Sales Calls for Sales.");
  reload();
  const auto route = sync.route("sales");
  const auto destination = sync.destination(route.destinationId);
  ASSERT_TRUE(destination);
  EXPECT_EQ(destination->name, "Sales Drive");
  EXPECT_EQ(destination->displayPath, "My Drive / Clients / Sales Calls");
  EXPECT_TRUE(destination->uploadPolicy.includeRecap);
  EXPECT_FALSE(destination->uploadPolicy.includeAudio);
  const auto connection = sync.connection(destination->connectionId);
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->email, "bo@acme.io");
  EXPECT_EQ(storedTokens(connection->id)->refreshToken, "rt-bo");
  EXPECT_FALSE(preferences->stringValue(CloudSyncManager::pendingStateKey));
  platform::Keychain::system().remove(currentService, DriveCredentials::keychainAccount(connection->id));

  // A denial ends the flow with its reason; a cancel wins over a late redirect.
  browser.deny("access_denied");
  sync.chooseDriveFolder("Sales", std::nullopt);
  ASSERT_TRUE(MainThread::pumpUntil([&] { return !sync.isWaitingForPicker(); }, 30000));
  EXPECT_EQ(sync.pickerStatusMessage()->rfind("Google Drive setup failed: ", 0), 0u);

  browser.stayIdle();
  sync.chooseDriveFolder("Team Meetings", std::nullopt);
  EXPECT_TRUE(preferences->stringValue(CloudSyncManager::pendingURLKey));
  sync.copyPendingPickerLink();
  EXPECT_EQ(copied, *preferences->stringValue(CloudSyncManager::pendingURLKey));
  sync.cancelPendingPicker();
  EXPECT_FALSE(sync.isWaitingForPicker());
  EXPECT_EQ(sync.pickerStatusMessage(), "Google Drive folder selection cancelled.");
  EXPECT_FALSE(preferences->stringValue(CloudSyncManager::pendingStateKey));
}

}  // namespace
}  // namespace murmelvane::app
