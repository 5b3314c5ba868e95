// The one place through which the application asks the settings window for a page, whether the
// window is open or not: a waiting request that the next settings root takes when it is shown, and
// the `requested` signal that a root already there follows at once.
//
// Threading: a QObject of the main thread; `requested` is delivered before `open` returns.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string_view>

#include "app/state/SettingsTab.h"

namespace murmelvane::app {

class SettingsNavigationState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("one instance, made by the application engine")
  // The waiting request's tab identifier; empty when no request waits.
  Q_PROPERTY(QString requestedTab READ requestedTabIdentifier NOTIFY requestedTabChanged FINAL)

 public:
  explicit SettingsNavigationState(QObject* parent = nullptr);

  std::optional<SettingsTab> requestedTab() const { return requestedTab_; }
  QString requestedTabIdentifier() const;

  // Leaves the request waiting for a root, then tells the roots there are.
  void open(SettingsTab tab);
  // A tab asked for by name (an identifier, a title or an older release's name); a name that is no
  // tab is logged and changes nothing. Whether it named a tab.
  bool open(std::string_view name);
  // The waiting request, which is gone afterwards.
  std::optional<SettingsTab> takeRequest();
  // Asks the application shell for the welcome window (the Setup page's tour); nothing happens
  // without a shell.
  Q_INVOKABLE void openOnboarding() { emit onboardingRequested(); }

 signals:
  void requestedTabChanged();
  // A page was asked for (with the tab's title, which any root maps back).
  void requested(const QString& name);
  void onboardingRequested();

 private:
  std::optional<SettingsTab> requestedTab_;
};

}  // namespace murmelvane::app
