// The settings and welcome windows and the switch between a regular and a tray-only application.
#include "app/shell/ShellWindows.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>

#include "platform/Log.h"

namespace murmelvane::app {

namespace {

const platform::Log& windowsLog() {
  static const platform::Log log("shell", "Launch");
  return log;
}

}  // namespace

ShellWindows::ShellWindows(QQmlEngine& qml, QObject* parent) : QObject(parent), qml_(qml) {}

ShellWindows::~ShellWindows() {
  delete settings_;
  delete onboarding_;
}

QQuickWindow* ShellWindows::make(const char* file) {
  QQmlComponent component(&qml_, QUrl(QStringLiteral("qrc:/qt/qml/Murmelvane/") + file));
  QObject* made = component.createWithInitialProperties({{"windows", QVariant::fromValue(static_cast<QObject*>(this))}});
  auto* window = qobject_cast<QQuickWindow*>(made);
  if (!window) {
    windowsLog().error("Could not make the window " + std::string(file) + ": " + component.errorString().toStdString());
    delete made;
    return nullptr;
  }
  QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
  connect(window, &QWindow::visibleChanged, this, [this] {
    // After the window has finished closing.
    QMetaObject::invokeMethod(this, &ShellWindows::windowVisibilityChanged, Qt::QueuedConnection);
  });
  return window;
}

void ShellWindows::present(QQuickWindow& window) {
  setRegular(true);
  window.show();
  window.raise();
  window.requestActivate();
}

void ShellWindows::openSettings(const std::optional<std::string>& tab) {
  if (tab && QString::fromStdString(*tab) != requestedTab_) {
    requestedTab_ = QString::fromStdString(*tab);
    emit requestedTabChanged();
  }
  if (!settings_) settings_ = make("SettingsWindow.qml");
  if (settings_) present(*settings_);
}

void ShellWindows::openOnboarding() {
  if (!onboarding_) onboarding_ = make("OnboardingWindow.qml");
  if (onboarding_) present(*onboarding_);
}

void ShellWindows::showWelcomeFlowIfNeeded(int attempts) {
  if (attempts < 1) {
    windowsLog().error("Could not open the welcome flow on first launch");
    return;
  }
  QTimer::singleShot(welcomeRetryDelay, this, [this, attempts] {
    openOnboarding();
    if (!onboarding_ || !onboarding_->isVisible()) showWelcomeFlowIfNeeded(attempts - 1);
  });
}

void ShellWindows::windowVisibilityChanged() {
  setRegular((settings_ && settings_->isVisible()) || (onboarding_ && onboarding_->isVisible()));
}

void ShellWindows::setRegular(bool regular) {
  if (regular == regular_) return;
  regular_ = regular;
  // A Linux desktop has no activation policy to switch: the windows' own taskbar entries come and
  // go with them. The floating panels hear of it to stay above the new front window.
  windowsLog().info(regular ? "Windows open: activation-regular" : "No window open: activation-accessory");
  emit regularChanged(regular);
}

}  // namespace murmelvane::app
