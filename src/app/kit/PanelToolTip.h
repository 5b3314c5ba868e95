// The floating panels' tooltip: its text in a small window of its own beside the panel's window,
// never inside it. A panel is a strip a few dozen pixels high; a tip drawn inside it lay over its
// own controls, and a click after the pointer had rested long enough to read the tip hit the tip,
// not the button under it. The tip shows once the pointer has rested on its control for `delay`,
// centred under the control just below the panel (above it when the screen ends first), and takes
// neither the pointer nor the keys. A press in the control puts it away until the pointer has left
// the control. One window serves all the tips of a panel.
//
// Threading: main thread.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>

namespace murmelvane::app {

class PanelTimers;

class PanelToolTip : public QObject {
  Q_OBJECT
  QML_ELEMENT

  // The control the tip tells of; its window is the panel.
  Q_PROPERTY(QQuickItem* owner READ owner WRITE setOwner NOTIFY ownerChanged FINAL)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
  // Whether the pointer rests on the control (and the control wants its tip shown then).
  Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged FINAL)
  // How long the pointer rests before the tip shows, in milliseconds.
  Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged FINAL)
  // The tip is on screen, and the window it shows in (null while it does not show).
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged FINAL)
  Q_PROPERTY(QQuickWindow* tipWindow READ tipWindow NOTIFY shownChanged FINAL)

 public:
  // Between the panel's edge and the tip, and between the tip and the screen's edge.
  static constexpr int gap = 4;
  static constexpr int screenMargin = 4;
  static constexpr int defaultDelay = 600;

  explicit PanelToolTip(QObject* parent = nullptr);
  ~PanelToolTip() override;

  // Where a tip of `size` goes for `control` (on the screen) in a panel whose frame is `panel`:
  // centred under the control just below the panel; above the panel when it would reach past the
  // screen's bottom there; held inside the screen's `area` from side to side.
  static QPoint place(const QRect& panel, const QRect& control, const QSize& size, const QRect& area);

  QQuickItem* owner() const { return owner_.data(); }
  void setOwner(QQuickItem* owner);
  QString text() const { return text_; }
  void setText(const QString& text);
  bool hovered() const { return hovered_; }
  void setHovered(bool hovered);
  int delay() const { return delay_; }
  void setDelay(int delay);
  bool shown() const { return shown_; }
  QQuickWindow* tipWindow() const;

  // The timers the delay runs on (the application's unless a test gives its own).
  void setTimers(PanelTimers& timers) { timers_ = &timers; }

 signals:
  void ownerChanged();
  void textChanged();
  void hoveredChanged();
  void delayChanged();
  void shownChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  void schedule();
  void present();
  void dismiss();
  void setShown(bool shown);
  // The control on the screen, and whether the pointer is on it now (as the display says).
  QRect ownerRect() const;
  bool pointerIsOnOwner() const;

  QPointer<QQuickItem> owner_;
  QPointer<QQuickWindow> window_;  // the panel's window the owner is in, watched for presses
  QString text_;
  bool hovered_ = false;
  bool putAway_ = false;
  bool shown_ = false;
  int delay_ = defaultDelay;
  std::uint64_t generation_ = 0;  // a rest that is over ends its pending show
  PanelTimers* timers_;
};

}  // namespace murmelvane::app
