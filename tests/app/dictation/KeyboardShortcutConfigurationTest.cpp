// label: unit
// The dictation shortcut: loading with the one-time legacy migration, saving, checks, building a
// candidate from a captured key and its text.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/dictation/KeyboardShortcutConfiguration.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using Shortcut = KeyboardShortcutConfiguration;
constexpr std::uint64_t shift = Shortcut::shiftFlag;
constexpr std::uint64_t control = Shortcut::controlFlag;
constexpr std::uint64_t option = Shortcut::optionFlag;
constexpr std::uint64_t command = Shortcut::commandFlag;
constexpr std::uint64_t capsLock = 1ULL << 16;
constexpr std::uint64_t numericPad = 1ULL << 21;
constexpr std::uint64_t function = 1ULL << 23;

class KeyboardShortcutConfigurationTest : public ::testing::Test {
 protected:
  void store(std::int64_t keyCode, std::optional<std::int64_t> modifiers, std::optional<std::string> label) {
    preferences_.set(Shortcut::keyCodeKey, keyCode);
    if (modifiers) preferences_.set(Shortcut::modifiersKey, *modifiers);
    if (label) preferences_.set(Shortcut::keyLabelKey, *label);
  }

  testing::TemporaryHome home_;
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
};

TEST_F(KeyboardShortcutConfigurationTest, FreshPreferencesLoadTheDefaultAndMarkTheMigrationDone) {
  const Shortcut loaded = Shortcut::load(preferences_);
  EXPECT_EQ(loaded, (Shortcut{2, option, "D"}));
  EXPECT_EQ(loaded.displayText(), "Alt+D");
  EXPECT_EQ(preferences_.boolValue(Shortcut::legacyMigratedKey), true);
  // Nothing but the flag is written: the default stays a default.
  EXPECT_FALSE(preferences_.contains(Shortcut::keyCodeKey));
}

TEST_F(KeyboardShortcutConfigurationTest, LegacyDefaultsAreReplacedOnceAndOnlyWhenExactlyMatched) {
  struct Case {
    std::int64_t modifiers;
    bool flagAlreadySet;
    Shortcut expected;
  };
  const std::vector<Case> cases{
      {static_cast<std::int64_t>(command), false, {2, option, "D"}},
      {static_cast<std::int64_t>(control | option), false, {2, option, "D"}},
      // Caps Lock stored along with a legacy default still reads as that default.
      {static_cast<std::int64_t>(command | capsLock), false, {2, option, "D"}},
      {static_cast<std::int64_t>(command | shift), false, {2, command | shift, "D"}},
      {static_cast<std::int64_t>(command), true, {2, command, "D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifiers);
    preferences_.remove(Shortcut::legacyMigratedKey);
    store(2, c.modifiers, "D");
    if (c.flagAlreadySet) preferences_.set(Shortcut::legacyMigratedKey, true);
    EXPECT_EQ(Shortcut::load(preferences_), c.expected);
    EXPECT_EQ(preferences_.boolValue(Shortcut::legacyMigratedKey), true);
  }
  // Once migrated, a legacy shortcut the user chooses again is kept.
  Shortcut{2, command, "D"}.save(preferences_);
  EXPECT_EQ(Shortcut::load(preferences_), (Shortcut{2, command, "D"}));
}

TEST_F(KeyboardShortcutConfigurationTest, StoredValuesFallBackAndAreClampedIntoRange) {
  preferences_.set(Shortcut::legacyMigratedKey, true);
  store(40, std::nullopt, std::nullopt);
  // No label: "D"; no modifiers: none, returned unchanged though the checks would reject it.
  EXPECT_EQ(Shortcut::load(preferences_), (Shortcut{40, 0, "D"}));

  store(-5, -1, "K");
  EXPECT_EQ(Shortcut::load(preferences_), (Shortcut{0, 0, "K"}));

  // A hand-edited key code beyond any key is clamped, not wrapped onto another key (70000 would
  // wrap to 4464), and stray modifier bits are dropped.
  store(70000, static_cast<std::int64_t>(option | capsLock | function | numericPad), "K");
  EXPECT_EQ(Shortcut::load(preferences_), (Shortcut{65535, option, "K"}));

  // A value of the wrong type reads as absent.
  preferences_.set(Shortcut::modifiersKey, "lots");
  EXPECT_EQ(Shortcut::load(preferences_).modifiers, 0u);
}

TEST_F(KeyboardShortcutConfigurationTest, SavedShortcutRoundTripsAndIsNeverMigratedAway) {
  const Shortcut chosen{40, control | option | shift | command, "K"};
  chosen.save(preferences_);
  EXPECT_EQ(preferences_.integerValue(Shortcut::keyCodeKey), 40);
  EXPECT_EQ(preferences_.integerValue(Shortcut::modifiersKey),
            static_cast<std::int64_t>(control | option | shift | command));
  EXPECT_EQ(preferences_.stringValue(Shortcut::keyLabelKey), "K");
  EXPECT_EQ(preferences_.boolValue(Shortcut::legacyMigratedKey), true);
  EXPECT_EQ(Shortcut::load(preferences_), chosen);
  EXPECT_EQ(chosen.displayText(), "Ctrl+Alt+Shift+Super+K");
}

TEST(KeyboardShortcutValidationTest, RejectedShortcutsSayWhy) {
  struct Case {
    Shortcut shortcut;
    std::optional<std::string> error;
  };
  const std::string needsModifier = "Use at least Ctrl, Alt, or Super plus a key.";
  const std::vector<Case> cases{
      {{40, shift, "K"}, needsModifier},
      {{40, 0, "K"}, needsModifier},
      {{31, control | option, "O"}, "That shortcut is already used for Overlay."},
      {{15, control | option, "R"}, "That shortcut is already used for Record."},
      {{31, control | option | shift, "O"}, std::nullopt},
      {{15, control | option | command, "R"}, std::nullopt},
      {{2, option, "D"}, std::nullopt},
      {{40, command, "K"}, std::nullopt},
      {{40, control, "K"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortcut.displayText());
    EXPECT_EQ(c.shortcut.validationError(), c.error);
  }
}

TEST(KeyboardShortcutCaptureTest, CandidatesFromKeyEvents) {
  // Shift-K is built, and only then rejected by the checks.
  const auto shiftK = Shortcut::fromEvent({40, shift, "k", "K"});
  ASSERT_TRUE(shiftK);
  EXPECT_EQ(*shiftK, (Shortcut{40, shift, "K"}));
  EXPECT_TRUE(shiftK->validationError());

  // Escape cancels whatever is held.
  EXPECT_FALSE(Shortcut::fromEvent({53, 0, "\x1b", "\x1b"}));
  EXPECT_FALSE(Shortcut::fromEvent({53, control | option | shift | command, "\x1b", "\x1b"}));
  // Caps Lock alone is no modifier, and is never stored along with real ones.
  EXPECT_FALSE(Shortcut::fromEvent({40, capsLock, "k", "k"}));
  EXPECT_EQ(Shortcut::fromEvent({40, option | capsLock | function, "k", "K"}), (Shortcut{40, option, "K"}));
  // A key outside the table that types nothing visible makes no shortcut.
  EXPECT_FALSE(Shortcut::fromEvent({200, option, " \n", std::nullopt}));
  // Out-of-range codes are clamped, so they can neither pass as Escape nor as another key.
  EXPECT_EQ(Shortcut::fromEvent({53 + 65536, option, "x", "x"}), (Shortcut{65535, option, "X"}));
}

TEST(KeyboardShortcutCaptureTest, KeyLabelsComeFromTheTableElseTheTypedCharacter) {
  struct Case {
    ShortcutKeyEvent event;
    std::string label;
  };
  const std::vector<Case> cases{
      {{49, 0, " ", " "}, "Space"},
      {{36, 0, "\r", "\r"}, "↩"},
      {{122, 0, std::nullopt, std::nullopt}, "F1"},
      {{111, 0, std::nullopt, std::nullopt}, "F12"},
      {{39, 0, "ä", "ä"}, "'"},  // the US label on every layout
      {{6, 0, "y", "y"}, "Z"},   // a German keyboard's Y sits where the US Z is
      {{67, 0, "*", "*"}, "*"},  // numeric keypad: the character it types
      {{200, 0, std::nullopt, " é\n"}, "É"},
      {{200, 0, "ß", "ß"}, "S"},  // upper-casing may grow a character; only the first is kept
      {{200, 0, std::nullopt, std::nullopt}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.keyCode);
    EXPECT_EQ(Shortcut::keyLabelFor(c.event), c.label);
  }
  EXPECT_EQ(Shortcut::tableLabel(53), "");
}

TEST(KeyboardShortcutDisplayTest, ModifiersAreNamedInAFixedOrder) {
  EXPECT_EQ(Shortcut::modifierSymbols(0), "");
  EXPECT_EQ(Shortcut::modifierSymbols(command | shift | option | control), "Ctrl+Alt+Shift+Super+");
  EXPECT_EQ(Shortcut::modifierSymbols(shift | command), "Shift+Super+");
  EXPECT_EQ((Shortcut{15, control | option, "R"}).displayText(), "Ctrl+Alt+R");
}

}  // namespace
}  // namespace murmelvane::app
