// Key presses sent on the user's behalf to the focused application (the paste shortcut, Return),
// behind one interface with a fake for tests.
#pragma once

#include <string>
#include <vector>

namespace murmelvane::platform {

// Threading: main thread only.
class SyntheticKeys {
 public:
  virtual ~SyntheticKeys() = default;
  // The platform's paste shortcut (Ctrl+V), pressed and released.
  virtual void pressPaste() = 0;
  // Return, pressed and released, without modifiers.
  virtual void pressReturn() = 0;
};

// Records the keys instead of sending them.
class FakeSyntheticKeys : public SyntheticKeys {
 public:
  void pressPaste() override { pressed_.push_back("Ctrl+V"); }
  void pressReturn() override { pressed_.push_back("Return"); }
  const std::vector<std::string>& pressed() const { return pressed_; }

 private:
  std::vector<std::string> pressed_;
};

}  // namespace murmelvane::platform
