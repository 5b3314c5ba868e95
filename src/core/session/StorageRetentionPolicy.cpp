// The storage retention policy: reading, writing and describing it.
#include "core/session/StorageRetentionPolicy.h"

#include <vector>

#include "platform/Text.h"

namespace murmelvane {
using platform::Json;

namespace {
std::optional<bool> booleanMember(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}
}  // namespace

std::optional<StorageRetentionPolicy> StorageRetentionPolicy::fromSettingsValue(const Json* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  StorageRetentionPolicy policy;
  policy.moveAudioToTrashAfterRecap =
      booleanMember(*value, moveAudioKey).value_or(booleanMember(*value, legacyAudioKey).value_or(false));
  policy.moveTranscriptToTrashAfterRecap =
      booleanMember(*value, moveTranscriptKey)
          .value_or(booleanMember(*value, legacyTranscriptKey).value_or(false));
  return policy;
}

Json StorageRetentionPolicy::toJson() const {
  return Json{{moveAudioKey, moveAudioToTrashAfterRecap},
              {moveTranscriptKey, moveTranscriptToTrashAfterRecap}};
}

std::optional<StorageRetentionPolicy> StorageRetentionPolicy::fromKeyedJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto audio = booleanMember(value, moveAudioKey);
  const auto transcript = booleanMember(value, moveTranscriptKey);
  if (!audio || !transcript) return std::nullopt;
  return StorageRetentionPolicy{*audio, *transcript};
}

std::string StorageRetentionPolicy::keptItemsDescription() const {
  std::vector<std::string> items{"recap", "metadata"};
  if (!moveTranscriptToTrashAfterRecap) items.emplace_back("transcript");
  if (!moveAudioToTrashAfterRecap) items.emplace_back("audio");
  return platform::Text::join(items, ", ");
}

std::string StorageRetentionPolicy::summary() const {
  if (!moveAudioToTrashAfterRecap && !moveTranscriptToTrashAfterRecap) {
    return "Keep audio, transcript, recap, metadata, and tags.";
  }
  std::vector<std::string> moved;
  if (moveAudioToTrashAfterRecap) moved.emplace_back("audio");
  if (moveTranscriptToTrashAfterRecap) moved.emplace_back("transcript inputs");
  return "Keep " + keptItemsDescription() + " after recap.md is created. Move " +
         platform::Text::join(moved, " and ") + " to Trash.";
}

}  // namespace murmelvane
