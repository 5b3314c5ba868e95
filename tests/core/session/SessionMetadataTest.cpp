// The metadata.json record: its written form (dates in the local zone, optional values left out),
// what cannot be encoded, and reading a stored record back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/session/SessionMetadata.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

using murmelvane::SessionMetadata;
using murmelvane::SessionMetadataError;
using murmelvane::platform::Dates;
using murmelvane::platform::Json;
using murmelvane::testing::ScopedEnvironment;

namespace {

SessionMetadata minimalRecord() {
  SessionMetadata record;
  record.recordedAt = *Dates::parseISO8601("2026-03-05T07:30:05Z");
  record.lastProcessedAt = *Dates::parseISO8601("2026-03-05T08:00:00Z");
  record.timezone = "Europe/Berlin";
  record.durationSeconds = 1800.5;
  record.templateName = "none";
  return record;
}

TEST(SessionMetadata, WritesLocalDatesAndLeavesOutWhatIsAbsent) {
  SessionMetadata record = minimalRecord();
  {
    ScopedEnvironment berlinSummer("TZ", "Europe/Berlin");
    record.recordedAt = *Dates::parseISO8601("2026-07-01T07:30:05Z");
    const Json json = record.toJson();
    EXPECT_EQ(json["recordedAt"], "2026-07-01T09:30:05+02:00");
  }
  {
    ScopedEnvironment utc("TZ", "UTC");
    const Json json = record.toJson();
    EXPECT_EQ(json["recordedAt"], "2026-07-01T07:30:05Z");
    EXPECT_EQ(json, Json::parse(R"({"recordedAt": "2026-07-01T07:30:05Z", "timezone": "Europe/Berlin",
                                    "durationSeconds": 1800.5, "lastProcessedAt": "2026-03-05T08:00:00Z",
                                    "template": "none"})"));
    EXPECT_EQ(json.dump().find("null"), std::string::npos);
  }
}

TEST(SessionMetadata, FullRecordRoundTrips) {
  ScopedEnvironment utc("TZ", "UTC");
  SessionMetadata record = minimalRecord();
  record.processingTimeSeconds = 42.25;
  record.processingMode = "hybrid";
  record.category = "acme";
  record.categoryName = "Acme";
  record.ai = SessionMetadata::AIMetadata{
      "gemini", "gemini-2.5-pro", "api", "api_estimated", 12.5, std::nullopt, std::nullopt, 10000, 2000,
      12000,    0.0325,           3};
  record.gemini = SessionMetadata::GeminiMetadata{"gemini-2.5-pro", 10000, 2000, 12000, 0.0325, 12.5};
  record.whisper = SessionMetadata::WhisperMetadata{"large-v3",
                                                    "de",
                                                    std::string("auto"),
                                                    std::string("de"),
                                                    std::map<std::string, std::int64_t>{{"de", 3}, {"en", 1}},
                                                    30.0,
                                                    std::nullopt,
                                                    std::nullopt,
                                                    std::nullopt};
  record.calendarEvent = Json{{"eventId", "e1"}, {"title", "Sync"}};
  record.calendarMatchDiagnostics = Json{{"attempted", true}, {"candidates", Json::array()}};

  const Json json = record.toJson();
  EXPECT_EQ(json["ai"]["contextRevision"], 3);
  EXPECT_FALSE(json["ai"].contains("reasoningEffort"));
  EXPECT_EQ(json["whisper"]["detectedLanguages"], Json::parse(R"({"de": 3, "en": 1})"));
  EXPECT_EQ(SessionMetadata::fromJson(json), record);
  EXPECT_EQ(SessionMetadata::fromJson(Json::parse(json.dump())), record);
}

TEST(SessionMetadata, RefusesWhatCannotBeEncodedOrDecoded) {
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    SessionMetadata record = minimalRecord();
    record.durationSeconds = bad;
    try {
      record.toJson();
      ADD_FAILURE() << "a duration that is not finite was encoded";
    } catch (const SessionMetadataError& error) {
      EXPECT_EQ(error.code(), SessionMetadataError::encodingFailed);
      EXPECT_EQ(error.domain(), "SessionMetadata");
    }
  }
  SessionMetadata withCost = minimalRecord();
  withCost.ai.emplace();
  withCost.ai->estimatedCostUSD = std::numeric_limits<double>::infinity();
  EXPECT_THROW(withCost.toJson(), SessionMetadataError);
  SessionMetadata badEvent = minimalRecord();
  badEvent.calendarEvent = Json::array();
  EXPECT_THROW(badEvent.toJson(), SessionMetadataError);

  const Json good = minimalRecord().toJson();
  for (const char* key : {"recordedAt", "timezone", "durationSeconds", "lastProcessedAt", "template"}) {
    Json missing = good;
    missing.erase(key);
    EXPECT_THROW(SessionMetadata::fromJson(missing), SessionMetadataError) << key;
  }
  Json wrongType = good;
  wrongType["category"] = 5;
  EXPECT_THROW(SessionMetadata::fromJson(wrongType), SessionMetadataError);
  Json unparsableDate = good;
  unparsableDate["recordedAt"] = "yesterday";
  EXPECT_THROW(SessionMetadata::fromJson(unparsableDate), SessionMetadataError);
  // The ai section needs its first four keys; everything after them is optional.
  EXPECT_THROW(SessionMetadata::AIMetadata::fromJson(Json::parse(R"({"provider": "codex", "model": "m",
                                                                     "execution": "cli"})")),
               SessionMetadataError);
  const auto ai = SessionMetadata::AIMetadata::fromJson(Json::parse(
      R"({"provider": "codex", "model": "m", "execution": "cli",
          "billing": "not_applicable_local_cli_or_subscription", "totalTokens": 7.0})"));
  EXPECT_EQ(ai.totalTokens, 7);
  EXPECT_EQ(ai.promptTokens, std::nullopt);
}

}  // namespace
