// What takes the keys while a dictation shortcut is being captured: the control that started the
// capture keeps the focus (a screen reader hears it read "Listening..." and, once the capture
// ends, finds the person where they were), and every key it gets meanwhile (shortcuts of the
// window included) goes to the model with the window system's own key symbol and modifier state,
// which QML's key events do not carry, instead of to the control.
//
// Threading: a QQuickItem of the main thread.
#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "app/settings/ShortcutCaptureModel.h"

namespace murmelvane::app {

class ShortcutCaptureArea : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(murmelvane::app::ShortcutCaptureModel* model READ model WRITE setModel NOTIFY modelChanged FINAL)
  // The control that holds the keyboard through a capture (the button that starts it).
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged FINAL)

 public:
  explicit ShortcutCaptureArea(QQuickItem* parent = nullptr);

  ShortcutCaptureModel* model() const { return model_; }
  void setModel(ShortcutCaptureModel* model);
  QQuickItem* target() const { return target_; }
  void setTarget(QQuickItem* target);

 signals:
  void modelChanged();
  void targetChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followCapture();
  bool capturing() const { return model_ && model_->capturing(); }

  QPointer<ShortcutCaptureModel> model_;
  QPointer<QQuickItem> target_;
  QMetaObject::Connection capturingConnection_;
};

}  // namespace murmelvane::app
