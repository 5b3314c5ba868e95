// The capture: the target keeps the focus, and its keys go to the model with their native data.
#include "app/settings/ShortcutCaptureArea.h"

#include <QKeyEvent>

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

void ShortcutCaptureArea::setTarget(QQuickItem* target) {
  if (target == target_) return;
  if (target_) target_->removeEventFilter(this);
  target_ = target;
  if (target_) target_->installEventFilter(this);
  emit targetChanged();
  followCapture();
}

void ShortcutCaptureArea::followCapture() {
  // A capture started without the keys on the control (a screen reader's Press, a click where a
  // click takes no focus) brings them there, so that the keys pressed next reach the capture.
  if (capturing() && target_ && !target_->hasActiveFocus()) target_->forceActiveFocus(Qt::OtherFocusReason);
}

bool ShortcutCaptureArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched != target_.data() || !capturing()) return QQuickItem::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Every combination is a candidate while capturing, also one the window uses as a shortcut.
      event->accept();
      return true;
    case QEvent::KeyPress: {
      // Not the control's either: Space would press the button again.
      auto* key = static_cast<QKeyEvent*>(event);
      key->accept();
      if (!key->isAutoRepeat())
        model_->handleKeyPress({static_cast<unsigned long>(key->nativeVirtualKey()), key->nativeModifiers(),
                                key->key(), static_cast<unsigned int>(key->modifiers().toInt()),
                                key->text()});
      return true;
    }
    case QEvent::KeyRelease:
      event->accept();
      return true;
    default:
      return QQuickItem::eventFilter(watched, event);
  }
}

}  // namespace murmelvane::app
