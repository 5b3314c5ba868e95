// What moves to the Trash once a session's recap exists: the audio, the transcript inputs, both
// or neither; its stored form in settings.json and the texts that describe it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/Json.h"

namespace murmelvane {

struct StorageRetentionPolicy {
  static constexpr const char* moveAudioKey = "moveAudioToTrashAfterRecap";
  static constexpr const char* moveTranscriptKey = "moveTranscriptToTrashAfterRecap";
  // Older names, read but never written.
  static constexpr const char* legacyAudioKey = "deleteAudioAfterRecap";
  static constexpr const char* legacyTranscriptKey = "deleteTranscriptAfterRecap";

  bool moveAudioToTrashAfterRecap = false;
  bool moveTranscriptToTrashAfterRecap = false;

  // The settings reading: nullopt unless `value` is an object. Each flag is the current key when
  // it holds a JSON boolean, else the legacy key when that does, else false; so any object gives
  // a policy. Numbers are not booleans here; the writer only ever writes booleans.
  static std::optional<StorageRetentionPolicy> fromSettingsValue(const platform::Json* value);
  static std::optional<StorageRetentionPolicy> fromSettingsValue(const platform::Json& value) {
    return fromSettingsValue(&value);
  }
  // The written form, in settings.json and in the keyed coding alike: exactly the two current keys.
  platform::Json toJson() const;
  // The keyed decoding: both current keys required, each a boolean; legacy keys mean nothing here.
  static std::optional<StorageRetentionPolicy> fromKeyedJson(const platform::Json& value);

  // "recap, metadata" followed by "transcript" and "audio" when they stay.
  std::string keptItemsDescription() const;
  // One sentence for the folder cleanup menu's tooltip.
  std::string summary() const;

  bool operator==(const StorageRetentionPolicy&) const = default;
};

}  // namespace murmelvane

template <>
struct std::hash<murmelvane::StorageRetentionPolicy> {
  std::size_t operator()(const murmelvane::StorageRetentionPolicy& policy) const noexcept {
    return (static_cast<std::size_t>(policy.moveAudioToTrashAfterRecap) << 1) |
           static_cast<std::size_t>(policy.moveTranscriptToTrashAfterRecap);
  }
};
