// The tool's model choice, completeness checks, recorded model paths and preparation with a download
// from a loopback hub serving the tiny fixture model.
// label: integration
#include "cli/transcribe/CLIWhisperModels.h"

#include <gtest/gtest.h>

#include "platform/Preferences.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/FakeHttpServer.h"
#include "support/FakeModelHub.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Preferences;
using platform::WhisperModelStore;

class CLIWhisperModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto sha1 = WhisperModelStore::sha1OfFile(testing::tinyWhisperModelPath());
    platform::Json files = platform::Json::object();
    // Every built-in file is pinned to the fixture, so any model id can be "installed" here.
    for (const char* name : {"ggml-tiny.bin", "ggml-base.bin", "ggml-small.bin", "ggml-large-v3-turbo.bin",
                             "ggml-medium.bin", "ggml-zeta.bin", "ggml-alpha.bin"}) {
      files[name] = {{"sha1", *sha1}};
    }
    catalogue_ = home_.writeFile("catalogue.json", platform::Json{{"files", files}}.dump());
    catalogueVariable_.emplace(platform::WhisperModelCatalogue::overrideVariable, catalogue_.string());
  }

  // Puts a complete copy of the fixture where the model id's folder is.
  void install(const std::string& id) {
    const auto file = WhisperModelStore::modelFile(CLIWhisperModels::expectedModelFolder(id), id);
    fs::create_directories(file->parent_path());
    fs::copy_file(testing::tinyWhisperModelPath(), *file, fs::copy_options::overwrite_existing);
  }

  testing::TemporaryHome home_;
  fs::path catalogue_;
  std::optional<testing::ScopedEnvironment> catalogueVariable_;
};

TEST_F(CLIWhisperModelsTest, RequestedNamesResolveByAliasIdOrPrefix) {
  struct Case {
    std::optional<std::string> requested;
    std::string id, displayName, size;
  };
  for (const auto& c : std::vector<Case>{
           {"large-v3-turbo", "openai_whisper-large-v3-v20240930", "Large V3 Turbo", "~1.5 GB"},
           {"  tiny \n", "openai_whisper-tiny", "Tiny", "~75 MB"},
           {"openai_whisper-large-v3-v20240930_626MB", "openai_whisper-large-v3-v20240930_626MB",
            "Large V3 Turbo (Compressed)", "~626 MB"},
           {"distil-whisper_distil-large-v3", "distil-whisper_distil-large-v3",
            "distil-whisper_distil-large-v3", "unknown size"},
           {std::nullopt, "openai_whisper-large-v3-v20240930", "Large V3 Turbo", "~1.5 GB"},
           {"   ", "openai_whisper-large-v3-v20240930", "Large V3 Turbo", "~1.5 GB"}}) {
    const auto plan = CLIWhisperModels::resolve(c.requested);
    EXPECT_EQ(plan, (CLIWhisperModels::ModelPlan{c.id, c.displayName, c.size}))
        << c.requested.value_or("none");
  }
  for (const char* name :
       {"Large-V3-Turbo", "medium", "whisper-tiny", "openai_whisper-../../etc", "distil-whisper_a/b"}) {
    try {
      CLIWhisperModels::resolve(std::string(name));
      FAIL() << name;
    } catch (const CLIWhisperModelError& error) {
      EXPECT_EQ(error.description(), std::string("Unknown Whisper model: ") + name +
                                         ". Use tiny, base, small, large-v2, large-v3-turbo, large-v3, or a "
                                         "whisper.cpp model id.");
    }
  }
}

TEST_F(CLIWhisperModelsTest, WithoutARequestTheChoiceFollowsThePreferencesThenTheDisk) {
  Preferences app(Preferences::appDomain);
  Preferences tool(Preferences::cliDomain);
  install("openai_whisper-small");
  install("openai_whisper-base");
  // Nothing chosen: the preference order picks small over base.
  EXPECT_EQ(CLIWhisperModels::resolve(std::nullopt).id, "openai_whisper-small");
  // The tool's own choice, when complete.
  tool.set(CLIWhisperModels::modelKey, "openai_whisper-base");
  EXPECT_EQ(CLIWhisperModels::resolve(std::nullopt).id, "openai_whisper-base");
  // The application's choice wins when its model is on disk; not when it is missing.
  app.set(CLIWhisperModels::modelKey, "openai_whisper-tiny");
  EXPECT_EQ(CLIWhisperModels::resolve(std::nullopt).id, "openai_whisper-base");
  install("openai_whisper-tiny");
  EXPECT_EQ(CLIWhisperModels::resolve(std::nullopt).id, "openai_whisper-tiny");
}

TEST_F(CLIWhisperModelsTest, DownloadedModelsSkipHiddenCorruptAndIncompleteFolders) {
  install("openai_whisper-zeta");
  install("openai_whisper-alpha");
  const fs::path repository = WhisperModelStore::repositoryFolder(CLIWhisperModels::modelsBaseDirectory());
  fs::create_directories(repository / "openai_whisper-medium");  // empty: incomplete
  fs::copy(repository / "openai_whisper-alpha", repository / "openai_whisper-alpha.corrupt");
  fs::copy(repository / "openai_whisper-alpha", repository / ".openai_whisper-alpha");
  auto ids = CLIWhisperModels::downloadedModelIds();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"openai_whisper-alpha", "openai_whisper-zeta"}));
  // Neither is built in: the alphabetically smaller is taken.
  EXPECT_EQ(CLIWhisperModels::resolve(std::nullopt).id, "openai_whisper-alpha");
}

TEST_F(CLIWhisperModelsTest, PrepareRecordsTheFolderAndDownloadsOnlyWhatIsMissing) {
  testing::FakeHttpServer hub;
  testing::FakeModelHub::serve(hub, "ggml-tiny.bin", testing::readFile(testing::tinyWhisperModelPath()));
  testing::ScopedEnvironment hubVariable(WhisperModelStore::hubURLVariable, hub.baseURL());
  const auto plan = CLIWhisperModels::resolve(std::string("tiny"));
  EXPECT_FALSE(CLIWhisperModels::isDownloaded(plan));

  // A broken copy is replaced.
  const fs::path folder = CLIWhisperModels::expectedModelFolder(plan.id);
  testing::writeFile(folder / "ggml-tiny.bin", "lmgg truncated");
  std::vector<platform::WhisperModelDownloadProgress> reports;
  const auto prepared = CLIWhisperModels::prepare(
      plan, true,
      [&](const platform::WhisperModelDownloadProgress& progress) { reports.push_back(progress); });
  EXPECT_EQ(prepared.folderURL, folder);
  EXPECT_EQ(prepared.displayName, "Tiny");
  EXPECT_TRUE(CLIWhisperModels::isDownloaded(plan));
  EXPECT_EQ(hub.requests().size(), 2u);  // the announcement, then the file
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(reports.back().finished);
  for (const char* domain : {Preferences::appDomain, Preferences::cliDomain}) {
    const auto paths = Preferences(domain).dictionaryValue(CLIWhisperModels::modelPathsKey);
    ASSERT_TRUE(paths.has_value()) << domain;
    EXPECT_EQ(paths->at(plan.id), folder.string());
  }
  // Complete now: nothing more is fetched.
  CLIWhisperModels::prepare(plan, false);
  EXPECT_EQ(hub.requests().size(), 2u);
}

TEST_F(CLIWhisperModelsTest, AFileThatCannotBeVerifiedIsNeitherUsedNorDeleted) {
  testing::FakeHttpServer hub;
  testing::ScopedEnvironment hubVariable(WhisperModelStore::hubURLVariable, hub.baseURL());
  // Large V2 is not in this catalogue: the user's own copy stays, and nothing is fetched.
  const auto plan = CLIWhisperModels::resolve(std::string("openai_whisper-large-v2"));
  const fs::path file = CLIWhisperModels::expectedModelFolder(plan.id) / "ggml-large-v2.bin";
  fs::create_directories(file.parent_path());
  fs::copy_file(testing::tinyWhisperModelPath(), file);
  try {
    CLIWhisperModels::prepare(plan, false);
    FAIL() << "no error";
  } catch (const CLIWhisperModelError& error) {
    EXPECT_EQ(error.description(),
              "Whisper model openai_whisper-large-v2 is incomplete or corrupted (no pinned "
              "checksum for ggml-large-v2.bin).");
  }
  EXPECT_TRUE(fs::exists(file));
  fs::remove(file);
  EXPECT_THROW(CLIWhisperModels::prepare(plan, false), platform::WhisperModelError);
  EXPECT_TRUE(hub.requests().empty());
}

}  // namespace
}  // namespace murmelvane::cli
