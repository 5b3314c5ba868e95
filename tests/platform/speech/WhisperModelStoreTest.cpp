// The shared model store: catalogue reading, when a model folder is complete, and verified downloads
// from a loopback hub serving the tiny fixture model (good, cut short, altered, redirected, unpinned).
// label: integration
#include "platform/speech/WhisperModelStore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/HttpClient.h"
#include "platform/TempDir.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::FakeHttpServer;
using testing::FakeResponse;
using testing::RecordedRequest;

const char* const tinyId = "openai_whisper-tiny";

std::string fixtureBytes() {
  return testing::readFile(testing::tinyWhisperModelPath());
}

FakeResponse redirect(const std::string& location) {
  FakeResponse response;
  response.status = 302;
  response.headers = {{"Location", location}};
  return response;
}

WhisperModelCatalogue catalogueFor(const std::string& bytes, const std::string& sha) {
  return WhisperModelCatalogue::fromJson(
      Json{{"files", {{"ggml-tiny.bin", {{"size", bytes.size()}, {"sha256", sha}}}}}});
}

WhisperModelCatalogue fixtureCatalogue() {
  const auto sha = WhisperModelStore::sha256OfFile(testing::tinyWhisperModelPath());
  return catalogueFor(fixtureBytes(), *sha);
}

TEST(WhisperModelStoreTest, ModelIdsMapToTheHubsGgmlFiles) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"openai_whisper-large-v3-v20240930", "ggml-large-v3-turbo.bin"},
      {"openai_whisper-large-v3-v20240930_626MB", "ggml-large-v3-turbo-q5_0.bin"},
      {"openai_whisper-large-v3", "ggml-large-v3.bin"},
      {"openai_whisper-large-v2", "ggml-large-v2.bin"},
      {"openai_whisper-small", "ggml-small.bin"},
      {"openai_whisper-base", "ggml-base.bin"},
      {"openai_whisper-tiny", "ggml-tiny.bin"},
      {"openai_whisper-medium.en", "ggml-medium.en.bin"},
      {"distil-whisper_distil-large-v3", std::nullopt},
      {"openai_whisper-../../etc", std::nullopt},
      {"openai_whisper-a/b", std::nullopt},
  };
  for (const auto& [id, file] : cases) EXPECT_EQ(WhisperModelStore::ggmlFileName(id), file) << id;
  EXPECT_EQ(WhisperModelStore::modelFolder("/m", tinyId),
            fs::path("/m/models/ggerganov/whisper.cpp/openai_whisper-tiny"));
}

TEST(WhisperModelStoreTest, TheBundledCatalogueListsEveryBuiltInFile) {
  const auto json =
      JsonFile::readObject(fs::path(MURMELVANE_SOURCE_DIR) / "resources" / "whisper-models.json");
  ASSERT_TRUE(json.isObject()) << json.error;
  const auto catalogue = WhisperModelCatalogue::fromJson(json.object);
  for (const char* file : {"ggml-large-v3-turbo.bin", "ggml-large-v3.bin", "ggml-large-v3-turbo-q5_0.bin",
                           "ggml-large-v2.bin", "ggml-small.bin", "ggml-base.bin", "ggml-tiny.bin"}) {
    EXPECT_TRUE(catalogue.file(file).has_value()) << file;
  }
}

TEST(WhisperModelStoreTest, IntegrityNamesTheFirstProblem) {
  TempDir base;
  const auto catalogue = fixtureCatalogue();
  const fs::path folder = WhisperModelStore::modelFolder(base.path(), tinyId);
  const fs::path file = folder / "ggml-tiny.bin";
  auto issue = [&] { return WhisperModelStore::integrityIssue(folder, tinyId, catalogue); };

  EXPECT_EQ(issue(), "model folder is missing");
  fs::create_directories(folder);
  EXPECT_EQ(issue(), "missing ggml-tiny.bin");
  testing::writeFile(file, "");
  EXPECT_EQ(issue(), "missing ggml-tiny.bin");
  testing::writeFile(file, "RIFF not a model");
  EXPECT_EQ(issue(), "ggml-tiny.bin is not a ggml model");

  const std::string good = fixtureBytes();
  testing::writeFile(file, good.substr(0, good.size() / 2));
  EXPECT_EQ(issue(), "ggml-tiny.bin has the wrong size");
  std::string altered = good;
  altered[altered.size() / 2] ^= 0x5A;
  testing::writeFile(file, altered);
  EXPECT_EQ(issue(), "ggml-tiny.bin does not match its checksum");
  testing::writeFile(file, good);
  EXPECT_EQ(issue(), std::nullopt);
  EXPECT_EQ(WhisperModelStore::integrityIssue(folder, tinyId, WhisperModelCatalogue()),
            "no pinned checksum for ggml-tiny.bin");
  EXPECT_EQ(WhisperModelStore::integrityIssue(folder, tinyId, catalogueFor(good, "")),
            "no pinned checksum for ggml-tiny.bin");

  // A link to a good file is not a model file of the folder.
  fs::rename(file, folder / "elsewhere.bin");
  fs::create_symlink(folder / "elsewhere.bin", file);
  EXPECT_EQ(issue(), "missing ggml-tiny.bin");
}

class WhisperModelDownloadTest : public ::testing::Test {
 protected:
  static constexpr const char* path = "/ggerganov/whisper.cpp/resolve/main/ggml-tiny.bin";

  fs::path download(const WhisperModelCatalogue& catalogue) {
    HttpClient http;
    return WhisperModelStore::download(tinyId, base_.path(), catalogue, http, server_.baseURL() + "/");
  }
  fs::path folder() const { return WhisperModelStore::modelFolder(base_.path(), tinyId); }
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder(), error))
      names.push_back(entry.path().filename().string());
    return names;
  }

  TempDir base_;
  FakeHttpServer server_;
};

TEST_F(WhisperModelDownloadTest, AGoodFileIsVerifiedAndMovedIntoPlace) {
  const std::string bytes = fixtureBytes();
  // The hub answers with a redirect to its file store, as it does for large files.
  server_.on("GET", path, redirect("/files/abc/ggml-tiny.bin"));
  server_.on("GET", "/files/abc/ggml-tiny.bin", FakeResponse::text(200, bytes, "application/octet-stream"));
  const auto catalogue = fixtureCatalogue();

  EXPECT_EQ(download(catalogue), folder());
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"ggml-tiny.bin"});
  EXPECT_EQ(WhisperModelStore::integrityIssue(folder(), tinyId, catalogue), std::nullopt);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, path);
}

TEST_F(WhisperModelDownloadTest, ABadDownloadLeavesNothingBehind) {
  const std::string bytes = fixtureBytes();
  std::string altered = bytes;
  altered[1000] ^= 0x01;
  struct Case {
    const char* name;
    FakeResponse response;
    WhisperModelError::Code code;
  };
  const std::vector<Case> cases = {
      {"cut short", FakeResponse::text(200, bytes.substr(0, bytes.size() - 4096)),
       WhisperModelError::incomplete},
      {"altered", FakeResponse::text(200, altered), WhisperModelError::checksumMismatch},
      {"missing on the hub", FakeResponse::text(404, "Entry not found"), WhisperModelError::downloadFailed},
      {"redirect to plain http elsewhere", redirect("http://files.example.com/ggml-tiny.bin"),
       WhisperModelError::downloadFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.on("GET", path, c.response);
    try {
      download(fixtureCatalogue());
      FAIL() << "no error";
    } catch (const WhisperModelError& error) {
      EXPECT_EQ(error.code(), c.code) << error.description();
    }
    EXPECT_TRUE(folderEntries().empty());
  }
}

TEST_F(WhisperModelDownloadTest, AFileWithoutAPinnedChecksumIsNotRequested) {
  server_.on("GET", path, FakeResponse::text(200, fixtureBytes()));
  try {
    download(WhisperModelCatalogue());
    FAIL() << "no error";
  } catch (const WhisperModelError& error) {
    EXPECT_EQ(error.code(), WhisperModelError::notPinned);
    EXPECT_NE(error.description().find("ggml-tiny.bin"), std::string::npos);
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST(WhisperModelStoreHubTest, OnlyALoopbackOverrideReplacesTheHub) {
  {
    testing::ScopedEnvironment hub(WhisperModelStore::hubURLVariable, "http://127.0.0.1:9/");
    EXPECT_EQ(WhisperModelStore::hubBaseURL(), "http://127.0.0.1:9/");
  }
  {
    testing::ScopedEnvironment hub(WhisperModelStore::hubURLVariable, "https://models.example.com");
    EXPECT_EQ(WhisperModelStore::hubBaseURL(), "https://huggingface.co");
  }
}

TEST(WhisperModelStoreHubTest, TheLockKeepsASecondHolderWaiting) {
  TempDir base;
  auto held = WhisperModelStore::lockModel(base.path(), tinyId);
  const auto lockFile = FileLock::lockPathFor(WhisperModelStore::modelFolder(base.path(), tinyId));
  EXPECT_FALSE(
      FileLock::onFile(lockFile, FileLock::Mode::exclusive, std::chrono::milliseconds(0)).has_value());
  held.unlock();
  EXPECT_TRUE(
      FileLock::onFile(lockFile, FileLock::Mode::exclusive, std::chrono::milliseconds(0)).has_value());
}

}  // namespace
}  // namespace murmelvane::platform
