// The settings and welcome windows and the switch between a regular and a tray-only application.
#include "app/shell/ShellWindows.h"

#include <QEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>

#include <malloc.h>

#include <utility>

#include "app/diagnostics/ResponsivenessProbes.h"
#include "app/onboarding/OnboardingFlowModel.h"
#include "app/shell/SettingsRootModel.h"
#include "app/shell/WindowFrameMemory.h"
#include "app/state/SettingsNavigationState.h"
#include "app/state/UiContext.h"
#include "platform/Log.h"

namespace murmelvane::app {

namespace {

const platform::Log& windowsLog() {
  static const platform::Log log("shell", "Launch");
  return log;
}

}  // namespace

ShellWindows::ShellWindows(QQmlEngine& qml, UiContext& context, QObject* parent)
    : ShellWindows([&qml]() -> QQmlEngine& { return qml; }, context, parent) {}

ShellWindows::ShellWindows(std::function<QQmlEngine&()> views, UiContext& context, QObject* parent)
    : QObject(parent), views_(std::move(views)), context_(context) {
  // The Setup page's welcome tour.
  connect(context_.settingsNavigation(), &SettingsNavigationState::onboardingRequested, this,
          &ShellWindows::openOnboarding);
}

ShellWindows::~ShellWindows() {
  delete settings_;
  delete onboarding_;
  delete settingsRoot_;
  delete onboardingFlow_;
}

QQuickWindow* ShellWindows::make(const char* file, QVariantMap properties) {
  QQmlEngine& views = views_();
  madeIn_ = &views;
  QQmlComponent component(&views, QUrl(QStringLiteral("qrc:/qt/qml/Murmelvane/") + file));
  properties.insert("windows", QVariant::fromValue(static_cast<QObject*>(this)));
  QObject* made = component.createWithInitialProperties(properties);
  auto* window = qobject_cast<QQuickWindow*>(made);
  if (!window) {
    windowsLog().error("Could not make the window " + std::string(file) + ": " + component.errorString().toStdString());
    delete made;
    return nullptr;
  }
  QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
  window->installEventFilter(this);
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
  // An open root follows the request at once; a new one takes it when it is shown.
  if (tab) context_.settingsNavigation()->open(*tab);
  if (!settings_) {
    const bool madeRoot = !settingsRoot_;
    if (madeRoot) {
      settingsRoot_ = new SettingsRootModel(SettingsRootModel::dependencies(context_), SettingsTab::aiModel, this);
      offerQuit();
    }
    SettingsRootModel* root = settingsRoot_;
    settings_ = make("SettingsWindow.qml", {{"root", QVariant::fromValue(static_cast<QObject*>(root))}});
    if (!settings_) {
      if (madeRoot) delete root;
      return;
    }
    // Each window's sluggishness is reported by its own probe (it lives as long as the window), and
    // each opens where the last one was left.
    new InstrumentedHostingView(settings_);
    WindowFrameMemory::attach(*settings_, context_.preferences(), WindowFrameMemory::settingsAutosaveName);
    if (settingsWindowMade_) settingsWindowMade_(*settings_);
    // The root refreshes what the pages share only while the window is shown.
    connect(settings_.data(), &QWindow::visibleChanged, root, [root](bool visible) {
      if (visible) {
        root->shown();
      } else {
        root->hidden();
      }
    });
  }
  present(*settings_);
}

SettingsRootModel* ShellWindows::settingsRoot() const { return settingsRoot_; }

void ShellWindows::openOnboarding() {
  if (!onboarding_) {
    const bool madeFlow = !onboardingFlow_;
    if (madeFlow) {
      auto dependencies = OnboardingFlowModel::dependencies(context_);
      QPointer<ShellWindows> self(this);
      dependencies.openSettings = [self](SettingsTab tab) {
        if (self) self->openSettings(std::string(SettingsTabs::identifier(tab)));
      };
      // Without a tray the last page says that the main window is the application.
      dependencies.hasTray = [self] { return !self || !self->quitWithLastWindow_; };
      dependencies.finish = [self] {
        if (!self || !self->onboarding_) return;
        // Without a tray, the main window is where the application goes on.
        if (self->quitWithLastWindow_ && !(self->settings_ && self->settings_->isVisible())) self->openSettings();
        self->onboarding_->close();
      };
      // The flow, and so its step, lasts as long as the process.
      onboardingFlow_ = new OnboardingFlowModel(std::move(dependencies), this);
    }
    OnboardingFlowModel* flow = onboardingFlow_;
    onboarding_ = make("OnboardingWindow.qml", {{"flow", QVariant::fromValue(static_cast<QObject*>(flow))}});
    if (!onboarding_) {
      if (madeFlow) delete flow;
      return;
    }
    WindowFrameMemory::attach(*onboarding_, context_.preferences());
    connect(onboarding_.data(), &QWindow::visibleChanged, flow, [flow](bool visible) {
      if (visible) flow->handleAppear();
    });
  }
  present(*onboarding_);
}

OnboardingFlowModel* ShellWindows::onboardingFlow() const { return onboardingFlow_; }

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

void ShellWindows::setQuit(std::function<void()> quit, bool withLastWindow) {
  quit_ = std::move(quit);
  quitWithLastWindow_ = withLastWindow;
  offerQuit();
}

void ShellWindows::offerQuit() {
  if (!settingsRoot_) return;
  // Without a tray the settings window is where a person looks for the way out.
  if (quitWithLastWindow_ && quit_) {
    settingsRoot_->setQuit([this] { quit(); });
  } else {
    settingsRoot_->setQuit({});
  }
}

void ShellWindows::quit() {
  if (quit_) quit_();
}

bool ShellWindows::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Close || !quitWithLastWindow_ || !quit_) return QObject::eventFilter(watched, event);
  const bool othersVisible = (settings_ && settings_ != watched && settings_->isVisible()) ||
                             (onboarding_ && onboarding_ != watched && onboarding_->isVisible());
  if (othersVisible) return QObject::eventFilter(watched, event);
  // Hidden, the last window would leave the application running with nothing on screen.
  event->ignore();
  quit();
  return true;
}

void ShellWindows::windowVisibilityChanged() {
  if (settings_ && !settings_->isVisible()) release(settings_);
  if (onboarding_ && !onboarding_->isVisible()) release(onboarding_);
  setRegular((settings_ && settings_->isVisible()) || (onboarding_ && onboarding_->isVisible()));
}

void ShellWindows::release(QPointer<QQuickWindow>& window) {
  // Forgotten at once, so that an open before the deletion makes a new window rather than showing
  // the one about to go.
  QQuickWindow* closed = window;
  window = nullptr;
  closed->deleteLater();
  // After the deletion: the engine, while panels keep it, frees the views' script objects and the
  // components only they used, and the allocator hands the freed pages back to the system. An
  // engine that has ended is not made again for this.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (QQmlEngine* views = madeIn_.data()) {
          views->collectGarbage();
          views->trimComponentCache();
        }
        ::malloc_trim(0);
      },
      Qt::QueuedConnection);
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
