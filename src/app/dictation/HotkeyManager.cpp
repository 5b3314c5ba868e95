// The shortcut recogniser: debounced fixed shortcuts and the dictation press in its three modes.
#include "app/dictation/HotkeyManager.h"

#include <memory>
#include <vector>

#include "platform/ThreadChecks.h"


namespace murmelvane::app {

using Shortcut = KeyboardShortcutConfiguration;

HotkeyManager::HotkeyManager(platform::Preferences& preferences, const platform::Clock& clock,
                             QObject* parent)
    : QObject(parent), preferences_(preferences), clock_(clock) {}

HotkeyManager::~HotkeyManager() {
  stopMonitoring();
}

std::vector<platform::GlobalKeyCombination> HotkeyManager::startMonitoring(platform::GlobalHotkeys& hotkeys) {
  platform::ThreadChecks::assertMainThread("HotkeyManager::startMonitoring");
  stopMonitoring();
  hotkeys_ = &hotkeys;
  hotkeys.setHandler(lifeline_.ref().guard([this](const platform::GlobalKeyEvent& event) { handleEvent(event); }));
  const std::uint64_t controlOption = Shortcut::controlFlag | Shortcut::optionFlag;
  std::vector<platform::GlobalKeyCombination> combinations{{recordKeyCode, controlOption},
                                                           {overlayKeyCode, controlOption}};
  if (isDictationEnabled(preferences_)) {
    const Shortcut shortcut = Shortcut::load(preferences_);
    combinations.push_back({shortcut.keyCode, shortcut.modifiers});
  }
  return hotkeys.setCombinations(combinations);
}

void HotkeyManager::stopMonitoring() {
  platform::ThreadChecks::assertMainThread("HotkeyManager::stopMonitoring");
  clearDictationPress();
  if (!hotkeys_) return;
  hotkeys_->setHandler({});
  hotkeys_->setCombinations({});
  hotkeys_ = nullptr;
}

void HotkeyManager::setHotkeyEnabled(bool enabled) {
  platform::ThreadChecks::assertMainThread("HotkeyManager::setHotkeyEnabled");
  if (!enabled) clearDictationPress();
  if (enabled == hotkeyEnabled_) return;
  hotkeyEnabled_ = enabled;
  emit hotkeyEnabledChanged();
}

bool HotkeyManager::isDictationEnabled(const platform::Preferences& preferences) {
  return preferences.boolValue(dictationEnabledKey).value_or(true);
}

void HotkeyManager::clearDictationPress() {
  activeShortcut_.reset();
  activeMode_.reset();
  activeStartedAt_.reset();
}

void HotkeyManager::fire(Callback callback) {
  lifeline_.post([this, callback] {
    if (const auto& function = this->*callback) function();
  });
}

bool HotkeyManager::handleEvent(const HotkeyKeyEvent& event) {
  if (!hotkeyEnabled_) return false;
  switch (event.type) {
    case HotkeyKeyEvent::Type::keyDown:
      return handleKeyDown(event);
    case HotkeyKeyEvent::Type::keyUp:
      return handleKeyUp(event);
    case HotkeyKeyEvent::Type::flagsChanged:
      return handleFlagsChanged(event);
  }
  return false;
}

bool HotkeyManager::handleKeyDown(const HotkeyKeyEvent& event) {
  if (event.isRepeat) return activeShortcut_ && activeShortcut_->keyCode == event.keyCode;
  const std::uint64_t modifiers = Shortcut::reducedModifiers(event.modifierFlags);
  if (modifiers == (Shortcut::controlFlag | Shortcut::optionFlag)) {
    auto fixed = [&](std::optional<std::chrono::steady_clock::time_point>& last, Callback callback) {
      const auto now = clock_.monotonicNow();
      if (last && now - *last < hotkeyDebounceInterval) return true;
      last = now;
      fire(callback);
      return true;
    };
    if (event.keyCode == recordKeyCode) return fixed(lastRecordHotkeyAt_, &HotkeyManager::onHotkeyPressed);
    if (event.keyCode == overlayKeyCode) return fixed(lastOverlayHotkeyAt_, &HotkeyManager::onToggleOverlay);
  }
  const Shortcut shortcut = Shortcut::load(preferences_);
  if (!isDictationEnabled(preferences_) || event.keyCode != shortcut.keyCode ||
      modifiers != shortcut.modifiers) {
    return false;
  }
  handleDictationKeyDown(shortcut);
  return true;
}

void HotkeyManager::handleDictationKeyDown(const KeyboardShortcutConfiguration& shortcut) {
  const DictationShortcutMode mode = DictationShortcutModes::current(preferences_);
  const auto now = clock_.monotonicNow();
  if (activeShortcut_ && mode != DictationShortcutMode::toggle) {
    // A release that was never seen must not block dictation for good.
    if (!activeStartedAt_ || now - *activeStartedAt_ <= stalePressAge) return;
  }
  activeShortcut_ = shortcut;
  activeMode_ = mode;
  activeStartedAt_ = now;
  fire(mode == DictationShortcutMode::hold ? &HotkeyManager::onDictationHotkeyHoldStarted
                                           : &HotkeyManager::onDictationHotkeyPressed);
}

bool HotkeyManager::release() {
  const DictationShortcutMode mode = activeMode_.value_or(DictationShortcutModes::current(preferences_));
  const bool heldLongEnough =
      activeStartedAt_ && clock_.monotonicNow() - *activeStartedAt_ >= hybridHoldThreshold;
  clearDictationPress();
  if (mode == DictationShortcutMode::hold || (mode == DictationShortcutMode::hybrid && heldLongEnough)) {
    fire(&HotkeyManager::onDictationHotkeyReleased);
  }
  return true;
}

bool HotkeyManager::handleKeyUp(const HotkeyKeyEvent& event) {
  if (!activeShortcut_ || activeShortcut_->keyCode != event.keyCode) return false;
  return release();
}

bool HotkeyManager::handleFlagsChanged(const HotkeyKeyEvent& event) {
  if (!activeShortcut_ || !activeMode_) return false;
  const std::uint64_t held = Shortcut::reducedModifiers(event.modifierFlags);
  if ((held & activeShortcut_->modifiers) == activeShortcut_->modifiers) return false;
  return release();
}

}  // namespace murmelvane::app
