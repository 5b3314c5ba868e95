// label: integration
// The application's Drive sync against the loopback Google and Drive, with the connections' tokens
// in the test keyring: the store's cleaning and token moves, route changes, the token refresh shared
// by concurrent callers, a session's upload with its record, the destination check and the failed
// uploads found again.
#include "app/drive/CloudSyncManager.h"
#include "app/drive/CloudSyncModel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemModelTester>

#include <algorithm>
#include <future>
#include <iterator>
#include <set>
#include <stdexcept>

#include "app/drive/CloudSyncUploadError.h"
#include "app/drive/DriveTestFixture.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/ThreadChecks.h"
#include "platform/google/DriveCredentials.h"
#include "platform/google/LoopbackRedirectListener.h"
#include "support/FakeDrive.h"
#include "support/FakeGoogle.h"
#include "support/OpenedPaths.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::DriveCredentials;
using platform::Json;
using platform::MainThread;
using Status = DrivePreflightResult::Status;
using testing::FakeDrive;

class CloudSyncManagerTest : public drivetest::DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    google.setDriveFolder(
        "folder1", {{"id", "folder1"}, {"trashed", false}, {"capabilities", {{"canAddChildren", true}}}});
  }
  void TearDown() override {
    manager.reset();
    DriveFixture::TearDown();
  }

  // The service, and the main thread's model over it.
  CloudSyncModel& make() {
    manager.reset();
    CloudSyncManager::Dependencies dependencies;
    dependencies.credentials = credentials.get();
    dependencies.clock = &clock;
    dependencies.wait = [](std::chrono::milliseconds, std::stop_token stop) {
      return !stop.stop_requested();
    };
    dependencies.exportRecap = [this](const fs::path&, const fs::path& docx) {
      std::error_code error;
      exportFolders.push_back({docx.parent_path(), fs::status(docx.parent_path(), error).permissions()});
      testing::writeFile(docx, "docx");
    };
    driveService.reset(std::make_unique<CloudSyncManager>(std::move(dependencies)));
    CloudSyncModel::Dependencies model;
    model.service = driveService.handle();
    model.preferences = preferences.get();
    model.clock = &clock;
    model.pickerTimeout = pickerTimeout;
    model.picker = &picker;
    model.copyText = [this](const std::string& text) { copied = text; };
    model.tasks = tasks;
    manager = std::make_unique<CloudSyncModel>(std::move(model));
    reload();
    return *manager;
  }
  // The service's calls block: they run on a worker, as they do in the application.
  template <typename Work>
  static auto onWorker(Work work) {
    return std::async(std::launch::async, std::move(work)).get();
  }
  void reload() {
    bool done = false;
    manager->reload([&done] { done = true; });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&done] { return done; }, 20000));
  }
  void waitFor(const std::function<void(std::function<void()>)>& start) {
    bool done = false;
    start([&done] { done = true; });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&done] { return done; }, 20000));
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

  testing::FakeDrive drive{[this](const std::string& token) { return google.isAccessTokenValid(token); }};
  platform::Keeper<CloudSyncManager> driveService;
  // The models' work ends before the store and the keyring it reaches go.
  platform::TaskRoot tasks;
  std::unique_ptr<CloudSyncModel> manager;
  std::string copied;
  std::vector<std::pair<fs::path, fs::perms>> exportFolders;
  // Records are written at the fake clock's time; a file changed after them is newer than that.
  fs::file_time_type laterThanTheRecord() const {
    return std::chrono::time_point_cast<fs::file_time_type::duration>(
        std::chrono::file_clock::from_sys(clock.now() + 1h));
  }
  std::chrono::milliseconds pickerTimeout{300000};
};

void setPolicy(Json& settings, bool recap, bool transcript, bool audio, bool metadata) {
  settings["cloudSync"]["driveDestinations"][0]["uploadPolicy"] = {{"includeRecap", recap},
                                                                   {"includeTranscript", transcript},
                                                                   {"includeAudio", audio},
                                                                   {"includeMetadata", metadata}};
}

// Drive works with the application's one credential store and one folder picker: without either
// nothing is made (there is no second store or picker to fall back on).
TEST_F(CloudSyncManagerTest, WithoutTheCredentialStoreOrThePickerNothingIsMade) {
  EXPECT_THROW(CloudSyncManager(CloudSyncManager::Dependencies{}), std::invalid_argument);
  CloudSyncManager::Dependencies dependencies;
  dependencies.credentials = credentials.get();
  const platform::Keeper<CloudSyncManager> service(std::make_unique<CloudSyncManager>(std::move(dependencies)));
  CloudSyncModel::Dependencies model;
  model.service = service.handle();
  model.preferences = preferences.get();
  model.startUp = false;
  model.tasks = tasks;
  EXPECT_THROW(CloudSyncModel{model}, std::invalid_argument);
  model.picker = &picker;
  EXPECT_NO_THROW(CloudSyncModel{model});
}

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
    refreshes.push_back(std::async(std::launch::async, [&] { return sync.service()->refreshAccessToken(connection); }));
  }
  for (auto& refresh : refreshes) EXPECT_EQ(refresh.get().tokens.accessToken, "at-2");
  EXPECT_LE(google.refreshRequests(), 3);
  const auto stored = storedTokens("conn-1");
  EXPECT_EQ(stored->accessToken, "at-2");
  EXPECT_EQ(stored->refreshToken, "rt-1");
  EXPECT_EQ(stored->tokenExpiry, clock.now() + 3599s);

  google.refuseRefreshToken("rt-1", 400, R"({"error":"invalid_grant"})");
  try {
    onWorker([&] { return sync.service()->refreshAccessToken(connection); });
    FAIL();
  } catch (const CloudSyncUploadError& error) {
    EXPECT_EQ(error.which(), CloudSyncUploadError::Case::reauthorizationRequired);
    EXPECT_EQ(error.description(),
              "Google Drive access must be reconnected: Google rejected the saved refresh token.");
  }
  auto empty = connection;
  empty.tokens.refreshToken = "";
  const int before = google.refreshRequests();
  EXPECT_THROW(onWorker([&] { return sync.service()->refreshAccessToken(empty); }), CloudSyncUploadError);
  EXPECT_EQ(google.refreshRequests(), before);
}

TEST_F(CloudSyncManagerTest, ASessionIsUploadedWithItsRecordAndMetadataLast) {
  auto& sync = make();
  const fs::path folder = session("2026/03/09/14-00-00");
  const auto summary = onWorker([&] { return sync.service()->uploadSession(folder); });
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
  ASSERT_TRUE(onWorker([&] { return sync.service()->uploadSession(folder); }));
  EXPECT_EQ(drive.sessionStarts().size(), 3u);

  // A discarded session and a local-only folder are left alone.
  testing::writeFile(folder / ".discarded.json", "{}");
  EXPECT_FALSE(onWorker([&] { return sync.service()->uploadSession(folder); }));
  const fs::path local = session("private/2026/03/09/15-00-00");
  EXPECT_FALSE(onWorker([&] { return sync.service()->uploadSession(local); }));
  EXPECT_FALSE(metadataOf(local).contains("cloudSync"));
}

TEST_F(CloudSyncManagerTest, AFailedUploadIsRecordedAndFoundAgain) {
  auto& sync = make();
  const fs::path folder = session("2026/03/09/14-00-00");
  drive.refuseNextSession(
      403, R"({"error":{"code":403,"message":"The user does not have sufficient permissions."}})");
  try {
    onWorker([&] { return sync.service()->uploadSession(folder); });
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

  // A record untouched since before the window holds no upload to retry.
  const fs::path untouched = session("2026/02/20/09-00-00");
  testing::writeFile(untouched / "metadata.json", metadataOf(folder).dump());
  fs::last_write_time(untouched / "metadata.json", fs::file_time_type::clock::now() - 9 * 24h);

  const auto pending = onWorker([&] { return sync.service()->pendingUploads(3, std::chrono::seconds(604800)); });
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0], folder);
  EXPECT_TRUE(onWorker([&] { return sync.service()->pendingUploads(0, std::chrono::seconds(604800)); }).empty());
  // The same in a walk of the library, as the launch's first retry may read it.
  const auto walk = std::make_shared<const SessionLibraryWalk>(
      SessionLibraryWalk::walk(home.path() / "Documents/Murmelvane-App"));
  EXPECT_EQ(onWorker([&] { return sync.service()->pendingUploads(3, std::chrono::seconds(604800), walk); }),
            pending);

  // A library whose records all look freshly written (copied or restored) is read a batch of records
  // at a time, in the data folder and in a walk alike: what is pending is found wherever it lies.
  Json uploaded = metadataOf(folder);
  uploaded["cloudSync"]["status"] = "uploaded";
  const fs::path library = home.path() / "Documents/Murmelvane-App";
  for (std::size_t i = 0; i < 2 * CloudSyncManager::recordsReadAtOnce + 1; ++i)
    testing::writeFile(library / "2026/01/15" / std::to_string(100000 + i) / "metadata.json", uploaded.dump());
  const fs::path later = library / "2026/01/16/09-00-00";
  Json failedLater = metadataOf(folder);
  failedLater["cloudSync"]["updatedAt"] = platform::Dates::iso8601(clock.now() + 1h);
  testing::writeFile(later / "metadata.json", failedLater.dump());
  const std::vector<fs::path> both{later, folder};
  EXPECT_EQ(onWorker([&] { return sync.service()->pendingUploads(3, std::chrono::seconds(604800)); }), both);
  const auto larger = std::make_shared<const SessionLibraryWalk>(SessionLibraryWalk::walk(library));
  EXPECT_EQ(onWorker([&] { return sync.service()->pendingUploads(3, std::chrono::seconds(604800), larger); }), both);
  EXPECT_EQ(onWorker([&] { return sync.service()->pendingUploads(1, std::chrono::seconds(604800)); }),
            std::vector<fs::path>{later});
  fs::remove_all(later);

  ASSERT_TRUE(onWorker([&] { return sync.service()->uploadSession(folder); }));
  EXPECT_EQ(metadataOf(folder)["cloudSync"]["status"], "uploaded");
  EXPECT_TRUE(
      onWorker([&] { return sync.service()->pendingUploads(3, std::chrono::seconds(604800)); }).empty());
}

// The retry reads only what can hold an upload to retry. While no folder uploads to a destination
// (none connected, a route left local, a route to a destination since removed), nothing of the
// library is listed or read; with one, the folders are listed and only the records written within
// the window are read.
TEST_F(CloudSyncManagerTest, TheRetryReadsNothingWithoutAConnectedFolderAndOnlyRecentRecordsWithOne) {
  auto& sync = make();
  const fs::path library = home.path() / "Documents/Murmelvane-App";
  const fs::path failed = session("2026/03/09/14-00-00");
  Json record = metadataOf(failed);
  record["cloudSync"] = {{"status", "failed"},
                         {"destinationId", "dest-1"},
                         {"updatedAt", platform::Dates::iso8601(clock.now())}};
  testing::writeFile(failed / "metadata.json", record.dump());
  const fs::path untouched = session("2026/02/20/09-00-00");
  testing::writeFile(untouched / "metadata.json", record.dump());
  fs::last_write_time(untouched / "metadata.json", fs::file_time_type::clock::now() - 9 * 24h);
  const auto pendingNow = [&] {
    return onWorker([&] { return sync.service()->pendingUploads(3, std::chrono::seconds(604800)); });
  };
  const auto walk = std::make_shared<const SessionLibraryWalk>(SessionLibraryWalk::walk(library));
  const auto pendingInWalk = [&] {
    return onWorker([&] { return sync.service()->pendingUploads(3, std::chrono::seconds(604800), walk); });
  };

  const Json connected = settings;
  const struct {
    const char* name;
    std::function<void(Json&)> change;
  } unconnected[] = {
      {"no Drive at all", [](Json& s) { s.erase("cloudSync"); }},
      {"every folder local",
       [](Json& s) {
         s["cloudSync"]["folderRoutes"] = Json::array({{{"folderSlug", ""}}});
       }},
      {"a route to a removed destination",
       [](Json& s) { s["cloudSync"]["driveDestinations"] = Json::array(); }},
  };
  for (const auto& setting : unconnected) {
    settings = connected;
    setting.change(settings);
    writeSettings();
    testing::OpenedPaths opened(library);
    EXPECT_TRUE(pendingNow().empty()) << setting.name;
    EXPECT_TRUE(pendingInWalk().empty()) << setting.name;
    EXPECT_EQ(opened.take(), std::set<fs::path>{}) << setting.name;
  }

  settings = connected;
  writeSettings();
  testing::OpenedPaths opened(library);
  EXPECT_EQ(pendingNow(), std::vector<fs::path>{failed});
  const auto read = opened.take();
  EXPECT_TRUE(read.contains("2026/03/09/14-00-00/metadata.json"));
  EXPECT_TRUE(read.contains("2026/02/20/09-00-00")) << "the folders are listed";
  EXPECT_FALSE(read.contains("2026/02/20/09-00-00/metadata.json"))
      << "a record untouched since before the window";
  for (const auto& path : read)
    EXPECT_FALSE(path.filename() == "recording.m4a" || path.filename() == "recap.md") << path;
  // In the launch's walk nothing is listed again.
  EXPECT_EQ(pendingInWalk(), std::vector<fs::path>{failed});
  EXPECT_EQ(opened.take(), std::set<fs::path>{"2026/03/09/14-00-00/metadata.json"});
}

// Below the data folder only the folders routed to a destination are walked, the main folder's
// date tree among them only where it is routed: what lies below another folder uploads nowhere. A
// folder without a route of its own uploads nowhere, whatever the main folder does.
TEST_F(CloudSyncManagerTest, TheRetryWalksOnlyTheFoldersThatUpload) {
  auto& sync = make();
  const fs::path library = home.path() / "Documents/Murmelvane-App";
  const auto failedSession = [&](const std::string& relative) {
    const fs::path folder = session(relative);
    Json record = metadataOf(folder);
    record["cloudSync"] = {{"status", "failed"},
                           {"destinationId", "dest-1"},
                           {"updatedAt", platform::Dates::iso8601(clock.now())}};
    testing::writeFile(folder / "metadata.json", record.dump());
    return folder;
  };
  const fs::path main = failedSession("2026/03/09/14-00-00");
  const fs::path team = failedSession("team-meetings/2026/03/09/15-00-00");
  // Both as pending as the others, were their folders routed.
  failedSession("side-project/2026/03/09/16-00-00");
  failedSession("private/2026/03/09/17-00-00");
  const auto walk = std::make_shared<const SessionLibraryWalk>(SessionLibraryWalk::walk(library));
  // The folders of the data folder something below which was opened (their own listing aside).
  const auto walkedFolders = [](const std::set<fs::path>& opened) {
    std::set<std::string> folders;
    for (const auto& path : opened) {
      if (std::distance(path.begin(), path.end()) > 1) folders.insert(path.begin()->string());
    }
    return folders;
  };
  const auto asSet = [](const std::vector<fs::path>& paths) {
    return std::set<fs::path>(paths.begin(), paths.end());
  };

  const struct {
    const char* routes;
    std::set<fs::path> pending;
    std::set<std::string> walked;
  } cases[] = {
      {R"([{"folderSlug": "", "destinationId": "dest-1"}, {"folderSlug": "private"}])", {main}, {"2026"}},
      {R"([{"folderSlug": ""}, {"folderSlug": "private"},)"
       R"( {"folderSlug": "team-meetings", "destinationId": "dest-1"}])",
       {team},
       {"team-meetings"}},
      {R"([{"folderSlug": "team-meetings", "destinationId": "dest-1"},)"
       R"( {"folderSlug": "", "destinationId": "dest-1"}])",
       {main, team},
       {"2026", "team-meetings"}},
  };
  for (const auto& c : cases) {
    settings["cloudSync"]["folderRoutes"] = Json::parse(c.routes);
    writeSettings();
    testing::OpenedPaths opened(library);
    EXPECT_EQ(
        asSet(onWorker([&] { return sync.service()->pendingUploads(5, std::chrono::seconds(604800)); })),
        c.pending)
        << c.routes;
    EXPECT_EQ(walkedFolders(opened.take()), c.walked) << c.routes;
    // In the launch's walk only the routed folders' records are read.
    EXPECT_EQ(asSet(onWorker(
                  [&] { return sync.service()->pendingUploads(5, std::chrono::seconds(604800), walk); })),
              c.pending)
        << c.routes;
    EXPECT_EQ(walkedFolders(opened.take()), c.walked) << c.routes;
  }
}

TEST_F(CloudSyncManagerTest, TheDestinationCheckJudgesTheFolder) {
  auto& sync = make();
  auto ready = onWorker([&] { return sync.service()->preflight(""); });
  EXPECT_EQ(ready.status, Status::ready);
  EXPECT_EQ(ready.message, "Google Drive is ready.");

  const auto local = onWorker([&] { return sync.service()->preflight("Private"); });
  EXPECT_EQ(local.status, Status::notConfigured);
  EXPECT_FALSE(local.destinationName);
  const auto main = onWorker([&] { return sync.service()->preflight("Team Meetings"); });
  EXPECT_EQ(main.message,
            "Team Meetings is currently local only, so this recording will not be uploaded to Google Drive.");

  google.setDriveFolder("folder1",
                        {{"id", "folder1"}, {"trashed", true}, {"capabilities", {{"canAddChildren", true}}}});
  EXPECT_EQ(onWorker([&] { return sync.service()->preflight(""); }).status, Status::needsReconnect);
  google.setDriveFolder("folder1", {{"id", "folder1"}});
  EXPECT_EQ(onWorker([&] { return sync.service()->preflight(""); }).status, Status::ready);

  settings["cloudSync"]["driveDestinations"][0]["folderId"] = "missing";
  writeSettings();
  const auto gone = onWorker([&] { return sync.service()->preflight(""); });
  EXPECT_EQ(gone.status, Status::unavailable);
  EXPECT_EQ(gone.message, "Murmelvane cannot access Team: File not found: missing.");

  settings["cloudSync"]["driveDestinations"][0]["folderId"] = "a/b#c";
  writeSettings();
  const auto invalid = onWorker([&] { return sync.service()->preflight(""); });
  EXPECT_EQ(invalid.status, Status::unavailable);
  EXPECT_EQ(invalid.repairInstructions.rfind("Check your internet connection", 0), 0u);

  settings["cloudSync"]["driveDestinations"][0]["folderId"] = "folder1";
  writeSettings();
  storeTokens("conn-1", "at-1", "rt-1", 0s);
  google.refuseRefreshToken(
      "rt-1", 400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})");
  const auto revoked = onWorker([&] { return sync.service()->preflight(""); });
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
  beginSelection(sync, [&] { sync.chooseDriveFolder("Sales", std::nullopt); });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !sync.isWaitingForPicker(); }, 30000));
  ASSERT_EQ(sync.pickerStatusMessage(), "Connected Sales Calls for Sales.");
  // The browser was told once the folder was read, not before.
  const auto page = browser.waitForPage(30s);
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<h1>Drive folder connected</h1>"), std::string::npos) << *page;
  EXPECT_NE(page->find("<p>Google Drive folder connected. You can close this tab.</p>"), std::string::npos)
      << *page;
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
  EXPECT_FALSE(preferences->stringValue(CloudSyncModel::pendingStateKey));
  platform::Keychain::system().remove(currentService, DriveCredentials::keychainAccount(connection->id));

  // A denial ends the flow with its reason in plain words and what to do; a cancel wins over a late
  // redirect.
  // The browser's page says the same, with the way back from the browser.
  {
    testing::ScriptedBrowser denying;
    denying.deny("access_denied");
    beginSelection(sync, [&] { sync.chooseDriveFolder("Sales", std::nullopt); });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !sync.isWaitingForPicker(); }, 30000));
    EXPECT_EQ(sync.pickerStatusMessage(),
              "Google Drive setup failed: Google's page did not give Murmelvane access (access_denied): it was "
              "declined there, or the account is not among the OAuth client's test users in the Google Cloud "
              "console. Choose the folder again. Allow the access when Google asks.");
    const auto page = denying.waitForPage(std::chrono::seconds(30));
    ASSERT_TRUE(page);
    const std::string said =
        "Google's page did not give Murmelvane access (access_denied): it was declined there, or the account "
        "is not among the OAuth client's test users in the Google Cloud console. Choose the folder again on "
        "Murmelvane's Cloud Sync page. Allow the access when Google asks.";
    EXPECT_NE(page->find("<p>" + platform::LoopbackRedirectListener::htmlEscaped(said) + "</p>"),
              std::string::npos)
        << *page;
  }

  // A refused client is told as the browser's page tells it, pointing at settings.json, never as
  // Google's JSON.
  {
    testing::ScriptedBrowser refused;
    refused.pickFolder("sales1");
    google.requireClientSecret("the-secret-in-the-console");
    beginSelection(sync, [&] { sync.chooseDriveFolder("Sales", std::nullopt); });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !sync.isWaitingForPicker(); }, 30000));
    ASSERT_TRUE(sync.pickerStatusMessage());
    EXPECT_EQ(
        *sync.pickerStatusMessage(),
        "Google Drive setup failed: Google did not accept the OAuth client's ID or secret (invalid_client: "
        "Unauthorized). Check \"clientId\" and \"clientSecret\" under \"googleOAuthClient\" in "
        "~/.config/murmelvane-app/settings.json against the client in the Google Cloud console. Choose the "
        "folder again.");
    EXPECT_EQ(sync.pickerStatusMessage()->find('{'), std::string::npos);
    EXPECT_EQ(sync.pickerStatusMessage()->find("[redacted]"), std::string::npos);
  }

  browser.stayIdle();
  beginSelection(sync, [&] { sync.chooseDriveFolder("Team Meetings", std::nullopt); });
  EXPECT_TRUE(preferences->stringValue(CloudSyncModel::pendingURLKey));
  sync.copyPendingPickerLink();
  EXPECT_EQ(copied, *preferences->stringValue(CloudSyncModel::pendingURLKey));
  sync.cancelPendingPicker();
  EXPECT_FALSE(sync.isWaitingForPicker());
  EXPECT_EQ(sync.pickerStatusMessage(), "Google Drive folder selection cancelled.");
  EXPECT_FALSE(preferences->stringValue(CloudSyncModel::pendingStateKey));
}

TEST_F(CloudSyncManagerTest, TransferTroubleIsRetriedAndResumedFromDrivesOffset) {
  setPolicy(settings, false, false, true, false);
  writeSettings();
  auto& sync = make();
  const fs::path folder = session("2026/03/09/14-00-00");
  testing::writeFile(folder / "recording.m4a", std::string(3 * 1024 * 1024, 'x'));
  // A rate limit, a connection dropped after 1 MiB, and a server error, one after another.
  drive.addTransferTrouble({FakeDrive::Trouble::Kind::status, 429, 0, 0ms});
  drive.addTransferTrouble({FakeDrive::Trouble::Kind::stall, 0, 1024 * 1024, 0ms});
  drive.addTransferTrouble({FakeDrive::Trouble::Kind::status, 503, 0, 0ms});
  const auto summary = onWorker([&] { return sync.service()->uploadSession(folder); });
  ASSERT_TRUE(summary);
  ASSERT_EQ(summary->uploadedFiles.size(), 1u);
  const auto stored = drive.files().at(summary->uploadedFiles[0].driveFileId);
  EXPECT_EQ(stored.size, 3u * 1024 * 1024);
  EXPECT_EQ(stored.hash, testing::ContentHash::ofFile((folder / "recording.m4a").string()));
  bool askedForOffset = false, resumedAfterTheKeptBytes = false;
  for (const auto& transfer : drive.transfers()) {
    askedForOffset |= transfer.statusQuery;
    resumedAfterTheKeptBytes |= transfer.contentRange.starts_with("bytes 1048576-");
  }
  EXPECT_TRUE(askedForOffset);
  EXPECT_TRUE(resumedAfterTheKeptBytes);
  EXPECT_EQ(metadataOf(folder)["cloudSync"]["status"], "uploaded");
}

TEST_F(CloudSyncManagerTest, ARefusedTokenIsRefreshedOnceAndKept) {
  setPolicy(settings, false, true, false, false);
  writeSettings();
  google.revokeAccessToken("at-1");  // still valid by its expiry, but Drive answers 401
  google.acceptRefreshToken("rt-1", "at-2", 3599, std::string("rt-2"));
  google.acceptAccessToken("at-2", "ana@acme.io");
  auto& sync = make();
  const fs::path folder = session("2026/03/09/14-00-00");
  ASSERT_TRUE(onWorker([&] { return sync.service()->uploadSession(folder); }));
  EXPECT_EQ(google.refreshRequests(), 1);
  const auto starts = drive.sessionStarts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].authorization, "Bearer at-1");
  EXPECT_EQ(starts[1].authorization, "Bearer at-2");
  const auto tokens = storedTokens("conn-1");
  EXPECT_EQ(tokens->accessToken, "at-2");
  EXPECT_EQ(tokens->refreshToken, "rt-2");
  reload();
  EXPECT_EQ(sync.connection("conn-1")->tokens.accessToken, "at-2");

  // Revoked for good: the upload fails with the reconnect message and is recorded as failed.
  google.revokeAccessToken("at-2");
  google.refuseRefreshToken("rt-2", 400, R"({"error":"invalid_grant","error_description":"Revoked."})");
  testing::writeFile(folder / "transcript.md", "changed");
  fs::last_write_time(folder / "transcript.md", laterThanTheRecord());
  try {
    onWorker([&] { return sync.service()->uploadSession(folder); });
    FAIL();
  } catch (const CloudSyncUploadError& error) {
    EXPECT_EQ(error.description(), "Google Drive access must be reconnected: Revoked.");
  }
  EXPECT_EQ(metadataOf(folder)["cloudSync"]["status"], "failed");
  EXPECT_EQ(metadataOf(folder)["cloudSync"]["error"], "Google Drive access must be reconnected: Revoked.");
}

TEST_F(CloudSyncManagerTest, AChangedFileIsSentAgainAsANewVersionAndAnEmptyOneWithoutARange) {
  setPolicy(settings, true, true, false, false);
  writeSettings();
  auto& sync = make();
  const fs::path folder = session("2026/03/09/14-00-00");
  testing::writeFile(folder / "metadata.json",
                     R"({"recordedAt":"2026-03-09T14:00:00Z","calendarEvent":{"title":"Q1/Q2 ../review"}})");
  testing::writeFile(folder / "transcript.md", "");
  const auto first = onWorker([&] { return sync.service()->uploadSession(folder); });
  ASSERT_TRUE(first);
  ASSERT_EQ(first->uploadedFiles.size(), 2u);
  for (const auto& file : first->uploadedFiles) {
    EXPECT_EQ(file.name.find('/'), std::string::npos) << file.name;
  }
  EXPECT_EQ(first->uploadedFiles[0].kind, "recap");
  EXPECT_EQ(first->uploadedFiles[0].mimeType, "application/vnd.google-apps.document");
  // The recap's DOCX was made in a private folder, gone once the upload ended.
  ASSERT_EQ(exportFolders.size(), 1u);
  EXPECT_EQ(exportFolders[0].second & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_FALSE(fs::exists(exportFolders[0].first));
  bool emptyWithoutRange = false;
  for (const auto& transfer : drive.transfers()) {
    emptyWithoutRange |= transfer.contentLength == 0 && transfer.contentRange.empty() &&
                         transfer.status >= 200 && transfer.status < 300;
  }
  EXPECT_TRUE(emptyWithoutRange);

  // A regenerated recap is not "already sent": it replaces its Drive file in place.
  testing::writeFile(folder / "recap.md", "# Weekly, regenerated\n");
  fs::last_write_time(folder / "recap.md", laterThanTheRecord());
  const auto second = onWorker([&] { return sync.service()->uploadSession(folder); });
  ASSERT_TRUE(second);
  const auto starts = drive.sessionStarts();
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[2].method, "PATCH");
  EXPECT_EQ(starts[2].fileId, first->uploadedFiles[0].driveFileId);
  EXPECT_EQ(drive.files().at(first->uploadedFiles[0].driveFileId).versions, 2);
  auto recorded = kinds(metadataOf(folder)["cloudSync"]["files"]);
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded, (std::vector<std::string>{"recap", "transcript"}));  // one record per kind
}

TEST_F(CloudSyncManagerTest, ALargeSparseRecordingUploadsWithFlatMemory) {
  setPolicy(settings, false, false, true, false);
  writeSettings();
  auto& sync = make();
  const fs::path folder = session("2026/03/09/14-00-00");
  fs::remove(folder / "recording.m4a");
  const auto path = folder / "recording.wav";
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  constexpr off_t size = 512ll * 1024 * 1024;
  ASSERT_EQ(::ftruncate(fd, size), 0);  // sparse: neither disk nor page cache to speak of
  ::close(fd);
  const auto before = testing::peakResidentKiB(true);
  const auto summary = onWorker([&] { return sync.service()->uploadSession(folder); });
  ASSERT_TRUE(summary);
  EXPECT_EQ(drive.files().at(summary->uploadedFiles[0].driveFileId).size, static_cast<std::uint64_t>(size));
  EXPECT_EQ(summary->uploadedFiles[0].mimeType, "audio/wav");
  EXPECT_LT(testing::peakResidentKiB() - before, 64u * 1024) << "the upload held the recording in memory";
}

TEST_F(CloudSyncManagerTest, PublishedStateIsReadAndSignalledThroughProperties) {
  auto& sync = make();
  int stateSignals = 0, pickerSignals = 0;
  QObject::connect(&sync, &CloudSyncModel::settingsChanged, [&] { ++stateSignals; });
  QObject::connect(&sync, &CloudSyncModel::pickerStatusMessageChanged, [&] { ++pickerSignals; });
  QAbstractItemModelTester destinationsTester(sync.destinations(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester routesTester(sync.folderRoutes(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  auto* destinations = sync.property("destinations").value<KeyedListModel*>();
  ASSERT_EQ(destinations->rowCount(), 1);
  const auto team = destinations->get(0);
  EXPECT_EQ(team["name"].toString(), "Team");
  EXPECT_EQ(team["account"].toString(), "ana@acme.io");
  EXPECT_EQ(team["folderURL"].toString(), "https://drive.google.com/drive/folders/folder1");
  EXPECT_EQ(team["uploadPolicy"].toMap()["includedItems"].toString(), "metadata, transcript, audio");
  EXPECT_EQ(sync.property("connections").value<KeyedListModel*>()->get(0)["hasRefreshToken"].toBool(), true);

  // A route change reaches the routes' list as a change of rows, not a new list.
  auto* routes = sync.folderRoutes();
  int resets = 0, changedRows = 0, insertedRows = 0;
  QObject::connect(routes, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(routes, &QAbstractItemModel::dataChanged, [&] { ++changedRows; });
  QObject::connect(routes, &QAbstractItemModel::rowsInserted, [&] { ++insertedRows; });
  waitFor([&](auto done) { sync.setRoute("Team Meetings", std::string("dest-1"), done); });
  EXPECT_GE(stateSignals, 1);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(changedRows + insertedRows, 1);
  const int row = routes->indexOf("team-meetings");
  ASSERT_GE(row, 0);
  const auto map = routes->get(row);
  EXPECT_EQ(map["folderName"], "Team Meetings");
  EXPECT_EQ(map["destinationName"], "Team");
  // The rows are made on the main thread, which must not wait for settings.json: a folder's stored
  // name (not one made from its slug) comes with the state the worker read.
  settings["categories"].push_back({{"name", "Sales (EMEA)"}, {"slug", "sales"}});
  writeSettings();
  {
    platform::ThreadChecks::ScopedMainThreadMayNotBlock mainThreadMayNotBlock;
    waitFor([&](auto done) { sync.setRoute("sales", std::string("dest-1"), done); });
  }
  ASSERT_GE(routes->indexOf("sales"), 0);
  EXPECT_EQ(routes->get(routes->indexOf("sales"))["folderName"], "Sales (EMEA)");

  // The status line: nothing to reopen or copy, and a failed change shown there.
  sync.reopenPendingPicker();
  EXPECT_EQ(sync.property("pickerStatusMessage").toString(),
            "No pending Google Drive folder selection to reopen.");
  EXPECT_FALSE(sync.property("isWaitingForPicker").toBool());
  sync.copyPendingPickerLink();
  EXPECT_EQ(sync.property("pickerStatusMessage").toString(), "No pending Google Drive picker link to copy.");
  EXPECT_EQ(pickerSignals, 2);
  settings["cloudSync"] = Json::array();
  writeSettings();
  QString outcome;
  QObject::connect(&sync, &CloudSyncModel::routeSet, [&](const QString&, const QString& error) { outcome = error; });
  waitFor([&](auto done) { sync.setRoute("Sales", std::nullopt, done); });
  EXPECT_NE(sync.property("pickerStatusMessage").toString().toStdString().find("settings.json"),
            std::string::npos);
  EXPECT_EQ(outcome, sync.property("pickerStatusMessage").toString());
  EXPECT_EQ(readSettings()["cloudSync"], Json::array());
}

TEST_F(CloudSyncManagerTest, ThePickerChecksTheAccountAndEndsOnTimeOutOrAtTheNextStart) {
  testing::ScriptedBrowser browser;
  browser.pickFolder("sales1");
  google.setAuthorizationGrant("bo@acme.io", "at-bo", "rt-bo");
  google.setDriveFolder(
      "sales1",
      {{"id", "sales1"}, {"name", "Sales Calls"}, {"mimeType", "application/vnd.google-apps.folder"}});
  auto& sync = make();
  // The main folder is routed to ana's destination: her account is asked for, and no other.
  beginSelection(sync, [&] { sync.chooseDriveFolder("", std::nullopt); });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !sync.isWaitingForPicker(); }, 30000));
  EXPECT_EQ(
      sync.pickerStatusMessage(),
      "Google Drive setup failed: Signed in as bo@acme.io, but ana@acme.io needs Drive access. Reconnect "
      "and choose ana@acme.io.");
  // So was the browser, which no longer says the folder is connected.
  const auto page = browser.waitForPage(30s);
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<h1>Drive setup failed</h1>"), std::string::npos) << *page;
  EXPECT_NE(page->find("<p>Signed in as bo@acme.io, but ana@acme.io needs Drive access. Reconnect and choose "
                       "ana@acme.io. Choose the folder again on Murmelvane&#39;s Cloud Sync page.</p>"),
            std::string::npos)
      << *page;
  ASSERT_TRUE(browser.waitForLaunches(1, 10s));
  EXPECT_NE(browser.openedLines()[0].find("login_hint=ana%40acme.io"), std::string::npos);
  EXPECT_EQ(sync.state().destinations.size(), 1u);

  // No redirect within the flow's time: the selection ends and its listener is closed.
  manager.reset();
  MainThread::pump();
  pickerTimeout = 200ms;
  auto& timed = make();
  browser.stayIdle();
  beginSelection(timed, [&] { timed.chooseDriveFolder("Sales", std::nullopt); });
  const auto url = preferences->stringValue(CloudSyncModel::pendingURLKey);
  ASSERT_TRUE(url);
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !timed.isWaitingForPicker(); }, 30000));
  EXPECT_EQ(
      timed.pickerStatusMessage(),
      "The sign-in timed out: it was not finished in the browser within 1 second, so Murmelvane stopped "
      "waiting for it. Choose the folder again. Finish the sign-in in the browser within that time.");
  EXPECT_FALSE(preferences->stringValue(CloudSyncModel::pendingStateKey));
  EXPECT_FALSE(preferences->stringValue(CloudSyncModel::pendingURLKey));

  // A selection still pending when the application ended is reported at the next start.
  manager.reset();
  MainThread::pump();
  preferences->set(CloudSyncModel::pendingStateKey, "ABC.sales");
  preferences->set(CloudSyncModel::pendingSlugKey, "sales");
  preferences->set(CloudSyncModel::pendingURLKey, *url);
  preferences->setDate(CloudSyncModel::pendingStartedKey, clock.now());
  auto& next = make();
  EXPECT_EQ(next.pickerStatusMessage(),
            "The previous Google Drive folder selection was interrupted. Try choosing the folder again.");
  EXPECT_FALSE(next.isWaitingForPicker());
  for (const char* key : {CloudSyncModel::pendingStateKey, CloudSyncModel::pendingSlugKey,
                          CloudSyncModel::pendingURLKey}) {
    EXPECT_FALSE(preferences->stringValue(key)) << key;
  }
}

TEST_F(CloudSyncManagerTest, ThePickersListenerIgnoresStrayRequestsAndEscapesItsPage) {
  testing::ScriptedBrowser browser;
  browser.stayIdle();
  auto& sync = make();
  beginSelection(sync, [&] { sync.chooseDriveFolder("Sales", std::nullopt); });
  const auto url = preferences->stringValue(CloudSyncModel::pendingURLKey);
  const auto state = preferences->stringValue(CloudSyncModel::pendingStateKey);
  ASSERT_TRUE(url && state);
  EXPECT_TRUE(state->ends_with(".sales"));
  const auto query = testing::parseQuery(url->substr(url->find('?') + 1));
  const std::string redirect = query.at("redirect_uri");
  ASSERT_TRUE(redirect.starts_with("http://127.0.0.1:"));
  EXPECT_EQ(query.at("scope"), "https://www.googleapis.com/auth/drive.file");
  EXPECT_EQ(query.at("code_challenge_method"), "S256");

  // Another local program, or an older flow's redirect, does not end this selection.
  platform::HttpClient http;
  platform::HttpRequest stray;
  stray.url = redirect + "/?state=OTHER.sales&code=c&picked_file_ids=f";
  EXPECT_EQ(http.send(stray).status, 404);
  stray.url = redirect + "/favicon.ico";
  EXPECT_EQ(http.send(stray).status, 404);
  MainThread::pump();
  EXPECT_TRUE(sync.isWaitingForPicker());

  // Google's refusal, with markup in it, is shown escaped and ends the selection.
  platform::HttpRequest denied;
  denied.url =
      redirect + "/?state=" + platform::HttpClient::percentEncode(*state) + "&error=%3Cb%3Eno%3C%2Fb%3E";
  const auto page = http.send(denied);
  EXPECT_NE(page.body.find("&lt;b&gt;no&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(page.body.find("<b>no</b>"), std::string::npos);
  EXPECT_TRUE(page.header("Content-Security-Policy"));
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !sync.isWaitingForPicker(); }, 30000));
  EXPECT_EQ(
      sync.pickerStatusMessage(),
      "Google Drive setup failed: Google's page did not give Murmelvane access (<b>no</b>): it was declined "
      "there, or the account is not among the OAuth client's test users in the Google Cloud console. Choose "
      "the folder again. Allow the access when Google asks.");
  EXPECT_FALSE(preferences->stringValue(CloudSyncModel::pendingStateKey));
}

// A selection waits for settings.json's OAuth client, read on a worker, before it starts: one
// cancelled, or followed by another, before the client was known never reaches the browser, and the
// later one goes on alone.
TEST_F(CloudSyncManagerTest, OnlyTheLatestSelectionStartsOnceItsClientIsRead) {
  testing::ScriptedBrowser browser;
  browser.stayIdle();
  auto& sync = make();
  {
    platform::ThreadChecks::ScopedMainThreadMayNotBlock mainThreadMayNotBlock;
    sync.chooseDriveFolder("Sales", std::nullopt);
    sync.cancelPendingPicker();
    murmelvane::testing::pumpUntil([] { return false; }, 300);
  }
  EXPECT_FALSE(sync.isWaitingForPicker());
  EXPECT_EQ(sync.pickerStatusMessage(), "Google Drive folder selection cancelled.");
  EXPECT_FALSE(preferences->stringValue(CloudSyncModel::pendingStateKey));
  EXPECT_TRUE(browser.openedLines().empty());

  beginSelection(sync, [&] {
    sync.chooseDriveFolder("Sales", std::nullopt);
    sync.chooseDriveFolder("Team Meetings", std::nullopt);
  });
  ASSERT_TRUE(browser.waitForLaunches(1, 10s));
  murmelvane::testing::pumpUntil([] { return false; }, 300);
  EXPECT_EQ(browser.openedLines().size(), 1u);
  const auto state = preferences->stringValue(CloudSyncModel::pendingStateKey);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->ends_with(".team-meetings")) << *state;
  sync.cancelPendingPicker();
}

TEST_F(CloudSyncManagerTest, AnExpiredUploadSessionIsRestartedAndLastingErrorsFailTheUpload) {
  setPolicy(settings, false, true, false, false);
  writeSettings();
  auto& sync = make();
  const fs::path folder = session("2026/03/09/14-00-00");
  drive.addTransferTrouble({FakeDrive::Trouble::Kind::status, 404, 0, 0ms});
  ASSERT_TRUE(onWorker([&] { return sync.service()->uploadSession(folder); }));
  EXPECT_EQ(drive.sessionStarts().size(), 2u);  // one new session after the 404, then done

  const fs::path other = session("2026/03/10/09-00-00");
  for (int i = 0; i < 6; ++i) drive.addTransferTrouble({FakeDrive::Trouble::Kind::status, 503, 0, 0ms});
  try {
    onWorker([&] { return sync.service()->uploadSession(other); });
    FAIL();
  } catch (const CloudSyncUploadError& error) {
    EXPECT_EQ(error.which(), CloudSyncUploadError::Case::uploadFailed);
    EXPECT_TRUE(error.description().starts_with("Could not upload 2026-03-10_09-00_")) << error.description();
    EXPECT_TRUE(error.description().ends_with(".transcript.md to Google Drive: Backend Error"))
        << error.description();
  }
  const Json record = metadataOf(other)["cloudSync"];
  EXPECT_EQ(record["status"], "failed");
  EXPECT_EQ(record["files"], Json::array());
  EXPECT_EQ(onWorker([&] { return sync.service()->pendingUploads(3, std::chrono::seconds(604800)); }), std::vector<fs::path>{other});
}

}  // namespace
}  // namespace murmelvane::app
