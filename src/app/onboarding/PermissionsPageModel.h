// The Permissions page: the four permissions as compact rows (each with its state pill and, while
// the permission is missing, the one action that can fix it), the two hint lines that say where a
// Linux desktop switches on what only its own settings can give, and the refresh.
//
// Threading: a QObject of the main thread, over the engine's permissions manager.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/kit/KeyedListModel.h"
#include "app/permissions/PermissionsManager.h"
#include "app/state/UiContext.h"

namespace murmelvane::app {

class UiContext;

// How one status reads on a row: the pill's label and its colour's role ("granted" green,
// "attention" orange, "problem" red).
struct PermissionPill {
  const char* label;
  const char* tone;
  static PermissionPill of(PermissionStatus status);
};

class PermissionsPageModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  // Rows keyed "accessibility", "microphone", "systemAudio", "notifications", in this order; roles
  // "key", "icon", "title", "description", "status" (the status's name), "pillLabel", "tone",
  // "actionLabel" and "showsAction" (false once granted).
  Q_PROPERTY(murmelvane::app::KeyedListModel* rows READ rows CONSTANT FINAL)
  Q_PROPERTY(bool showsAccessibilityHint READ showsAccessibilityHint NOTIFY statusesChanged FINAL)
  Q_PROPERTY(bool showsSystemAudioHint READ showsSystemAudioHint NOTIFY statusesChanged FINAL)
  Q_PROPERTY(QString accessibilityHint READ accessibilityHint CONSTANT FINAL)
  Q_PROPERTY(QString systemAudioHint READ systemAudioHint CONSTANT FINAL)

 public:
  static constexpr const char* accessibilityHintText =
      "Turn on assistive technologies in the desktop's Accessibility settings so Murmelvane can read call windows";
  static constexpr const char* systemAudioHintText =
      "Check the output device in the desktop's Sound settings: Murmelvane records what it plays";

  // Over the engine's permissions manager.
  Q_INVOKABLE explicit PermissionsPageModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  explicit PermissionsPageModel(PermissionsManager& permissions, QObject* parent = nullptr);

  KeyedListModel* rows() { return &rows_; }
  bool showsAccessibilityHint() const { return permissions_.accessibility() != PermissionStatus::granted; }
  bool showsSystemAudioHint() const { return permissions_.systemAudio() != PermissionStatus::granted; }
  QString accessibilityHint() const { return QString::fromLatin1(accessibilityHintText); }
  QString systemAudioHint() const { return QString::fromLatin1(systemAudioHintText); }

  // The title of a row's button for a status; the row's action for the status it shows now.
  static const char* actionLabel(const QString& row, PermissionStatus status);
  // Each time the page is shown, and the refresh button: all four statuses asked again.
  Q_INVOKABLE void pageShown() { permissions_.refreshAll(); }
  Q_INVOKABLE void refresh() { permissions_.refreshAll(); }
  // The button of the row with that key, as the status stands when it is pressed.
  Q_INVOKABLE void act(const QString& row);

 signals:
  void statusesChanged();

 private:
  void publish();

  PermissionsManager& permissions_;
  KeyedListModel rows_{{"key", "icon", "title", "description", "status", "pillLabel", "tone", "actionLabel", "showsAction"}};
};

}  // namespace murmelvane::app
