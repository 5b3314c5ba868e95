// The application's downloaded models: discovery of complete folders, the validated record in the
// preferences, models that cannot load left out, and which model a transcription uses.
// label: integration
#include "core/transcription/WhisperModelLibrary.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/TempDir.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane {
namespace {

namespace fs = std::filesystem;
using platform::WhisperModelCatalogue;
using platform::WhisperModelStore;

TEST(WhisperModelLibraryTest, TheModelInUseFollowsPreferenceSelectionDefaultAndCatalogueOrder) {
  const std::string turbo = "openai_whisper-large-v3-v20240930";
  const std::string small = "openai_whisper-small";
  const std::string tiny = "openai_whisper-tiny";
  struct Case {
    std::optional<std::string> preferred, selected;
    std::set<std::string> downloaded;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {small, tiny, {small, tiny}, small},
      {std::nullopt, tiny, {small, tiny}, tiny},
      {std::nullopt, std::nullopt, {turbo, tiny}, turbo},
      {std::nullopt, "openai_whisper-base", {tiny, small}, small},  // catalogue order, not name order
      {std::nullopt, std::nullopt, {"zz-custom", "aa-custom"}, "aa-custom"},
      {std::nullopt, small, {}, small},
      {std::nullopt, std::nullopt, {}, turbo},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WhisperModelLibrary::resolvedModelId(c.preferred, c.selected, c.downloaded), c.expected);
}

TEST(WhisperModelLibraryTest, RefreshKeepsCompleteFoldersRecordsThemAndLeavesOutExcludedModels) {
  platform::TempDir data;
  platform::TempDir settings;
  platform::Preferences preferences("test.library", settings.path());
  const auto fixture = WhisperModelStore::hashesOfFile(testing::tinyWhisperModelPath()).value();
  const auto catalogue = WhisperModelCatalogue::fromJson(platform::Json{
      {"files", {{"ggml-tiny.bin", {{"sha1", fixture.sha1}}}, {"ggml-base.bin", {{"sha1", fixture.sha1}}}}}});
  WhisperModelLibrary library(
      preferences, [&] { return data.path(); }, catalogue);
  EXPECT_EQ(library.modelsBase(), data.path() / "whisper-models");

  // A complete tiny model where the library expects it; a base folder holding a truncated file.
  const fs::path tinyFolder = library.expectedModelFolder("openai_whisper-tiny");
  fs::create_directories(tinyFolder);
  fs::copy_file(testing::tinyWhisperModelPath(), tinyFolder / "ggml-tiny.bin");
  const fs::path baseFolder = data.path() / "elsewhere" / "base";
  fs::create_directories(baseFolder);
  std::ofstream(baseFolder / "ggml-base.bin") << "truncated";
  WhisperModelPaths::write(preferences, {{"openai_whisper-base", baseFolder.string()},
                                         {"openai_whisper-small", (data.path() / "gone").string()}});

  // Without validation the record is taken as it stands.
  EXPECT_EQ(library.refreshDownloadedModels(false).downloadedModels,
            (std::set<std::string>{"openai_whisper-base", "openai_whisper-small"}));

  const auto refresh = library.refreshDownloadedModels(true);
  EXPECT_EQ(refresh.downloadedModels, (std::set<std::string>{"openai_whisper-tiny"}));
  ASSERT_EQ(refresh.warnings.size(), 1u);
  EXPECT_EQ(refresh.warnings[0],
            "⚠️ Ignoring incomplete Whisper model openai_whisper-base at " + baseFolder.string());
  EXPECT_EQ(library.storedModelPaths(),
            (WhisperModelPaths::Paths{{"openai_whisper-tiny", tinyFolder.string()}}));
  EXPECT_TRUE(fs::exists(baseFolder / "ggml-base.bin"));  // nothing is deleted

  // A model that could not load stays out until the caller stops excluding it.
  const auto excluded = library.refreshDownloadedModels(
      true, [](const std::string& id) { return id == "openai_whisper-tiny"; });
  EXPECT_TRUE(excluded.downloadedModels.empty());
  EXPECT_TRUE(library.storedModelPaths().empty());
  EXPECT_EQ(library.refreshDownloadedModels(true).downloadedModels,
            (std::set<std::string>{"openai_whisper-tiny"}));
}

}  // namespace
}  // namespace murmelvane
