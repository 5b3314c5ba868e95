// The recap file recap.md, its header date, the run record of metadata.json and the provider values.
#include <gtest/gtest.h>

#include "core/recap/AIProvider.h"
#include "core/recap/AIRunRecord.h"
#include "core/recap/RecapFile.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

namespace fs = std::filesystem;
using platform::Json;

TEST(RecapFile, SavedWithAndWithoutContext) {
  testing::TemporaryHome home;
  testing::ScopedEnvironment zone("TZ", "UTC");
  const fs::path audio = home.path() / "2026/03/18/14-30-05/recording.m4a";
  fs::create_directories(audio.parent_path());
  EXPECT_EQ(RecapFile::saveRecap("\n  Hello  \n\n", audio, std::nullopt), audio.parent_path() / "recap.md");
  EXPECT_EQ(testing::readFile(audio.parent_path() / "recap.md"), "Hello\n");

  testing::writeFile(audio.parent_path() / "2026-03-18_14-30_budget.metadata.json",
                     R"({"recordedAt": "2026-03-18T14:30:05+00:00"})");
  SessionContext context;
  context.revision = 1;
  RecapFile::saveRecap("Text", audio, context);
  EXPECT_EQ(
      testing::readFile(audio.parent_path() / "recap.md"),
      "# 14-30-05\n\n- Date: 2026-03-18\n- Internal: none listed\n- External: none listed\n\n---\n\nText\n");

  // A session folder that went away (its disk unmounted) is never made again for its recap.
  const fs::path gone = home.path() / "2026/03/18/09-00-00/recording.m4a";
  EXPECT_THROW(RecapFile::saveRecap("Text", gone, std::nullopt), Error);
  EXPECT_FALSE(fs::exists(gone.parent_path()));
}

TEST(RecapFile, RecordedDateFallsBackToTheAudioFile) {
  testing::TemporaryHome home;
  const fs::path audio = home.writeFile("s/recording.wav", "RIFF");
  testing::writeFile(home.path() / "s/metadata.json", R"({"recordedAt": "not a date"})");
  const auto date = RecapFile::recordedDate(audio);
  if (date) {
    EXPECT_LE(*date, std::chrono::system_clock::now());  // the file system's birth time, where kept
  }
  testing::writeFile(home.path() / "s/metadata.json", R"({"recordedAt": "2026-03-18T14:30:05.250Z"})");
  EXPECT_EQ(RecapFile::recordedDate(audio),
            platform::TimePoint(std::chrono::milliseconds(1'773'844'205'250)));
}

TEST(AIRunRecord, ApiAndAgentRuns) {
  AIUsageMetadata gemini;
  gemini.model = AIModelInfo{"g", "G", "gemini", 1.0, 2.5, 0.2, 100};
  gemini.promptTokens = 1'000'000;
  gemini.totalTokens = 1'000'000;
  const auto api = AIRunRecord::metadata(gemini, std::nullopt);
  EXPECT_EQ(api.estimatedCostUSD, 1.0);
  EXPECT_EQ(api.responseTokens, 0) << "every count of an API run is written";
  EXPECT_FALSE(api.toJson().contains("contextRevision"));

  AIUsageMetadata agy;
  agy.model = AIModelInfo{"x", "x", "antigravity", 0, 0, 0, 0};
  agy.totalTokens = 5;
  agy.reasoningEffort = "high";
  agy.serviceTier = "fast";
  const Json record = AIRunRecord::metadata(agy, 3).toJson();
  EXPECT_EQ(record["execution"], "cli");
  EXPECT_EQ(record["totalTokens"], 5);
  EXPECT_FALSE(record.contains("reasoningEffort"));
  EXPECT_FALSE(record.contains("serviceTier"));
  EXPECT_EQ(record["contextRevision"], 3);

  EXPECT_FALSE(AIRunRecord::isAPIProvider("Gemini")) << "compared exactly";
}

TEST(AIProvider, RawValuesAndNames) {
  EXPECT_EQ(AIProviders::allCases().size(), 5u);
  for (const AIProvider provider : AIProviders::allCases())
    EXPECT_EQ(AIProviders::fromRawValue(AIProviders::rawValue(provider)), provider);
  EXPECT_EQ(AIProviders::fromRawValue("Codex"), std::nullopt);
  EXPECT_EQ(AIProviders::fromRawValue(" codex"), std::nullopt);
  EXPECT_EQ(AIProviders::fromRawValue(""), std::nullopt);
  EXPECT_EQ(AIProviders::displayName(AIProvider::claude), "Claude Code");
  EXPECT_EQ(AIProviders::displayName(AIProvider::openai), "OpenAI");
}

}  // namespace
}  // namespace murmelvane
