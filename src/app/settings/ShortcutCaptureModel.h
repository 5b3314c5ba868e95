// Taking a new dictation shortcut by pressing it: while capture is on, the page's capture item
// hands every key press here; a usable combination is turned into a shortcut in the stored encoding,
// Escape cancels, anything else is refused with the desktop's bell. The global shortcuts are paused
// for the length of a capture (so the keys reach the window instead of the shortcuts' grabs) and
// resumed afterwards, unless they were already paused before it began.
//
// Threading: a QObject of the main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/dictation/KeyboardShortcutConfiguration.h"

namespace murmelvane::app {

class HotkeyManager;

// One key press as the window received it: the X11 key symbol and modifier state when the desktop
// is X11 (zero otherwise), Qt's key and modifiers, and the text it types.
struct CapturedKeyPress {
  unsigned long keySymbol = 0;
  unsigned int nativeModifiers = 0;
  int qtKey = 0;
  unsigned int qtModifiers = 0;
  QString text;
};

class ShortcutCaptureModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the dictation page's model")
  Q_PROPERTY(bool capturing READ capturing NOTIFY capturingChanged FINAL)

 public:
  // `hotkeys` may be null (no shortcuts to pause); `bell` sounds a refusal (the display's bell when
  // empty).
  explicit ShortcutCaptureModel(HotkeyManager* hotkeys, std::function<void()> bell = {}, QObject* parent = nullptr);
  // A capture still on gives the shortcuts back.
  ~ShortcutCaptureModel() override;

  bool capturing() const { return capturing_; }
  void setCapturing(bool capturing);

  // Handles one key press while capturing; false (not taken) otherwise.
  bool handleKeyPress(const CapturedKeyPress& press);
  // The window's cancel request (Escape outside a key press the item saw), capturing or not.
  Q_INVOKABLE void cancel();
  // The QML item's form of handleKeyPress.
  Q_INVOKABLE bool keyPressed(quint32 keySymbol, quint32 nativeModifiers, int qtKey, int qtModifiers,
                              const QString& text);

  // The press in the stored encoding: key position code and modifier bits; nullopt for a key that
  // has no stored code.
  static std::optional<ShortcutKeyEvent> storedEvent(const CapturedKeyPress& press);
  static bool isEscape(const CapturedKeyPress& press);

 signals:
  void capturingChanged();
  void captured(const murmelvane::app::KeyboardShortcutConfiguration& shortcut);
  void cancelled();

 private:
  QPointer<HotkeyManager> hotkeys_;
  std::function<void()> bell_;
  bool capturing_ = false;
  bool pausedHotkeys_ = false;
};

}  // namespace murmelvane::app
