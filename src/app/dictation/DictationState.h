// The states of the dictation engine.
#pragma once

#include <optional>
#include <string>

#include "platform/Dates.h"

namespace murmelvane::app {

struct DictationState {
  enum class Kind { idle, loadingModel, recording, transcribing, pasting, error };
  Kind kind = Kind::idle;
  platform::TimePoint startedAt{};  // recording only
  std::string message;              // error only

  static DictationState idle() { return {}; }
  static DictationState loadingModel() { return {Kind::loadingModel, {}, {}}; }
  static DictationState recording(platform::TimePoint startedAt) { return {Kind::recording, startedAt, {}}; }
  static DictationState transcribing() { return {Kind::transcribing, {}, {}}; }
  static DictationState pasting() { return {Kind::pasting, {}, {}}; }
  static DictationState error(std::string message) { return {Kind::error, {}, std::move(message)}; }

  bool is(Kind other) const { return kind == other; }
  // Recordings are equal only with equal start times, errors only with equal messages.
  bool operator==(const DictationState&) const = default;

  // "idle", "loadingModel", "recording", "transcribing", "pasting" or "error", for views.
  std::string name() const;
};

}  // namespace murmelvane::app
