// The capture item: focus while capturing, and each key press handed over with its native data.
#include "app/settings/ShortcutCaptureArea.h"

#include <QKeyEvent>
#include <QTimer>

namespace murmelvane::app {

ShortcutCaptureArea::ShortcutCaptureArea(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemAcceptsInputMethod, false);
  setActiveFocusOnTab(false);
}

void ShortcutCaptureArea::setModel(ShortcutCaptureModel* model) {
  if (model == model_) return;
  disconnect(capturingConnection_);
  model_ = model;
  if (model_)
    capturingConnection_ =
        connect(model_, &ShortcutCaptureModel::capturingChanged, this, &ShortcutCaptureArea::followCapture);
  emit modelChanged();
  followCapture();
}

void ShortcutCaptureArea::followCapture() {
  if (!capturing()) {
    if (hasActiveFocus()) setFocus(false);
    return;
  }
  // The button that started the capture still holds the focus while its click is handled.
  QTimer::singleShot(0, this, [this] {
    if (capturing()) forceActiveFocus(Qt::OtherFocusReason);
  });
}

bool ShortcutCaptureArea::event(QEvent* event) {
  // Every combination is a candidate while capturing, also one the window uses as a shortcut.
  if (event->type() == QEvent::ShortcutOverride && capturing()) {
    event->accept();
    return true;
  }
  return QQuickItem::event(event);
}

void ShortcutCaptureArea::keyPressEvent(QKeyEvent* event) {
  if (!capturing()) return QQuickItem::keyPressEvent(event);
  event->accept();
  if (event->isAutoRepeat()) return;
  model_->handleKeyPress({static_cast<unsigned long>(event->nativeVirtualKey()), event->nativeModifiers(),
                          event->key(), static_cast<unsigned int>(event->modifiers().toInt()), event->text()});
}

void ShortcutCaptureArea::keyReleaseEvent(QKeyEvent* event) {
  if (!capturing()) return QQuickItem::keyReleaseEvent(event);
  event->accept();
}

}  // namespace murmelvane::app
