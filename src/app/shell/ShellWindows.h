// The application's two ordinary windows: the settings window (the main window), opened on a page
// when one is asked for, the request going through the engine's navigation state, and the welcome
// (onboarding) window of a new installation. The settings window's frames are timed by the
// responsiveness probe, and it opens with the size and place it was last left at; a window with
// nothing to go by opens centred. A window is made when it opens and let go when it closes, with
// its views and images, so that a closed window costs the tray nothing; what it shows lives in its
// model (the settings root, the welcome flow), made on first use and kept, so a window opened
// again shows the same page or step. While either is visible the application is a regular one;
// when the last of them closes it goes back to living in the tray. Where no tray host runs, the
// windows are the application: closing the last of them quits it, through the same path as the
// tray's Quit.
//
// Threading: main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QQmlEngine;

namespace murmelvane::app {

class OnboardingFlowModel;
class SettingsRootModel;
class UiContext;

class ShellWindows : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the application")

 public:
  static constexpr int welcomeAttempts = 4;
  static constexpr std::chrono::milliseconds welcomeRetryDelay{1000};

  // The windows' views are made in `qml`, over the engine objects of `context`.
  ShellWindows(QQmlEngine& qml, UiContext& context, QObject* parent = nullptr);
  // The same in the engine that `views` makes when the first window opens.
  ShellWindows(std::function<QQmlEngine&()> views, UiContext& context, QObject* parent = nullptr);
  ~ShellWindows() override;

  // Shows the settings window, on `tab` when given (a tab's identifier, title or older name; an
  // open window switches to it, a new one starts on it, an unknown name is logged and ignored).
  // A new window without a tab starts on a page asked for while none was open, else on the AI page.
  void openSettings(const std::optional<std::string>& tab = std::nullopt);
  void openOnboarding();
  // Opens the welcome window 1 s from now, and again up to `attempts` times while it is not
  // visible; then logs that it could not.
  void showWelcomeFlowIfNeeded(int attempts = welcomeAttempts);

  // The open window (null while it is closed).
  QQuickWindow* settingsWindow() const { return settings_; }
  QQuickWindow* onboardingWindow() const { return onboarding_; }
  // The welcome window's flow (null until the window is first made).
  OnboardingFlowModel* onboardingFlow() const;
  // The settings window's root (null until the window is first made).
  SettingsRootModel* settingsRoot() const;
  // Whether a window of ours is visible (the regular policy), else the tray-only one.
  bool isRegular() const { return regular_; }
  // Called with each settings window once it is made (its probe attached), before it is shown.
  void setSettingsWindowMade(std::function<void(QQuickWindow&)> made) { settingsWindowMade_ = std::move(made); }

  // The application's quit (which asks first while a recording runs or is processed). With
  // `withLastWindow` (no tray to live in), closing the last window asks it instead of hiding the
  // window: the window stays while the quit asks, or when it is declined; and the settings window
  // offers it as a button of its own.
  void setQuit(std::function<void()> quit, bool withLastWindow);
  // The windows' Ctrl+Q: the same quit as the tray menu's "Quit Murmelvane".
  Q_INVOKABLE void quit();

 signals:
  // The application switched between a regular one and a tray-only one.
  void regularChanged(bool regular);

 private:
  QQuickWindow* make(const char* file, QVariantMap properties = {});
  void present(QQuickWindow& window);
  void windowVisibilityChanged();
  // Lets go of a closed window and of what the QML engine and the allocator kept for it.
  void release(QPointer<QQuickWindow>& window);
  void setRegular(bool regular);
  // Hands the settings root the quit to offer, or none, as the tray's presence says.
  void offerQuit();
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::function<QQmlEngine&()> views_;
  // The engine the last window was made in, while it lives.
  QPointer<QQmlEngine> madeIn_;
  UiContext& context_;
  QPointer<QQuickWindow> settings_;
  QPointer<SettingsRootModel> settingsRoot_;
  QPointer<QQuickWindow> onboarding_;
  QPointer<OnboardingFlowModel> onboardingFlow_;
  bool regular_ = false;
  std::function<void()> quit_;
  bool quitWithLastWindow_ = false;
  std::function<void(QQuickWindow&)> settingsWindowMade_;
};

}  // namespace murmelvane::app
