// The coordinator's dictation port over the real dictation engine.
#pragma once

#include "app/coordinator/ports/CoordinatorPorts.h"
#include "app/dictation/DictationManager.h"

namespace murmelvane::app {

// Threading: main thread, as the manager.
class DictationManagerPort : public DictationPort {
 public:
  explicit DictationManagerPort(DictationManager& manager) : manager_(manager) {}

  bool isActive() const override;
  void cancel() override { manager_.cancel(); }
  void handleHotkeyPressed() override { manager_.handleHotkeyPressed(); }
  void handleHotkeyHoldStarted() override { manager_.handleHotkeyHoldStarted(); }
  void handleHotkeyReleased() override { manager_.handleHotkeyReleased(); }

 private:
  DictationManager& manager_;
};

}  // namespace murmelvane::app
