// Turns SIGTERM, SIGINT and SIGHUP (the end of the desktop session) into a Qt signal on the main thread (self-pipe), so shutdown runs
// through the normal quit path instead of inside a signal handler.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace murmelvane::app {

class SignalBridge : public QObject {
  Q_OBJECT
 public:
  explicit SignalBridge(QObject* parent = nullptr);
  ~SignalBridge() override;

 signals:
  void terminationRequested(int signalNumber);

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace murmelvane::app
