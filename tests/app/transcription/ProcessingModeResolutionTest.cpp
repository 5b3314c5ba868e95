// How the stored processing mode becomes a recording's mode, and the estimate history loaded off the
// main thread.
#include "app/transcription/ProcessingModeResolution.h"

#include <gtest/gtest.h>

#include "app/transcription/ProcessingEstimates.h"
#include "platform/MainThread.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

TEST(ProcessingModeResolutionTest, StoredValuesBecomeModes) {
  using M = ProcessingMode;
  struct Case {
    std::optional<std::string> stored;
    bool gemini;
    M resolved;
    std::optional<std::string> rewrite;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true, M::gemini, std::nullopt},
      {std::nullopt, false, M::hybrid, "hybrid"},
      {"gemini", false, M::hybrid, "hybrid"},
      {"gemini", true, M::gemini, std::nullopt},
      {"whisper", false, M::whisper, std::nullopt},
      {"hybrid", true, M::hybrid, std::nullopt},
      {"record-only", false, M::recordOnly, std::nullopt},
      {"Whisper", true, M::gemini, std::nullopt},  // raw values match exactly
      {"", false, M::hybrid, "hybrid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<none>"));
    EXPECT_EQ(ProcessingModeResolution::resolve(c.stored, c.gemini), c.resolved);
    EXPECT_EQ(ProcessingModeResolution::settingsRewrite(c.stored, c.gemini), c.rewrite);
  }

  EXPECT_EQ(ProcessingModeResolution::effectiveMode(M::whisper, false), M::recordOnly);
  EXPECT_EQ(ProcessingModeResolution::effectiveMode(M::hybrid, false), M::recordOnly);
  EXPECT_EQ(ProcessingModeResolution::effectiveMode(M::hybrid, true), M::hybrid);
  EXPECT_EQ(ProcessingModeResolution::effectiveMode(M::gemini, false), M::gemini);

  EXPECT_TRUE(ProcessingModeResolution::diarizationTreatsAsLocal(std::nullopt));
  EXPECT_TRUE(ProcessingModeResolution::diarizationTreatsAsLocal("nonsense"));
  EXPECT_FALSE(ProcessingModeResolution::diarizationTreatsAsLocal("gemini"));
  EXPECT_FALSE(ProcessingModeResolution::diarizationTreatsAsLocal("record-only"));

  platform::TempDir settings;
  platform::Preferences preferences("test.modes", settings.path());
  EXPECT_EQ(ProcessingModeResolution::selectedProcessingMode(preferences, false), M::hybrid);
  preferences.set(ProcessingModeResolution::preferenceKey, std::string("whisper"));
  EXPECT_EQ(ProcessingModeResolution::selectedProcessingMode(preferences, true), M::whisper);

  EXPECT_EQ(title(M::hybrid), "Transcript + Recap");
  EXPECT_EQ(allProcessingModes().size(), 4u);
}

TEST(ProcessingEstimatesTest, TheHistoryLoadsOnAWorkerAndEstimatesWaitForIt) {
  platform::MainThread::pump();
  platform::TempDir data;
  platform::TaskRoot tasks;
  ProcessingEstimates estimates(tasks, data.path());
  // Before the history is loaded an estimate is simply absent; asking never walks the disk.
  EXPECT_FALSE(estimates.isLoaded());
  EXPECT_FALSE(estimates.estimator().estimateWhisper("openai_whisper-base", "en", 600));
  EXPECT_FALSE(estimates.isLoaded());

  int loaded = 0;
  QObject::connect(&estimates, &ProcessingEstimates::historyLoaded, [&] { ++loaded; });
  estimates.warmUp();
  estimates.warmUp();  // one load at a time
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return loaded > 0; }, 20000));
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(estimates.isLoaded());

  estimates.invalidate();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return loaded == 2; }, 20000));
  EXPECT_TRUE(estimates.isLoaded());
}

}  // namespace
}  // namespace murmelvane::app
