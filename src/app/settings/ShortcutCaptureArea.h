// The invisible item behind the Dictation page that takes the keyboard while a shortcut is being
// captured: it holds the focus, takes every key (shortcuts of the window included) and hands each
// press to its model with the window system's own key symbol and modifier state, which QML's key
// events do not carry.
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

 public:
  explicit ShortcutCaptureArea(QQuickItem* parent = nullptr);

  ShortcutCaptureModel* model() const { return model_; }
  void setModel(ShortcutCaptureModel* model);

 signals:
  void modelChanged();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void followCapture();
  bool capturing() const { return model_ && model_->capturing(); }

  QPointer<ShortcutCaptureModel> model_;
  QMetaObject::Connection capturingConnection_;
};

}  // namespace murmelvane::app
