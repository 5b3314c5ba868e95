// The dictation shortcut modes, their stored names and the sentences that explain them.
#include "app/dictation/DictationShortcutMode.h"

namespace murmelvane::app {

std::string DictationShortcutModes::rawValue(DictationShortcutMode mode) {
  switch (mode) {
    case DictationShortcutMode::toggle:
      return "toggle";
    case DictationShortcutMode::hold:
      return "hold";
    case DictationShortcutMode::hybrid:
      return "hybrid";
  }
  return "hybrid";
}

std::optional<DictationShortcutMode> DictationShortcutModes::fromRawValue(std::string_view raw) {
  for (DictationShortcutMode mode : all) {
    if (rawValue(mode) == raw) return mode;
  }
  return std::nullopt;
}

std::string DictationShortcutModes::title(DictationShortcutMode mode) {
  switch (mode) {
    case DictationShortcutMode::toggle:
      return "Toggle";
    case DictationShortcutMode::hold:
      return "Hold";
    case DictationShortcutMode::hybrid:
      return "Hybrid";
  }
  return "Hybrid";
}

DictationShortcutMode DictationShortcutModes::current(const platform::Preferences& preferences) {
  const auto stored = preferences.stringValue(preferenceKey);
  return stored ? fromRawValue(*stored).value_or(DictationShortcutMode::hybrid)
                : DictationShortcutMode::hybrid;
}

std::string DictationShortcutModes::usageText(DictationShortcutMode mode, const std::string& s) {
  switch (mode) {
    case DictationShortcutMode::toggle:
      return "Press " + s + " once to start listening, then press it again to transcribe locally and paste.";
    case DictationShortcutMode::hold:
      return "Hold " + s + " while speaking. Release it to transcribe locally and paste.";
    case DictationShortcutMode::hybrid:
      break;
  }
  return "Tap " + s + " to start or stop, or hold it while speaking and release to paste.";
}

std::string DictationShortcutModes::stopHint(DictationShortcutMode mode, const std::string& s) {
  switch (mode) {
    case DictationShortcutMode::toggle:
      return "Press " + s + " again to stop and paste.";
    case DictationShortcutMode::hold:
      return "Release " + s + " to transcribe locally and paste.";
    case DictationShortcutMode::hybrid:
      break;
  }
  return "Tap " + s + " again, or release it if you are holding the shortcut.";
}

}  // namespace murmelvane::app
