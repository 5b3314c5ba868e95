// Passive grabs of the watched combinations, read on a thread of their own and handed to the main
// thread in the stored key encoding.
#include "platform/input/X11GlobalHotkeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/input/X11Opening.h"

namespace murmelvane::platform {
namespace {

constexpr std::uint64_t shiftFlag = 1ULL << 17;
constexpr std::uint64_t controlFlag = 1ULL << 18;
constexpr std::uint64_t altFlag = 1ULL << 19;
constexpr std::uint64_t superFlag = 1ULL << 20;

// Stored key codes (positions on the US keyboard) and the symbols those keys type there.
constexpr std::array<std::pair<std::uint16_t, unsigned long>, 68> keySymbols{{
    {0, XK_a},          {1, XK_s},           {2, XK_d},
    {3, XK_f},          {4, XK_h},           {5, XK_g},
    {6, XK_z},          {7, XK_x},           {8, XK_c},
    {9, XK_v},          {11, XK_b},          {12, XK_q},
    {13, XK_w},         {14, XK_e},          {15, XK_r},
    {16, XK_y},         {17, XK_t},          {18, XK_1},
    {19, XK_2},         {20, XK_3},          {21, XK_4},
    {22, XK_6},         {23, XK_5},          {24, XK_equal},
    {25, XK_9},         {26, XK_7},          {27, XK_minus},
    {28, XK_8},         {29, XK_0},          {30, XK_bracketright},
    {31, XK_o},         {32, XK_u},          {33, XK_bracketleft},
    {34, XK_i},         {35, XK_p},          {37, XK_l},
    {38, XK_j},         {39, XK_apostrophe}, {40, XK_k},
    {41, XK_semicolon}, {42, XK_backslash},  {43, XK_comma},
    {44, XK_slash},     {45, XK_n},          {46, XK_m},
    {47, XK_period},    {49, XK_space},      {50, XK_grave},
    {51, XK_BackSpace}, {36, XK_Return},     {48, XK_Tab},
    {76, XK_KP_Enter},  {123, XK_Left},      {124, XK_Right},
    {125, XK_Down},     {126, XK_Up},        {122, XK_F1},
    {120, XK_F2},       {99, XK_F3},         {118, XK_F4},
    {96, XK_F5},        {97, XK_F6},         {98, XK_F7},
    {100, XK_F8},       {101, XK_F9},        {109, XK_F10},
    {103, XK_F11},      {111, XK_F12},
}};

// Grabs are made for each state of Caps Lock and NumLock, so a shortcut works whatever they are.
constexpr std::array<unsigned int, 4> lockVariants{0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Xlib reports protocol errors through one process-wide handler; a refused grab is BadAccess.
// While grabs are made the handler is ours, but another thread may use Xlib on a connection of its
// own meanwhile: its errors go on to the handler that was in place, and only the errors of the
// grabbing connection are taken.
std::mutex errorMutex;
std::atomic<Display*> grabbingDisplay{nullptr};
std::atomic<XErrorHandler> outerHandler{nullptr};
std::atomic<bool> grabRefused{false};
int recordError(Display* display, XErrorEvent* error) {
  if (display == grabbingDisplay.load() && error->display == display) {
    if (error->error_code == BadAccess) grabRefused = true;
    return 0;
  }
  if (XErrorHandler outer = outerHandler.load()) return outer(display, error);
  return 0;
}

// Installs the filtering handler for one scope and puts the earlier one back, unless another
// thread replaced ours in the meantime (its handler then stays).
class GrabErrorScope {
 public:
  explicit GrabErrorScope(Display* display) : lock_(errorMutex) {
    grabbingDisplay = display;
    outerHandler = XSetErrorHandler(recordError);
  }
  ~GrabErrorScope() {
    XErrorHandler current = XSetErrorHandler(outerHandler.load());
    if (current != recordError) XSetErrorHandler(current);
    grabbingDisplay = nullptr;
  }
  GrabErrorScope(const GrabErrorScope&) = delete;
  GrabErrorScope& operator=(const GrabErrorScope&) = delete;

 private:
  std::lock_guard<std::mutex> lock_;
};

// The stored modifier a modifier key stands for, or 0 for any other key.
std::uint64_t modifierOfKey(KeySym symbol) {
  switch (symbol) {
    case XK_Shift_L:
    case XK_Shift_R:
      return shiftFlag;
    case XK_Control_L:
    case XK_Control_R:
      return controlFlag;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
      return altFlag;
    case XK_Super_L:
    case XK_Super_R:
      return superFlag;
    default:
      return 0;
  }
}

}  // namespace

struct X11GlobalHotkeys::Impl {
  Display* display = nullptr;
  int wakeFd = -1;
  std::mutex mutex;  // guards the display and the grabs
  std::vector<std::pair<GlobalKeyCombination, KeyCode>> grabbed;
  std::shared_ptr<Handler> handler = std::make_shared<Handler>();
  std::set<KeyCode> down;  // reader thread only
  std::thread reader;
  std::atomic<bool> stopping{false};

  void wake() const {
    const std::uint64_t one = 1;
    if (write(wakeFd, &one, sizeof one) < 0)
      Log("Hotkeys", "Hotkeys").warning("Could not wake the key reader");
  }

  void ungrabAll() {
    Window root = DefaultRootWindow(display);
    for (const auto& [combination, keyCode] : grabbed) {
      for (unsigned int variant : lockVariants) {
        XUngrabKey(display, keyCode, X11GlobalHotkeys::x11Modifiers(combination.modifiers) | variant, root);
      }
    }
    grabbed.clear();
  }

  void read() {
    while (!stopping) {
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
      {
        std::lock_guard lock(mutex);
        if (XPending(display) > 0) {
          XEvent event;
          XNextEvent(display, &event);
          handle(event);
          continue;
        }
      }
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        if (::read(wakeFd, &count, sizeof count) < 0 && errno != EAGAIN) return;
      }
    }
  }

  // Called with the mutex held.
  void handle(XEvent& event) {
    if (event.type != KeyPress && event.type != KeyRelease) return;
    const XKeyEvent& key = event.xkey;
    const KeySym symbol = XkbKeycodeToKeysym(display, static_cast<KeyCode>(key.keycode), 0, 0);
    const std::uint64_t held = X11GlobalHotkeys::storedModifiers(key.state);
    const bool press = event.type == KeyPress;
    GlobalKeyEvent out;
    if (const std::uint64_t modifier = modifierOfKey(symbol)) {
      // The state names the modifiers before this event.
      out.type = GlobalKeyEvent::Type::flagsChanged;
      out.modifierFlags = press ? (held | modifier) : (held & ~modifier);
    } else {
      const auto code = X11GlobalHotkeys::keyCodeFor(symbol);
      if (!code) return;
      out.type = press ? GlobalKeyEvent::Type::keyDown : GlobalKeyEvent::Type::keyUp;
      out.keyCode = *code;
      out.modifierFlags = held;
      const auto keyCode = static_cast<KeyCode>(key.keycode);
      if (press) {
        out.isRepeat = !down.insert(keyCode).second;
      } else {
        down.erase(keyCode);
      }
    }
    std::weak_ptr<Handler> target = handler;
    MainThread::post([target, out] {
      if (auto handlerNow = target.lock(); handlerNow && *handlerNow) (*handlerNow)(out);
    });
  }
};

std::unique_ptr<X11GlobalHotkeys> X11GlobalHotkeys::open(const std::optional<std::string>& display,
                                                         std::chrono::milliseconds answerLimit) {
  XInitThreads();
  const Log log("Hotkeys", "Hotkeys");
  const auto opened = X11Opening::open(
      display,
      [](Display* connection) {
        // Held keys then send no release between repeats, so a repeat is a press of a key already down.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(connection, True, &supported);
        return true;
      },
      answerLimit, log, "global shortcuts are unavailable");
  if (!opened.display) {
    if (opened.outcome == X11Opening::Outcome::noDisplay)
      log.warning("No X display: global shortcuts are unavailable");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->display = opened.display;
  impl->wakeFd = eventfd(0, EFD_CLOEXEC);
  Impl* raw = impl.get();
  impl->reader = std::thread([raw] { raw->read(); });
  return std::unique_ptr<X11GlobalHotkeys>(new X11GlobalHotkeys(std::move(impl)));
}

X11GlobalHotkeys::X11GlobalHotkeys(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11GlobalHotkeys::~X11GlobalHotkeys() {
  impl_->stopping = true;
  impl_->wake();
  if (impl_->reader.joinable()) impl_->reader.join();
  {
    std::lock_guard lock(impl_->mutex);
    impl_->ungrabAll();
    XCloseDisplay(impl_->display);
  }
  close(impl_->wakeFd);
}

void X11GlobalHotkeys::setHandler(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::make_shared<Handler>(std::move(handler));
}

std::vector<GlobalKeyCombination> X11GlobalHotkeys::setCombinations(
    const std::vector<GlobalKeyCombination>& combinations) {
  std::vector<GlobalKeyCombination> refused;
  std::lock_guard lock(impl_->mutex);
  Display* display = impl_->display;
  GrabErrorScope errors(display);
  impl_->ungrabAll();
  Window root = DefaultRootWindow(display);
  for (const GlobalKeyCombination& combination : combinations) {
    const unsigned long symbol = keySymbolFor(combination.keyCode);
    const KeyCode keyCode = symbol ? XKeysymToKeycode(display, symbol) : 0;
    if (keyCode == 0) {
      refused.push_back(combination);
      continue;
    }
    grabRefused = false;
    const unsigned int modifiers = x11Modifiers(combination.modifiers);
    for (unsigned int variant : lockVariants) {
      XGrabKey(display, keyCode, modifiers | variant, root, True, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    impl_->grabbed.emplace_back(combination, keyCode);
    if (grabRefused) refused.push_back(combination);
  }
  XSync(display, False);
  // The syncs may have queued events the reader's poll will not see on the socket.
  impl_->wake();
  return refused;
}

unsigned long X11GlobalHotkeys::keySymbolFor(std::uint16_t keyCode) {
  for (const auto& [code, symbol] : keySymbols) {
    if (code == keyCode) return symbol;
  }
  return 0;
}

std::optional<std::uint16_t> X11GlobalHotkeys::keyCodeFor(unsigned long keySymbol) {
  for (const auto& [code, symbol] : keySymbols) {
    if (symbol == keySymbol) return code;
  }
  return std::nullopt;
}

unsigned int X11GlobalHotkeys::x11Modifiers(std::uint64_t modifiers) {
  unsigned int state = 0;
  if (modifiers & shiftFlag) state |= ShiftMask;
  if (modifiers & controlFlag) state |= ControlMask;
  if (modifiers & altFlag) state |= Mod1Mask;
  if (modifiers & superFlag) state |= Mod4Mask;
  return state;
}

std::uint64_t X11GlobalHotkeys::storedModifiers(unsigned int state) {
  std::uint64_t modifiers = 0;
  if (state & ShiftMask) modifiers |= shiftFlag;
  if (state & ControlMask) modifiers |= controlFlag;
  if (state & Mod1Mask) modifiers |= altFlag;
  if (state & Mod4Mask) modifiers |= superFlag;
  return modifiers;
}

}  // namespace murmelvane::platform
