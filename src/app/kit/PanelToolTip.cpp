// The floating panels' tooltip: when it shows, where its window goes, and what puts it away.
#include "app/kit/PanelToolTip.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <memory>

#include "app/kit/PanelTimers.h"
#include "app/kit/WindowAccessibility.h"
#include "platform/Log.h"

namespace murmelvane::app {

namespace {

const platform::Log& tipLog() {
  static const platform::Log log("panels", "ToolTip");
  return log;
}

// A panel's one tip window, made when its first tip shows, and the tip it shows now. It goes with
// the panel's window, and the tip window with it.
class TipHost : public QObject {
 public:
  // What finds it among the panel window's children (it has no class of its own to Qt).
  static inline const QString name = QStringLiteral("panelToolTipHost");

  explicit TipHost(QQuickWindow* panel) : QObject(panel) { setObjectName(name); }
  ~TipHost() override { delete window_.data(); }
  TipHost(const TipHost&) = delete;
  TipHost& operator=(const TipHost&) = delete;

  // The panel's host, if its first tip has shown; only a host of ours is taken for one.
  static TipHost* existing(const QQuickWindow& panel) {
    return dynamic_cast<TipHost*>(panel.findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
  }
  static TipHost* of(QQuickWindow& panel) {
    if (TipHost* host = existing(panel)) return host;
    return new TipHost(&panel);
  }

  // The tip window, made in `engine` on first use; null when its view does not load.
  QQuickWindow* window(QQmlEngine& engine) {
    if (window_) return window_.data();
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Murmelvane/PanelToolTipWindow.qml")));
    std::unique_ptr<QObject> made(component.create());
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (window == nullptr) {
      tipLog().error("the tooltip's view did not load: " + component.errorString().toStdString());
      return nullptr;
    }
    made.release();
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    // Drawn over whatever lies there, yet it takes neither the pointer nor the keys: a click where
    // it shows reaches what lies under it.
    window->setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                     Qt::WindowDoesNotAcceptFocus);
    window->setProperty("_q_showWithoutActivating", true);
    if (auto* panel = qobject_cast<QQuickWindow*>(parent())) window->setTransientParent(panel);
    prepareWindowAccessibility(*window);
    window_ = window;
    return window;
  }
  QQuickWindow* existingWindow() const { return window_.data(); }

  QPointer<PanelToolTip> holder;

 private:
  QPointer<QQuickWindow> window_;
};

}  // namespace

PanelToolTip::PanelToolTip(QObject* parent) : QObject(parent), timers_(&PanelTimers::system()) {}

PanelToolTip::~PanelToolTip() { dismiss(); }

QPoint PanelToolTip::place(const QRect& panel, const QRect& control, const QSize& size, const QRect& area) {
  int y = panel.y() + panel.height() + gap;
  if (y + size.height() > area.y() + area.height() - screenMargin) {
    const int above = panel.y() - gap - size.height();
    // Below, cut by the screen's end, only when there is no room above either.
    if (above >= area.y() + screenMargin) y = above;
  }
  const int left = area.x() + screenMargin;
  const int right = area.x() + area.width() - screenMargin - size.width();
  const int centred = control.x() + (control.width() - size.width()) / 2;
  return {std::max(left, std::min(centred, right)), y};
}

void PanelToolTip::setOwner(QQuickItem* owner) {
  if (owner_ == owner) return;
  if (owner_) disconnect(owner_, nullptr, this, nullptr);
  dismiss();
  owner_ = owner;
  if (owner_) {
    connect(owner_, &QQuickItem::windowChanged, this, &PanelToolTip::watchWindow);
    // A control that leaves the screen takes its tip with it.
    connect(owner_, &QQuickItem::visibleChanged, this, [this] {
      if (owner_ && !owner_->isVisible()) dismiss();
    });
  }
  watchWindow();
  emit ownerChanged();
}

void PanelToolTip::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  if (shown_) present();
  emit textChanged();
}

void PanelToolTip::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  if (hovered_) {
    schedule();
  } else {
    // The pointer left the control: the next rest shows the tip again. A leave the pointer did not
    // make (the panel's window growing under it as the press brings up a question) keeps the tip
    // away.
    if (!pointerIsOnOwner()) putAway_ = false;
    dismiss();
  }
  emit hoveredChanged();
}

void PanelToolTip::setDelay(int delay) {
  if (delay_ == delay) return;
  delay_ = std::max(0, delay);
  emit delayChanged();
}

void PanelToolTip::watchWindow() {
  QQuickWindow* window = owner_ ? owner_->window() : nullptr;
  if (window_ == window) return;
  if (window_) {
    window_->removeEventFilter(this);
    disconnect(window_, nullptr, this, nullptr);
  }
  dismiss();
  window_ = window;
  if (!window_) return;
  window_->installEventFilter(this);
  // A panel that goes or moves takes the tip away; the next rest places it anew.
  connect(window_, &QWindow::visibleChanged, this, &PanelToolTip::dismiss);
  connect(window_, &QWindow::xChanged, this, &PanelToolTip::dismiss);
  connect(window_, &QWindow::yChanged, this, &PanelToolTip::dismiss);
}

bool PanelToolTip::eventFilter(QObject* watched, QEvent* event) {
  // A press the pointer's rest on the control came before (a touch brings no tip to put away).
  if (watched == window_ && event->type() == QEvent::MouseButtonPress && owner_ && hovered_) {
    const auto* press = static_cast<QMouseEvent*>(event);
    const QPointF inOwner = owner_->mapFromScene(press->scenePosition());
    if (owner_->contains(inOwner)) {
      // Out of the way of what the press brings up, until the pointer has left the control.
      putAway_ = true;
      ++generation_;
      dismiss();
    }
  }
  return false;
}

void PanelToolTip::schedule() {
  const std::uint64_t rest = ++generation_;
  if (putAway_) return;
  QPointer<PanelToolTip> self(this);
  timers_->after(std::chrono::milliseconds(delay_), [self, rest] {
    if (!self || self->generation_ != rest || !self->hovered_ || self->putAway_) return;
    self->present();
  });
}

bool PanelToolTip::pointerIsOnOwner() const {
  if (!owner_ || !window_) return false;
  return owner_->contains(owner_->mapFromGlobal(QPointF(QCursor::pos())));
}

QRect PanelToolTip::ownerRect() const {
  if (!owner_ || !window_) return {};
  const QPointF topLeft = owner_->mapToScene(QPointF(0, 0));
  return {window_->mapToGlobal(topLeft.toPoint()), QSize(qRound(owner_->width()), qRound(owner_->height()))};
}

void PanelToolTip::present() {
  if (!owner_ || !window_ || !window_->isVisible() || !owner_->isVisible()) return;
  QQmlEngine* engine = qmlEngine(owner_);
  if (engine == nullptr) engine = qmlEngine(this);
  if (engine == nullptr) return;
  TipHost* host = TipHost::of(*window_);
  QQuickWindow* tip = host->window(*engine);
  if (tip == nullptr) return;
  tip->setProperty("text", text_);
  QScreen* screen = window_->screen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : window_->frameGeometry();
  if (screen != nullptr) tip->setScreen(screen);
  tip->setPosition(place(window_->frameGeometry(), ownerRect(), tip->size(), area));
  if (host->holder && host->holder != this) host->holder->setShown(false);
  host->holder = this;
  tip->show();
  setShown(true);
}

void PanelToolTip::dismiss() {
  if (window_) {
    TipHost* host = TipHost::existing(*window_);
    // Another tip of the panel may hold the window by now.
    if (host != nullptr && host->holder == this) {
      host->holder = nullptr;
      if (QQuickWindow* tip = host->existingWindow()) tip->hide();
    }
  }
  setShown(false);
}

QQuickWindow* PanelToolTip::tipWindow() const {
  if (!shown_ || !window_) return nullptr;
  TipHost* host = TipHost::existing(*window_);
  return host != nullptr ? host->existingWindow() : nullptr;
}

void PanelToolTip::setShown(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  emit shownChanged();
}

}  // namespace murmelvane::app
