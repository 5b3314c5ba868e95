// label: ui
// The recommended-setup card over the real preferences and a real Whisper service fed by a loopback
// model hub (every catalogue file is the fixture model; loading hands out a scripted decoder, or
// fails on demand): the main button's titles through the card's states, the one-press setup that
// downloads, selects and loads, the select button that changes only the model, a download of the
// recommended model seen while it runs, the three failures with their texts and preferences, and
// the Recording page's rule for hiding the card.
#include "app/onboarding/HybridModeRecommendationModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "app/support/QtTestLoop.h"
#include "app/transcription/WhisperService.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/FakeHttpServer.h"
#include "support/FakeModelHub.h"
#include "support/ui/LoopbackWhisperFixture.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

using murmelvane::testing::FakeModelHub;
using murmelvane::testing::FakeResponse;
using murmelvane::testing::runUntil;
using platform::WhisperModelStore;

class HybridCardFixture : public murmelvane::testing::LoopbackWhisperFixture {
 protected:
  HybridCardFixture() {
    card_ = std::make_unique<HybridModeRecommendationModel>(preferencesModel_, *whisper_, choices_);
    recommended_ = card_->recommended().id;
    // Another model than the recommended one, for the "another model" cases.
    other_ = recommended_ == "openai_whisper-tiny" ? "openai_whisper-base" : "openai_whisper-tiny";
  }
  ~HybridCardFixture() override { card_.reset(); }

  std::string recommendedFile() const { return WhisperModelStore::ggmlFileName(recommended_).value(); }
  std::string mode() const { return preferences_.stringValue("processing_mode").value_or("<none>"); }
  std::string model() const { return preferences_.stringValue("whisper_model").value_or("<none>"); }

  std::unique_ptr<HybridModeRecommendationModel> card_;
  std::string recommended_;
  std::string other_;
};

TEST_F(HybridCardFixture, OnePressDownloadsSelectsAndLoadsAndTheTitlesFollow) {
  HybridModeRecommendationModel& card = *card_;
  const auto* entry = WhisperModelVariant::find(recommended_);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(card.sentence(), QString::fromStdString("Install " + entry->displayName +
                                                    ", then use local transcript with AI recap from text."));
  EXPECT_EQ(card.modelRowDetail(),
            QString::fromStdString(entry->displayName + " - " + entry->size + " - " + entry->description));
  EXPECT_EQ(card.primaryButtonTitle(), "Download and Use Hybrid");
  EXPECT_EQ(card.primaryButtonSymbol(), "arrow.down.circle");
  EXPECT_FALSE(card.isSetUp()) << "the default mode shows the card";
  EXPECT_FALSE(card.showsSelectButton());

  // The download runs slowly enough to be seen.
  server_.on("GET", FakeModelHub::downloadPath(recommendedFile()), [this](const murmelvane::testing::RecordedRequest& r) {
    FakeResponse answer = FakeModelHub::ranged(bytes_, r);
    answer.pauses.push_back({answer.body.size() / 2, std::chrono::milliseconds(1500)});
    return answer;
  });
  card.runRecommendedSetup();
  ASSERT_TRUE(runUntil([&] { return card.isDownloadingRecommendedModel(); }));
  EXPECT_EQ(card.primaryButtonTitle(), "Downloading...");
  EXPECT_FALSE(card.buttonsEnabled());
  card.runRecommendedSetup();  // ignored while it downloads
  EXPECT_EQ(mode(), "<none>") << "nothing is written before the download ends";

  ASSERT_TRUE(runUntil([&] { return card.isLoaded() && !card.isLoadingModel(); }, 60000));
  EXPECT_EQ(mode(), "hybrid");
  EXPECT_EQ(model(), recommended_);
  EXPECT_EQ(card.primaryButtonTitle(), "Ready");
  EXPECT_EQ(card.primaryButtonSymbol(), "checkmark.circle.fill");
  EXPECT_TRUE(card.isSetUp());
  EXPECT_TRUE(card.setupError().isEmpty());

  // Another model selected: the card shows again and offers both buttons.
  preferencesModel_.setWhisperModel(QString::fromStdString(other_));
  EXPECT_FALSE(card.isSetUp());
  EXPECT_EQ(card.primaryButtonTitle(), "Use Recommended Model");
  EXPECT_TRUE(card.showsSelectButton());
  preferencesModel_.setProcessingMode("Hybrid");
  murmelvane::testing::processPosted();
  EXPECT_EQ(card.primaryButtonTitle(), "Use Hybrid") << "a mode this version does not know is the audio recap";
  EXPECT_EQ(card.primaryButtonSymbol(), "arrow.triangle.2.circlepath");
  card.selectRecommendedModel();
  EXPECT_EQ(model(), recommended_);
  EXPECT_EQ(mode(), "Hybrid") << "the select button leaves the mode";

  // Another model loaded: the title asks for the load.
  preferencesModel_.setProcessingMode("hybrid");
  download(other_);
  load(other_);
  EXPECT_EQ(card.primaryButtonTitle(), "Load Model");
  EXPECT_EQ(card.primaryButtonSymbol(), "cpu");
  card.runRecommendedSetup();
  ASSERT_TRUE(runUntil([&] { return card.isLoaded() && !card.isLoadingModel(); }, 60000));
}

TEST_F(HybridCardFixture, FailuresShowInTheCardWithThePreferencesAsTheyWere) {
  HybridModeRecommendationModel& card = *card_;
  preferencesModel_.setProcessingMode("whisper");
  preferencesModel_.setWhisperModel(QString::fromStdString(other_));

  server_.on("GET", FakeModelHub::downloadPath(recommendedFile()), FakeResponse::text(500, "down"));
  card.runRecommendedSetup();
  ASSERT_TRUE(runUntil([&] { return !card.setupError().isEmpty(); }, 60000));
  EXPECT_TRUE(card.setupError().startsWith("Could not finish Whisper setup: ")) << card.setupError().toStdString();
  EXPECT_FALSE(card.isLoadingModel());
  EXPECT_EQ(mode(), "whisper");
  EXPECT_EQ(model(), other_);

  // The next press clears the line; the download works now, the load does not.
  FakeModelHub::serve(server_, recommendedFile(), bytes_);
  failLoads_ = true;
  card.runRecommendedSetup();
  EXPECT_TRUE(card.setupError().isEmpty());
  ASSERT_TRUE(runUntil([&] { return !card.setupError().isEmpty(); }, 60000));
  EXPECT_TRUE(card.setupError().startsWith("Downloaded Whisper, but could not load it yet: "))
      << card.setupError().toStdString();
  EXPECT_FALSE(card.isLoadingModel());
  EXPECT_EQ(mode(), "hybrid");
  EXPECT_EQ(model(), recommended_);

  preferencesModel_.setWhisperModel(QString::fromStdString(other_));
  card.selectRecommendedModel();
  ASSERT_TRUE(runUntil([&] { return card.setupError().startsWith("Could not load Whisper model: "); }, 60000));
  EXPECT_FALSE(card.isLoadingModel());
  EXPECT_EQ(model(), recommended_);
  EXPECT_TRUE(card.isSetUp()) << "the page hides the card even though the load failed";
}

// A change of the preferences, of the service or of the card's own setup announces only the
// properties whose values it changed, the button's title and symbol once through their one signal;
// a change that moves no value of the card announces nothing.
TEST_F(HybridCardFixture, AChangeAnnouncesOnlyWhatItChanged) {
  HybridModeRecommendationModel& card = *card_;
  preferencesModel_.setProcessingMode("whisper");
  preferencesModel_.setWhisperModel(QString::fromStdString(other_));
  download(recommended_);
  download(other_);
  murmelvane::testing::processPosted();
  ASSERT_EQ(card.primaryButtonTitle(), "Use Hybrid");
  murmelvane::testing::NotifySpy spy(card, HybridModeRecommendationModel::staticMetaObject);
  const auto deleteModel = [&](const std::string& id) {
    bool done = false;
    whisper_->deleteModel(id, [&](std::shared_ptr<const Error> error) {
      EXPECT_EQ(error, nullptr);
      done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
  };
  const auto settled = [&] { ASSERT_TRUE(runUntil([&] { return !card.isLoadingModel(); }, 60000)); };

  // In order, each from where the one before left the card.
  const murmelvane::testing::AnnouncedStep steps[] = {
      {"the same model again", [&] { preferencesModel_.setWhisperModel(QString::fromStdString(other_)); }, {}},
      {"hybrid", [&] { preferencesModel_.setProcessingMode("hybrid"); }, {"isHybridChanged", "primaryButtonChanged"}},
      {"another model loaded", [&] { load(other_); }, {}},
      {"the recommended model chosen", [&] { preferencesModel_.setWhisperModel(QString::fromStdString(recommended_)); },
       {"isSelectedChanged", "showsSelectButtonChanged", "primaryButtonChanged", "isSetUpChanged"}},
      {"the select button, the load failing", [&] {
         failLoads_ = true;
         card.selectRecommendedModel();
         settled();
       }, {"isLoadingModelChanged", "buttonsEnabledChanged", "setupErrorChanged"}},
      {"the select button again", [&] {
         failLoads_ = false;
         card.selectRecommendedModel();
         settled();
       }, {"setupErrorChanged", "isLoadingModelChanged", "buttonsEnabledChanged", "isLoadedChanged",
           "primaryButtonChanged"}},
      {"the select button with the model loaded", [&] { card.selectRecommendedModel(); }, {}},
      {"the other model deleted", [&] { deleteModel(other_); }, {}},
      {"the Whisper mode", [&] { preferencesModel_.setProcessingMode("whisper"); },
       {"isHybridChanged", "primaryButtonChanged", "isSetUpChanged"}},
  };
  // Each change runs what it posts: the preferences announce their writes a moment later.
  for (const auto& step : steps)
    EXPECT_EQ(spy.duringAndPosted(step.change), step.announced) << step.what;
  // The setup's error line came and went; the title and the symbol moved together at each step.
  EXPECT_TRUE(card.setupError().isEmpty());
  EXPECT_EQ(spy.count("primaryButtonChanged"), 1);
  EXPECT_EQ(card.primaryButtonTitle(), "Use Hybrid");
}

TEST(HybridCardPercentTest, TheProgressIsCutNeverRoundedUp) {
  EXPECT_EQ(HybridModeRecommendationModel::percentText(0.999), "99%");
  EXPECT_EQ(HybridModeRecommendationModel::percentText(1), "100%");
  EXPECT_EQ(HybridModeRecommendationModel::percentText(std::nan("")), "0%");
}

}  // namespace
}  // namespace murmelvane::app
