// Real windows on the private desktop: xcb for hints and pictures, GDBus for the accessibility
// tree, XTest for clicks.
#include "support/ui/RealWindows.h"

// GLib names a member "signals", which Qt's keyword macro would rewrite.
#undef signals
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "support/TestEnvironment.h"
#include "support/ui/UiArtifacts.h"

namespace murmelvane::testing::ui {

namespace {

namespace fs = std::filesystem;

constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
// A call's time limit: a busy program answers late, and a reading that took an unanswered call for
// an empty answer would see elements missing that are there.
int callTimeout() {
  static const int limit = static_cast<int>(patience(std::chrono::milliseconds(2000)).count());
  return limit;
}

// The end of a wait that a quiet machine finishes within `quiet` milliseconds.
std::chrono::steady_clock::time_point deadlineAfter(int quiet) {
  return std::chrono::steady_clock::now() + patience(std::chrono::milliseconds(quiet));
}

constexpr int stateShowing = 25;
constexpr unsigned coordScreen = 0;
constexpr unsigned coordWindow = 1;

// One connection to an X server for the length of a few requests.
class XConnection {
 public:
  explicit XConnection(const std::string& display) : connection_(xcb_connect(display.c_str(), &screen_)) {}
  ~XConnection() { xcb_disconnect(connection_); }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  xcb_connection_t* get() const { return connection_; }
  bool ok() const { return xcb_connection_has_error(connection_) == 0; }

  xcb_atom_t atom(const char* name) const {
    auto* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return value;
  }
  std::string atomName(xcb_atom_t atom) const {
    auto* reply = xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr);
    if (reply == nullptr) return {};
    std::string name(xcb_get_atom_name_name(reply), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
    free(reply);
    return name;
  }
  // The raw 32-bit values (or bytes) of a property.
  std::optional<std::vector<std::uint32_t>> words(std::uint32_t window, xcb_atom_t property) const {
    auto* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (reply == nullptr || reply->type == XCB_ATOM_NONE || reply->format != 32) {
      free(reply);
      return std::nullopt;
    }
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    std::vector<std::uint32_t> values(data, data + xcb_get_property_value_length(reply) / 4);
    free(reply);
    return values;
  }
  std::string text(std::uint32_t window, xcb_atom_t property) const {
    auto* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (reply == nullptr) return {};
    std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                      static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    free(reply);
    return value;
  }

 private:
  int screen_ = 0;
  xcb_connection_t* connection_;
};

std::string stripped(std::string name, const std::string& prefix) {
  return name.starts_with(prefix) ? name.substr(prefix.size()) : name;
}

// The accessibility bus, called synchronously.
class A11yBus {
 public:
  explicit A11yBus(const std::string& address) {
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    if (bus_ != nullptr) g_dbus_connection_set_exit_on_close(bus_, FALSE);
  }
  ~A11yBus() {
    if (bus_ == nullptr) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  A11yBus(const A11yBus&) = delete;
  A11yBus& operator=(const A11yBus&) = delete;
  bool ok() const { return bus_ != nullptr; }

  GVariant* call(const std::string& name, const std::string& path, const char* interface, const char* method,
                 GVariant* parameters, const char* replyType) const {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, name.c_str(), path.c_str(), interface, method, parameters,
                                                  G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, callTimeout(),
                                                  nullptr, &error);
    g_clear_error(&error);
    return reply;
  }

  std::vector<std::pair<std::string, std::string>> children(const std::string& name, const std::string& path) const {
    std::vector<std::pair<std::string, std::string>> result;
    GVariant* reply = call(name, path, accessibleInterface, "GetChildren", nullptr, "(a(so))");
    if (reply == nullptr) return result;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(so))", &iter);
    const gchar* child = nullptr;
    const gchar* childPath = nullptr;
    while (g_variant_iter_next(iter, "(&s&o)", &child, &childPath)) result.emplace_back(child, childPath);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return result;
  }
  std::optional<pid_t> pidOf(const std::string& name) const {
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
    if (reply == nullptr) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return static_cast<pid_t>(pid);
  }
  std::string string(const std::string& name, const std::string& path, const char* method) const {
    GVariant* reply = call(name, path, accessibleInterface, method, nullptr, "(s)");
    if (reply == nullptr) return {};
    const gchar* value = nullptr;
    g_variant_get(reply, "(&s)", &value);
    std::string result = value ? value : "";
    g_variant_unref(reply);
    return result;
  }
  std::string property(const std::string& name, const std::string& path, const char* property) const {
    GVariant* reply = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", accessibleInterface, property), "(v)");
    if (reply == nullptr) return {};
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string result = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
    g_variant_unref(value);
    g_variant_unref(reply);
    return result;
  }
  std::uint64_t states(const std::string& name, const std::string& path) const {
    GVariant* reply = call(name, path, accessibleInterface, "GetState", nullptr, "(au)");
    if (reply == nullptr) return 0;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(au)", &iter);
    std::uint64_t bits = 0;
    guint32 word = 0;
    for (int index = 0; index < 2 && g_variant_iter_next(iter, "u", &word); ++index)
      bits |= static_cast<std::uint64_t>(word) << (32 * index);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return bits;
  }
  std::vector<std::string> actions(const std::string& name, const std::string& path) const {
    std::vector<std::string> result;
    GVariant* reply = call(name, path, "org.a11y.atspi.Action", "GetActions", nullptr, "(a(sss))");
    if (reply == nullptr) return result;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(sss))", &iter);
    const gchar* action = nullptr;
    while (g_variant_iter_next(iter, "(&s&s&s)", &action, nullptr, nullptr)) result.emplace_back(action);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return result;
  }
  bool doAction(const std::string& name, const std::string& path, int index) const {
    GVariant* reply = call(name, path, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", index), "(b)");
    if (reply == nullptr) return false;
    gboolean done = FALSE;
    g_variant_get(reply, "(b)", &done);
    g_variant_unref(reply);
    return done != FALSE;
  }
  bool extents(const std::string& name, const std::string& path, unsigned coordType, int& x, int& y, int& width,
               int& height) const {
    GVariant* reply = call(name, path, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", coordType),
                           "((iiii))");
    if (reply == nullptr) return false;
    g_variant_get(reply, "((iiii))", &x, &y, &width, &height);
    g_variant_unref(reply);
    return true;
  }

  // A property of any interface, as its variant (null when the call failed).
  GVariant* anyProperty(const std::string& name, const std::string& path, const char* interface,
                        const char* property) const {
    GVariant* reply = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", interface, property), "(v)");
    if (reply == nullptr) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }
  std::optional<std::string> textRange(const std::string& name, const std::string& path, int start, int end) const {
    GVariant* reply = call(name, path, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", start, end), "(s)");
    if (reply == nullptr) return std::nullopt;
    const gchar* value = nullptr;
    g_variant_get(reply, "(&s)", &value);
    std::string result = value ? value : "";
    g_variant_unref(reply);
    return result;
  }
  // A Text method that answers a piece of text and its bounds for an offset and a kind of boundary.
  std::optional<std::string> textPiece(const std::string& name, const std::string& path, const char* method,
                                       int offset, unsigned kind) const {
    GVariant* reply = call(name, path, "org.a11y.atspi.Text", method, g_variant_new("(iu)", offset, kind), "(sii)");
    if (reply == nullptr) return std::nullopt;
    const gchar* value = nullptr;
    gint32 start = 0, end = 0;
    g_variant_get(reply, "(&sii)", &value, &start, &end);
    std::string result = value ? value : "";
    g_variant_unref(reply);
    return result;
  }
  std::vector<std::pair<std::string, std::string>> attributes(const std::string& name, const std::string& path) const {
    std::vector<std::pair<std::string, std::string>> result;
    GVariant* reply = call(name, path, accessibleInterface, "GetAttributes", nullptr, "(a{ss})");
    if (reply == nullptr) return result;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a{ss})", &iter);
    const gchar* key = nullptr;
    const gchar* value = nullptr;
    while (g_variant_iter_next(iter, "{&s&s}", &key, &value)) result.emplace_back(key, value);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return result;
  }
  std::vector<std::string> interfaces(const std::string& name, const std::string& path) const {
    std::vector<std::string> result;
    GVariant* reply = call(name, path, accessibleInterface, "GetInterfaces", nullptr, "(as)");
    if (reply == nullptr) return result;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(as)", &iter);
    const gchar* interface = nullptr;
    while (g_variant_iter_next(iter, "&s", &interface)) result.emplace_back(interface);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return result;
  }

  AccessibleNode node(const std::string& name, const std::string& path, int depth) const {
    AccessibleNode node;
    node.role = string(name, path, "GetRoleName");
    node.name = property(name, path, "Name");
    node.states = states(name, path);
    node.showing = ((node.states >> stateShowing) & 1u) != 0;
    node.busName = name;
    node.path = path;
    extents(name, path, coordScreen, node.x, node.y, node.width, node.height);
    int ignored = 0;
    extents(name, path, coordWindow, node.windowX, node.windowY, ignored, ignored);
    if (depth < 64) {
      for (const auto& [childName, childPath] : children(name, path))
        node.children.push_back(this->node(childName, childPath, depth + 1));
    }
    return node;
  }

 private:
  GDBusConnection* bus_ = nullptr;
};

int rounded(int value) { return static_cast<int>(std::lround(value / 4.0)) * 4; }

void dumpInto(const AccessibleNode& node, int depth, std::ostringstream& out) {
  if (depth > 0 && !node.showing) return;
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << node.role << " \"" << node.name << "\"";
  // The application itself has no place of its own.
  if (depth > 0) {
    out << " [" << rounded(node.windowX) << "," << rounded(node.windowY) << " " << rounded(node.width) << "\u00d7"
        << rounded(node.height) << "]";
  }
  out << "\n";
  for (const auto& child : node.children) dumpInto(child, depth + 1, out);
}

}  // namespace

RealWindows::RealWindows(int width, int height)
    : desktop_(AccessibleDesktopOptions{.reuseSessionBus = true, .width = width, .height = height}) {}

RealWindows::RealWindows(AccessibleDesktopOptions options)
    : desktop_([&options] {
        options.readsAccessibility = true;
        return options;
      }()) {}

RealWindows::~RealWindows() = default;

std::vector<std::string> RealWindows::environment(const std::vector<std::string>& extra) const {
  std::vector<std::string> entries{
      "DISPLAY=" + desktop_.displayName(),
      "QT_QPA_PLATFORM=xcb",
      "QT_ACCESSIBILITY=1",
      "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
      "QT_QUICK_BACKEND=software",
      "QT_QUICK_CONTROLS_STYLE=Basic",
      "QT_ENABLE_HIGHDPI_SCALING=0",
      "QT_SCALE_FACTOR=1",
      "QT_FONT_DPI=96",
      "FONTCONFIG_FILE=" + (fs::path(MURMELVANE_TEST_FIXTURES) / "ui" / "fonts.conf").string(),
      "TZ=UTC",
      // A blocking call on the GUI thread, or any other broken thread contract, ends the program at
      // the call instead of being written to its log: the test fails there.
      "MURMELVANE_FATAL_THREAD_CONTRACTS=1",
  };
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

std::unique_ptr<LineProcess> RealWindows::launch(const std::string& executable,
                                                 const std::vector<std::string>& arguments,
                                                 const std::vector<std::string>& extra) const {
  return std::make_unique<LineProcess>(executable, arguments, environment(extra));
}

std::uint32_t RealWindows::windowTitled(pid_t pid, const std::string& title, int timeoutMilliseconds) const {
  const auto deadline = deadlineAfter(timeoutMilliseconds);
  while (std::chrono::steady_clock::now() < deadline) {
    for (auto window : desktop_.windowsOf(pid))
      if (hints(window).title == title) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

bool RealWindows::windowGone(pid_t pid, std::uint32_t window, int timeoutMilliseconds) const {
  const auto deadline = deadlineAfter(timeoutMilliseconds);
  while (true) {
    const auto open = desktop_.windowsOf(pid);
    if (std::find(open.begin(), open.end(), window) == open.end()) return true;
    if (std::chrono::steady_clock::now() > deadline) {
      reportStayingWindow(pid, window);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void RealWindows::reportStayingWindow(pid_t pid, std::uint32_t window) const {
  // Whether the window is still shown, and what the program's threads were doing: afterwards the
  // only way to tell a lost request from a refused close or a busy program.
  XConnection x(desktop_.displayName());
  if (x.ok()) {
    if (auto* attributes = xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr)) {
      std::fprintf(stderr, "[windows] window %u is still there, map state %d\n", window, attributes->map_state);
      free(attributes);
    }
  }
  const std::string command = "gdb -p " + std::to_string(pid) +
                              " -batch -nx -ex 'set pagination off' -ex 'thread apply all bt 30' 2>/dev/null"
                              " | grep -E '^(Thread|#)' >&2";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "[windows] no stacks of %d\n", static_cast<int>(pid));
}

std::vector<std::uint32_t> RealWindows::waitForWindows(pid_t pid, int timeoutMilliseconds) const {
  const auto deadline = deadlineAfter(timeoutMilliseconds);
  while (true) {
    auto windows = desktop_.windowsOf(pid);
    if (!windows.empty() || std::chrono::steady_clock::now() > deadline) return windows;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

WindowHints RealWindows::hints(std::uint32_t window) const {
  WindowHints hints;
  XConnection x(desktop_.displayName());
  if (!x.ok()) return hints;
  if (auto types = x.words(window, x.atom("_NET_WM_WINDOW_TYPE")))
    for (auto atom : *types) hints.types.push_back(stripped(x.atomName(atom), "_NET_WM_WINDOW_TYPE_"));
  if (auto states = x.words(window, x.atom("_NET_WM_STATE")))
    for (auto atom : *states) hints.states.push_back(stripped(x.atomName(atom), "_NET_WM_STATE_"));
  // WM_HINTS: flags, then input; InputHint is bit 0 of the flags.
  if (auto wmHints = x.words(window, XCB_ATOM_WM_HINTS); wmHints && wmHints->size() >= 2 && ((*wmHints)[0] & 1u))
    hints.acceptsInput = (*wmHints)[1] != 0;
  // _MOTIF_WM_HINTS: flags, functions, decorations…; decorations are given when bit 1 of the flags is set.
  if (auto motif = x.words(window, x.atom("_MOTIF_WM_HINTS")); motif && motif->size() >= 3 && ((*motif)[0] & 2u))
    hints.decorated = (*motif)[2] != 0;
  hints.title = x.text(window, x.atom("_NET_WM_NAME"));
  if (auto desktop = x.words(window, x.atom("_NET_WM_DESKTOP")); desktop && !desktop->empty())
    hints.desktop = desktop->front();
  // The user time may live on a window of its own that the window names.
  std::uint32_t timeWindow = window;
  if (auto other = x.words(window, x.atom("_NET_WM_USER_TIME_WINDOW")); other && !other->empty())
    timeWindow = other->front();
  if (auto time = x.words(timeWindow, x.atom("_NET_WM_USER_TIME")); time && !time->empty())
    hints.userTime = time->front();
  if (auto owner = x.words(window, XCB_ATOM_WM_TRANSIENT_FOR); owner && !owner->empty())
    hints.transientFor = owner->front();
  return hints;
}

std::pair<int, int> RealWindows::size(std::uint32_t window) const {
  XConnection x(desktop_.displayName());
  if (!x.ok()) return {0, 0};
  auto* geometry = xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), window), nullptr);
  if (geometry == nullptr) return {0, 0};
  const std::pair<int, int> result{geometry->width, geometry->height};
  free(geometry);
  return result;
}

std::pair<int, int> RealWindows::position(std::uint32_t window) const {
  XConnection x(desktop_.displayName());
  if (!x.ok()) return {0, 0};
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
  auto* reply = xcb_translate_coordinates_reply(x.get(), xcb_translate_coordinates(x.get(), window, root, 0, 0), nullptr);
  if (reply == nullptr) return {0, 0};
  const std::pair<int, int> result{reply->dst_x, reply->dst_y};
  free(reply);
  return result;
}

bool RealWindows::isAbove(std::uint32_t upper, std::uint32_t lower) const {
  XConnection x(desktop_.displayName());
  if (!x.ok()) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
  auto* tree = xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), root), nullptr);
  if (tree == nullptr) return false;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  const int count = xcb_query_tree_children_length(tree);
  int upperAt = -1, lowerAt = -1;
  for (int index = 0; index < count; ++index) {
    if (children[index] == upper) upperAt = index;
    if (children[index] == lower) lowerAt = index;
  }
  free(tree);
  return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

RealWindows::OtherWindow::OtherWindow(const std::string& display, int x, int y, int width, int height) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  connection_ = connection;
  if (xcb_connection_has_error(connection) != 0) return;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  window_ = xcb_generate_id(connection);
  const std::uint32_t values[] = {screen->white_pixel};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                    0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
  xcb_map_window(connection, window_);
  xcb_flush(connection);
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));  // mapped by now
}

RealWindows::OtherWindow::~OtherWindow() {
  if (connection_ != nullptr) xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
}

std::unique_ptr<RealWindows::OtherWindow> RealWindows::openOtherWindow(int x, int y, int width, int height) const {
  return std::make_unique<OtherWindow>(desktop_.displayName(), x, y, width, height);
}

void RealWindows::unmapAsOtherClient(std::uint32_t window) const {
  XConnection x(desktop_.displayName());
  if (!x.ok()) return;
  xcb_unmap_window(x.get(), window);
  // Done by the server before this connection goes.
  free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
}

bool RealWindows::isViewable(std::uint32_t window) const {
  XConnection x(desktop_.displayName());
  if (!x.ok()) return false;
  auto* attributes = xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr);
  if (attributes == nullptr) return false;
  const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  free(attributes);
  return viewable;
}

std::uint32_t RealWindows::focusedWindow() const {
  XConnection x(desktop_.displayName());
  if (!x.ok()) return 0;
  auto* reply = xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr);
  if (reply == nullptr) return 0;
  const std::uint32_t focus = reply->focus;
  free(reply);
  return focus;
}

void RealWindows::closeAsWindowManager(std::uint32_t window) const {
  XConnection x(desktop_.displayName());
  if (!x.ok()) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = x.atom("WM_PROTOCOLS");
  event.data.data32[0] = x.atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(x.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  // A round trip before the connection goes: a server that sees the hang-up before it has read the
  // request drops it, and on a busy machine the request was lost that way.
  free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
}

void RealWindows::moveResize(std::uint32_t window, int x, int y, int width, int height) const {
  XConnection x11(desktop_.displayName());
  if (!x11.ok()) return;
  const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                  static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  xcb_configure_window(x11.get(), window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values);
  // A round trip before the connection goes, as for the close request above.
  free(xcb_get_input_focus_reply(x11.get(), xcb_get_input_focus(x11.get()), nullptr));
}

QImage RealWindows::grab(std::uint32_t window) const {
  XConnection x(desktop_.displayName());
  if (!x.ok()) return {};
  auto* geometry = xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), window), nullptr);
  if (geometry == nullptr) return {};
  const int width = geometry->width;
  const int height = geometry->height;
  free(geometry);
  auto* image = xcb_get_image_reply(
      x.get(),
      xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), ~0u),
      nullptr);
  if (image == nullptr) return {};
  QImage result;
  const int length = xcb_get_image_data_length(image);
  if (image->depth >= 24 && length >= width * height * 4) {
    // 32 bits a pixel, blue first: Qt's RGB32 on a little-endian machine.
    result = QImage(xcb_get_image_data(image), width, height, width * 4, QImage::Format_RGB32).copy();
  }
  free(image);
  return result;
}

bool RealWindows::showsBackground(std::uint32_t window, const QColor& expected) const {
  for (const auto deadline = deadlineAfter(10000); std::chrono::steady_clock::now() < deadline;) {
    const QImage image = grab(window);
    if (!image.isNull()) {
      const QColor seen = image.pixelColor(image.width() - 12, image.height() - 6);
      if (std::abs(seen.red() - expected.red()) <= 2 && std::abs(seen.green() - expected.green()) <= 2 &&
          std::abs(seen.blue() - expected.blue()) <= 2)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool RealWindows::shoot(std::uint32_t window, const QString& surface, const QString& state,
                        const std::function<bool(bool dark)>& setScheme) const {
  bool saved = true;
  for (bool dark : {false, true}) {
    if (!setScheme(dark)) return false;
    saved = !saveScreenshot(grab(window), surface, state, dark).empty() && saved;
  }
  return setScheme(false) && saved;
}

std::optional<AccessibleNode> RealWindows::tree(pid_t pid, int timeoutMilliseconds) const {
  const std::string address = desktop_.accessibilityBusAddress();
  if (address.empty()) return std::nullopt;
  A11yBus bus(address);
  if (!bus.ok()) return std::nullopt;
  const auto deadline = deadlineAfter(timeoutMilliseconds);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& [name, path] : bus.children("org.a11y.atspi.Registry", rootPath)) {
      if (bus.pidOf(name) != pid) continue;
      AccessibleNode root = bus.node(name, path, 0);
      if (!root.children.empty()) return root;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

std::string RealWindows::dump(const AccessibleNode& root) {
  std::ostringstream out;
  dumpInto(root, 0, out);
  return out.str();
}

std::string RealWindows::settledDump(pid_t pid, int minimumX) const {
  std::string previous;
  for (int attempt = 0; attempt < 50; ++attempt) {
    const auto root = tree(pid);
    if (!root) return {};
    const auto kept = minimumX > 0 ? rightOf(*root, minimumX) : std::optional<AccessibleNode>(*root);
    const std::string now = kept ? dump(*kept) : std::string();
    if (!now.empty() && now == previous) return now;
    previous = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return previous;
}

std::optional<AccessibleNode> RealWindows::rightOf(const AccessibleNode& node, int minimumX) {
  AccessibleNode kept = node;
  kept.children.clear();
  for (const auto& child : node.children) {
    if (auto inside = rightOf(child, minimumX)) kept.children.push_back(std::move(*inside));
  }
  const bool there = node.showing && node.windowX >= minimumX && !node.name.empty();
  if (!there && kept.children.empty()) return std::nullopt;
  return kept;
}

std::optional<AccessibleNode> RealWindows::find(const AccessibleNode& root, const std::string& role,
                                                const std::string& name) {
  if (root.showing && root.role == role && root.name == name) return root;
  for (const auto& child : root.children) {
    if (auto found = find(child, role, name)) return found;
  }
  return std::nullopt;
}

bool RealWindows::scrollTo(pid_t pid, const std::string& role, const std::string& name) const {
  for (int turn = 0; turn < 80; ++turn) {
    const auto root = tree(pid, 5000);
    if (!root || root->children.empty()) return false;
    const AccessibleNode& window = root->children.front();
    const auto element = find(*root, role, name);
    if (element && element->y >= window.y && element->y + element->height <= window.y + window.height) return true;
    desktop_.x().click(window.x + window.width * 2 / 3, window.y + window.height / 2, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool RealWindows::scrollToEnd(pid_t pid) const {
  std::string previous;
  for (int turn = 0; turn < 80; ++turn) {
    // Read once the page holds still, so that a turn still under way is not taken for the end.
    const std::string now = settledDump(pid);
    const auto root = tree(pid, 5000);
    if (now.empty() || !root || root->children.empty()) return false;
    if (now == previous) return true;
    previous = now;
    const AccessibleNode& window = root->children.front();
    desktop_.x().click(window.x + window.width * 2 / 3, window.y + window.height / 2, 5);
  }
  return false;
}

bool RealWindows::click(pid_t pid, const std::string& role, const std::string& name) const {
  const auto root = tree(pid);
  if (!root) return false;
  const auto element = find(*root, role, name);
  if (!element || element->width <= 0 || element->height <= 0) return false;
  desktop_.x().click(element->x + element->width / 2, element->y + element->height / 2);
  return true;
}

std::vector<std::string> RealWindows::actions(const AccessibleNode& element) const {
  A11yBus bus(desktop_.accessibilityBusAddress());
  if (!bus.ok()) return {};
  return bus.actions(element.busName, element.path);
}

std::optional<std::string> RealWindows::text(const AccessibleNode& element) const {
  A11yBus bus(desktop_.accessibilityBusAddress());
  if (!bus.ok()) return std::nullopt;
  return bus.textRange(element.busName, element.path, 0, -1);
}

int RealWindows::roleCode(const AccessibleNode& element) const {
  A11yBus bus(desktop_.accessibilityBusAddress());
  if (!bus.ok()) return -1;
  GVariant* reply = bus.call(element.busName, element.path, accessibleInterface, "GetRole", nullptr, "(u)");
  if (reply == nullptr) return -1;
  guint32 role = 0;
  g_variant_get(reply, "(u)", &role);
  g_variant_unref(reply);
  return static_cast<int>(role);
}

std::vector<std::string> RealWindows::interfaces(const AccessibleNode& element) const {
  A11yBus bus(desktop_.accessibilityBusAddress());
  if (!bus.ok()) return {};
  return bus.interfaces(element.busName, element.path);
}

std::string RealWindows::parentPath(const AccessibleNode& element) const {
  A11yBus bus(desktop_.accessibilityBusAddress());
  if (!bus.ok()) return {};
  GVariant* parent = bus.anyProperty(element.busName, element.path, accessibleInterface, "Parent");
  if (parent == nullptr) return {};
  std::string path;
  if (g_variant_is_of_type(parent, G_VARIANT_TYPE("(so)"))) {
    const gchar* parentPath = nullptr;
    g_variant_get(parent, "(&s&o)", nullptr, &parentPath);
    path = parentPath ? parentPath : "";
  }
  g_variant_unref(parent);
  return path;
}

std::vector<std::pair<std::string, std::string>> RealWindows::textsOffered(const AccessibleNode& element) const {
  std::vector<std::pair<std::string, std::string>> texts;
  A11yBus bus(desktop_.accessibilityBusAddress());
  if (!bus.ok()) return texts;
  const std::string& name = element.busName;
  const std::string& path = element.path;
  texts.emplace_back("Name", bus.property(name, path, "Name"));
  texts.emplace_back("Description", bus.property(name, path, "Description"));
  for (const auto& [key, value] : bus.attributes(name, path)) texts.emplace_back("Attributes[" + key + "]", value);
  const auto offered = bus.interfaces(name, path);
  const auto offers = [&offered](const char* interface) {
    return std::find(offered.begin(), offered.end(), interface) != offered.end();
  };
  if (offers("org.a11y.atspi.Text")) {
    const auto whole = bus.textRange(name, path, 0, -1);
    texts.emplace_back("Text.GetText(0, -1)", whole.value_or(""));
    int count = whole ? static_cast<int>(g_utf8_strlen(whole->c_str(), -1)) : 0;
    if (GVariant* characters = bus.anyProperty(name, path, "org.a11y.atspi.Text", "CharacterCount")) {
      if (g_variant_is_of_type(characters, G_VARIANT_TYPE_INT32)) count = std::max(count, g_variant_get_int32(characters));
      g_variant_unref(characters);
    }
    if (const auto counted = bus.textRange(name, path, 0, count)) texts.emplace_back("Text.GetText(0, count)", *counted);
    // Each kind of boundary (a character, the starts and ends of words, sentences and lines) at
    // the start, the second character, the middle, the last and the end, as a screen reader reads a
    // field piece by piece.
    std::vector<int> offsets{0, 1, count / 2, count - 1, count};
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (const int offset : offsets) {
      if (offset < 0) continue;
      for (const char* method : {"GetTextAtOffset", "GetTextBeforeOffset", "GetTextAfterOffset"}) {
        for (unsigned kind = 0; kind <= 6; ++kind) {
          if (const auto piece = bus.textPiece(name, path, method, offset, kind))
            texts.emplace_back("Text." + std::string(method) + "(" + std::to_string(offset) + ", " +
                                   std::to_string(kind) + ")",
                               *piece);
        }
      }
      for (unsigned granularity = 0; granularity <= 4; ++granularity) {
        if (const auto piece = bus.textPiece(name, path, "GetStringAtOffset", offset, granularity))
          texts.emplace_back("Text.GetStringAtOffset(" + std::to_string(offset) + ", " + std::to_string(granularity) +
                                 ")",
                             *piece);
      }
    }
  }
  if (offers("org.a11y.atspi.Value")) {
    for (const char* property : {"CurrentValue", "Text"}) {
      if (GVariant* value = bus.anyProperty(name, path, "org.a11y.atspi.Value", property)) {
        gchar* printed = g_variant_print(value, FALSE);
        texts.emplace_back(std::string("Value.") + property, printed);
        g_free(printed);
        g_variant_unref(value);
      }
    }
  }
  return texts;
}

bool RealWindows::doAction(const AccessibleNode& element, const std::string& action) const {
  A11yBus bus(desktop_.accessibilityBusAddress());
  if (!bus.ok()) return false;
  const auto names = bus.actions(element.busName, element.path);
  const auto found = std::find(names.begin(), names.end(), action);
  if (found == names.end()) return false;
  return bus.doAction(element.busName, element.path, static_cast<int>(found - names.begin()));
}

std::optional<AccessibleNode> RealWindows::focusedIn(const AccessibleNode& root) {
  // Qt Quick says "focused" of every focus scope (a pane, a scroll view) that holds the focus item
  // as well: the element that has the keys is the innermost one.
  for (const auto& child : root.children) {
    if (auto found = focusedIn(child)) return found;
  }
  if (root.showing && root.is(AccessibleState::focused)) return root;
  return std::nullopt;
}

std::optional<AccessibleNode> RealWindows::focused(pid_t pid) const {
  const auto root = tree(pid, 5000);
  if (!root) return std::nullopt;
  return focusedIn(*root);
}

void RealWindows::press(unsigned long keySymbol, std::initializer_list<unsigned long> modifiers) const {
  for (const unsigned long modifier : modifiers) desktop_.x().key(modifier, true);
  desktop_.x().key(keySymbol, true);
  desktop_.x().key(keySymbol, false);
  for (auto modifier = std::rbegin(modifiers); modifier != std::rend(modifiers); ++modifier)
    desktop_.x().key(*modifier, false);
}

struct RealWindows::FocusFollower::Bus {
  explicit Bus(const std::string& address) : bus(address) {}
  A11yBus bus;
};

RealWindows::FocusFollower::FocusFollower(const RealWindows& windows, pid_t pid)
    : windows_(windows), pid_(pid), bus_(std::make_unique<Bus>(windows.desktop().accessibilityBusAddress())) {}

RealWindows::FocusFollower::~FocusFollower() = default;

namespace {

// The showing focusable elements of a tree, parents before their children, each with what it holds:
// a list that is one stop of the Tab chain hands the focus on to a row that is none.
void collectFocusable(const AccessibleNode& node, std::vector<AccessibleNode>& into) {
  if (!node.showing) return;
  if (node.is(AccessibleState::focusable)) into.push_back(node);
  for (const auto& child : node.children) collectFocusable(child, into);
}

bool sameElement(const AccessibleNode& one, const AccessibleNode& other) {
  return one.busName == other.busName && one.path == other.path;
}

}  // namespace

std::optional<AccessibleNode> RealWindows::FocusFollower::askCandidates() {
  const auto hasFocus = [this](const AccessibleNode& node) {
    const std::uint64_t states = bus_->bus.states(node.busName, node.path);
    return ((states >> static_cast<int>(AccessibleState::focused)) & 1u) != 0 && ((states >> stateShowing) & 1u) != 0;
  };
  const AccessibleNode* found = nullptr;
  // The innermost: a focusable element inside another comes after it.
  for (const auto& candidate : candidates_) {
    if (hasFocus(candidate)) found = &candidate;
  }
  if (found == nullptr) return std::nullopt;
  // Then down through what it holds, as long as an element there says it has the focus too.
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (const auto& child : found->children) {
      if (child.showing && hasFocus(child)) {
        found = &child;
        deeper = true;
        break;
      }
    }
  }
  // Read again as it is now, with a few levels of what it holds: its name, states and place may have
  // changed since, and the element that took the focus may be new inside it (a page shown since the
  // candidates were read), so the innermost element that says it has the focus is looked for there.
  AccessibleNode now = bus_->bus.node(found->busName, found->path, 60);
  if (auto inner = focusedIn(now)) now = std::move(*inner);
  now.children.clear();
  // A container that says it has the focus, with nothing inside it that does, is what a stale list
  // of candidates answers when the focus went to an element read after it: the whole tree decides.
  static const std::set<std::string> containers = {"list", "panel", "scroll pane", "filler", "page tab list",
                                                   "tree", "table", "frame", "window", "dialog"};
  if (containers.contains(now.role)) return std::nullopt;
  return now;
}

std::optional<AccessibleNode> RealWindows::FocusFollower::focused(const AccessibleNode* unlike,
                                                                  int timeoutMilliseconds) {
  if (!bus_->bus.ok()) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  while (true) {
    auto found = askCandidates();
    if (!found) {
      if (const auto root = windows_.tree(pid_, 5000)) {
        candidates_.clear();
        collectFocusable(*root, candidates_);
        found = focusedIn(*root);
        if (found) found->children.clear();
      }
    }
    if (found && (unlike == nullptr || !sameElement(*found, *unlike))) return found;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::optional<AccessibleNode> RealWindows::FocusFollower::afterKey(const AccessibleNode& from,
                                                                   unsigned long keySymbol,
                                                                   std::initializer_list<unsigned long> modifiers,
                                                                   int timeoutMilliseconds) {
  windows_.press(keySymbol, modifiers);
  return focused(&from, timeoutMilliseconds);
}

// The kinds a screen reader registers for, as the registry takes them.
constexpr const char* listenedKinds[] = {"Object:StateChanged:", "Object:SelectionChanged:",
                                         "Object:ActiveDescendantChanged:", "Focus:", "Window:Activate:"};

struct RealWindows::EventListener::Bus {
  explicit Bus(const std::string& address) : context(g_main_context_new()) {
    // The signals are handed to this context, read on the test's thread while it waits.
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    if (connection != nullptr) {
      g_dbus_connection_set_exit_on_close(connection, FALSE);
      for (const char* interface :
           {"org.a11y.atspi.Event.Object", "org.a11y.atspi.Event.Focus", "org.a11y.atspi.Event.Window"}) {
        subscriptions.push_back(g_dbus_connection_signal_subscribe(connection, nullptr, interface, nullptr, nullptr,
                                                                   nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Bus::signal,
                                                                   this, nullptr));
      }
      for (const char* kind : listenedKinds) registered = registerFor("RegisterEvent", kind) && registered;
    }
    g_main_context_pop_thread_default(context);
  }
  ~Bus() {
    if (connection != nullptr) {
      for (const char* kind : listenedKinds) registerFor("DeregisterEvent", kind);
      for (const guint subscription : subscriptions) g_dbus_connection_signal_unsubscribe(connection, subscription);
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_unref(context);
  }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  bool registerFor(const char* method, const char* kind) const {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                                  "org.a11y.atspi.Registry", method, g_variant_new("(s)", kind),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeout(), nullptr, &error);
    g_clear_error(&error);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
  }

  static void signal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar* member,
                     GVariant* parameters, gpointer self) {
    AccessibleEvent event;
    event.kind = member ? member : "";
    event.busName = sender ? sender : "";
    event.path = path ? path : "";
    if (g_variant_n_children(parameters) >= 2) {
      GVariant* detail = g_variant_get_child_value(parameters, 0);
      GVariant* value = g_variant_get_child_value(parameters, 1);
      if (g_variant_is_of_type(detail, G_VARIANT_TYPE_STRING)) event.detail = g_variant_get_string(detail, nullptr);
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) event.value = g_variant_get_int32(value);
      g_variant_unref(detail);
      g_variant_unref(value);
    }
    if (g_variant_n_children(parameters) >= 4) {
      GVariant* boxed = g_variant_get_child_value(parameters, 3);
      GVariant* inner = g_variant_is_of_type(boxed, G_VARIANT_TYPE_VARIANT) ? g_variant_get_variant(boxed) : nullptr;
      if (inner != nullptr && g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING))
        event.text = g_variant_get_string(inner, nullptr);
      if (inner != nullptr) g_variant_unref(inner);
      g_variant_unref(boxed);
    }
    static_cast<Bus*>(self)->heard.push_back(std::move(event));
  }

  GMainContext* context;
  GDBusConnection* connection = nullptr;
  std::vector<guint> subscriptions;
  bool registered = true;
  std::vector<AccessibleEvent> heard;
  std::map<std::string, pid_t> senders;
};

RealWindows::EventListener::EventListener(const RealWindows& windows)
    : bus_(std::make_unique<Bus>(windows.desktop().accessibilityBusAddress())) {}

RealWindows::EventListener::~EventListener() = default;

bool RealWindows::EventListener::isListening() const { return bus_->connection != nullptr && bus_->registered; }

void RealWindows::EventListener::hear() {
  while (g_main_context_iteration(bus_->context, FALSE)) {
  }
}

void RealWindows::EventListener::forget() {
  hear();
  bus_->heard.clear();
}

std::optional<std::vector<RealWindows::AccessibleEvent>> RealWindows::EventListener::waitFor(
    pid_t pid, const std::function<bool(const std::vector<AccessibleEvent>&)>& holds, int timeoutMilliseconds) {
  if (bus_->connection == nullptr) return std::nullopt;
  const auto deadline = deadlineAfter(timeoutMilliseconds);
  const auto pidOf = [this](const std::string& sender) {
    const auto known = bus_->senders.find(sender);
    if (known != bus_->senders.end()) return known->second;
    pid_t found = -1;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", sender.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, callTimeout(), nullptr, &error);
    g_clear_error(&error);
    if (reply != nullptr) {
      guint32 value = 0;
      g_variant_get(reply, "(u)", &value);
      g_variant_unref(reply);
      found = static_cast<pid_t>(value);
    }
    bus_->senders.emplace(sender, found);
    return found;
  };
  while (true) {
    hear();
    std::vector<AccessibleEvent> mine;
    for (const auto& event : bus_->heard) {
      if (pidOf(event.busName) == pid) mine.push_back(event);
    }
    if (holds(mine)) return mine;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string RealWindows::EventListener::describe(const std::vector<AccessibleEvent>& events) {
  std::ostringstream out;
  for (const auto& event : events)
    out << event.kind << " " << event.detail << " " << event.value << " " << event.path
        << (event.text.empty() ? "" : " \"" + event.text + "\"") << "\n";
  return out.str();
}

namespace {

bool hasHeading(const AccessibleNode& node, const std::string& title, int minimumX) {
  if (node.role == "heading" && node.name == title && node.showing && node.windowX >= minimumX) return true;
  for (const auto& child : node.children) {
    if (hasHeading(child, title, minimumX)) return true;
  }
  return false;
}

}  // namespace

bool RealWindows::showsHeading(pid_t pid, const std::string& title, int minimumX, int timeoutMilliseconds) const {
  return waitForTree(
             pid, [&](const AccessibleNode& root) { return hasHeading(root, title, minimumX); }, timeoutMilliseconds)
      .has_value();
}

std::optional<AccessibleNode> RealWindows::waitForTree(pid_t pid,
                                                       const std::function<bool(const AccessibleNode&)>& holds,
                                                       int timeoutMilliseconds) const {
  const auto deadline = deadlineAfter(timeoutMilliseconds);
  while (true) {
    if (auto root = tree(pid, 10000); root && holds(*root)) return root;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::optional<AccessibleNode> RealWindows::waitForElement(pid_t pid, const std::string& role,
                                                          const std::string& name, int timeoutMilliseconds) const {
  return waitForTree(
      pid, [&](const AccessibleNode& root) { return find(root, role, name).has_value(); }, timeoutMilliseconds);
}

std::string RealWindows::dumpNow(pid_t pid) const {
  const auto root = tree(pid, 5000);
  return root ? dump(*root) : std::string("no accessible application");
}

bool RealWindows::cornerColorIs(std::uint32_t window, int fromRight, int fromBottom, const QColor& expected) const {
  for (const auto deadline = deadlineAfter(10000); std::chrono::steady_clock::now() < deadline;) {
    const QImage image = grab(window);
    if (!image.isNull()) {
      const QColor seen = image.pixelColor(image.width() - fromRight, image.height() - fromBottom);
      if (std::abs(seen.red() - expected.red()) <= 2 && std::abs(seen.green() - expected.green()) <= 2 &&
          std::abs(seen.blue() - expected.blue()) <= 2)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void expectMatchesFixture(const std::string& text, const std::string& name) {
  const fs::path fixture = fs::path(MURMELVANE_TEST_FIXTURES) / "ui" / name;
  const char* update = std::getenv("MURMELVANE_UPDATE_UI_FIXTURES");
  if (update != nullptr && std::string(update) == "1") {
    writeFile(fixture, text);
    return;
  }
  std::error_code error;
  if (!fs::exists(fixture, error)) {
    ADD_FAILURE() << fixture << " is missing; write it with MURMELVANE_UPDATE_UI_FIXTURES=1 and review it:\n"
                  << text;
    return;
  }
  const std::string expected = readFile(fixture);
  if (expected == text) return;
  auto lines = [](const std::string& all) {
    std::vector<std::string> result;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  };
  const auto wanted = lines(expected);
  const auto got = lines(text);
  std::ostringstream difference;
  for (std::size_t index = 0; index < std::max(wanted.size(), got.size()); ++index) {
    const std::string left = index < wanted.size() ? wanted[index] : "(none)";
    const std::string right = index < got.size() ? got[index] : "(none)";
    if (left != right) difference << "line " << index + 1 << ":\n  fixture: " << left << "\n  now:     " << right << "\n";
  }
  ADD_FAILURE() << name << " differs from its fixture (rewrite it with MURMELVANE_UPDATE_UI_FIXTURES=1 when the "
                << "change is meant):\n"
                << difference.str() << "whole tree now:\n"
                << text;
}

}  // namespace murmelvane::testing::ui
