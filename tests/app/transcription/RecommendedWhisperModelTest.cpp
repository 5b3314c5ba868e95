// The recommended Whisper model: the engine's id against the catalogue, the default when there is no
// recommendation or the catalogue lacks it, and the bare id when the catalogue lacks both.
#include "app/transcription/RecommendedWhisperModel.h"

#include <gtest/gtest.h>

#include "app/transcription/WhisperService.h"
#include "app/transcription/WhisperServiceModel.h"
#include "platform/MainThread.h"
#include "platform/TempDir.h"

namespace murmelvane::app {
namespace {

TEST(RecommendedWhisperModelTest, ChoosesFromTheCatalogue) {
  const auto& catalogue = WhisperModelVariant::catalogue();
  const std::vector<WhisperModelVariant> withoutDefault = {
      {"openai_whisper-small", "Small", "~500 MB", "Good balance of speed and quality"}};
  const std::vector<WhisperModelVariant> none = {};
  struct Case {
    const char* name;
    std::optional<std::string> recommendation;
    const std::vector<WhisperModelVariant>* models;
    RecommendedWhisperModel expected;
  };
  const std::vector<Case> cases = {
      {"no recommendation yet", std::nullopt, &catalogue,
       {"openai_whisper-large-v3-v20240930", "Large V3 Turbo", "~1.5 GB - Best balance of accuracy and speed"}},
      {"a catalogue model", "openai_whisper-large-v3-v20240930_626MB", &catalogue,
       {"openai_whisper-large-v3-v20240930_626MB", "Large V3 Turbo (Compressed)",
        "~626 MB - Great quality, less disk space"}},
      {"the last catalogue model", "openai_whisper-tiny", &catalogue,
       {"openai_whisper-tiny", "Tiny", "~75 MB - Fastest, lowest quality"}},
      // An unknown id is never offered: the default entry stands in, not the id.
      {"an id the catalogue lacks", "openai_whisper-huge-v9", &catalogue,
       {"openai_whisper-large-v3-v20240930", "Large V3 Turbo", "~1.5 GB - Best balance of accuracy and speed"}},
      {"ids are exact", "OPENAI_WHISPER-SMALL", &catalogue,
       {"openai_whisper-large-v3-v20240930", "Large V3 Turbo", "~1.5 GB - Best balance of accuracy and speed"}},
      {"neither id in a catalogue", "openai_whisper-huge-v9", &withoutDefault,
       {"openai_whisper-huge-v9", "openai_whisper-huge-v9", RecommendedWhisperModel::engineRecommendationDetail}},
      // The name still comes from the built-in names when the given list lacks the id.
      {"a known id in an empty list", "openai_whisper-base", &none,
       {"openai_whisper-base", "Base", RecommendedWhisperModel::engineRecommendationDetail}},
      {"no recommendation and an empty list", std::nullopt, &none,
       {"openai_whisper-large-v3-v20240930", "Large V3 Turbo", RecommendedWhisperModel::engineRecommendationDetail}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = RecommendedWhisperModel::recommended(c.recommendation, *c.models);
    EXPECT_EQ(got.id, c.expected.id);
    EXPECT_EQ(got.name, c.expected.name);
    EXPECT_EQ(got.detail, c.expected.detail);
  }
}

TEST(RecommendedWhisperModelTest, FollowsTheServicesPublishedRecommendation) {
  platform::MainThread::pump();
  platform::TempDir settings;
  platform::TempDir data;
  platform::Preferences preferences("test.recommended-model", settings.path());
  WhisperService::Dependencies d;
  d.preferences = &preferences;
  d.dataDirectory = [&] { return data.path(); };
  platform::TaskRoot tasks;
  d.tasks = tasks;
  WhisperService service(std::move(d));
  WhisperServiceModel model(service);
  ASSERT_TRUE(model.recommendedModelId().has_value());
  const auto* entry = WhisperModelVariant::find(*model.recommendedModelId());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(RecommendedWhisperModel::recommended(model),
            (RecommendedWhisperModel{entry->id, entry->displayName, entry->size + " - " + entry->description}));
}

}  // namespace
}  // namespace murmelvane::app
