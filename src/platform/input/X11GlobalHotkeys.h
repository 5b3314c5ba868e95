// Global shortcuts on an X11 display through passive key grabs on the root window.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/input/GlobalHotkeys.h"
#include "platform/input/X11Opening.h"

namespace murmelvane::platform {

class X11GlobalHotkeys : public GlobalHotkeys {
 public:
  // Nullopt-like: null when no X display can be opened (a Wayland session without XWayland) or it
  // did not answer within `answerLimit` (said in the log), so callers can say that global
  // shortcuts are unavailable. `display` defaults to $DISPLAY.
  static std::unique_ptr<X11GlobalHotkeys> open(
      const std::optional<std::string>& display = std::nullopt,
      std::chrono::milliseconds answerLimit = X11Opening::defaultAnswerLimit);
  ~X11GlobalHotkeys() override;

  std::vector<GlobalKeyCombination> setCombinations(
      const std::vector<GlobalKeyCombination>& combinations) override;
  void setHandler(Handler handler) override;

  // The X11 key symbol of a stored key code, or 0 for a key this encoding has no symbol for.
  static unsigned long keySymbolFor(std::uint16_t keyCode);
  // The stored key code of an X11 key symbol, or nullopt.
  static std::optional<std::uint16_t> keyCodeFor(unsigned long keySymbol);
  // X11 modifier state <-> stored modifier bits (Lock and NumLock are not shortcut modifiers).
  static unsigned int x11Modifiers(std::uint64_t modifiers);
  static std::uint64_t storedModifiers(unsigned int state);

 private:
  struct Impl;
  explicit X11GlobalHotkeys(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace murmelvane::platform
