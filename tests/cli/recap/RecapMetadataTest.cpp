// Recording a recap in metadata.json (per provider, tokens, folders, context revision, the Gemini
// section, error.txt, the lock and a damaged file), the recap file contents, staleness and the
// processing-time estimates from past sessions.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "cli/CLIProcessingETA.h"
#include "cli/recap/RecapEstimates.h"
#include "cli/recap/RecapMetadata.h"
#include "cli/recap/RecapSession.h"
#include "core/recap/RecapFile.h"
#include "core/session/SessionLock.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;

const auto kNow = platform::Dates::parseISO8601("2026-03-18T10:20:30Z").value();

SummaryMetadataUpdate codexUpdate() {
  SummaryMetadataUpdate update;
  update.provider = "codex";
  update.model = "gpt-5";
  update.processingTimeSeconds = 12.34;
  update.processingMode = "hybrid";
  return update;
}

class RecapMetadataTest : public ::testing::Test {
 protected:
  RecapMetadataTest() {
    home_.writeFile(".config/murmelvane-app/settings.json",
                    R"({"dataDirectory": ")" + data_.string() +
                        R"(", "categories": [{"slug": "sales", "name": "Sales"}]})");
  }
  Json applied(Json metadata, const SummaryMetadataUpdate& update,
               const std::string& path = "2026/03/18/10-14-43") {
    RecapMetadata::apply(metadata, update, path, "detailed", kNow, "Europe/Berlin");
    return metadata;
  }
  testing::TemporaryHome home_;
  fs::path data_ = home_.path() / "Recordings";
};

TEST_F(RecapMetadataTest, CodexRecapKeepsOtherKeysAndRecordsDefaults) {
  const Json before{{"recordedAt", "2026-03-18T10:14:43Z"},
                    {"cloudSync", {{"state", "uploaded"}}},
                    {"whisper", {{"model", "tiny"}, {"processingTimeSeconds", 3.0}}},
                    {"ai",
                     {{"provider", "gemini"},
                      {"promptTokens", 5},
                      {"totalTokens", 9},
                      {"estimatedCostUSD", 0.1},
                      {"contextRevision", 1},
                      {"note", "kept"}}},
                    {"gemini", {{"model", "old"}}},
                    {"category", "stale"},
                    {"categoryName", "Stale"}};
  SummaryMetadataUpdate update = codexUpdate();
  update.contextRevision = 4;
  const Json after = applied(before, update);
  EXPECT_EQ(after["ai"], (Json{{"provider", "codex"},
                               {"model", "gpt-5"},
                               {"execution", "cli"},
                               {"billing", "not_applicable_local_cli_or_subscription"},
                               {"processingTimeSeconds", 12.34},
                               {"reasoningEffort", "codex-default"},
                               {"serviceTier", "codex-default"},
                               {"contextRevision", 4},
                               {"note", "kept"}}));
  EXPECT_FALSE(after.contains("gemini"));
  EXPECT_FALSE(after.contains("category"));
  EXPECT_FALSE(after.contains("categoryName"));
  EXPECT_EQ(after["processingTimeSeconds"], 15.3);
  EXPECT_EQ(after["processingMode"], "hybrid");
  EXPECT_EQ(after["template"], "detailed");
  EXPECT_EQ(after["lastProcessedAt"], "2026-03-18T10:20:30Z");
  EXPECT_EQ(after["timezone"], "Europe/Berlin");
  EXPECT_EQ(after["cloudSync"], before["cloudSync"]);
}

TEST_F(RecapMetadataTest, ProviderRowsTokensAndFolders) {
  SummaryMetadataUpdate claude = codexUpdate();
  claude.provider = "claude";
  claude.promptTokens = 15;
  claude.responseTokens = 7;
  claude.totalTokens = 22;
  Json after = applied(Json::object(), claude, "sales/2026/03/18/10-14-43");
  EXPECT_EQ(after["ai"]["reasoningEffort"], "claude-default");
  EXPECT_FALSE(after["ai"].contains("serviceTier"));
  EXPECT_EQ(after["ai"]["totalTokens"], 22);
  EXPECT_FALSE(after["ai"].contains("contextRevision"));
  EXPECT_EQ(after["category"], "sales");
  EXPECT_EQ(after["categoryName"], "Sales");

  SummaryMetadataUpdate antigravity = codexUpdate();
  antigravity.provider = "antigravity";
  antigravity.reasoningEffort = "high";
  after = applied(Json{{"ai", {{"reasoningEffort", "x"}, {"serviceTier", "y"}}}}, antigravity,
                  "legacy/2026/03/18/x");
  EXPECT_FALSE(after["ai"].contains("reasoningEffort"));
  EXPECT_FALSE(after["ai"].contains("serviceTier"));
  EXPECT_FALSE(after.contains("category"));

  SummaryMetadataUpdate gemini = codexUpdate();
  gemini.provider = "gemini";
  gemini.model = "gemini-flash-latest";
  gemini.promptTokens = 100;
  gemini.responseTokens = 20;
  gemini.totalTokens = 0;
  gemini.processingMode = "gemini";
  after =
      applied(Json{{"gemini", {{"estimatedCostUSD", 1}, {"extra", true}}}, {"category", "keep"}}, gemini, "");
  EXPECT_EQ(after["ai"]["execution"], "api");
  EXPECT_EQ(after["ai"]["billing"], "api_estimated");
  EXPECT_FALSE(after["ai"].contains("totalTokens"));
  EXPECT_EQ(after["gemini"], (Json{{"model", "gemini-flash-latest"},
                                   {"processingTimeSeconds", 12.34},
                                   {"promptTokens", 100},
                                   {"responseTokens", 20},
                                   {"extra", true}}));
  EXPECT_EQ(after["category"], "keep");  // an empty session path leaves the folder keys alone
}

TEST_F(RecapMetadataTest, FileUpdateUnderTheLockRemovesErrorText) {
  const fs::path folder = data_ / "2026/03/18/10-14-43";
  testing::writeFile(folder / "metadata.json", R"({"recordedAt": "2026-03-18T10:14:43Z"})");
  testing::writeFile(folder / "error.txt", "old failure");
  RecapMetadata::updateSummaryMetadata({"2026/03/18/10-14-43", folder}, codexUpdate(), "detailed");
  EXPECT_FALSE(fs::exists(folder / "error.txt"));
  const Json written = platform::JsonFile::readValue(folder / "metadata.json");
  EXPECT_EQ(written["recordedAt"], "2026-03-18T10:14:43Z");
  EXPECT_EQ(written["ai"]["provider"], "codex");
  EXPECT_TRUE(fs::exists(folder / SessionLock::fileName));
  EXPECT_TRUE(testing::readFile(folder / "metadata.json").ends_with("}\n"));
}

TEST_F(RecapMetadataTest, DamagedMetadataIsReportedAndLeftAlone) {
  const fs::path folder = data_ / "2026/03/18/10-14-43";
  for (const std::string& damaged : {std::string("{ \"ai\": "), std::string("[1, 2]")}) {
    testing::writeFile(folder / "metadata.json", damaged);
    testing::writeFile(folder / "error.txt", "old failure");
    EXPECT_THROW(
        RecapMetadata::updateSummaryMetadata({"2026/03/18/10-14-43", folder}, codexUpdate(), "detailed"),
        RecapMetadataError);
    EXPECT_EQ(testing::readFile(folder / "metadata.json"), damaged);
    EXPECT_TRUE(fs::exists(folder / "error.txt"));
  }
}

TEST_F(RecapMetadataTest, RecapFileContents) {
  EXPECT_EQ(RecapMetadata::savedTextContent("  body\n", std::nullopt, "10-14-43", "2026-03-18 10:20:30"),
            "# Recap - 10-14-43\n\n**Generated:** 2026-03-18 10:20:30\n\n---\n\nbody");
  EXPECT_EQ(RecapMetadata::savedTextContent("\n# Own title\nx \n", std::nullopt, "f", "t"),
            "# Own title\nx\n");
  EXPECT_EQ(RecapMetadata::savedTextContent("x", std::string("# H\n\n---"), "f", "t"), "# H\n\n---\n\nx\n");
  EXPECT_EQ(RecapFile::content(" x \n", std::nullopt), "x\n");
}

TEST_F(RecapMetadataTest, Staleness) {
  const fs::path folder = data_ / "2026/03/18/10-14-43 - Weekly sync";
  const std::string context =
      R"({"meetingContext": {"title": "Weekly sync", "participants": [], "sources": [],
                                   "revision": 3}, "ai": {"contextRevision": 3}})";
  testing::writeFile(folder / "metadata.json", context);
  EXPECT_TRUE(RecapSession::isRecapStale(folder));  // no recap under the titled name
  testing::writeFile(folder / "recap.md", "plain name");
  EXPECT_TRUE(RecapSession::isRecapStale(folder));
  testing::writeFile(folder / "2026-03-18_10-14_weekly-sync.recap.md", "titled");
  EXPECT_EQ(RecapSession::summaryURL(folder), folder / "2026-03-18_10-14_weekly-sync.recap.md");
  EXPECT_FALSE(RecapSession::isRecapStale(folder));
  testing::writeFile(folder / "metadata.json", "not json");
  EXPECT_TRUE(RecapSession::isRecapStale(folder));
}

TEST(CLIProcessingEstimate, Texts) {
  EXPECT_EQ((CLIProcessingEstimate{200, 4}.displayText()), "~3m 20s based on 4 historical runs");
  const std::vector<std::pair<double, std::string>> durations{
      {45, "45s"}, {59.5, "1m 0s"}, {0.4, "0s"}, {-5, "0s"}, {3599.6, "1h 0m"}, {3900, "1h 5m"}};
  for (const auto& [seconds, text] : durations)
    EXPECT_EQ(CLIProcessingEstimate::formatDuration(seconds), text);
  EXPECT_EQ((CLIProcessingEstimate{12.25, 2}.jsonObject()),
            (Json{{"estimatedTotalSeconds", 12.3}, {"sampleCount", 2}}));
}

TEST(CLIProcessingETAEstimator, SamplesComparableThenNearest) {
  using Sample = CLIProcessingETAEstimator::EstimateSample;
  EXPECT_FALSE(CLIProcessingETAEstimator::estimate({{600, 0.1}}, 900));
  const auto both = CLIProcessingETAEstimator::estimate({{600, 0.1}, {1200, 0.2}}, 900);
  ASSERT_TRUE(both);
  EXPECT_DOUBLE_EQ(both->estimatedTotalSeconds, 135);
  EXPECT_EQ(both->sampleCount, 2);
  EXPECT_EQ(both->displayText(), "~2m 15s based on 2 historical runs");
  const auto nearest = CLIProcessingETAEstimator::estimate({{600, 0.1}, {1200, 0.3}}, 10);
  ASSERT_TRUE(nearest);
  EXPECT_DOUBLE_EQ(nearest->estimatedTotalSeconds, 2);
  // Invalid samples are dropped before counting; the five nearest are used.
  std::vector<Sample> many{{0, 1}, {5, -1}, {100, 1}, {200, 2}, {400, 3}, {800, 4}, {1600, 5}, {3200, 6}};
  EXPECT_EQ(CLIProcessingETAEstimator::estimate(many, 1)->sampleCount, 5);
  EXPECT_DOUBLE_EQ(CLIProcessingETAEstimator::estimate(many, 1)->estimatedTotalSeconds, 3);
  EXPECT_EQ(CLIProcessingETAEstimator::estimate({{1, 1}, {2, 1}}, 0.5)->sampleCount, 2);
}

class EstimatorHistory : public ::testing::Test {
 protected:
  void session(const std::string& path, const Json& metadata, std::size_t transcriptCharacters = 0) {
    testing::writeFile(data_ / path / "metadata.json", platform::JsonFile::pretty(metadata));
    if (transcriptCharacters > 0)
      testing::writeFile(data_ / path / "transcript.md", std::string(transcriptCharacters, 'x'));
  }
  static Json codexRun(double seconds, const char* effort, const char* tier) {
    Json ai{{"provider", "codex"}, {"model", "gpt-5"}, {"processingTimeSeconds", seconds}};
    if (effort) ai["reasoningEffort"] = effort;
    if (tier) ai["serviceTier"] = tier;
    return Json{{"processingMode", "hybrid"}, {"durationSeconds", "600"}, {"ai", ai}};
  }
  testing::TemporaryHome home_;
  fs::path data_ = home_.path() / "data";
};

TEST_F(EstimatorHistory, TextRecapsMatchProviderModelEffortAndTier) {
  session("2026/01/01/a", codexRun(10, "HIGH", "fast"), 1000);
  session("2026/01/02/b", codexRun(20, "high", "fast"), 1000);
  session("2026/01/03/c", codexRun(99, nullptr, "fast"), 1000);
  session("2026/01/04/d", codexRun(99, "high", "flex"), 1000);
  session(".hidden/2026/01/05/e", codexRun(99, "high", "fast"), 1000);
  session("whisper-models/f", codexRun(99, "high", "fast"), 1000);

  CLIProcessingETAEstimator estimator(data_);
  const auto estimate = estimator.estimateTextSummary("codex", "gpt-5", std::string("high"),
                                                      std::string("FAST"), "hybrid", 2000);
  ASSERT_TRUE(estimate);
  EXPECT_EQ(estimate->sampleCount, 2);
  EXPECT_DOUBLE_EQ(estimate->estimatedTotalSeconds, 30);
  EXPECT_FALSE(
      estimator.estimateTextSummary("codex", "gpt-5", std::nullopt, std::string("fast"), "hybrid", 2000));
  // By recording length, with "durationSeconds" stored as text.
  const auto byAudio = estimator.estimateTextSummaryByAudioDuration("codex", "gpt-5", std::string("high"),
                                                                    std::string("fast"), "hybrid", 1200);
  ASSERT_TRUE(byAudio);
  EXPECT_DOUBLE_EQ(byAudio->estimatedTotalSeconds, 30);
}

TEST_F(EstimatorHistory, GeminiAudioCountsOnlyTheCurrentModelAndWhisperUsesCommandTime) {
  auto gemini = [](const char* model, double seconds) {
    return Json{{"processingMode", "gemini"},
                {"durationSeconds", 100},
                {"gemini", {{"model", model}, {"processingTimeSeconds", seconds}}}};
  };
  session("2026/02/01/a", gemini("gemini-flash-latest", 10));
  session("2026/02/02/b", gemini("gemini-flash-latest", 30));
  session("2026/02/03/c", gemini("gemini-pro-latest", 500));
  session("2026/02/04/d",
          Json{{"durationSeconds", 100},
               {"whisper",
                {{"model", "tiny"}, {"processingTimeSeconds", 50}, {"commandProcessingTimeSeconds", 0}}}});
  CLIProcessingETAEstimator estimator(data_);
  const auto audio = estimator.estimateGeminiAudio("gemini-flash-latest", 200);
  ASSERT_TRUE(audio);
  EXPECT_DOUBLE_EQ(audio->estimatedTotalSeconds, 40);
  EXPECT_FALSE(estimator.estimateWhisper("tiny", "auto", 100));
}

TEST_F(EstimatorHistory, RecapSettingsForTheEstimate) {
  SummarizeOptions options;
  RecapEstimates estimates(options);
  EXPECT_EQ(estimates.summaryETASettings(SummaryProvider::automatic), std::nullopt);
  EXPECT_EQ(estimates.summaryETASettings(SummaryProvider::codex),
            (SummaryETASettings{"codex", "codex-default", "codex-default", "codex-default"}));
  EXPECT_EQ(estimates.summaryETASettings(SummaryProvider::claude),
            (SummaryETASettings{"claude", "sonnet", "low", std::nullopt}));
  EXPECT_EQ(estimates.summaryETASettings(SummaryProvider::antigravity),
            (SummaryETASettings{"antigravity", "antigravity-default", std::nullopt, std::nullopt}));
  options.codexReasoningEffort = "Minimal";
  home_.writeFile(".codex/config.toml", "model = \"o4\"\nservice_tier = \"Flex\"\n");
  EXPECT_EQ(estimates.summaryETASettings(SummaryProvider::codex),
            (SummaryETASettings{"codex", "o4", "low", "flex"}));
  platform::Preferences(platform::Preferences::appDomain).set("claude_effort", "MAX");
  EXPECT_EQ(estimates.claudeEffortForETA(), "max");
}

}  // namespace
}  // namespace murmelvane::cli
