// The floating panels' shared desktop pieces and rules, and the desktop's changes they follow.
#include "app/kit/FloatingPanelSupport.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QRect>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "app/kit/DesktopChanges.h"
#include "app/kit/PanelTimers.h"
#include "app/kit/TopOverlayScreenGeometry.h"

namespace murmelvane::app {

namespace {

// A window frame's number as a whole number, without the undefined conversion of a value that is
// not finite or does not fit.
long long wholeNumber(double value) {
  if (!std::isfinite(value)) return 0;
  constexpr double limit = 9223372036854775808.0;  // 2^63
  if (value >= limit) return std::numeric_limits<long long>::max();
  if (value < -limit) return std::numeric_limits<long long>::min();
  return static_cast<long long>(std::trunc(value));
}

xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t result = reply->atom;
  std::free(reply);
  return result;
}

}  // namespace

std::string FloatingPanelSupport::frameDescription(double x, double y, double width, double height) {
  return std::to_string(wholeNumber(x)) + "," + std::to_string(wholeNumber(y)) + " " +
         std::to_string(wholeNumber(width)) + "x" + std::to_string(wholeNumber(height));
}

std::string FloatingPanelSupport::frameDescription(const QWindow& window) {
  const QRect frame = window.frameGeometry();
  return frameDescription(frame.x(), frame.y(), frame.width(), frame.height());
}

void FloatingPanelSupport::showOnAllDesktops(QWindow& window) {
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
  if (desktop == XCB_ATOM_NONE) return;
  const std::uint32_t all = 0xFFFFFFFF;
  // Read by the window manager when it maps the window.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
  if (window.isVisible()) {
    // A mapped window asks the window manager instead (EWMH), which moves it.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = desktop;
    event.data.data32[0] = all;
    event.data.data32[1] = 1;  // a normal application
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  }
  xcb_flush(connection);
}

namespace {

// Gives the keyboard to the window: through the window manager (_NET_ACTIVE_WINDOW, from the given
// source: 1 an application, 2 on the person's behalf) when there is one, else from the X server.
void activateOnX11(xcb_connection_t* connection, xcb_window_t id, std::uint32_t source) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
  // Whether a window manager says it handles activation requests.
  bool managed = false;
  if (const xcb_atom_t supported = atom(connection, "_NET_SUPPORTED"); supported != XCB_ATOM_NONE) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    if (reply != nullptr) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      const int count = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_atom_t));
      for (int index = 0; index < count && !managed; ++index) managed = atoms[index] == active;
      std::free(reply);
    }
  }
  if (managed) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = active;
    event.data.data32[0] = source;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  } else {
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
  }
  xcb_flush(connection);
}

}  // namespace

void FloatingPanelSupport::requestKeyboard(QWindow& window) {
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr) return window.requestActivate();
  activateOnX11(connection, static_cast<xcb_window_t>(window.winId()), 1);
}

std::uint32_t FloatingPanelSupport::keyboardHolder() {
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr) return 0;
  xcb_get_input_focus_reply_t* reply =
      xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  if (reply == nullptr) return 0;
  const xcb_window_t focus = reply->focus;
  std::free(reply);
  static_assert(followsPointer == XCB_INPUT_FOCUS_POINTER_ROOT);
  return focus;
}

void FloatingPanelSupport::giveKeyboardTo(std::uint32_t holder) {
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr || holder == XCB_NONE) return;
  if (holder == followsPointer) {
    // Only the server hands the keys to the pointer: a window manager is asked for windows.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    xcb_flush(connection);
    return;
  }
  const xcb_window_t window = holder;
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
  const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  if (viewable) activateOnX11(connection, window, 2);
}

std::string FloatingPanelSupport::wholeNumberText(double value) { return std::to_string(wholeNumber(value)); }

std::string FloatingPanelSupport::frameDescription(const QRectF& frame) {
  return frameDescription(frame.x(), frame.y(), frame.width(), frame.height());
}

bool FloatingPanelSupport::isPresentable(const FloatingPanel& panel, double minimumWidth, double minimumHeight,
                                         const PanelScreenSource& screens) {
  const QRectF frame = panel.frame();
  for (const PanelScreen& screen : screens.screens())
    if (TopOverlayScreenGeometry::isMostlyOnScreen(frame, screen.frame, QSizeF(minimumWidth, minimumHeight)))
      return true;
  return false;
}

bool FloatingPanelSupport::present(const std::shared_ptr<FloatingPanel>& panel, const FloatingPanelConfig& config,
                                   bool forceFront, std::function<bool()> stillWanted,
                                   std::function<void(bool)> hardReorder, PanelTimers& timers) {
  panel->configure(config);
  const bool wasVisible = panel->isVisible();
  std::weak_ptr<FloatingPanel> weak = panel;
  // Front again when it is still wanted and still there.
  auto recheck = [weak, config, stillWanted] {
    if (!stillWanted || !stillWanted()) return;
    if (auto alive = weak.lock()) {
      alive->configure(config);
      alive->orderFront();
    }
  };
  if (!forceFront || !wasVisible || !panel->isCovered()) {
    panel->orderFront();
    if (!forceFront && wasVisible) return false;
    timers.after(recheckDelay, recheck);
    return true;
  }
  // Ordered in but covered: out and in again, which puts it on top of the stack anew.
  if (hardReorder) hardReorder(true);
  panel->orderOut();
  timers.after(hardReorderGap, [recheck, hardReorder] {
    recheck();
    if (hardReorder) hardReorder(false);
  });
  timers.after(hardReorderRecheck, recheck);
  return true;
}

void FloatingPanelSupport::presentManaged(const ManagedPresentation& managed,
                                          const FloatingPanelConfig& config, bool forceFront,
                                          std::function<void()> reordered, PanelTimers& timers) {
  if (!managed.panel) return;
  const std::uint64_t request = managed.requestId;
  std::weak_ptr<OverlayPanel> weakPanel = managed.panel;
  auto stillWanted = [managed, weakPanel, request] {
    const auto shown = weakPanel.lock();
    return managed.alive.isAlive() && shown && managed.wantsVisible && managed.requestId == request &&
           managed.panel == shown;
  };
  auto hardReorder = [managed, &timers, reordered = std::move(reordered)](bool started) {
    if (!managed.alive.isAlive()) return;
    managed.isPerformingHardReorder = started;
    if (started) return;
    managed.lastOrderInTime = timers.uptime();
    if (reordered) reordered();
  };
  if (present(managed.panel, config, forceFront, stillWanted, hardReorder, timers))
    managed.lastOrderInTime = timers.uptime();
}

void FloatingPanelSupport::repeatWhileGeneration(const std::uint64_t& generation,
                                                 std::chrono::milliseconds interval,
                                                 platform::Lifeline::Ref alive, std::function<void()> check,
                                                 PanelTimers& timers) {
  const std::uint64_t current = generation;
  // The waiting round holds the schedule; a round that schedules no other lets it go.
  auto schedule = std::make_shared<std::function<void()>>();
  *schedule = [&generation, current, interval, alive, check = std::move(check), &timers,
               weakSchedule = std::weak_ptr<std::function<void()>>(schedule)] {
    auto again = weakSchedule.lock();
    timers.after(interval, [&generation, current, alive, check, again] {
      if (!alive.isAlive() || generation != current) return;
      check();
      if (generation == current && again) (*again)();
    });
  };
  (*schedule)();
}

namespace {

std::vector<std::weak_ptr<FloatingPanelSupport::Reassertion>>& reassertions() {
  static std::vector<std::weak_ptr<FloatingPanelSupport::Reassertion>> passes;
  return passes;
}

}  // namespace

std::shared_ptr<void> FloatingPanelSupport::addReassertion(Reassertion pass) {
  auto kept = std::make_shared<Reassertion>(std::move(pass));
  auto& passes = reassertions();
  passes.erase(std::remove_if(passes.begin(), passes.end(), [](const auto& entry) { return entry.expired(); }),
               passes.end());
  passes.push_back(kept);
  return kept;
}

void FloatingPanelSupport::reassertFloatingPanelsOnce(const std::string& reason) {
  // A pass may add or drop a manager: walk a copy.
  const auto passes = reassertions();
  for (const auto& entry : passes)
    if (auto pass = entry.lock()) (*pass)(reason);
}

void FloatingPanelSupport::reassertFloatingPanels(const std::string& reason, PanelTimers& timers) {
  using namespace std::chrono_literals;
  reassertFloatingPanelsOnce(reason);
  timers.after(150ms, [reason] { reassertFloatingPanelsOnce(reason + "-settled"); });
  timers.after(600ms, [reason] { reassertFloatingPanelsOnce(reason + "-settled"); });
}

namespace {

// The window's ancestor that is a child of the root: its frame when a window manager reparented it.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window, xcb_window_t* root) {
  xcb_window_t current = window;
  while (true) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr);
    if (tree == nullptr) return current;
    *root = tree->root;
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    if (parent == XCB_WINDOW_NONE || parent == *root) return current;
    current = parent;
  }
}

std::optional<QRect> viewableGeometry(xcb_connection_t* connection, xcb_window_t window) {
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
  if (attributes == nullptr) return std::nullopt;
  const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
  std::free(attributes);
  if (!viewable) return std::nullopt;
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  if (geometry == nullptr) return std::nullopt;
  const QRect rect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                   geometry->height + 2 * geometry->border_width);
  std::free(geometry);
  return rect;
}

}  // namespace

bool FloatingPanelSupport::isViewable(const QWindow& window) {
  if (!window.isVisible()) return false;
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr) return true;
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window.winId())), nullptr);
  if (attributes == nullptr) return false;
  const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  return viewable;
}

void FloatingPanelSupport::mapAgain(QWindow& window) {
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  if (window.flags() & Qt::WindowStaysOnTopHint) {
    // Read by the window manager when it maps the window; what else the state holds is kept.
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t above = atom(connection, "_NET_WM_STATE_ABOVE");
    if (state != XCB_ATOM_NONE && above != XCB_ATOM_NONE) {
      std::vector<xcb_atom_t> states;
      if (xcb_get_property_reply_t* reply = xcb_get_property_reply(
              connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr)) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        states.assign(atoms, atoms + xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_atom_t)));
        std::free(reply);
      }
      if (std::find(states.begin(), states.end(), above) == states.end()) {
        states.push_back(above);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(states.size()), states.data());
      }
    }
  }
  xcb_map_window(connection, id);
  xcb_flush(connection);
}

bool FloatingPanelSupport::canTellCovered() { return x11Connection() != nullptr; }

bool FloatingPanelSupport::isCovered(const QWindow& window) {
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr || !window.isVisible()) return false;
  xcb_window_t root = XCB_WINDOW_NONE;
  const xcb_window_t ours = topLevelOf(connection, static_cast<xcb_window_t>(window.winId()), &root);
  const auto ourFrame = viewableGeometry(connection, ours);
  if (!ourFrame || root == XCB_WINDOW_NONE) return false;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
  if (tree == nullptr) return false;
  // The root's children from the bottom of the stack to the top.
  const xcb_window_t* children = xcb_query_tree_children(tree);
  const int count = xcb_query_tree_children_length(tree);
  bool above = false, covered = false;
  for (int index = 0; index < count && !covered; ++index) {
    if (children[index] == ours) {
      above = true;
      continue;
    }
    if (!above) continue;
    if (const auto other = viewableGeometry(connection, children[index]); other && other->intersects(*ourFrame))
      covered = true;
  }
  std::free(tree);
  return covered;
}

void FloatingPanelSupport::raise(QWindow& window) {
  window.raise();
  if (xcb_connection_t* connection = x11Connection()) {
    // Straight to the server as well: a window manager may ignore a client's restacking.
    xcb_window_t root = XCB_WINDOW_NONE;
    const xcb_window_t top = topLevelOf(connection, static_cast<xcb_window_t>(window.winId()), &root);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection, top, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(connection);
  }
}


// --- the desktop's changes ------------------------------------------------------------------

DesktopChanges::DesktopChanges(QObject* parent) : QObject(parent) {
  if (qGuiApp != nullptr) {
    screens_ = std::make_unique<TopOverlayScreenMonitor>();
    connect(screens_.get(), &TopOverlayScreenMonitor::screenRevisionChanged, this, &DesktopChanges::screensChanged);
    wasActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      const bool active = state == Qt::ApplicationActive;
      if (active == wasActive_) return;
      wasActive_ = active;
      if (active)
        emit applicationActivated();
      else
        emit applicationDeactivated();
    });
  }
  // The root window's workspace and active window, through the application's own X connection.
  if (xcb_connection_t* connection = x11Connection()) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    root_ = screen->root;
    currentDesktopAtom_ = atom(connection, "_NET_CURRENT_DESKTOP");
    activeWindowAtom_ = atom(connection, "_NET_ACTIVE_WINDOW");
    // Property changes of the root, added to what this connection already listens to there.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root_), nullptr);
    if (attributes != nullptr) {
      const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
      std::free(attributes);
      xcb_change_window_attributes(connection, root_, XCB_CW_EVENT_MASK, &mask);
      xcb_flush(connection);
    }
    qGuiApp->installNativeEventFilter(this);
  }
  // The machine woke up.
  QDBusConnection::systemBus().connect("org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                                       SLOT(prepareForSleep(bool)));
}

DesktopChanges::~DesktopChanges() {
  if (qGuiApp != nullptr) qGuiApp->removeNativeEventFilter(this);
}

void DesktopChanges::prepareForSleep(bool sleeping) {
  if (!sleeping) emit wokeUp();
}

bool DesktopChanges::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
  const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
  if (property->window != root_) return false;
  if (property->atom == currentDesktopAtom_)
    emit workspaceChanged();
  else if (property->atom == activeWindowAtom_)
    emit otherWindowActivated();
  return false;
}

}  // namespace murmelvane::app
