// label: integration
// program: private-keyring
// The drive command group run as the built tool against the loopback Google and Drive, with the
// connections' tokens in a keyring of the test's own: status reports with their folder check,
// unlock, uploads with their cloudSync record, retries, new versions in place, token refresh and
// the failures.
#include <gtest/gtest.h>

#include "cli/KeychainReader.h"
#include "cli/google/GoogleToolFixture.h"
#include "core/session/KeyringNames.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/Process.h"
#include "platform/google/DriveCredentials.h"
#include "support/FakeDrive.h"
#include "support/FakeGoogle.h"
#include "support/PrivateKeyring.h"
#include "support/SecretSpellings.h"
#include "support/TestEnvironment.h"
#include "support/TestKeyring.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::DriveCredentials;
using platform::Json;

const bool drivePrivateKeyring = testing::runInPrivateKeyring();

class DriveCommandTest : public testsupport::GoogleToolFixture {
 protected:
  DriveCommandTest() : GoogleToolFixture("drive") {}

  void SetUp() override {
    ASSERT_TRUE(drivePrivateKeyring);
    settings = Json::parse(R"({
      "googleOAuthClient": {"clientId": "123-test.apps.example", "clientSecret": "TEST-secret"},
      "cloudSync": {
        "driveConnections": [{"id": "conn-1", "email": "ana@acme.io"}],
        "driveDestinations": [{"id": "dest-1", "name": "Team", "connectionId": "conn-1", "folderId": "folder1",
                               "displayPath": "My Drive / Team",
                               "uploadPolicy": {"includeRecap": true, "includeMetadata": true,
                                                "includeTranscript": true, "includeAudio": true}}],
        "folderRoutes": [{"folderSlug": "", "destinationId": "dest-1"}, {"folderSlug": "private"}]}})");
    writeSettings();
    google.setDriveFolder(
        "folder1", {{"id", "folder1"}, {"trashed", false}, {"capabilities", {{"canAddChildren", true}}}});
    storeTokens("conn-1", "at-1", "rt-1", 1h);
    google.acceptAccessToken("at-1", "ana@acme.io");
    folder = session("2026/03/09/14-00-00");
  }

  void writeSettings() { GoogleToolFixture::writeSettings(settings); }
  void storeTokens(const std::string& id, const std::string& access, const std::string& refresh,
                   std::chrono::seconds left) {
    const DriveCredentials tokens{access, refresh, platform::Clock::system().now() + left};
    storeSecret(DriveCredentials::keychainAccount(id), tokens.encode());
  }
  std::optional<DriveCredentials> storedTokens(const std::string& id) {
    const auto secret = storedSecret(DriveCredentials::keychainAccount(id));
    return secret ? DriveCredentials::decode(*secret) : std::nullopt;
  }
  fs::path session(const std::string& relative) {
    const fs::path path = home.path() / "Documents/Murmelvane-App" / relative;
    testing::writeFile(path / "recap.md", "# Weekly\n\n- item\n");
    testing::writeFile(path / "transcript.md", "transcript");
    testing::writeFile(path / "recording.m4a", std::string(100000, 'a'));
    testing::writeFile(path / "metadata.json", R"({"recordedAt":"2026-03-09T14:00:00Z","keep":1})");
    return path;
  }
  std::vector<std::string> kinds(const Json& files) {
    std::vector<std::string> list;
    for (const auto& file : files) list.push_back(file["kind"]);
    return list;
  }

  testing::FakeDrive drive{[this](const std::string& token) { return google.isAccessTokenValid(token); }};
  Json settings;
  fs::path folder;
};

TEST_F(DriveCommandTest, ConfigurationStatusAndItsCheck) {
  const Json plain = runJson({"status"});
  EXPECT_EQ(plain["configured"], true);
  EXPECT_EQ(plain["keychainLocked"], false);
  ASSERT_EQ(plain["destinations"].size(), 1u);
  EXPECT_EQ(plain["destinations"][0], (Json{{"id", "dest-1"},
                                            {"name", "Team"},
                                            {"path", "My Drive / Team"},
                                            {"folderId", "folder1"},
                                            {"account", "ana@acme.io"},
                                            {"hasRefreshToken", true}}));
  EXPECT_TRUE(google.server().requests().empty());

  const Json checked = runJson({"status", "--check", "--json"});
  EXPECT_EQ(checked["destinations"][0]["ready"], true);
  EXPECT_EQ(checked["destinations"][0]["httpStatus"], 200);

  google.setDriveFolder("folder1", {{"id", "folder1"}, {"trashed", true}});
  const Json trashed = runJson({"status", "--check"});
  EXPECT_EQ(trashed["destinations"][0]["ready"], false);
  EXPECT_EQ(trashed["destinations"][0]["error"], "The Drive folder is in the trash.");

  settings["cloudSync"]["driveDestinations"][0]["folderId"] = "gone";
  writeSettings();
  const Json missing = runJson({"status", "--check"});
  EXPECT_EQ(missing["destinations"][0]["ready"], false);
  EXPECT_EQ(missing["destinations"][0]["httpStatus"], 404);
  EXPECT_FALSE(missing["destinations"][0].contains("error"));
}

TEST_F(DriveCommandTest, SessionStatusAndLocalOnlyFolders) {
  const Json routed = runJson({"status", "2026/03/09/14-00-00", "--check"});
  EXPECT_EQ(routed["configured"], true);
  EXPECT_EQ(routed["destination"], "Team");
  EXPECT_EQ(routed["destinationCheck"]["ready"], true);
  EXPECT_FALSE(routed.contains("cloudSync"));

  session("private/2026/03/09/15-00-00");
  const Json local = runJson({"status", "latest", "--folder", "private", "--check"});
  EXPECT_EQ(local["localOnly"], true);
  EXPECT_FALSE(local.contains("destinationCheck"));
  const Json refused = runJson({"upload", "latest", "--folder", "private", "--json"}, 1);
  EXPECT_EQ(refused["error"], "This session folder is local only; no Drive destination is configured.");
}

TEST_F(DriveCommandTest, UploadRetryAndReprocess) {
  const Json summary = runJson({"upload", "2026/03/09/14-00-00"});
  EXPECT_EQ(summary["status"], "uploaded");
  EXPECT_EQ(summary["mode"], "retry");
  EXPECT_EQ(summary["destination"], "Team");
  EXPECT_EQ(kinds(summary["files"]), (std::vector<std::string>{"recap", "transcript", "audio", "metadata"}));
  EXPECT_EQ(summary["files"][0]["mimeType"], "application/vnd.google-apps.document");
  EXPECT_EQ(summary["files"][0]["name"], "2026-03-09_14-00_sin-titulo.recap");
  const auto starts = drive.sessionStarts();
  ASSERT_EQ(starts.size(), 4u);
  EXPECT_EQ(starts[0].uploadType, "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  EXPECT_EQ(starts[0].metadata["parents"], (Json{"folder1"}));
  const Json record = metadataOf(folder)["cloudSync"];
  EXPECT_EQ(record["status"], "uploaded");
  EXPECT_EQ(record["files"].size(), 4u);
  EXPECT_EQ(metadataOf(folder)["keep"], 1);
  const auto audio = summary["files"][2]["driveFileId"].get<std::string>();
  EXPECT_EQ(drive.files().at(audio).hash, testing::ContentHash::ofFile((folder / "recording.m4a").string()));

  EXPECT_EQ(runJson({"retry", "2026/03/09/14-00-00"})["files"].size(), 4u);
  EXPECT_EQ(drive.sessionStarts().size(), 4u);  // nothing new to send

  const Json again = runJson({"reprocess", "2026/03/09/14-00-00"});
  EXPECT_EQ(again["mode"], "reprocess");
  EXPECT_EQ(again["files"][2]["driveFileId"], audio);
  EXPECT_EQ(drive.files().at(audio).versions, 2);
  EXPECT_EQ(drive.sessionStarts().back().method, "PATCH");
}

TEST_F(DriveCommandTest, FailuresAreRecordedAndRetried) {
  drive.refuseNextSession(
      403, R"({"error":{"code":403,"message":"The user does not have sufficient permissions."}})");
  const auto failed = run({"upload", "2026/03/09/14-00-00"});
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_EQ(failed.standardError, "Error: The user does not have sufficient permissions.\n");
  EXPECT_EQ(metadataOf(folder)["cloudSync"]["status"], "failed");
  EXPECT_EQ(metadataOf(folder)["cloudSync"]["error"], "The user does not have sufficient permissions.");

  const Json retried = runJson({"upload", "2026/03/09/14-00-00", "--json"});
  EXPECT_EQ(retried["files"].size(), 4u);
  EXPECT_FALSE(metadataOf(folder)["cloudSync"].contains("error"));
}

// A server that echoes a token it was sent (a revocation message naming the refresh token, an
// answer quoting the access token) never gets it into metadata.json or the tool's output.
TEST_F(DriveCommandTest, ATokenEchoedByGoogleIsNeitherStoredNorShown) {
  storeTokens("conn-1", "at-expired-secret", "rt-revoked-secret", -10s);
  google.refuseRefreshToken(
      "rt-revoked-secret", 503,
      R"({"error":"temporarily_unavailable","error_description":"Could not revoke rt-revoked-secret now."})");
  const auto refused = run({"upload", "2026/03/09/14-00-00"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.standardError,
            "Error: Google authorization must be reconnected: Could not revoke [redacted] now.\n");

  storeTokens("conn-1", "at-live-secret-1", "rt-1", 1h);
  google.acceptAccessToken("at-live-secret-1", "ana@acme.io");
  drive.refuseNextSession(403,
                          R"({"error":{"code":403,"message":"Bearer at-live-secret-1 may not write."}})");
  const auto failed = run({"upload", "2026/03/09/14-00-00", "--json"});
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_EQ(metadataOf(folder)["cloudSync"]["error"], "Bearer [redacted] may not write.");
  for (const std::string& text : {failed.standardOutput, failed.standardError,
                                  testing::readFile(folder / "metadata.json"), refused.standardOutput}) {
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  }
}

// Drive's refusal, as Google writes its error bodies, carrying a secret in every spelling: the
// tool's output and the cloudSync record in metadata.json show none of them.
TEST_F(DriveCommandTest, NoSpellingOfASecretReachesTheOutputOrMetadata) {
  for (const auto& spelling : testing::secretSpellings()) {
    drive.refuseNextSession(403, testing::googleErrorBody(403, spelling.text));
    const auto failed = run({"upload", "2026/03/09/14-00-00", "--json"});
    EXPECT_EQ(failed.exitStatus, 1);
    const std::string recorded = metadataOf(folder)["cloudSync"].value("error", "");
    EXPECT_NE(recorded.find("[redacted]"), std::string::npos) << recorded;
    for (const std::string& text :
         {failed.standardOutput, failed.standardError, testing::readFile(folder / "metadata.json")})
      EXPECT_EQ(text.find(spelling.secret), std::string::npos) << spelling.text << "\n" << text;
  }
}

// The tokens read from the keyring are secrets by their value: echoed in words no pattern knows,
// or URL-encoded, they reach neither the output nor metadata.json.
TEST_F(DriveCommandTest, TokensEchoedInWordsNoPatternKnowsAreHiddenByTheirValue) {
  const std::string access = "ya29.live-access-token-0001";
  const std::string refresh = "1//0gLive-refresh-token-0001";
  storeTokens("conn-1", access, refresh, 1h);
  google.acceptAccessToken(access, "ana@acme.io");
  drive.refuseNextSession(403, R"({"error":{"code":403,"message":"caller ~)" + access + "~ (grant " +
                                   "1%2F%2F0gLive-refresh-token-0001) may not write.\"}}");
  const auto failed = run({"upload", "2026/03/09/14-00-00", "--json"});
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_EQ(metadataOf(folder)["cloudSync"]["error"], "caller ~[redacted]~ (grant [redacted]) may not write.");
  for (const std::string& text :
       {failed.standardOutput, failed.standardError, testing::readFile(folder / "metadata.json")}) {
    for (const std::string& secret : {access, refresh, std::string("1%2F%2F0gLive-refresh-token-0001")})
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
}

TEST_F(DriveCommandTest, ExpiredTokensAreRefreshedIntoTheirItem) {
  storeTokens("conn-1", "old", "rt-1", -10s);
  google.acceptRefreshToken("rt-1", "at-fresh", 3600);
  runJson({"upload", "2026/03/09/14-00-00"});
  EXPECT_EQ(google.refreshRequests(), 1);
  const auto stored = storedTokens("conn-1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->accessToken, "at-fresh");
  EXPECT_EQ(stored->refreshToken, "rt-1");

  storeTokens("conn-1", "old", "", -10s);
  const Json json = runJson({"upload", "2026/03/09/14-00-00", "--json"}, 1);
  EXPECT_EQ(json["error"], "Google authorization must be reconnected: ana@acme.io");
}

// Without the application's OAuth client no request could succeed: none is made, and no token
// leaves the keyring.
TEST_F(DriveCommandTest, WithoutAnOAuthClientNoRequestIsMade) {
  const std::string notConfigured = "Google sign-in is not configured: settings.json names no \"googleOAuthClient\" with the clientId and clientSecret the application connects with, and this build has none either.";
  settings.erase("googleOAuthClient");
  writeSettings();
  for (const std::chrono::seconds left : {std::chrono::seconds(1h), -10s}) {
    storeTokens("conn-1", "at-1", "rt-1", left);
    google.acceptRefreshToken("rt-1", "at-fresh", 3600);
    const Json upload = runJson({"upload", "2026/03/09/14-00-00", "--json"}, 1);
    EXPECT_EQ(upload["error"], notConfigured);
    const Json checked = runJson({"status", "--check", "--json"});
    EXPECT_EQ(checked["destinations"][0]["ready"], false);
    EXPECT_EQ(checked["destinations"][0]["error"], notConfigured) << checked.dump();
  }
  EXPECT_TRUE(google.server().requests().empty());
  EXPECT_TRUE(drive.sessionStarts().empty());
  EXPECT_EQ(storedTokens("conn-1")->refreshToken, "rt-1");
}

TEST_F(DriveCommandTest, UnreadableMetadataIsNeverReplaced) {
  testing::writeFile(folder / "metadata.json", "{ not json");
  const auto result = run({"upload", "2026/03/09/14-00-00"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(testing::readFile(folder / "metadata.json"), "{ not json");
  EXPECT_TRUE(drive.sessionStarts().empty());
}

TEST_F(DriveCommandTest, SettingsAndKeyringProblems) {
  ASSERT_EQ(testing::setDefaultKeyringLocked(true), "");
  const Json locked = runJson({"status"});
  EXPECT_EQ(locked["keychainLocked"], true);
  EXPECT_EQ(locked["suggestedCommand"], "murmelvane drive unlock");
  EXPECT_EQ(locked["destinations"][0]["hasRefreshToken"], false);
  ASSERT_EQ(testing::setDefaultKeyringLocked(false), "");
  EXPECT_EQ(runJson({"unlock"})["unlocked"], 1);

  settings["cloudSync"]["driveConnections"][0].erase("email");
  writeSettings();
  EXPECT_EQ(runJson({"status", "--json"}, 1)["error"], "Invalid Drive connection in settings.json.");
  EXPECT_EQ(run({}).exitStatus, 0);  // the group's help
}

}  // namespace
}  // namespace murmelvane::cli
