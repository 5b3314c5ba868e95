// The shared model store: the pinned catalogue, when a model folder is complete, safe removal, and
// verified, resumable downloads from a loopback hub that speaks the real hub's form: a redirect to its
// download host carrying the file's SHA-256 and size (X-Linked-Etag, X-Linked-Size), ranges, cut
// connections, wrong checksums.
// label: integration
#include "platform/speech/WhisperModelStore.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/TempDir.h"
#include "support/FakeHttpServer.h"
#include "support/FakeModelHub.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::FakeHttpServer;
using testing::FakeModelHub;
using testing::FakeResponse;
using testing::RecordedRequest;

const char* const tinyId = "openai_whisper-tiny";

std::string fixtureBytes() {
  return testing::readFile(testing::tinyWhisperModelPath());
}

WhisperModelStore::FileHashes fixtureHashes() {
  return *WhisperModelStore::hashesOfFile(testing::tinyWhisperModelPath());
}

WhisperModelCatalogue catalogueWith(const std::string& sha1) {
  return WhisperModelCatalogue::fromJson(Json{{"files", {{"ggml-tiny.bin", {{"sha1", sha1}}}}}});
}

WhisperModelCatalogue fixtureCatalogue() {
  return catalogueWith(fixtureHashes().sha1);
}

TEST(WhisperModelStoreTest, ModelIdsMapToTheHubsGgmlFilesAndOnlyPlainIdsAreAccepted) {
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
  EXPECT_EQ(WhisperModelStore::modelsBase("/data"), fs::path("/data/whisper-models"));
  for (const char* id : {"", ".", "..", "a..b", "../x", "a/b", "a b", "x\n"}) {
    EXPECT_FALSE(WhisperModelStore::isValidModelId(id)) << id;
  }
  EXPECT_TRUE(WhisperModelStore::isValidModelId("distil-whisper_distil-large-v3.en"));
}

// The values must be whisper.cpp's own, as its models/README.md in the fetched sources lists them.
TEST(WhisperModelStoreTest, TheBundledCataloguePinsWhisperCppsPublishedChecksums) {
  const auto json =
      JsonFile::readObject(fs::path(MURMELVANE_SOURCE_DIR) / "resources" / "whisper-models.json");
  ASSERT_TRUE(json.isObject()) << json.error;
  const auto catalogue = WhisperModelCatalogue::fromJson(json.object);
  const std::vector<std::string> files = {"ggml-large-v3-turbo.bin",
                                          "ggml-large-v3.bin",
                                          "ggml-large-v3-turbo-q5_0.bin",
                                          "ggml-large-v2.bin",
                                          "ggml-small.bin",
                                          "ggml-base.bin",
                                          "ggml-tiny.bin"};
  for (const auto& file : files) {
    const auto entry = catalogue.file(file);
    ASSERT_TRUE(entry.has_value()) << file;
    EXPECT_TRUE(entry->isPinned()) << file;
  }
  const fs::path readme = fs::path(MURMELVANE_SOURCE_DIR) / "build/_deps/whisper.cpp/models/README.md";
  if (!fs::exists(readme)) GTEST_SKIP() << "whisper.cpp sources not fetched into build/_deps";
  std::ifstream in(readme);
  const std::regex row(R"(^\|\s*([a-z0-9.\-_]+)\s*\|[^|]*\|\s*`([0-9a-f]{40})`\s*\|)");
  std::map<std::string, std::string> published;
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_search(line, match, row)) published["ggml-" + match[1].str() + ".bin"] = match[2].str();
  }
  for (const auto& file : files) EXPECT_EQ(catalogue.file(file)->sha1, published[file]) << file;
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
  EXPECT_EQ(issue(), "ggml-tiny.bin does not match its checksum");
  std::string altered = good;
  altered[altered.size() / 2] ^= 0x5A;
  testing::writeFile(file, altered);
  EXPECT_EQ(issue(), "ggml-tiny.bin does not match its checksum");
  testing::writeFile(file, good);
  EXPECT_EQ(issue(), std::nullopt);
  EXPECT_EQ(WhisperModelStore::integrityIssue(folder, tinyId, WhisperModelCatalogue()),
            "no pinned checksum for ggml-tiny.bin");
  EXPECT_EQ(WhisperModelStore::integrityIssue(folder, tinyId, catalogueWith("")),
            "no pinned checksum for ggml-tiny.bin");

  // The SHA-256 recorded beside a verified download must still hold.
  testing::writeFile(folder / "ggml-tiny.bin.sha256", fixtureHashes().sha256 + "  ggml-tiny.bin\n");
  EXPECT_EQ(issue(), std::nullopt);
  testing::writeFile(folder / "ggml-tiny.bin.sha256", std::string(64, 'a') + "  ggml-tiny.bin\n");
  EXPECT_EQ(issue(), "ggml-tiny.bin does not match its recorded checksum");
  fs::remove(folder / "ggml-tiny.bin.sha256");

  // A link to a good file is not a model file of the folder.
  fs::rename(file, folder / "elsewhere.bin");
  fs::create_symlink(folder / "elsewhere.bin", file);
  EXPECT_EQ(issue(), "missing ggml-tiny.bin");
}

// Nobody can tell a broken download from a copy the user put there by hand: what fails the check is
// moved aside under a name that says why, never deleted, and what was wrong is described.
TEST(WhisperModelStoreTest, ACopyThatFailsItsCheckIsSetAsideUnderANameThatSaysWhy) {
  const std::string good = fixtureBytes();
  std::string altered = good;
  altered.back() ^= 0x5A;
  const auto alteredSha1 = [&] {
    TempDir scratch;
    testing::writeFile(scratch.path() / "f", altered);
    return *WhisperModelStore::sha1OfFile(scratch.path() / "f");
  }();
  const std::string pinned = fixtureHashes().sha1;
  enum class Form { altered, notAModel, empty, link, folder, goodWithBadRecord };
  struct Case {
    Form form;
    std::string asideAs;  // empty: nothing is set aside
    std::string description;
  };
  const std::vector<Case> cases = {
      {Form::altered, "ggml-tiny.bin.checksum-mismatch",
       " (" + std::to_string(altered.size()) + " bytes, SHA-1 " + alteredSha1 +
           ") does not match the pinned SHA-1 " + pinned + "; it was set aside as ggml-tiny.bin.checksum-mismatch, not deleted"},
      {Form::notAModel, "ggml-tiny.bin.not-a-model",
       " (16 bytes) is not a ggml model file; it was set aside as ggml-tiny.bin.not-a-model, not deleted"},
      {Form::empty, "ggml-tiny.bin.empty", " is empty; it was set aside as ggml-tiny.bin.empty, not deleted"},
      {Form::link, "ggml-tiny.bin.not-a-file",
       " is not a regular file; it was set aside as ggml-tiny.bin.not-a-file, not deleted"},
      {Form::folder, "ggml-tiny.bin.not-a-file",
       " is not a regular file; it was set aside as ggml-tiny.bin.not-a-file, not deleted"},
      {Form::goodWithBadRecord, "ggml-tiny.bin.checksum-mismatch",
       " (" + std::to_string(good.size()) +
           " bytes) has changed since it was downloaded and verified; it was set aside as "
           "ggml-tiny.bin.checksum-mismatch, not deleted"},
  };
  for (const Case& c : cases) {
    TempDir base;
    const fs::path folder = WhisperModelStore::modelFolder(base.path(), tinyId);
    const fs::path file = folder / "ggml-tiny.bin";
    fs::create_directories(folder);
    switch (c.form) {
      case Form::altered: testing::writeFile(file, altered); break;
      case Form::notAModel: testing::writeFile(file, "RIFF not a model"); break;
      case Form::empty: testing::writeFile(file, ""); break;
      case Form::link:
        testing::writeFile(base.path() / "real.bin", good);
        fs::create_symlink(base.path() / "real.bin", file);
        break;
      case Form::folder: fs::create_directories(file / "inside"); break;
      case Form::goodWithBadRecord:
        testing::writeFile(file, good);
        testing::writeFile(folder / "ggml-tiny.bin.sha256", std::string(64, 'a') + "  ggml-tiny.bin\n");
        break;
    }
    // A catalogue that pins nothing moves nothing: no download could replace the copy.
    EXPECT_EQ(WhisperModelStore::setAsideFailedCopy(base.path(), tinyId, WhisperModelCatalogue()), std::nullopt);
    EXPECT_TRUE(fs::exists(fs::symlink_status(file)));

    const auto aside = WhisperModelStore::setAsideFailedCopy(base.path(), tinyId, fixtureCatalogue());
    ASSERT_TRUE(aside.has_value()) << c.asideAs;
    EXPECT_EQ(aside->asideAs, folder / c.asideAs);
    EXPECT_EQ(aside->description(), "ggml-tiny.bin in " + folder.string() + c.description);
    EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << c.asideAs;
    EXPECT_FALSE(fs::exists(folder / "ggml-tiny.bin.sha256")) << c.asideAs;
    EXPECT_EQ(WhisperModelStore::setAsideCopies(folder, tinyId), std::vector<fs::path>{folder / c.asideAs});
    if (c.form == Form::altered) {
      EXPECT_EQ(testing::readFile(folder / c.asideAs), altered);
    }
    if (c.form == Form::link) {
      EXPECT_EQ(testing::readFile(base.path() / "real.bin"), good);  // the target stays
    }
    if (c.form == Form::folder) {
      EXPECT_TRUE(fs::is_directory(folder / c.asideAs / "inside"));
    }
  }

  // A second copy goes beside the first; a sound copy and an empty folder stay as they are.
  TempDir base;
  const fs::path folder = WhisperModelStore::modelFolder(base.path(), tinyId);
  EXPECT_EQ(WhisperModelStore::setAsideFailedCopy(base.path(), tinyId, fixtureCatalogue()), std::nullopt);
  fs::create_directories(folder);
  for (const char* expected : {"ggml-tiny.bin.not-a-model", "ggml-tiny.bin.not-a-model.2", "ggml-tiny.bin.not-a-model.3"}) {
    testing::writeFile(folder / "ggml-tiny.bin", "not a model, again");
    EXPECT_EQ(WhisperModelStore::setAsideFailedCopy(base.path(), tinyId, fixtureCatalogue())->asideAs, folder / expected);
  }
  testing::writeFile(folder / "ggml-tiny.bin.unrelated", "x");
  EXPECT_EQ(WhisperModelStore::setAsideCopies(folder, tinyId).size(), 3u);
  testing::writeFile(folder / "ggml-tiny.bin", good);
  EXPECT_EQ(WhisperModelStore::setAsideFailedCopy(base.path(), tinyId, fixtureCatalogue()), std::nullopt);
  EXPECT_EQ(testing::readFile(folder / "ggml-tiny.bin"), good);
}

TEST(WhisperModelStoreTest, RemovalStaysInsideTheRepositoryFolderAndNeverFollowsLinks) {
  TempDir base, outside;
  testing::writeFile(outside.path() / "keep.txt", "precious");
  const fs::path repository = WhisperModelStore::repositoryFolder(base.path());
  const fs::path model = WhisperModelStore::modelFolder(base.path(), tinyId);
  testing::writeFile(model / "ggml-tiny.bin", "x");

  EXPECT_FALSE(WhisperModelStore::removeModelFolder(base.path(), outside.path()));
  EXPECT_FALSE(WhisperModelStore::removeModelFolder(base.path(), repository / ".." / ".." / ".."));
  EXPECT_FALSE(WhisperModelStore::removeModelFolder(base.path(), repository / tinyId / ".." / ".."));
  EXPECT_FALSE(WhisperModelStore::removeModelFolder(base.path(), repository));
  EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
  EXPECT_TRUE(fs::exists(model / "ggml-tiny.bin"));

  // A model folder that is a link loses the link, never what it points to.
  const fs::path linked = repository / "openai_whisper-base";
  fs::create_directory_symlink(outside.path(), linked);
  EXPECT_TRUE(WhisperModelStore::removeModelFolder(base.path(), linked));
  EXPECT_FALSE(fs::exists(fs::symlink_status(linked)));
  EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));

  EXPECT_TRUE(WhisperModelStore::removeModelFolder(base.path(), model));
  EXPECT_FALSE(fs::exists(model));
  EXPECT_TRUE(WhisperModelStore::removeModelFolder(base.path(), model));  // already gone
}

TEST(WhisperModelStoreTest, ProgressGivesRateAndTimeLeftFromTheBytesThatArrived) {
  FakeClock clock;
  WhisperModelDownloadProgress::Meter meter(clock, 1000);
  auto first = meter.update(400);  // a resumed part: not speed
  EXPECT_EQ(first.receivedBytes, 400u);
  EXPECT_EQ(first.bytesPerSecond, 0);
  EXPECT_FALSE(first.secondsRemaining.has_value());
  EXPECT_DOUBLE_EQ(*first.fraction(), 0.4);
  clock.advance(std::chrono::milliseconds(2000));
  const auto later = meter.update(600);
  EXPECT_DOUBLE_EQ(later.bytesPerSecond, 100);
  EXPECT_DOUBLE_EQ(*later.secondsRemaining, 4);
  EXPECT_FALSE(later.finished);
  WhisperModelDownloadProgress::Meter unknown(clock, std::nullopt);
  EXPECT_FALSE(unknown.update(10).fraction().has_value());
}

class WhisperModelDownloadTest : public ::testing::Test {
 protected:
  const std::string hubPath = FakeModelHub::hubPath("ggml-tiny.bin");
  const std::string filePath = FakeModelHub::downloadPath("ggml-tiny.bin");

  FakeResponse announcement(const std::string& sha256, std::size_t size,
                            std::optional<std::string> location = std::nullopt) const {
    return FakeModelHub::announcement(sha256, size, location.value_or(filePath));
  }

  void serveFixture() { FakeModelHub::serve(server_, "ggml-tiny.bin", fixtureBytes()); }

  fs::path download(const WhisperModelCatalogue& catalogue) {
    HttpClient http;
    return WhisperModelStore::download(
        tinyId, base_.path(), catalogue, http, server_.baseURL() + "/",
        [this](const WhisperModelDownloadProgress& progress) { reports_.push_back(progress); });
  }
  fs::path folder() const { return WhisperModelStore::modelFolder(base_.path(), tinyId); }
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder(), error))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<RecordedRequest> requestsFor(const std::string& path) const {
    std::vector<RecordedRequest> found;
    for (auto& request : server_.requests()) {
      if (request.path == path) found.push_back(request);
    }
    return found;
  }

  TempDir base_;
  FakeHttpServer server_;
  std::vector<WhisperModelDownloadProgress> reports_;
};

TEST_F(WhisperModelDownloadTest, AGoodFileIsVerifiedRecordedAndMovedIntoPlace) {
  serveFixture();
  const auto catalogue = fixtureCatalogue();

  EXPECT_EQ(download(catalogue), folder());
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ggml-tiny.bin", "ggml-tiny.bin.sha256"}));
  EXPECT_EQ(testing::readFile(folder() / "ggml-tiny.bin.sha256"),
            fixtureHashes().sha256 + "  ggml-tiny.bin\n");
  EXPECT_EQ(WhisperModelStore::integrityIssue(folder(), tinyId, catalogue), std::nullopt);

  // The hub is asked without following its redirect; the file comes from the download host.
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[0].path, hubPath);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].path, filePath);
  EXPECT_FALSE(requests[1].header("Range").has_value());

  ASSERT_FALSE(reports_.empty());
  EXPECT_TRUE(reports_.back().finished);
  EXPECT_EQ(reports_.back().receivedBytes, fixtureBytes().size());
  EXPECT_EQ(reports_.back().totalBytes, fixtureBytes().size());
  for (std::size_t i = 1; i < reports_.size(); ++i)
    EXPECT_GE(reports_[i].receivedBytes, reports_[i - 1].receivedBytes);
}

TEST_F(WhisperModelDownloadTest, ACutConnectionKeepsThePartialFileAndTheNextAttemptResumesIt) {
  const std::string bytes = fixtureBytes();
  const std::size_t cutAt = bytes.size() / 3;
  server_.on("HEAD", hubPath, announcement(fixtureHashes().sha256, bytes.size()));
  server_.on("GET", filePath, FakeResponse::cut(200, bytes, cutAt));
  EXPECT_THROW(download(fixtureCatalogue()), HttpError);
  // Never a partial file under the final name.
  EXPECT_EQ(folderEntries(), std::vector<std::string>{".ggml-tiny.bin.partial"});
  const auto kept = fs::file_size(folder() / ".ggml-tiny.bin.partial");
  EXPECT_GT(kept, 0u);
  EXPECT_LE(kept, cutAt);

  serveFixture();
  reports_.clear();
  download(fixtureCatalogue());
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ggml-tiny.bin", "ggml-tiny.bin.sha256"}));
  const auto gets = requestsFor(filePath);
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[1].header("Range"), "bytes=" + std::to_string(kept) + "-");
  // The resumed part counts in the bytes received, not in the rate.
  ASSERT_FALSE(reports_.empty());
  EXPECT_GE(reports_.front().receivedBytes, kept);
}

TEST_F(WhisperModelDownloadTest, APartialFilePlantedAsALinkNeverRedirectsTheDownload) {
  serveFixture();
  TempDir elsewhere;
  const fs::path target = elsewhere.path() / "precious.txt";
  testing::writeFile(target, "outside the data folder");
  fs::create_directories(folder());
  fs::create_symlink(target, folder() / ".ggml-tiny.bin.partial");
  try {
    download(fixtureCatalogue());
    FAIL() << "no error";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.description(), "Could not save the response. Could not write " +
                                       (folder() / ".ggml-tiny.bin.partial").string() +
                                       ": it is a symbolic link, which is not followed here.");
    ASSERT_NE(error.underlying(), nullptr);
    EXPECT_EQ(error.underlying()->code(), ELOOP) << error.debugDescription();
  }
  EXPECT_EQ(testing::readFile(target), "outside the data folder");
  EXPECT_EQ(folderEntries(), std::vector<std::string>{".ggml-tiny.bin.partial"});
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder() / ".ggml-tiny.bin.partial")));
}

TEST_F(WhisperModelDownloadTest, AHostThatIgnoresTheRangeStartsTheFileAgain) {
  const std::string bytes = fixtureBytes();
  testing::writeFile(folder() / ".ggml-tiny.bin.partial", bytes.substr(0, 5000));
  server_.on("HEAD", hubPath, announcement(fixtureHashes().sha256, bytes.size()));
  auto whole = FakeResponse::text(200, bytes, "application/octet-stream");
  whole.ignoreRange = true;
  server_.on("GET", filePath, whole);
  download(fixtureCatalogue());
  EXPECT_EQ(requestsFor(filePath).back().header("Range"), "bytes=5000-");
  EXPECT_EQ(testing::readFile(folder() / "ggml-tiny.bin"), bytes);
}

TEST_F(WhisperModelDownloadTest, ABadDownloadIsRefusedAndLeavesNoFileUnderTheFinalName) {
  const std::string bytes = fixtureBytes();
  const auto hashes = fixtureHashes();
  std::string altered = bytes;
  altered[1000] ^= 0x01;
  const auto alteredHashes = [&] {
    TempDir scratch;
    testing::writeFile(scratch.path() / "f", altered);
    return *WhisperModelStore::hashesOfFile(scratch.path() / "f");
  }();
  FakeResponse noChecksum;
  noChecksum.status = 302;
  noChecksum.headers = {{"Location", filePath}, {"X-Linked-Size", std::to_string(bytes.size())}};
  struct Case {
    const char* name;
    FakeResponse hub;
    FakeResponse file;
    WhisperModelCatalogue catalogue;
    WhisperModelError::Code code;
    bool fileRequested;
  };
  const std::vector<Case> cases = {
      // The hub and the file agree, but the file is not the one whisper.cpp published.
      {"wrong SHA-1", announcement(alteredHashes.sha256, bytes.size()), FakeResponse::text(200, altered),
       fixtureCatalogue(), WhisperModelError::checksumMismatch, true},
      // The file is the published one, but not what the hub announced.
      {"wrong announced SHA-256", announcement(std::string(64, 'b'), bytes.size()),
       FakeResponse::text(200, bytes), fixtureCatalogue(), WhisperModelError::checksumMismatch, true},
      {"no announced checksum", noChecksum, FakeResponse::text(200, bytes), fixtureCatalogue(),
       WhisperModelError::downloadFailed, false},
      {"longer than announced", announcement(hashes.sha256, bytes.size() - 10),
       FakeResponse::text(200, bytes), fixtureCatalogue(), WhisperModelError::incomplete, true},
      {"missing on the hub", FakeResponse::text(404, "Entry not found"), FakeResponse::text(200, bytes),
       fixtureCatalogue(), WhisperModelError::downloadFailed, false},
      {"redirect to plain http elsewhere",
       announcement(hashes.sha256, bytes.size(), "http://files.example.com/ggml-tiny.bin"),
       FakeResponse::text(200, bytes), fixtureCatalogue(), WhisperModelError::downloadFailed, false},
      {"missing on the download host", announcement(hashes.sha256, bytes.size()),
       FakeResponse::text(403, "denied"), fixtureCatalogue(), WhisperModelError::downloadFailed, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.on("HEAD", hubPath, c.hub);
    server_.on("GET", filePath, c.file);
    const auto before = requestsFor(filePath).size();
    try {
      download(c.catalogue);
      FAIL() << "no error";
    } catch (const WhisperModelError& error) {
      EXPECT_EQ(error.code(), c.code) << error.description();
    }
    EXPECT_TRUE(folderEntries().empty()) << ::testing::PrintToString(folderEntries());
    EXPECT_EQ(requestsFor(filePath).size() > before, c.fileRequested);
  }
}

TEST_F(WhisperModelDownloadTest, AFileWithoutAPinnedChecksumIsNotRequested) {
  serveFixture();
  try {
    download(WhisperModelCatalogue());
    FAIL() << "no error";
  } catch (const WhisperModelError& error) {
    EXPECT_EQ(error.code(), WhisperModelError::notPinned);
    EXPECT_NE(error.description().find("ggml-tiny.bin"), std::string::npos);
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WhisperModelDownloadTest, EnsuringADamagedModelReplacesItButKeepsAPartialDownload) {
  serveFixture();
  testing::writeFile(folder() / "ggml-tiny.bin", "damaged");
  testing::writeFile(folder() / "ggml-tiny.bin.sha256", std::string(64, 'c') + "  ggml-tiny.bin\n");
  testing::writeFile(folder() / ".ggml-tiny.bin.partial", fixtureBytes().substr(0, 4096));
  HttpClient http;
  const auto result =
      WhisperModelStore::ensureDownloaded(tinyId, base_.path(), fixtureCatalogue(), http, server_.baseURL());
  EXPECT_EQ(result, folder());
  EXPECT_EQ(WhisperModelStore::integrityIssue(folder(), tinyId, fixtureCatalogue()), std::nullopt);
  EXPECT_EQ(requestsFor(filePath).back().header("Range"), "bytes=4096-");
  // The damaged copy was set aside, not deleted.
  EXPECT_EQ(testing::readFile(folder() / "ggml-tiny.bin.not-a-model"), "damaged");

  // Complete: nothing is asked of the hub again.
  const auto asked = server_.requests().size();
  WhisperModelStore::ensureDownloaded(tinyId, base_.path(), fixtureCatalogue(), http, server_.baseURL());
  EXPECT_EQ(server_.requests().size(), asked);
  EXPECT_THROW(WhisperModelStore::ensureDownloaded("openai_whisper-../x", base_.path(), fixtureCatalogue(),
                                                   http, server_.baseURL()),
               WhisperModelError);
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
