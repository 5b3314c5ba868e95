// Keeps the machine awake while Murmelvane records or processes: a logind inhibitor lock
// ("sleep:idle", mode "block") taken over D-Bus and held for as long as its assertion lives. Where
// no logind answers (no system bus, a container) it does nothing, and the work goes on.
//
// Threading: main thread. begin() returns at once; the lock arrives with logind's answer, and an
// assertion released before that answer gives the lock back as soon as it arrives.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <string>

namespace murmelvane::app {

class LogindSleepInhibitor {
 public:
  static constexpr const char* serviceName = "org.freedesktop.login1";
  static constexpr const char* objectPath = "/org/freedesktop/login1";
  static constexpr const char* interfaceName = "org.freedesktop.login1.Manager";
  static constexpr const char* what = "sleep:idle";
  static constexpr const char* who = "Murmelvane";
  static constexpr const char* mode = "block";

  // One held activity; the lock is released when the assertion is destroyed.
  class Assertion {
   public:
    ~Assertion();
    Assertion(const Assertion&) = delete;
    Assertion& operator=(const Assertion&) = delete;
    // Whether logind granted the lock (false while waiting for its answer, and without logind).
    bool isHeld() const;

   private:
    friend class LogindSleepInhibitor;
    struct State;
    explicit Assertion(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
  };

  // The system bus in the application; tests pass the session bus where a stand-in logind runs.
  explicit LogindSleepInhibitor(QDBusConnection bus = QDBusConnection::systemBus());

  // Begins an activity with the reason ("Murmelvane is processing a recording").
  std::unique_ptr<Assertion> begin(const std::string& reason);

 private:
  QDBusConnection bus_;
};

}  // namespace murmelvane::app
