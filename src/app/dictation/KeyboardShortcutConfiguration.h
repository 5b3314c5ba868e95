// The user's dictation shortcut: one key plus modifiers, its stored form, its checks and its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/preferences/PreferenceKeys.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

// A key-down event as the shortcut capture view hands it over: the key's position code and the
// modifier flags in the stored encoding, plus the characters it types (for keys without a fixed
// label).
struct ShortcutKeyEvent {
  std::int64_t keyCode = 0;
  std::uint64_t modifierFlags = 0;
  std::optional<std::string> charactersIgnoringModifiers;
  std::optional<std::string> characters;
};

// Stored and compared in the desktop-neutral encoding the preferences have always held (position
// key codes, modifier bits 17 to 20); the X11 layer translates at its boundary, so a stored
// shortcut means the same key on every keyboard layout.
struct KeyboardShortcutConfiguration {
  static constexpr std::uint64_t shiftFlag = 1ULL << 17;
  static constexpr std::uint64_t controlFlag = 1ULL << 18;
  static constexpr std::uint64_t optionFlag = 1ULL << 19;
  static constexpr std::uint64_t commandFlag = 1ULL << 20;
  static constexpr std::uint64_t shortcutModifierMask = shiftFlag | controlFlag | optionFlag | commandFlag;

  static constexpr std::uint16_t escapeKeyCode = 53;

  static constexpr const char* keyCodeKey = PreferenceKeys::dictationHotkeyKeyCode;
  static constexpr const char* modifiersKey = PreferenceKeys::dictationHotkeyModifiers;
  static constexpr const char* keyLabelKey = PreferenceKeys::dictationHotkeyKeyLabel;
  static constexpr const char* legacyMigratedKey = PreferenceKeys::dictationLegacyShortcutMigrated;

  std::uint16_t keyCode = 2;
  std::uint64_t modifiers = optionFlag;
  std::string keyLabel = "D";

  bool operator==(const KeyboardShortcutConfiguration&) const = default;

  // Option-D.
  static KeyboardShortcutConfiguration defaultShortcut();

  // The stored shortcut, after the one-time migration of old defaults. Never fails: missing or
  // mistyped values fall back to the default's parts.
  static KeyboardShortcutConfiguration load(platform::Preferences& preferences);
  // The stored shortcut as it stands, without the migration (the default while none is stored).
  static KeyboardShortcutConfiguration stored(const platform::Preferences& preferences);
  // Throws murmelvane::Error when the preferences cannot be written.
  void save(platform::Preferences& preferences) const;
  // Replaces a stored Control-Option-D or Command-D by the default, once.
  static void migrateLegacyShortcutIfNeeded(platform::Preferences& preferences);

  // Why this shortcut cannot be used, or nullopt when it can.
  std::optional<std::string> validationError() const;

  // A candidate from a captured key-down; nullopt for Escape, for a key without any modifier and
  // for a key that has no label.
  static std::optional<KeyboardShortcutConfiguration> fromEvent(const ShortcutKeyEvent& event);
  static std::string keyLabelFor(const ShortcutKeyEvent& event);
  // The table's label of a key code, or empty when the key is not in the table.
  static std::string tableLabel(std::uint16_t keyCode);

  // "Ctrl+", "Alt+", "Shift+", "Super+" in that order, each only when present.
  static std::string modifierSymbols(std::uint64_t modifiers);
  // For example "Alt+D" for the default.
  std::string displayText() const;

  static std::uint64_t reducedModifiers(std::uint64_t flags) { return flags & shortcutModifierMask; }
};

}  // namespace murmelvane::app
