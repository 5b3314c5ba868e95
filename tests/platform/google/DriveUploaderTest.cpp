// label: integration
// Drive's resumable upload against the loopback Drive: the upload session for new files and new
// versions, a transfer streamed from the file, progress answers, a connection that stalls
// mid-transfer resumed from Drive's offset, 429 and 5xx retried, an empty file, identifiers that
// cannot be Drive ids, and flat memory for a large file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "platform/google/DriveUploader.h"
#include "platform/google/GoogleEndpoints.h"
#include "support/FakeDrive.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;
using murmelvane::testing::ContentHash;
using murmelvane::testing::FakeDrive;
using UploadKind = DriveUploadError::Kind;

class DriveUploaderTest : public ::testing::Test {
 protected:
  std::filesystem::path makeFile(const std::string& name, std::size_t size) {
    std::string bytes(size, '\0');
    std::mt19937 generator(static_cast<unsigned>(size));
    for (auto& c : bytes) c = static_cast<char>(generator());
    const auto path = home.path() / name;
    murmelvane::testing::writeFile(path, bytes);
    return path;
  }
  DriveUploader::SendAuthorized send(const std::string& token = "good") {
    return [this, token](const std::function<HttpRequest(const std::string&)>& build) {
      return http.send(build(token));
    };
  }
  GoogleRequestSender::Wait recordWaits() {
    return [this](std::chrono::milliseconds duration, std::stop_token) {
      waits.push_back(duration);
      return true;
    };
  }
  HttpResponse upload(const std::filesystem::path& path, DriveUploader::Options options = {},
                      std::optional<std::string> replacing = std::nullopt, std::string* fileId = nullptr) {
    const DriveUploader::File file{path, "audio", "audio/mp4", "audio/mp4", path.filename().string()};
    const auto size = DriveUploader::fileSize(path);
    const auto session = DriveUploader::startSession(file, size, "folder-1", replacing, send(), options);
    auto response =
        DriveUploader::transfer(http, session, path, file.sourceMimeType, size, options, recordWaits());
    if (fileId && response.status / 100 == 2)
      *fileId = DriveUploader::uploadedFile(response, file).driveFileId;
    return response;
  }

  murmelvane::testing::TemporaryHome home;
  FakeDrive drive{[](const std::string& token) { return token == "good"; }};
  HttpClient http;
  std::vector<std::chrono::milliseconds> waits;
};

TEST_F(DriveUploaderTest, NewFileAndNewVersion) {
  const auto path = makeFile("2026-03-09_14-00_sync.recording.m4a", 70000);
  std::string id;
  const auto created = upload(path, {}, std::nullopt, &id);
  EXPECT_EQ(created.status, 201);
  const auto start = drive.sessionStarts().at(0);
  EXPECT_EQ(start.method, "POST");
  EXPECT_EQ(start.metadata, (Json{{"name", "2026-03-09_14-00_sync.recording.m4a"},
                                  {"mimeType", "audio/mp4"},
                                  {"parents", {"folder-1"}}}));
  EXPECT_EQ(start.uploadType, "audio/mp4");
  EXPECT_EQ(start.uploadLength, "70000");
  EXPECT_EQ(start.authorization, "Bearer good");
  const auto file = drive.files().at(id);
  EXPECT_EQ(file.size, 70000u);
  EXPECT_EQ(file.hash, ContentHash::ofFile(path.string()));
  const auto transfer = drive.transfers().at(0);
  EXPECT_EQ(transfer.contentRange, "bytes 0-69999/70000");
  EXPECT_EQ(transfer.contentLength, 70000u);

  const auto replaced = upload(path, {}, id);
  EXPECT_EQ(replaced.status, 200);
  EXPECT_EQ(drive.sessionStarts().at(1).method, "PATCH");
  EXPECT_EQ(drive.sessionStarts().at(1).fileId, id);
  EXPECT_FALSE(drive.sessionStarts().at(1).metadata.contains("parents"));
  EXPECT_EQ(drive.files().at(id).versions, 2);
  EXPECT_TRUE(waits.empty());
}

TEST_F(DriveUploaderTest, ProgressAnswersGoOnAtOnceFromTheReportedOffset) {
  const auto path = makeFile("five.bin", 5000);
  drive.addTransferTrouble({FakeDrive::Trouble::Kind::partial, 0, 1000, 0ms});
  std::string id;
  EXPECT_EQ(upload(path, {}, std::nullopt, &id).status, 201);
  const auto transfers = drive.transfers();
  ASSERT_EQ(transfers.size(), 2u);
  EXPECT_EQ(transfers[1].contentRange, "bytes 1000-4999/5000");
  EXPECT_EQ(transfers[1].contentLength, 4000u);
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(drive.files().at(id).hash, ContentHash::ofFile(path.string()));
}

TEST_F(DriveUploaderTest, AStalledConnectionResumesFromDrivesOffset) {
  const auto path = makeFile("stall.bin", 3 * 1024 * 1024);
  drive.addTransferTrouble({FakeDrive::Trouble::Kind::stall, 0, 1024 * 1024, 2000ms});
  DriveUploader::Options options;
  options.transferTimeout = 1s;
  std::string id;
  EXPECT_EQ(upload(path, options, std::nullopt, &id).status, 201);
  const auto transfers = drive.transfers();
  std::vector<std::string> ranges;
  for (const auto& transfer : transfers) ranges.push_back(transfer.contentRange);
  ASSERT_GE(ranges.size(), 3u);
  EXPECT_EQ(ranges[1], "bytes */3145728");  // the status query after the dropped transfer
  EXPECT_EQ(ranges[2], "bytes 1048576-3145727/3145728");
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{500ms}));
  EXPECT_EQ(drive.files().at(id).hash, ContentHash::ofFile(path.string()));
}

TEST_F(DriveUploaderTest, RateLimitsAndServerErrorsAreRetriedThenGiveUp) {
  const auto path = makeFile("retry.bin", 4000);
  drive.addTransferTrouble({FakeDrive::Trouble::Kind::status, 429, 0, 0ms});
  std::string id;
  EXPECT_EQ(upload(path, {}, std::nullopt, &id).status, 201);
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{500ms}));

  waits.clear();
  for (int i = 0; i < 6; ++i) drive.addTransferTrouble({FakeDrive::Trouble::Kind::status, 503, 0, 0ms});
  try {
    upload(path);
    FAIL() << "expected the retries to run out";
  } catch (const DriveUploadError& error) {
    EXPECT_EQ(error.kind(), UploadKind::retriesExhausted);
    EXPECT_EQ(error.description(), "Drive resumable upload exhausted its retry budget.");
    EXPECT_EQ(error.status(), 503);
  }
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms, 4000ms, 4000ms}));

  drive.addTransferTrouble({FakeDrive::Trouble::Kind::status, 404, 0, 0ms});
  EXPECT_EQ(upload(path).status, 404);
}

TEST_F(DriveUploaderTest, AnEmptyFileGoesWithoutARange) {
  const auto path = makeFile("empty.md", 0);
  std::string id;
  EXPECT_EQ(upload(path, {}, std::nullopt, &id).status, 201);
  EXPECT_EQ(drive.sessionStarts().at(0).uploadLength, "0");
  EXPECT_EQ(drive.transfers().at(0).contentRange, "");
  EXPECT_EQ(drive.transfers().at(0).contentLength, 0u);
  EXPECT_EQ(drive.files().at(id).size, 0u);
}

TEST_F(DriveUploaderTest, RefusalsAndIdentifiers) {
  drive.refuseNextSession(403, R"({"error":{"code":403,"message":"Insufficient permissions"}})");
  const auto path = makeFile("x.bin", 10);
  try {
    upload(path);
    FAIL() << "expected a refused session";
  } catch (const DriveUploadError& error) {
    EXPECT_EQ(error.kind(), UploadKind::sessionRefused);
    EXPECT_EQ(error.status(), 403);
    EXPECT_NE(error.body().find("Insufficient permissions"), std::string::npos);
  }
  try {
    upload(path, {}, "../other");
    FAIL() << "expected an invalid id";
  } catch (const DriveUploadError& error) {
    EXPECT_EQ(error.kind(), UploadKind::invalidIdentifier);
  }
  EXPECT_THROW(DriveUploader::folderCheckURL("abc/def?x"), DriveUploadError);
  EXPECT_TRUE(
      DriveUploader::folderCheckURL("1AbC-d_9")
          .ends_with(
              "/drive/v3/files/"
              "1AbC-d_9?fields=id%2Cname%2Ctrashed%2Ccapabilities(canAddChildren)&supportsAllDrives=true"));
  EXPECT_FALSE(
      DriveUploader::folderAccess(R"({"trashed":true,"capabilities":{"canAddChildren":true}})")->writable());
  EXPECT_FALSE(DriveUploader::folderAccess(R"({"capabilities":{"canAddChildren":false}})")->writable());
  EXPECT_TRUE(DriveUploader::folderAccess(R"({"id":"x"})")->writable());
  EXPECT_FALSE(DriveUploader::folderAccess(R"({"trashed":"no"})"));

  HttpResponse missing;
  missing.status = 200;
  missing.body = R"({"name":"n"})";
  EXPECT_THROW(DriveUploader::uploadedFile(missing, {path, "audio", "a", "a", "n"}), DriveUploadError);
  missing.body = R"({"id":"i","name":"n"})";
  EXPECT_EQ(
      DriveUploader::uploadedFile(missing, {path, "recap", "x", "application/vnd.google-apps.document", "n"})
          .mimeType,
      "application/vnd.google-apps.document");
}

TEST_F(DriveUploaderTest, ALargeFileKeepsMemoryFlat) {
  const auto path = home.path() / "large.wav";
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  constexpr off_t size = 256ll * 1024 * 1024;
  ASSERT_EQ(::ftruncate(fd, size), 0);  // sparse: no disk and no page cache to speak of
  ::close(fd);
  const auto before = murmelvane::testing::peakResidentKiB(true);
  std::string id;
  EXPECT_EQ(upload(path, {}, std::nullopt, &id).status, 201);
  EXPECT_EQ(drive.files().at(id).size, static_cast<std::uint64_t>(size));
  EXPECT_LT(murmelvane::testing::peakResidentKiB() - before, 64u * 1024)
      << "the upload held the file in memory";
}

}  // namespace
}  // namespace murmelvane::platform
