// The storage retention policy: reading the stored forms (legacy keys included), the keyed coding
// and the texts that describe each policy.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/session/StorageRetentionPolicy.h"
#include "platform/Json.h"

using murmelvane::StorageRetentionPolicy;
using murmelvane::platform::Json;

namespace {

TEST(StorageRetentionPolicy, ReadsSettingsValuesWithLegacyKeysAsFallback) {
  struct Case {
    const char* json;
    std::optional<StorageRetentionPolicy> expected;
  } cases[] = {
      {R"([true, true])", std::nullopt},
      {R"("moveAudioToTrashAfterRecap")", std::nullopt},
      {R"(null)", std::nullopt},
      {R"({})", StorageRetentionPolicy{false, false}},
      {R"({"deleteAudioAfterRecap": true})", StorageRetentionPolicy{true, false}},
      {R"({"deleteTranscriptAfterRecap": true, "other": 1})", StorageRetentionPolicy{false, true}},
      // The current key wins whenever it holds a boolean, false included.
      {R"({"moveAudioToTrashAfterRecap": false, "deleteAudioAfterRecap": true})",
       StorageRetentionPolicy{false, false}},
      // A current key of another type counts as missing.
      {R"({"moveAudioToTrashAfterRecap": "yes", "deleteAudioAfterRecap": true})",
       StorageRetentionPolicy{true, false}},
      {R"({"moveAudioToTrashAfterRecap": "yes"})", StorageRetentionPolicy{false, false}},
      {R"({"moveAudioToTrashAfterRecap": 1, "moveTranscriptToTrashAfterRecap": true})",
       StorageRetentionPolicy{false, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StorageRetentionPolicy::fromSettingsValue(Json::parse(c.json)), c.expected) << c.json;
  }
  EXPECT_EQ(StorageRetentionPolicy::fromSettingsValue(nullptr), std::nullopt);
}

TEST(StorageRetentionPolicy, WritesBothCurrentKeysAndDecodesOnlyThem) {
  const StorageRetentionPolicy policy{true, false};
  EXPECT_EQ(policy.toJson(), Json::parse(R"({"moveAudioToTrashAfterRecap": true,
                                             "moveTranscriptToTrashAfterRecap": false})"));
  EXPECT_EQ(StorageRetentionPolicy::fromKeyedJson(policy.toJson()), policy);
  // The keyed form needs both booleans; legacy keys mean nothing there, other keys are ignored.
  EXPECT_EQ(StorageRetentionPolicy::fromKeyedJson(Json::parse(R"({"deleteAudioAfterRecap": true,
                                                                  "moveTranscriptToTrashAfterRecap": true})")),
            std::nullopt);
  EXPECT_EQ(StorageRetentionPolicy::fromKeyedJson(Json::parse(R"({"moveAudioToTrashAfterRecap": 1,
                                                                  "moveTranscriptToTrashAfterRecap": true})")),
            std::nullopt);
  EXPECT_EQ(StorageRetentionPolicy::fromKeyedJson(Json::parse(R"({"moveAudioToTrashAfterRecap": false,
                                                                  "moveTranscriptToTrashAfterRecap": true,
                                                                  "x": 2})")),
            (StorageRetentionPolicy{false, true}));
}

TEST(StorageRetentionPolicy, DescribesEveryCombination) {
  struct Case {
    StorageRetentionPolicy policy;
    const char* kept;
    const char* summary;
  } cases[] = {
      {{false, false},
       "recap, metadata, transcript, audio",
       "Keep audio, transcript, recap, metadata, and tags."},
      {{true, false},
       "recap, metadata, transcript",
       "Keep recap, metadata, transcript after recap.md is created. Move audio to Trash."},
      {{false, true},
       "recap, metadata, audio",
       "Keep recap, metadata, audio after recap.md is created. Move transcript inputs to Trash."},
      {{true, true},
       "recap, metadata",
       "Keep recap, metadata after recap.md is created. Move audio and transcript inputs to Trash."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.policy.keptItemsDescription(), c.kept);
    EXPECT_EQ(c.policy.summary(), c.summary);
  }
}

}  // namespace
