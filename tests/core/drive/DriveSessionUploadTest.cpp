// label: unit
// A session's Drive upload without the network: the candidates and their names, the cloudSync
// record through its statuses, the three modes (a changed recap is sent again as a new version),
// failures recorded, an unreadable metadata.json left alone; and the settings section's reading.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/drive/CloudSyncRecord.h"
#include "core/drive/CloudSyncSettings.h"
#include "core/drive/DriveSessionUpload.h"
#include "platform/Clock.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::DriveUploadedFile;
using platform::DriveUploader;
using platform::Json;

class DriveSessionUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = home.path() / "data/2026/03/09/14-00-00 - Weekly Sync";
    testing::writeFile(folder / "recap.md", "# Weekly Sync\n");
    testing::writeFile(folder / "transcript.md", "text");
    testing::writeFile(folder / "recording.wav", "wav");
    testing::writeFile(folder / "recording.m4a", "m4a");
    testing::writeFile(folder / "metadata.json", R"({"recordedAt":"2026-03-09T14:00:00Z","keep":true})");
    destination.id = "dest-1";
    destination.name = "Team Drive";
    destination.connectionId = "conn-1";
    destination.folderId = "folder1";
    destination.displayPath = "My Drive / Team";
    destination.uploadPolicy = {true, true, true, true};
  }

  DriveSessionUpload::RecapExport exporter() {
    return [this](const fs::path& markdown, const fs::path& docx) {
      exportedFrom = markdown;
      struct stat info {};
      ::stat(docx.parent_path().c_str(), &info);
      folderMode = info.st_mode & 0777;
      testing::writeFile(docx, "docx");
    };
  }
  // Records every file sent; the metadata file is looked at when it is sent.
  DriveSessionUpload::UploadFile uploader(std::optional<std::string> failOnKind = std::nullopt) {
    return [this, failOnKind](const DriveUploader::File& file,
                              const std::optional<DriveUploadedFile>& replacing) {
      if (failOnKind == file.kind) throw std::runtime_error("Drive said no");
      sent.push_back(file.kind + (replacing ? "@" + replacing->driveFileId : ""));
      if (file.kind == "metadata") metadataAsSent = Json::parse(testing::readFile(file.path));
      return DriveUploadedFile{
          file.kind,          file.name,    replacing ? replacing->driveFileId : "id-" + file.kind,
          file.driveMimeType, std::nullopt, std::nullopt};
    };
  }
  DriveSessionUpload::Outcome run(DriveSessionUpload::Mode mode,
                                  std::optional<std::string> failOnKind = std::nullopt,
                                  bool onlyThisDestination = false) {
    DriveSessionUpload::Options options;
    options.mode = mode;
    options.clock = &clock;
    options.onlyThisDestinationsRecords = onlyThisDestination;
    return DriveSessionUpload::run(folder, destination, options, exporter(), {}, uploader(failOnKind));
  }
  Json metadata() const { return Json::parse(testing::readFile(folder / "metadata.json")); }

  testing::TemporaryHome home;
  fs::path folder;
  DriveDestination destination;
  platform::FakeClock clock;
  std::vector<std::string> sent;
  fs::path exportedFrom;
  unsigned folderMode = 0;
  Json metadataAsSent;
};

TEST_F(DriveSessionUploadTest, CandidatesInOrderWithTheirNames) {
  const auto candidates = DriveSessionUpload::candidates(folder, destination.uploadPolicy, false, exporter());
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[0].file.kind, "recap");
  EXPECT_EQ(candidates[0].file.name, "2026-03-09_14-00_weekly-sync.recap");
  EXPECT_EQ(candidates[0].file.driveMimeType, "application/vnd.google-apps.document");
  EXPECT_EQ(exportedFrom, folder / "recap.md");
  EXPECT_EQ(folderMode, 0700u);
  EXPECT_EQ(candidates[1].file.name, "2026-03-09_14-00_weekly-sync.transcript.md");
  EXPECT_EQ(candidates[2].file.path, folder / "recording.m4a");
  EXPECT_EQ(candidates[2].file.sourceMimeType, "audio/mp4");
  EXPECT_EQ(candidates[3].file.kind, "metadata");
  const fs::path docxFolder = candidates[0].file.path.parent_path();
  EXPECT_TRUE(fs::exists(docxFolder));

  fs::remove(folder / "recording.m4a");
  fs::remove(folder / "metadata.json");
  const auto without = DriveSessionUpload::candidates(folder, {false, true, false, true}, false, exporter());
  ASSERT_EQ(without.size(), 1u);
  EXPECT_EQ(without[0].file.sourceMimeType, "audio/wav");
  EXPECT_EQ(without[0].file.name, "2026-03-09_14-00_weekly-sync.recording.wav");
  EXPECT_EQ(DriveSessionUpload::candidates(folder, {false, true, false, false}, true, exporter()).size(), 1u);
  EXPECT_EQ(DriveSessionUpload::singleComponent("../x/y"), "..-x-y");
  EXPECT_EQ(DriveSessionUpload::singleComponent(".."), "session");
}

TEST_F(DriveSessionUploadTest, RecordThroughAFullUpload) {
  const auto outcome = run(DriveSessionUpload::Mode::retry);
  EXPECT_EQ(sent, (std::vector<std::string>{"recap", "transcript", "audio", "metadata"}));
  // The metadata's Drive copy shows the finished upload of every other file, not itself.
  EXPECT_EQ(metadataAsSent["cloudSync"]["status"], "uploaded");
  EXPECT_EQ(metadataAsSent["cloudSync"]["files"].size(), 3u);
  const Json after = metadata();
  EXPECT_EQ(after["keep"], true);
  EXPECT_EQ(after["cloudSync"]["status"], "uploaded");
  EXPECT_EQ(after["cloudSync"]["files"].size(), 4u);
  EXPECT_EQ(after["cloudSync"]["destinationURL"], "https://drive.google.com/drive/folders/folder1");
  EXPECT_EQ(after["cloudSync"]["uploadedAt"], after["cloudSync"]["updatedAt"]);
  EXPECT_EQ(outcome.files.size(), 4u);

  sent.clear();
  run(DriveSessionUpload::Mode::retry);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(metadata()["cloudSync"]["status"], "uploaded");
}

TEST_F(DriveSessionUploadTest, AFailureIsRecordedAndARetrySendsTheRest) {
  EXPECT_THROW(run(DriveSessionUpload::Mode::retry, "audio"), std::runtime_error);
  Json after = metadata();
  EXPECT_EQ(after["cloudSync"]["status"], "failed");
  EXPECT_EQ(after["cloudSync"]["error"], "Drive said no");
  EXPECT_EQ(after["cloudSync"]["files"].size(), 2u);
  EXPECT_FALSE(after["cloudSync"].contains("uploadedAt"));

  sent.clear();
  run(DriveSessionUpload::Mode::retry);
  EXPECT_EQ(sent, (std::vector<std::string>{"audio", "metadata"}));
  after = metadata();
  EXPECT_FALSE(after["cloudSync"].contains("error"));
  std::vector<std::string> kinds;
  for (const auto& file : after["cloudSync"]["files"]) kinds.push_back(file["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"recap", "transcript", "audio", "metadata"}));
}

TEST_F(DriveSessionUploadTest, ReprocessReplacesAndSyncSendsOnlyWhatChanged) {
  run(DriveSessionUpload::Mode::retry);
  sent.clear();
  run(DriveSessionUpload::Mode::reprocess);
  EXPECT_EQ(sent, (std::vector<std::string>{"recap@id-recap", "transcript@id-transcript", "audio@id-audio",
                                            "metadata@id-metadata"}));

  // A regenerated recap is not "already sent": it goes again as a new version, and the metadata follows.
  sent.clear();
  clock.advance(std::chrono::hours(1));
  const auto later = std::chrono::file_clock::from_sys(clock.now() + std::chrono::hours(2));
  fs::last_write_time(folder / "recap.md", later);
  run(DriveSessionUpload::Mode::sync, std::nullopt, true);
  EXPECT_EQ(sent, (std::vector<std::string>{"recap@id-recap", "metadata@id-metadata"}));

  sent.clear();
  destination.id = "another";
  run(DriveSessionUpload::Mode::sync, std::nullopt, true);
  EXPECT_EQ(sent.size(), 4u);  // records of another destination count as none
}

TEST_F(DriveSessionUploadTest, UnreadableMetadataIsLeftAlone) {
  testing::writeFile(folder / "metadata.json", "{ broken");
  EXPECT_THROW(run(DriveSessionUpload::Mode::retry), Error);
  EXPECT_EQ(testing::readFile(folder / "metadata.json"), "{ broken");
  EXPECT_TRUE(sent.empty());
}

TEST_F(DriveSessionUploadTest, NothingSelectedIsSkipped) {
  destination.uploadPolicy = {false, false, true, false};
  fs::remove(folder / "transcript.md");
  DriveSessionUpload::Options options;
  options.recordSkipped = true;
  options.clock = &clock;
  const auto outcome = DriveSessionUpload::run(folder, destination, options, exporter(), {}, uploader());
  EXPECT_TRUE(outcome.skipped);
  EXPECT_EQ(metadata()["cloudSync"]["status"], "skipped");
  EXPECT_EQ(metadata()["cloudSync"]["error"], "No selected files exist in this meeting folder.");
}

TEST(CloudSyncSettings, EntriesAreReadOneByOne) {
  const Json settings = Json::parse(R"({"cloudSync":{
    "driveConnections":[{"id":"c1","email":"a@x.io","createdAt":1.5,"grantedScopes":["drive.file"]},{"id":"c2"},3],
    "driveDestinations":[{"id":"d1","name":"A","connectionId":"c1","folderId":"f1"},
                         {"id":"d2","name":"B","connectionId":"c1"},
                         {"id":"d3","name":"C","connectionId":"c1","folderId":"f3","displayPath":"My Drive / C",
                          "uploadPolicy":{"includeAudio":true,"includeRecap":"yes"}}],
    "folderRoutes":[{"folderSlug":"","destinationId":"d1"},{"folderSlug":"sales"},{"destinationId":"d1"}]}})");
  const auto app = CloudSyncSettings::read(settings, CloudSyncSettings::Reading::application);
  EXPECT_EQ(app.section, CloudSyncSettings::Section::readable);
  EXPECT_EQ(app.settings.connections.size(), 1u);
  EXPECT_FALSE(app.invalidConnection);
  ASSERT_EQ(app.settings.destinations.size(), 2u);
  EXPECT_EQ(app.settings.destinations[0].displayPath, "f1");
  EXPECT_EQ(app.settings.destinations[0].uploadPolicy, (DriveUploadPolicy{true, true, false, false}));
  EXPECT_EQ(app.settings.destinations[1].uploadPolicy, (DriveUploadPolicy{true, true, false, true}));
  EXPECT_EQ(app.settings.routes.size(), 2u);
  EXPECT_FALSE(app.settings.routes[1].destinationId);

  const auto tool = CloudSyncSettings::read(settings, CloudSyncSettings::Reading::commandLine);
  EXPECT_TRUE(tool.settings.connections.empty());  // an array holding a non-object counts as empty
  Json withoutStray = settings;
  withoutStray["cloudSync"]["driveConnections"].erase(2);
  EXPECT_TRUE(
      CloudSyncSettings::read(withoutStray, CloudSyncSettings::Reading::commandLine).invalidConnection);

  EXPECT_EQ(
      CloudSyncSettings::read(Json::parse(R"({"cloudSync":"x"})"), CloudSyncSettings::Reading::application)
          .section,
      CloudSyncSettings::Section::unreadable);
  EXPECT_EQ(CloudSyncSettings::read(Json::object(), CloudSyncSettings::Reading::application).section,
            CloudSyncSettings::Section::missing);
  EXPECT_EQ((DriveUploadPolicy{true, true, true, true}).includedItemNames(),
            "recap Google Doc, metadata, transcript, audio");
  EXPECT_EQ((DriveUploadPolicy{false, false, false, false}).includedItemNames(), "nothing");
  EXPECT_FALSE(app.settings.toJson()["driveConnections"][0].contains("accessToken"));
}

}  // namespace
}  // namespace murmelvane
