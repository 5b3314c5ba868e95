// Turns key events into the record, overlay and dictation shortcut callbacks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>

#include "app/dictation/DictationShortcutMode.h"
#include "app/dictation/KeyboardShortcutConfiguration.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Clock.h"
#include "platform/Lifeline.h"
#include "platform/Preferences.h"
#include "platform/input/GlobalHotkeys.h"

namespace murmelvane::app {

// Key events arrive in the stored shortcut encoding; the keyboard backend translates its own.
using HotkeyKeyEvent = platform::GlobalKeyEvent;

// Threading: main thread only. Callbacks are posted to the main thread, so none runs while a
// handler is on the stack, and each runs only if it is still set when its turn comes.
class HotkeyManager : public QObject {
  Q_OBJECT
  // Shortcut capture in the settings switches it off while the user types a new shortcut.
  Q_PROPERTY(bool isHotkeyEnabled READ isHotkeyEnabled WRITE setHotkeyEnabled NOTIFY hotkeyEnabledChanged)

 public:
  static constexpr std::uint16_t recordKeyCode = 15;
  static constexpr std::uint16_t overlayKeyCode = 31;
  static constexpr std::chrono::milliseconds hotkeyDebounceInterval{700};
  static constexpr std::chrono::milliseconds hybridHoldThreshold{500};
  static constexpr std::chrono::seconds stalePressAge{30};
  static constexpr const char* dictationEnabledKey = PreferenceKeys::dictationEnabled;

  HotkeyManager(platform::Preferences& preferences, const platform::Clock& clock = platform::Clock::system(),
                QObject* parent = nullptr);
  // Lets the watched shortcuts go: their handler reaches this object.
  ~HotkeyManager() override;

  // Watches the record, overlay and (when enabled) dictation shortcuts through `hotkeys`, replacing
  // an earlier watch; returns the combinations that cannot be watched. `hotkeys` must outlive the
  // watch. The dictation shortcut is watched as stored now: call again after it changes.
  std::vector<platform::GlobalKeyCombination> startMonitoring(platform::GlobalHotkeys& hotkeys);
  void stopMonitoring();

  bool isHotkeyEnabled() const { return hotkeyEnabled_; }
  // Switching off forgets a press in progress without any callback.
  void setHotkeyEnabled(bool enabled);

  // Each returns true when the event was one of the shortcuts (a window of this application then
  // swallows key downs and key ups). Nothing is handled while shortcuts are switched off.
  bool handleEvent(const HotkeyKeyEvent& event);
  bool handleKeyDown(const HotkeyKeyEvent& event);
  bool handleKeyUp(const HotkeyKeyEvent& event);
  bool handleFlagsChanged(const HotkeyKeyEvent& event);
  void handleDictationKeyDown(const KeyboardShortcutConfiguration& shortcut);
  void clearDictationPress();

  bool hasDictationPress() const { return activeShortcut_.has_value(); }
  // A missing or non-Boolean value counts as enabled.
  static bool isDictationEnabled(const platform::Preferences& preferences);

  std::function<void()> onHotkeyPressed;
  std::function<void()> onToggleOverlay;
  std::function<void()> onDictationHotkeyPressed;
  std::function<void()> onDictationHotkeyHoldStarted;
  std::function<void()> onDictationHotkeyReleased;

 signals:
  void hotkeyEnabledChanged();

 private:
  using Callback = std::function<void()> HotkeyManager::*;
  void fire(Callback callback);
  bool release();

  platform::Preferences& preferences_;
  platform::GlobalHotkeys* hotkeys_ = nullptr;
  const platform::Clock& clock_;
  bool hotkeyEnabled_ = true;
  std::optional<std::chrono::steady_clock::time_point> lastRecordHotkeyAt_;
  std::optional<std::chrono::steady_clock::time_point> lastOverlayHotkeyAt_;
  std::optional<KeyboardShortcutConfiguration> activeShortcut_;
  std::optional<DictationShortcutMode> activeMode_;
  std::optional<std::chrono::steady_clock::time_point> activeStartedAt_;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
