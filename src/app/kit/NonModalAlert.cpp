// The non-modal alert: its windows, their buttons, and what closing one does.
#include "app/kit/NonModalAlert.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/kit/FloatingPanelSupport.h"
#include "app/kit/WindowAccessibility.h"
#include "platform/Log.h"

// The QML module's type registration (in this library); naming it links it into every program
// that shows alerts.
void qml_register_types_Murmelvane();

namespace murmelvane::app {

namespace {

const platform::Log& alertLog() {
  static const platform::Log log("panels", "Alert");
  return log;
}

std::vector<QPointer<QQuickWindow>>& openPanels();

// The engine given, or the one `views` makes on first use.
struct ChosenEngine {
  QPointer<QQmlEngine> engine;
  std::function<QQmlEngine*()> views;

  QQmlEngine* get() {
    // The views' engine may have ended and been made again since the last alert: asked each time.
    if (views) engine = views();
    return engine.data();
  }
};

ChosenEngine& chosenEngine() {
  static ChosenEngine chosen;
  return chosen;
}

void closeOpenAlerts() {
  // The alerts were made in the engine that goes: they go first, unanswered.
  const auto open = openPanels();
  openPanels().clear();
  for (const auto& window : open) delete window.data();
}

// The open alerts, oldest first: an alert is here from the end of `show` until it is answered or
// closed.
std::vector<QPointer<QQuickWindow>>& openPanels() {
  static std::vector<QPointer<QQuickWindow>> panels;
  return panels;
}

void forget(QQuickWindow* window) {
  auto& panels = openPanels();
  panels.erase(std::remove_if(panels.begin(), panels.end(),
                              [window](const QPointer<QQuickWindow>& open) { return open.isNull() || open == window; }),
               panels.end());
}

// Off the screen and out of the list, then gone once the event loop turns (its own signal may be
// what called this).
void dismiss(QQuickWindow* window) {
  if (window == nullptr) return;
  window->hide();
  forget(window);
  window->deleteLater();
}

// What the window's own events ask of the alert: once it is first on screen, the keyboard; when
// it is closed with the window manager's close button, that it goes without running an action;
// when it leaves the screen with the keyboard, that the keyboard goes back to the window of ours
// that had it when the alert came (left to the X server, it goes to no window at all).
class WindowWatcher : public QObject {
 public:
  WindowWatcher(QQuickWindow* window, std::function<void()> closed)
      : QObject(window), window_(window), opener_(QGuiApplication::focusWindow()), closed_(std::move(closed)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    if (event->type() == QEvent::Expose && !askedForKeyboard_ && window_->isExposed()) {
      askedForKeyboard_ = true;
      FloatingPanelSupport::requestKeyboard(*window_);
    } else if (event->type() == QEvent::Close) {
      forget(window_);
      window_->deleteLater();
      if (auto closed = std::exchange(closed_, {})) closed();
    } else if (event->type() == QEvent::Hide) {
      giveKeyboardBack();
    }
    return false;
  }

 private:
  void giveKeyboardBack() {
    QWindow* opener = std::exchange(opener_, nullptr);
    if (opener == nullptr || opener == window_ || !opener->isVisible()) return;
    // Only the keyboard the alert holds: a person may have gone on in another window meanwhile.
    if (QGuiApplication::focusWindow() != window_) return;
    FloatingPanelSupport::requestKeyboard(*opener);
  }

  QQuickWindow* window_;
  QPointer<QWindow> opener_;
  std::function<void()> closed_;
  bool askedForKeyboard_ = false;
};

}  // namespace

NonModalAlertModel::NonModalAlertModel(QString title, QString message, NonModalAlert::Style style,
                                       QStringList buttonTitles, QObject* parent)
    : QObject(parent),
      title_(std::move(title)),
      message_(std::move(message)),
      style_(style),
      buttonTitles_(std::move(buttonTitles)) {}

QString NonModalAlertModel::styleName() const {
  switch (style_) {
    case NonModalAlert::Style::critical:
      return QStringLiteral("critical");
    case NonModalAlert::Style::informational:
      return QStringLiteral("informational");
    case NonModalAlert::Style::warning:
      break;
  }
  return QStringLiteral("warning");
}

QVariantList NonModalAlertModel::buttons() const {
  QVariantList row;
  for (int index = static_cast<int>(buttonTitles_.size()) - 1; index >= 0; --index)
    row.append(QVariantMap{{"title", buttonTitles_.at(index)}, {"index", index}, {"isDefault", index == 0}});
  return row;
}

void NonModalAlertModel::press(int index) {
  if (answered_ || index < 0 || index >= buttonTitles_.size()) return;
  answered_ = true;
  emit pressed(index);
}

void NonModalAlertModel::pressDefault() { press(0); }

void NonModalAlert::useEngine(QQmlEngine* engine) {
  ChosenEngine& chosen = chosenEngine();
  if (chosen.engine == engine && !chosen.views) return;
  closeOpenAlerts();
  chosen.engine = engine;
  chosen.views = nullptr;
}

void NonModalAlert::useEngine(std::function<QQmlEngine*()> views) {
  closeOpenAlerts();
  chosenEngine() = ChosenEngine{nullptr, std::move(views)};
}

std::vector<QQuickWindow*> NonModalAlert::openWindows() {
  std::vector<QQuickWindow*> windows;
  for (const auto& window : openPanels())
    if (!window.isNull()) windows.push_back(window.data());
  return windows;
}

void NonModalAlert::show(const QString& title, const QString& message, Style style, std::vector<Button> buttons,
                         std::function<void()> closed) {
  [[maybe_unused]] volatile auto registration = &qml_register_types_Murmelvane;
  QQmlEngine* engine = chosenEngine().get();
  if (engine == nullptr) {
    alertLog().warning("no window for the alert \"" + title.toStdString() + "\": " +
                       platform::Log::redact(message.toStdString()));
    return;
  }
  // Before the window is made: a screen reader is to hear it as a dialog, not as a plain window.
  static const bool answeredAsDialog = (installWindowAccessibility(), true);
  (void)answeredAsDialog;
  QStringList titles;
  for (const Button& button : buttons) titles.append(button.title);
  auto model = std::make_unique<NonModalAlertModel>(title, message, style, titles);

  QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Murmelvane/NonModalAlertView.qml")));
  std::unique_ptr<QObject> made(
      component.createWithInitialProperties({{"model", QVariant::fromValue(static_cast<QObject*>(model.get()))}}));
  auto* window = qobject_cast<QQuickWindow*>(made.get());
  if (window == nullptr) {
    alertLog().error("the alert's view did not load (" + component.errorString().toStdString() + "); alert \"" +
                     title.toStdString() + "\": " + platform::Log::redact(message.toStdString()));
    return;
  }
  made.release();
  QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
  NonModalAlertModel* alert = model.release();
  alert->setParent(window);

  // A titled, closable dialog that cannot be minimised or resized, above the other windows.
  window->setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window->setPosition(area.center().x() - window->width() / 2, area.center().y() - window->height() / 2);
  }

  std::vector<std::function<void()>> actions;
  for (Button& button : buttons) actions.push_back(std::move(button.action));
  QObject::connect(alert, &NonModalAlertModel::pressed, window,
                   [window, actions = std::move(actions)](int index) {
                     // The alert is gone before its action runs: an action may show the next one.
                     std::function<void()> action = actions.at(static_cast<std::size_t>(index));
                     dismiss(window);
                     if (action) action();
                   });
  new WindowWatcher(window, std::move(closed));
  // Read out as it comes, like a stock dialog: its activation is told from the first.
  prepareWindowAccessibility(*window);

  openPanels().emplace_back(window);
  // Mapped without taking the focus from what the person is typing into (user time 0), on every
  // workspace; once on screen it asks for the keyboard, so that Return answers.
  window->setProperty("_q_showWithoutActivating", true);
  FloatingPanelSupport::showOnAllDesktops(*window);
  window->show();
}

}  // namespace murmelvane::app
