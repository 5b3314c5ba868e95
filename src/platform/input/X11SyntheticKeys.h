// Synthetic key presses on an X11 display through the XTest extension.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/input/SyntheticKeys.h"
#include "platform/input/X11Opening.h"

namespace murmelvane::platform {

class X11SyntheticKeys : public SyntheticKeys {
 public:
  // Null when no X display can be opened (a Wayland session without XWayland), it did not answer
  // within `answerLimit` (said in the log) or the server has no XTest extension, so callers can say
  // that automatic paste is unavailable. `display` defaults to $DISPLAY.
  static std::unique_ptr<X11SyntheticKeys> open(
      const std::optional<std::string>& display = std::nullopt,
      std::chrono::milliseconds answerLimit = X11Opening::defaultAnswerLimit);
  ~X11SyntheticKeys() override;
  X11SyntheticKeys(const X11SyntheticKeys&) = delete;
  X11SyntheticKeys& operator=(const X11SyntheticKeys&) = delete;

  void pressPaste() override;
  void pressReturn() override;

 private:
  explicit X11SyntheticKeys(void* display) : display_(display) {}
  void press(const std::vector<unsigned long>& symbols);
  void* display_;
};

}  // namespace murmelvane::platform
