// An X server of a test's own (Xvfb) with one screen of the given size, and a connection that types
// keys and clicks through XTest, as a person would.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace murmelvane::testing {

class PrivateXServer {
 public:
  explicit PrivateXServer(int width = 1920, int height = 1080);
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // False when Xvfb is not installed or did not come up (the test then skips).
  bool isRunning() const { return display_ != nullptr; }
  const std::string& displayName() const { return name_; }

  // Presses or releases the key that types `keySymbol` (an X11 key symbol), as a user would.
  void key(unsigned long keySymbol, bool press) const;
  // Moves the pointer to the screen position, as a hand on the mouse would (a hover ends).
  void movePointer(int x, int y) const;
  // Moves the pointer to the screen position and clicks the button (1: left) there.
  void click(int x, int y, unsigned int button = 1) const;
  // Both clicks in one request, so a busy machine cannot hold the second back past the double-click
  // interval.
  void doubleClick(int x, int y) const;
  // Presses the left button at one position, moves the pointer to the other in small steps and
  // releases it there.
  void drag(int fromX, int fromY, int toX, int toY) const;

  // Holds the server still, as a stopped or overloaded server stands: it still takes connections
  // (the kernel queues them) but answers nothing, until resume().
  void pause() const;
  void resume() const;

  // The window that has the keyboard (X's input focus); 0 when none has it or the root has it.
  unsigned long focusedWindow() const;
  // Lets the keys go to whatever window is under the pointer (X's PointerRoot), as a display
  // without a window manager, or with one whose focus follows the pointer, has it.
  void letKeysFollowPointer() const;
  // Whether they do now.
  bool keysFollowPointer() const;

  // The text on the clipboard (the CLIPBOARD selection as UTF-8), as a pasting program gets it from
  // the program that owns it; nothing when no program owns it or none answered within the time.
  std::optional<std::string> clipboardText(int timeoutMilliseconds = 10000) const;

 private:
  pid_t pid_ = -1;
  std::string name_;
  void* display_ = nullptr;
};

}  // namespace murmelvane::testing
