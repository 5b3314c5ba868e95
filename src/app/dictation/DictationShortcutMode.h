// How the dictation shortcut starts and stops a dictation: toggle, hold or hybrid.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/preferences/PreferenceKeys.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

enum class DictationShortcutMode { toggle, hold, hybrid };

struct DictationShortcutModes {
  static constexpr const char* preferenceKey = PreferenceKeys::dictationShortcutMode;
  static constexpr std::array<DictationShortcutMode, 3> all{
      DictationShortcutMode::toggle, DictationShortcutMode::hold, DictationShortcutMode::hybrid};

  static std::string rawValue(DictationShortcutMode mode);
  static std::optional<DictationShortcutMode> fromRawValue(std::string_view raw);
  static std::string title(DictationShortcutMode mode);
  // The stored mode; missing or unknown means hybrid.
  static DictationShortcutMode current(const platform::Preferences& preferences);
  // `shortcutText` is the shortcut's display text.
  static std::string usageText(DictationShortcutMode mode, const std::string& shortcutText);
  static std::string stopHint(DictationShortcutMode mode, const std::string& shortcutText);
};

}  // namespace murmelvane::app
