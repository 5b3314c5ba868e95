// The dictation shortcut's stored form, legacy migration, checks, capture and display text.
#include "app/dictation/KeyboardShortcutConfiguration.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "platform/Text.h"

namespace murmelvane::app {
namespace {

using platform::Text;
using Shortcut = KeyboardShortcutConfiguration;

// Labels by key position, as the US keyboard prints them, so a shortcut reads the same on every
// layout. Escape is missing on purpose: it cancels a capture.
constexpr std::array<std::pair<std::uint16_t, const char*>, 68> keyLabels{{
    {0, "A"},    {1, "S"},     {2, "D"},     {3, "F"},     {4, "H"},   {5, "G"},   {6, "Z"},      {7, "X"},
    {8, "C"},    {9, "V"},     {11, "B"},    {12, "Q"},    {13, "W"},  {14, "E"},  {15, "R"},     {16, "Y"},
    {17, "T"},   {18, "1"},    {19, "2"},    {20, "3"},    {21, "4"},  {22, "6"},  {23, "5"},     {24, "="},
    {25, "9"},   {26, "7"},    {27, "-"},    {28, "8"},    {29, "0"},  {30, "]"},  {31, "O"},     {32, "U"},
    {33, "["},   {34, "I"},    {35, "P"},    {37, "L"},    {38, "J"},  {39, "'"},  {40, "K"},     {41, ";"},
    {42, "\\"},  {43, ","},    {44, "/"},    {45, "N"},    {46, "M"},  {47, "."},  {49, "Space"}, {50, "`"},
    {51, "⌫"},   {36, "↩"},    {48, "⇥"},    {76, "⌤"},    {123, "←"}, {124, "→"}, {125, "↓"},    {126, "↑"},
    {122, "F1"}, {120, "F2"},  {99, "F3"},   {118, "F4"},  {96, "F5"}, {97, "F6"}, {98, "F7"},    {100, "F8"},
    {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"},
}};

const Shortcut legacyControlOptionD{2, Shortcut::controlFlag | Shortcut::optionFlag, "D"};
const Shortcut legacyCommandD{2, Shortcut::commandFlag, "D"};

// A hand-edited preferences file can hold any integer; the key code is clamped into the range a
// key code can have rather than wrapped onto some unrelated key.
std::uint16_t clampedKeyCode(std::int64_t stored) {
  return static_cast<std::uint16_t>(
      std::clamp<std::int64_t>(stored, 0, std::numeric_limits<std::uint16_t>::max()));
}

// Reads the stored shortcut's parts; callers have checked that a key code is stored.
Shortcut readStored(const platform::Preferences& preferences) {
  Shortcut shortcut;
  shortcut.keyCode = clampedKeyCode(preferences.integerValue(Shortcut::keyCodeKey).value_or(0));
  const std::int64_t modifiers = preferences.integerValue(Shortcut::modifiersKey).value_or(0);
  shortcut.modifiers = Shortcut::reducedModifiers(modifiers < 0 ? 0 : static_cast<std::uint64_t>(modifiers));
  shortcut.keyLabel = preferences.stringValue(Shortcut::keyLabelKey).value_or("D");
  return shortcut;
}

bool hasStoredKeyCode(const platform::Preferences& preferences) {
  return preferences.rawValue(Shortcut::keyCodeKey).has_value();
}

}  // namespace

KeyboardShortcutConfiguration KeyboardShortcutConfiguration::defaultShortcut() {
  return {};
}

KeyboardShortcutConfiguration KeyboardShortcutConfiguration::load(platform::Preferences& preferences) {
  try {
    migrateLegacyShortcutIfNeeded(preferences);
  } catch (const platform::PreferencesError&) {
    // A preferences file that cannot be written (a damaged one is never rewritten, and the launch
    // reports it): the shortcut is read as it stands, and the migration is tried at the next load.
  }
  return stored(preferences);
}

KeyboardShortcutConfiguration KeyboardShortcutConfiguration::stored(const platform::Preferences& preferences) {
  if (!hasStoredKeyCode(preferences)) return defaultShortcut();
  return readStored(preferences);
}

void KeyboardShortcutConfiguration::save(platform::Preferences& preferences) const {
  preferences.set(keyCodeKey, static_cast<std::int64_t>(keyCode));
  preferences.set(modifiersKey, static_cast<std::int64_t>(modifiers));
  preferences.set(keyLabelKey, keyLabel);
  preferences.set(legacyMigratedKey, true);
}

void KeyboardShortcutConfiguration::migrateLegacyShortcutIfNeeded(platform::Preferences& preferences) {
  if (preferences.boolValue(legacyMigratedKey).value_or(false)) return;
  if (hasStoredKeyCode(preferences)) {
    const Shortcut stored = readStored(preferences);
    if (stored == legacyControlOptionD || stored == legacyCommandD) defaultShortcut().save(preferences);
  }
  preferences.set(legacyMigratedKey, true);
}

std::optional<std::string> KeyboardShortcutConfiguration::validationError() const {
  // Named as this desktop names its keys, like the shortcut text itself.
  if ((modifiers & (controlFlag | optionFlag | commandFlag)) == 0) {
    return std::string("Use at least Ctrl, Alt, or Super plus a key.");
  }
  // The overlay and record shortcuts are fixed; only their exact combination is taken.
  const std::uint64_t controlOption = controlFlag | optionFlag;
  if (keyCode == 31 && modifiers == controlOption && keyLabel == "O") {
    return std::string("That shortcut is already used for ") + "Overlay" + ".";
  }
  if (keyCode == 15 && modifiers == controlOption && keyLabel == "R") {
    return std::string("That shortcut is already used for ") + "Record" + ".";
  }
  return std::nullopt;
}

std::optional<KeyboardShortcutConfiguration> KeyboardShortcutConfiguration::fromEvent(
    const ShortcutKeyEvent& event) {
  const std::uint16_t code = clampedKeyCode(event.keyCode);
  if (code == escapeKeyCode) return std::nullopt;
  const std::uint64_t reduced = reducedModifiers(event.modifierFlags);
  if (reduced == 0) return std::nullopt;
  std::string label = keyLabelFor(event);
  if (label.empty()) return std::nullopt;
  return KeyboardShortcutConfiguration{code, reduced, std::move(label)};
}

std::string KeyboardShortcutConfiguration::tableLabel(std::uint16_t keyCode) {
  for (const auto& [code, label] : keyLabels) {
    if (code == keyCode) return label;
  }
  return {};
}

std::string KeyboardShortcutConfiguration::keyLabelFor(const ShortcutKeyEvent& event) {
  std::string fromTable = tableLabel(clampedKeyCode(event.keyCode));
  if (!fromTable.empty()) return fromTable;
  const std::string typed = event.charactersIgnoringModifiers.value_or(event.characters.value_or(""));
  return Text::graphemePrefix(Text::uppercased(Text::trim(typed)), 1);
}

std::string KeyboardShortcutConfiguration::modifierSymbols(std::uint64_t modifiers) {
  std::string symbols;
  if (modifiers & controlFlag) symbols += "Ctrl+";
  if (modifiers & optionFlag) symbols += "Alt+";
  if (modifiers & shiftFlag) symbols += "Shift+";
  if (modifiers & commandFlag) symbols += "Super+";
  return symbols;
}

std::string KeyboardShortcutConfiguration::displayText() const {
  return modifierSymbols(modifiers) + keyLabel;
}

}  // namespace murmelvane::app
