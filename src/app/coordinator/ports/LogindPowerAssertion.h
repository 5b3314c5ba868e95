// The coordinator's power assertion on Linux: each activity it begins (recording, processing) is a
// logind sleep inhibitor held for as long as the coordinator keeps the handle.
//
// Threading: main thread, like the inhibitor it wraps.
#pragma once

#include <memory>
#include <string>

#include "app/coordinator/ports/CoordinatorPorts.h"
#include "app/coordinator/ports/LogindSleepInhibitor.h"

namespace murmelvane::app {

class LogindPowerAssertion : public PowerAssertionPort {
 public:
  explicit LogindPowerAssertion(QDBusConnection bus = QDBusConnection::systemBus())
      : inhibitor_(std::move(bus)) {}

  // The lock goes back when the last copy of the handle is gone.
  std::shared_ptr<void> begin(const std::string& reason) override {
    return std::shared_ptr<LogindSleepInhibitor::Assertion>(inhibitor_.begin(reason));
  }

 private:
  LogindSleepInhibitor inhibitor_;
};

}  // namespace murmelvane::app
