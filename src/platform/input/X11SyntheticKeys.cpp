// XTest key events on a connection of their own, flushed at once so they reach the server before
// anything the caller does next.
#include "platform/input/X11SyntheticKeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

#include "platform/Log.h"
#include "platform/input/X11Opening.h"

namespace murmelvane::platform {

std::unique_ptr<X11SyntheticKeys> X11SyntheticKeys::open(const std::optional<std::string>& display,
                                                         std::chrono::milliseconds answerLimit) {
  XInitThreads();
  const Log log("Dictation", "Dictation");
  const auto opened = X11Opening::open(
      display,
      [](Display* connection) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (XTestQueryExtension(connection, &eventBase, &errorBase, &major, &minor)) return true;
        Log("Dictation", "Dictation")
            .warning("The X server has no XTest extension: automatic paste is unavailable");
        return false;
      },
      answerLimit, log, "automatic paste is unavailable");
  if (!opened.display) {
    // A server without XTest, or one that did not answer, was named already.
    if (opened.outcome == X11Opening::Outcome::noDisplay)
      log.warning("No X display: automatic paste is unavailable");
    return nullptr;
  }
  return std::unique_ptr<X11SyntheticKeys>(new X11SyntheticKeys(opened.display));
}

X11SyntheticKeys::~X11SyntheticKeys() {
  XCloseDisplay(static_cast<Display*>(display_));
}

void X11SyntheticKeys::pressPaste() {
  press({XK_Control_L, XK_v});
}

void X11SyntheticKeys::pressReturn() {
  press({XK_Return});
}

// Presses the keys in order and releases them in reverse, as a user types a shortcut. A symbol
// without a key on the current keyboard map is skipped.
//
// The shortcut must arrive with its own modifiers only, as the user may still hold the dictation
// shortcut's modifiers (Alt+V pastes nothing): held Shift, Control, Alt, Super and AltGr keys are
// let go for the shortcut and pressed again after it. Lock keys are left alone, since pressing one
// again would toggle it.
void X11SyntheticKeys::press(const std::vector<unsigned long>& symbols) {
  auto* display = static_cast<Display*>(display_);
  std::vector<KeyCode> codes;
  for (unsigned long symbol : symbols) {
    if (const KeyCode code = XKeysymToKeycode(display, symbol)) codes.push_back(code);
  }
  if (codes.size() != symbols.size()) {
    Log("Dictation", "Dictation").warning("A key of the paste shortcut is missing from the keyboard map");
    return;
  }
  std::vector<KeyCode> held;
  char down[32] = {};
  XQueryKeymap(display, down);
  if (XModifierKeymap* map = XGetModifierMapping(display)) {
    for (int index : {ShiftMapIndex, ControlMapIndex, Mod1MapIndex, Mod4MapIndex, Mod5MapIndex}) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        const KeyCode code = map->modifiermap[index * map->max_keypermod + k];
        const bool isDown = code != 0 && (down[code / 8] & (1 << (code % 8))) != 0;
        if (isDown && std::find(held.begin(), held.end(), code) == held.end()) held.push_back(code);
      }
    }
    XFreeModifiermap(map);
  }
  for (KeyCode code : held) XTestFakeKeyEvent(display, code, False, CurrentTime);
  for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it)
    XTestFakeKeyEvent(display, *it, False, CurrentTime);
  for (KeyCode code : held) XTestFakeKeyEvent(display, code, True, CurrentTime);
  XSync(display, False);
}

}  // namespace murmelvane::platform
