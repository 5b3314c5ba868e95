#include "app/panels/DesktopOverlayPanel.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStyleHints>
#include <QTimer>

#include <functional>
#include <utility>

#include "app/kit/WindowAccessibility.h"
#include "platform/Log.h"

// The QML module's type registration (in this library).
void qml_register_types_Murmelvane();

namespace murmelvane::app {

namespace {

const platform::Log& panelLog() {
  static const platform::Log log("panels", "Overlay");
  return log;
}

// A drag anywhere on the bar moves it: the window manager moves it when it can, else the bar
// follows the pointer on the screen itself. A double click is told to the manager.
class DragMover : public QObject {
 public:
  DragMover(QWindow* window, std::function<void()> started, std::function<void()> doubleClicked)
      : QObject(window), window_(window), started_(std::move(started)), doubleClicked_(std::move(doubleClicked)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton) break;
        pressed_ = true;
        dragging_ = byHand_ = false;
        startPointer_ = press->globalPosition().toPoint();
        startWindow_ = window_->position();
        break;
      }
      case QEvent::MouseMove: {
        if (!pressed_) break;
        const QPoint pointer = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (!dragging_ && (pointer - startPointer_).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
          dragging_ = true;
          started_();
          byHand_ = !window_->startSystemMove();
        }
        if (dragging_ && byHand_) window_->setPosition(startWindow_ + pointer - startPointer_);
        break;
      }
      case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) doubleClicked_();
        break;
      case QEvent::MouseButtonRelease:
        pressed_ = dragging_ = false;
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QWindow* window_;
  std::function<void()> started_;
  std::function<void()> doubleClicked_;
  bool pressed_ = false, dragging_ = false, byHand_ = false;
  QPoint startPointer_, startWindow_;
};

// What the window's exposures tell: that the display stopped showing the window while Qt counts
// it shown (Qt hears of an unmap as an empty exposure), and that it is on screen.
class ExposureWatcher : public QObject {
 public:
  ExposureWatcher(QWindow* window, std::function<void()> unmapped, std::function<void()> exposed)
      : QObject(window), window_(window), unmapped_(std::move(unmapped)), exposed_(std::move(exposed)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::Expose) return false;
    if (window_->isExposed())
      exposed_();
    else if (window_->isVisible())
      unmapped_();
    return false;
  }

 private:
  QWindow* window_;
  std::function<void()> unmapped_;
  std::function<void()> exposed_;
};

// Whether the last input the window had came from the keys or from the pointer, told before the
// window handles it; and, after a press is handled, `pressed` (a press on a field gives it the
// focus without a change of it when it already had it in a window without the keyboard).
class InputWatcher : public QObject {
 public:
  InputWatcher(QWindow* window, bool& byKeys, std::function<void()> pressed)
      : QObject(window), window_(window), byKeys_(byKeys), pressed_(std::move(pressed)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    if (event->type() == QEvent::KeyPress) {
      byKeys_ = true;
    } else if (event->type() == QEvent::MouseButtonPress) {
      byKeys_ = false;
      QTimer::singleShot(0, this, [this] { pressed_(); });
    }
    return false;
  }

 private:
  QWindow* window_;
  bool& byKeys_;
  std::function<void()> pressed_;
};

// Whether the item takes typing: a text field or a text editor that is not read only.
bool isTextField(const QQuickItem* item) {
  return item != nullptr && item->flags().testFlag(QQuickItem::ItemAcceptsInputMethod) &&
         !item->property("readOnly").toBool();
}

}  // namespace

std::shared_ptr<DesktopOverlayPanel> DesktopOverlayPanel::make(QQmlEngine& engine, OverlayRecorderModel* model) {
  return make(engine, QStringLiteral("RecorderOverlayWindow.qml"), model, "the recorder bar");
}

std::shared_ptr<DesktopOverlayPanel> DesktopOverlayPanel::make(QQmlEngine& engine, const QString& view, QObject* model,
                                                               const std::string& name) {
  [[maybe_unused]] volatile auto registration = &qml_register_types_Murmelvane;
  // Before the window is made: a panel whose view gives its window a role (the alarm panel, a
  // dialog) is heard in it.
  static const bool rolesAnswered = (installWindowAccessibility(), true);
  (void)rolesAnswered;
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Murmelvane/") + view));
  QVariantMap properties;
  if (model != nullptr) {
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    properties.insert(QStringLiteral("model"), QVariant::fromValue(model));
  }
  std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
  auto* window = qobject_cast<QQuickWindow*>(made.get());
  if (window == nullptr) {
    panelLog().error(name + "'s view did not load: " + component.errorString().toStdString());
    return nullptr;
  }
  made.release();
  QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
  prepareWindowAccessibility(*window);
  std::shared_ptr<DesktopOverlayPanel> panel(new DesktopOverlayPanel);
  panel->window_ = window;
  panel->content_ = window->property("content").value<QQuickItem*>();
  panel->model_ = qobject_cast<OverlayRecorderModel*>(model);
  if (!FloatingPanelSupport::canTellCovered())
    panelLog().info("not on X11: " + name + " stays on top, without checks of what covers it");

  // The desktop's notices reach the manager through the callbacks it sets.
  DesktopOverlayPanel* self = panel.get();
  new DragMover(
      window,
      [self] {
        if (self->onDragStarted) self->onDragStarted();
      },
      [self] {
        if (self->onDoubleClicked) self->onDoubleClicked();
      });
  QObject::connect(window, &QWindow::xChanged, window, [self] {
    if (self->onMoved) self->onMoved();
  });
  QObject::connect(window, &QWindow::yChanged, window, [self] {
    if (self->onMoved) self->onMoved();
  });
  if (panel->content_) {
    auto sizeChanged = [self] {
      if (self->onContentSizeChanged) self->onContentSizeChanged();
    };
    QObject::connect(panel->content_, &QQuickItem::implicitWidthChanged, window, sizeChanged);
    QObject::connect(panel->content_, &QQuickItem::implicitHeightChanged, window, sizeChanged);
  }
  // A new leading width re-places the bar so that the gap stays where it belongs.
  if (auto* recorder = panel->model_.data()) {
    QObject::connect(recorder, &OverlayRecorderModel::leadingWidthReported, window, [self] {
      if (self->onContentSizeChanged) self->onContentSizeChanged();
    });
  }
  QObject::connect(window, &QWindow::visibleChanged, window, [self] {
    if (self->onCoveredChanged) self->onCoveredChanged();
  });
  QObject::connect(window, &QQuickWindow::activeFocusItemChanged, window,
                   [self] { self->followFieldFocus(); });
  new InputWatcher(window, panel->focusMovedByKeys_, [self] { self->followFieldFocus(); });
  new ExposureWatcher(
      window,
      [self] {
        if (self->onCoveredChanged) self->onCoveredChanged();
      },
      [self] {
        if (std::exchange(self->wantsKeyboard_, false)) FloatingPanelSupport::requestKeyboard(*self->window_);
      });
  return panel;
}

DesktopOverlayPanel::~DesktopOverlayPanel() { delete window_.data(); }

void DesktopOverlayPanel::configure(const FloatingPanelConfig& config) {
  if (!window_ || configured_ == config) return;
  configured_ = config;
  Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
  // A window that does not accept the focus is not activated by a click (nor told to the window
  // manager as one that takes input); the panel then asks for the keyboard itself.
  if (!config.takesKeys || config.keysOnlyInFields) flags |= Qt::WindowDoesNotAcceptFocus;
  if (window_->flags() != flags) window_->setFlags(flags);
  // Mapped without taking the focus from what the person is typing into.
  window_->setProperty("_q_showWithoutActivating", true);
  FloatingPanelSupport::showOnAllDesktops(*window_);
}

bool DesktopOverlayPanel::isVisible() const {
  if (!window_ || !window_->isVisible()) return false;
  if (FloatingPanelSupport::isViewable(*window_)) return true;
  return std::chrono::steady_clock::now() - mapAskedAt_ < mapAnswerTime;
}

bool DesktopOverlayPanel::isCovered() const { return window_ && FloatingPanelSupport::isCovered(*window_); }

QRectF DesktopOverlayPanel::frame() const { return window_ ? QRectF(window_->geometry()) : QRectF(); }

void DesktopOverlayPanel::show() {
  // Counted visible from the request on: Qt tells that it shows the window before the display does.
  mapAskedAt_ = std::chrono::steady_clock::now();
  window_->show();
  // Each mapping starts anew with the window manager: on every workspace again.
  FloatingPanelSupport::showOnAllDesktops(*window_);
}

void DesktopOverlayPanel::orderFront() {
  if (!window_) return;
  if (!window_->isVisible()) {
    show();
  } else if (!isVisible()) {
    // Unmapped by another client while Qt counts it shown: mapped again past Qt, which hears of it
    // from the display.
    mapAskedAt_ = std::chrono::steady_clock::now();
    FloatingPanelSupport::showOnAllDesktops(*window_);
    FloatingPanelSupport::mapAgain(*window_);
  }
  FloatingPanelSupport::raise(*window_);
}

void DesktopOverlayPanel::orderOut() {
  if (!window_) return;
  wantsKeyboard_ = false;
  // Only the keyboard the panel holds goes back: a person may have gone on in another window.
  const bool held = QGuiApplication::focusWindow() == window_;
  window_->hide();
  if (held) {
    giveKeyboardBack();
  } else {
    opener_ = nullptr;
    foreignOpener_ = 0;
  }
}

void DesktopOverlayPanel::giveKeyboardBack() {
  QWindow* opener = std::exchange(opener_, nullptr).data();
  const std::uint32_t foreign = std::exchange(foreignOpener_, 0);
  if (opener != nullptr && opener->isVisible())
    FloatingPanelSupport::requestKeyboard(*opener);
  else
    FloatingPanelSupport::giveKeyboardTo(foreign);
}

void DesktopOverlayPanel::followFieldFocus() {
  if (!window_ || !keysOnlyInFields() || !isVisible()) return;
  const bool holds = QGuiApplication::focusWindow() == window_.data();
  if (isTextField(window_->activeFocusItem())) {
    if (!holds && !wantsKeyboard_) takeKeyboard();
  } else if (holds && !focusMovedByKeys_) {
    giveKeyboardBack();
  }
}

void DesktopOverlayPanel::takeKeyboard() {
  if (!window_) return;
  if (QWindow* focused = QGuiApplication::focusWindow(); focused != window_.data()) {
    // A panel that takes the keys only for a field takes them from wherever the person was
    // typing, another program's window too. Asked again before the display's answer came (the
    // server already gives the panel the keys), it keeps the window it took them from.
    const std::uint32_t holder = keysOnlyInFields() ? FloatingPanelSupport::keyboardHolder() : 0;
    if (holder == 0 || holder != static_cast<std::uint32_t>(window_->winId())) {
      // Keys that followed the pointer go back to it, from a window of ours too: handed to that
      // window they would stay there once the pointer moved on.
      const bool followedPointer = holder == FloatingPanelSupport::followsPointer;
      opener_ = followedPointer ? nullptr : focused;
      foreignOpener_ = focused == nullptr || followedPointer ? holder : 0;
    }
  }
  if (window_->isExposed() && FloatingPanelSupport::isViewable(*window_))
    FloatingPanelSupport::requestKeyboard(*window_);
  else
    wantsKeyboard_ = true;
}

void DesktopOverlayPanel::setFrame(const QRectF& frame) {
  if (!window_) return;
  window_->setGeometry(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height()));
}

std::optional<double> DesktopOverlayPanel::leadingWidth() const {
  if (!model_) return std::nullopt;
  return model_->reportedLeadingWidth();
}

QSizeF DesktopOverlayPanel::contentSize() const {
  if (!content_) return {};
  return {content_->implicitWidth(), content_->implicitHeight()};
}

}  // namespace murmelvane::app
