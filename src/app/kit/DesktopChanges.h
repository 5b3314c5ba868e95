// The desktop's changes the floating panels re-check themselves at: the screens (through the screen
// monitor), this application becoming active or not, another workspace shown, another window
// activated (X11's root properties), and the machine waking from sleep (logind).
//
// Threading: main thread (its signals are emitted there).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>

namespace murmelvane::app {

class TopOverlayScreenMonitor;

class DesktopChanges : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  explicit DesktopChanges(QObject* parent = nullptr);
  ~DesktopChanges() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  void screensChanged();
  void applicationActivated();
  void applicationDeactivated();
  void workspaceChanged();
  void otherWindowActivated();
  void wokeUp();

 private slots:
  void prepareForSleep(bool sleeping);

 private:
  unsigned int currentDesktopAtom_ = 0;
  unsigned int activeWindowAtom_ = 0;
  unsigned int root_ = 0;
  bool wasActive_ = false;
  // The screens' watcher (with an application object only).
  std::unique_ptr<TopOverlayScreenMonitor> screens_;
};

}  // namespace murmelvane::app
