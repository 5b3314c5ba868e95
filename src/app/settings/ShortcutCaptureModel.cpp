// Shortcut capture: key presses in the stored encoding, Escape, refusals, and the paused shortcuts.
#include "app/settings/ShortcutCaptureModel.h"

#include <QApplication>

#include <X11/keysym.h>

#include <utility>

#include "app/dictation/HotkeyManager.h"
#include "platform/input/X11GlobalHotkeys.h"

namespace murmelvane::app {

namespace {

using Shortcut = KeyboardShortcutConfiguration;
using platform::X11GlobalHotkeys;

// X11 modifier keys and Qt's: pressed on their own while the person builds the combination.
bool isModifierKey(const CapturedKeyPress& press) {
  if ((press.keySymbol >= XK_Shift_L && press.keySymbol <= XK_Hyper_R) || press.keySymbol == XK_ISO_Level3_Shift ||
      press.keySymbol == XK_Mode_switch)
    return true;
  switch (press.qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return true;
    default:
      return false;
  }
}

// The symbol the key types without Shift, on the US layout the stored codes follow: with Shift
// held, X11 reports the shifted symbol, while the stored code names the key.
unsigned long unshifted(unsigned long symbol) {
  if (symbol >= XK_A && symbol <= XK_Z) return symbol - XK_A + XK_a;
  static constexpr std::pair<unsigned long, unsigned long> shifted[] = {
      {XK_exclam, XK_1},      {XK_at, XK_2},           {XK_numbersign, XK_3},  {XK_dollar, XK_4},
      {XK_percent, XK_5},     {XK_asciicircum, XK_6},  {XK_ampersand, XK_7},   {XK_asterisk, XK_8},
      {XK_parenleft, XK_9},   {XK_parenright, XK_0},   {XK_underscore, XK_minus}, {XK_plus, XK_equal},
      {XK_braceleft, XK_bracketleft}, {XK_braceright, XK_bracketright}, {XK_bar, XK_backslash},
      {XK_colon, XK_semicolon}, {XK_quotedbl, XK_apostrophe}, {XK_less, XK_comma}, {XK_greater, XK_period},
      {XK_question, XK_slash}, {XK_asciitilde, XK_grave}, {XK_ISO_Left_Tab, XK_Tab},
  };
  for (const auto& [from, to] : shifted) {
    if (from == symbol) return to;
  }
  return symbol;
}

// Without X11 (a window system that hands over no key symbols) only letters and digits are known:
// Qt names them by the same codes as their X11 symbols.
unsigned long symbolFromQtKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned long>(key - Qt::Key_A + XK_a);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<unsigned long>(key);
  return 0;
}

std::uint64_t modifiersFromQt(unsigned int modifiers) {
  std::uint64_t stored = 0;
  if (modifiers & Qt::ShiftModifier) stored |= Shortcut::shiftFlag;
  if (modifiers & Qt::ControlModifier) stored |= Shortcut::controlFlag;
  if (modifiers & Qt::AltModifier) stored |= Shortcut::optionFlag;
  if (modifiers & Qt::MetaModifier) stored |= Shortcut::commandFlag;
  return stored;
}

void ringDisplayBell() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}

}  // namespace

ShortcutCaptureModel::ShortcutCaptureModel(HotkeyManager* hotkeys, std::function<void()> bell, QObject* parent)
    : QObject(parent), hotkeys_(hotkeys), bell_(bell ? std::move(bell) : std::function<void()>(ringDisplayBell)) {}

ShortcutCaptureModel::~ShortcutCaptureModel() {
  // The page went away in the middle of a capture: the shortcuts must not stay paused for good.
  if (pausedHotkeys_ && hotkeys_) hotkeys_->setHotkeyEnabled(true);
}

void ShortcutCaptureModel::setCapturing(bool capturing) {
  if (capturing == capturing_) return;
  capturing_ = capturing;
  if (capturing) {
    if (hotkeys_ && hotkeys_->isHotkeyEnabled()) {
      hotkeys_->setHotkeyEnabled(false);
      pausedHotkeys_ = true;
    }
  } else if (pausedHotkeys_) {
    pausedHotkeys_ = false;
    if (hotkeys_) hotkeys_->setHotkeyEnabled(true);
  }
  emit capturingChanged();
}

bool ShortcutCaptureModel::isEscape(const CapturedKeyPress& press) {
  return press.keySymbol == XK_Escape || press.qtKey == Qt::Key_Escape;
}

std::optional<ShortcutKeyEvent> ShortcutCaptureModel::storedEvent(const CapturedKeyPress& press) {
  ShortcutKeyEvent event;
  std::optional<std::uint16_t> code;
  if (press.keySymbol != 0) {
    // Shift turns a letter's symbol into its capital; the stored code names the key, not the case.
    code = X11GlobalHotkeys::keyCodeFor(press.keySymbol);
    if (!code) code = X11GlobalHotkeys::keyCodeFor(unshifted(press.keySymbol));
    event.modifierFlags = X11GlobalHotkeys::storedModifiers(press.nativeModifiers);
  } else {
    if (const unsigned long symbol = symbolFromQtKey(press.qtKey)) code = X11GlobalHotkeys::keyCodeFor(symbol);
    event.modifierFlags = modifiersFromQt(press.qtModifiers);
  }
  if (!code) return std::nullopt;
  event.keyCode = *code;
  if (!press.text.isEmpty()) event.characters = press.text.toStdString();
  return event;
}

bool ShortcutCaptureModel::handleKeyPress(const CapturedKeyPress& press) {
  if (!capturing_) return false;
  if (isEscape(press)) {
    emit cancelled();
    return true;
  }
  if (isModifierKey(press)) return true;
  const auto event = storedEvent(press);
  const auto shortcut = event ? Shortcut::fromEvent(*event) : std::nullopt;
  if (!shortcut) {
    if (bell_) bell_();
    return true;
  }
  emit captured(*shortcut);
  return true;
}

void ShortcutCaptureModel::cancel() { emit cancelled(); }

bool ShortcutCaptureModel::keyPressed(quint32 keySymbol, quint32 nativeModifiers, int qtKey, int qtModifiers,
                                      const QString& text) {
  return handleKeyPress({keySymbol, nativeModifiers, qtKey, static_cast<unsigned int>(qtModifiers), text});
}

}  // namespace murmelvane::app
