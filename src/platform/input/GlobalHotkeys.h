// System-wide keyboard shortcuts: the interface the dictation shortcuts use, and a fake for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace murmelvane::platform {

// A key event in the stored shortcut encoding: position key codes of the US keyboard and modifier
// bits 17 (Shift), 18 (Control), 19 (Alt) and 20 (Super). Backends translate at their boundary.
struct GlobalKeyEvent {
  enum class Type { keyDown, keyUp, flagsChanged };
  Type type = Type::keyDown;
  std::uint16_t keyCode = 0;
  std::uint64_t modifierFlags = 0;
  bool isRepeat = false;
};

struct GlobalKeyCombination {
  std::uint16_t keyCode = 0;
  std::uint64_t modifiers = 0;
  bool operator==(const GlobalKeyCombination&) const = default;
};

// Threading: main thread only; the handler runs on the main thread.
class GlobalHotkeys {
 public:
  using Handler = std::function<void(const GlobalKeyEvent&)>;
  virtual ~GlobalHotkeys() = default;
  // Replaces the watched combinations; returns those that cannot be watched (another program holds
  // them, or the key does not exist here). While a combination is held, its key's release and the
  // modifiers' changes are delivered too.
  virtual std::vector<GlobalKeyCombination> setCombinations(
      const std::vector<GlobalKeyCombination>& combinations) = 0;
  virtual void setHandler(Handler handler) = 0;
};

// Delivers what the test sends, synchronously.
class FakeGlobalHotkeys : public GlobalHotkeys {
 public:
  std::vector<GlobalKeyCombination> setCombinations(
      const std::vector<GlobalKeyCombination>& combinations) override {
    combinations_ = combinations;
    return {};
  }
  void setHandler(Handler handler) override { handler_ = std::move(handler); }
  const std::vector<GlobalKeyCombination>& combinations() const { return combinations_; }
  void deliver(const GlobalKeyEvent& event) const {
    if (handler_) handler_(event);
  }

 private:
  std::vector<GlobalKeyCombination> combinations_;
  Handler handler_;
};

}  // namespace murmelvane::platform
