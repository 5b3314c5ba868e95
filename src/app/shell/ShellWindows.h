// The application's two ordinary windows, each made on first use and kept (closing only hides
// it): the settings window, opened on a page when one is asked for, and the welcome (onboarding)
// window of a new installation. While either is visible the application is a regular one; when
// the last of them closes it goes back to living in the tray.
//
// Threading: main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QQmlEngine;

namespace murmelvane::app {

class ShellWindows : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the application")
  // The settings page asked for last ("aiModel" until one is).
  Q_PROPERTY(QString requestedTab READ requestedTab NOTIFY requestedTabChanged FINAL)

 public:
  static constexpr const char* firstTab = "aiModel";
  static constexpr int welcomeAttempts = 4;
  static constexpr std::chrono::milliseconds welcomeRetryDelay{1000};

  explicit ShellWindows(QQmlEngine& qml, QObject* parent = nullptr);
  ~ShellWindows() override;

  // Shows the settings window, on `tab` when given (an open window switches to it).
  void openSettings(const std::optional<std::string>& tab = std::nullopt);
  void openOnboarding();
  // Opens the welcome window 1 s from now, and again up to `attempts` times while it is not
  // visible; then logs that it could not.
  void showWelcomeFlowIfNeeded(int attempts = welcomeAttempts);

  QQuickWindow* settingsWindow() const { return settings_; }
  QQuickWindow* onboardingWindow() const { return onboarding_; }
  QString requestedTab() const { return requestedTab_; }
  // Whether a window of ours is visible (the regular policy), else the tray-only one.
  bool isRegular() const { return regular_; }

 signals:
  void requestedTabChanged();
  // The application switched between a regular one and a tray-only one.
  void regularChanged(bool regular);

 private:
  QQuickWindow* make(const char* file);
  void present(QQuickWindow& window);
  void windowVisibilityChanged();
  void setRegular(bool regular);

  QQmlEngine& qml_;
  QPointer<QQuickWindow> settings_;
  QPointer<QQuickWindow> onboarding_;
  QString requestedTab_ = firstTab;
  bool regular_ = false;
};

}  // namespace murmelvane::app
