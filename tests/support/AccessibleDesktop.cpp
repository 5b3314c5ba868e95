// Xvfb, a private session bus and the accessibility bus launcher, and line-by-line child processes.
#include "support/AccessibleDesktop.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace murmelvane::testing {

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& text : strings) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

// Asked to end, then ended. A child that does not end on its own within a while is killed, so that
// it cannot hold the test past its timeout: Qt's threaded software render loop (the only threaded loop
// a desktop without a graphics driver offers, which window tests ask for to show what runs on the GUI
// thread) can miss a window's release in the application's quit and wait for its render thread for
// ever. A test that relies on a child's own end waits for it with waitForExit.
void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + patience(std::chrono::seconds(15));
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Whether `name` has an owner on the bus at `address`.
bool hasOwner(const std::string& address, const char* name) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_clear_error(&error);
  if (bus == nullptr) return false;
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
  g_clear_error(&error);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return owned != FALSE;
}

// Whether `name` gets an owner on the bus at `address` within patience(`quiet`).
bool waitForOwner(const std::string& address, const char* name, std::chrono::milliseconds quiet) {
  const auto deadline = std::chrono::steady_clock::now() + patience(quiet);
  while (!hasOwner(address, name)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// "10 s on a quiet machine (waited 40 s)": what a failure message says of a wait.
std::string seconds(std::chrono::milliseconds quiet) {
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(patience(quiet)).count();
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(quiet).count()) +
         " s on a quiet machine (waited " + std::to_string(waited) + " s)";
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void AccessibleDesktop::fail(std::string what, bool missingAPiece) {
  running_ = false;
  failure_ = std::move(what);
  missingAPiece_ = missingAPiece;
}

AccessibleDesktop::AccessibleDesktop(AccessibleDesktopOptions options) : x_(options.width, options.height) {
  if (!x_.isRunning()) {
    if (onPath("Xvfb")) {
      fail("Xvfb did not start");
    } else {
      fail("Xvfb is not installed", true);
    }
    return;
  }
  if (options.reuseSessionBus) {
    startAccessibilityBus();
    return;
  }
  if (access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0) {
    fail("the accessibility bus launcher (/usr/libexec/at-spi-bus-launcher) is not installed", true);
    return;
  }

  bus_.emplace();
  if (!bus_->isRunning()) {
    fail(bus_->failure(), bus_->missingDaemon());
    return;
  }
  busAddress_ = bus_->address();

  setenv("DISPLAY", x_.displayName().c_str(), 1);
  bus_->makeCurrent();
  unsetenv("AT_SPI_BUS_ADDRESS");
  unsetenv("NO_AT_BRIDGE");

  std::vector<std::string> launcherArgs{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"};
  auto launcherArgv = pointers(launcherArgs);
  auto environment = currentEnvironment();
  // The launcher keeps the switch's value in the settings store; the default store is a file in the
  // home folder that every test running at the same time shares, so one test's switch would flip
  // another's. An in-memory store makes the value this desktop's own.
  std::erase_if(environment, [](const std::string& entry) { return entry.starts_with("GSETTINGS_BACKEND="); });
  environment.emplace_back("GSETTINGS_BACKEND=memory");
  auto envp = pointers(environment);
  if (posix_spawn(&launcherPid_, launcherArgv[0], nullptr, nullptr, launcherArgv.data(), envp.data()) != 0) {
    launcherPid_ = -1;
    fail("the accessibility bus launcher did not start");
    return;
  }
  const auto quiet = std::chrono::seconds(10);
  if (!waitForOwner(busAddress_, "org.a11y.Bus", quiet)) {
    fail("the accessibility bus launcher took no name on the private session bus within " + seconds(quiet));
    return;
  }
  running_ = true;
  // The private bus's accessibility bus and its registry, for reading the applications' trees.
  if (options.readsAccessibility) {
    running_ = false;
    startAccessibilityBus();
  }
}

void AccessibleDesktop::startAccessibilityBus() {
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (session == nullptr) {
    fail("there is no session bus (DBUS_SESSION_BUS_ADDRESS)", true);
    return;
  }
  busAddress_ = session;
  setenv("DISPLAY", x_.displayName().c_str(), 1);
  // Applications find the bus through the session bus, as on a desktop (Qt 6.4 does not turn its
  // bridge on when the bus is named in AT_SPI_BUS_ADDRESS).
  unsetenv("AT_SPI_BUS_ADDRESS");
  unsetenv("NO_AT_BRIDGE");
  auto connect = [](const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    if (bus != nullptr) g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
  };
  auto close = [](GDBusConnection* bus) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  };
  // The session's accessibility bus, started on demand by the session bus and living as long as it.
  // Starting it and its registry means starting programs: a busy machine takes its time.
  const auto quiet = std::chrono::seconds(10);
  const int callLimit = static_cast<int>(patience(quiet).count());
  GDBusConnection* sessionBus = connect(busAddress_);
  if (sessionBus == nullptr) {
    fail("the session bus at " + busAddress_ + " took no connection");
    return;
  }
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(sessionBus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                callLimit, nullptr, &error);
  const std::string addressError = error != nullptr ? error->message : "";
  g_clear_error(&error);
  close(sessionBus);
  if (reply == nullptr) {
    fail("the session bus gave no accessibility bus within " + seconds(quiet) + ": " + addressError,
         access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0);
    return;
  }
  const gchar* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  a11yAddress_ = address ? address : "";
  g_variant_unref(reply);
  if (a11yAddress_.empty()) {
    fail("the accessibility bus has no address");
    return;
  }
  // Its registry, started now: an application that shows itself before it runs is never listed.
  GDBusConnection* a11yBus = connect(a11yAddress_);
  if (a11yBus == nullptr) {
    fail("the accessibility bus at " + a11yAddress_ + " took no connection");
    return;
  }
  reply = g_dbus_connection_call_sync(a11yBus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "StartServiceByName",
                                      g_variant_new("(su)", "org.a11y.atspi.Registry", 0u), G_VARIANT_TYPE("(u)"),
                                      G_DBUS_CALL_FLAGS_NONE, callLimit, nullptr, &error);
  const std::string registryError = error != nullptr ? error->message : "";
  g_clear_error(&error);
  if (reply != nullptr) g_variant_unref(reply);
  close(a11yBus);
  if (!waitForOwner(a11yAddress_, "org.a11y.atspi.Registry", quiet)) {
    fail("the accessibility registry did not start within " + seconds(quiet) +
         (registryError.empty() ? std::string() : ": " + registryError));
    return;
  }
  running_ = true;
}

AccessibleDesktop::~AccessibleDesktop() {
  stop(launcherPid_);
  bus_.reset();
}

std::vector<std::uint32_t> AccessibleDesktop::windowsOf(pid_t pid) const {
  std::vector<std::uint32_t> found;
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(x_.displayName().c_str(), &screen);
  if (xcb_connection_has_error(connection) == 0) {
    xcb_ewmh_connection_t ewmh{};
    if (xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr) != 0) {
      const xcb_window_t root = ewmh.screens[screen]->root;
      if (auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int index = 0; index < xcb_query_tree_children_length(tree); ++index) {
          std::uint32_t owner = 0;
          if (xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, children[index]), &owner,
                                        nullptr) != 0 &&
              owner == static_cast<std::uint32_t>(pid))
            found.push_back(children[index]);
        }
        free(tree);
      }
      xcb_ewmh_connection_wipe(&ewmh);
    }
  }
  xcb_disconnect(connection);
  return found;
}

void AccessibleDesktop::publishClientList(const std::vector<std::uint32_t>& windows,
                                          std::optional<std::uint32_t> active) const {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(x_.displayName().c_str(), &screen);
  if (xcb_connection_has_error(connection) == 0) {
    xcb_ewmh_connection_t ewmh{};
    if (xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr) != 0) {
      std::vector<xcb_window_t> list(windows.begin(), windows.end());
      xcb_ewmh_set_client_list(&ewmh, screen, static_cast<std::uint32_t>(list.size()), list.data());
      if (active) xcb_ewmh_set_active_window(&ewmh, screen, *active);
      // A round trip, so the server has applied both before anyone reads them.
      free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
      xcb_ewmh_connection_wipe(&ewmh);
    }
  }
  xcb_disconnect(connection);
}

std::unique_ptr<LineProcess> AccessibleDesktop::launchCallWindow(
    const std::vector<std::string>& tiles) const {
#ifdef MURMELVANE_CALLWINDOW_PATH
  auto app = std::make_unique<LineProcess>(
      MURMELVANE_CALLWINDOW_PATH, tiles,
      std::vector<std::string>{"QT_QPA_PLATFORM=xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                               "QT_ACCESSIBILITY=1"});
  if (!app->isRunning() || app->readLine() != "ready") return nullptr;
  std::vector<std::uint32_t> windows;
  for (int attempt = 0; attempt < 50 && windows.empty(); ++attempt) {
    windows = windowsOf(app->pid());
    if (windows.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (windows.empty()) return nullptr;
  // Xvfb runs no window manager: the window list is published as one would.
  publishClientList(windows, windows.front());
  return app;
#else
  (void)tiles;
  return nullptr;
#endif
}

LineProcess::LineProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
  int in[2];
  int out[2];
  if (pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  std::vector<std::string> args{executable};
  args.insert(args.end(), arguments.begin(), arguments.end());
  auto argv = pointers(args);
  // The given entries replace those of the same name (the first entry of a name is the one read).
  auto env = currentEnvironment();
  for (const auto& entry : environment) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& existing) { return existing.starts_with(name); });
    env.push_back(entry);
  }
  auto envp = pointers(env);
  // The child dies with the test: a test ended by its time limit leaves no window or accessible
  // application behind for the tests after it on the shared accessibility bus. Only
  // async-signal-safe calls between fork and exec.
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execve(executable.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
}

LineProcess::~LineProcess() {
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  stop(pid_);
}

std::optional<int> LineProcess::waitForExit(int timeoutMilliseconds) {
  if (pid_ <= 0) return std::nullopt;
  const auto until = std::chrono::steady_clock::now() + patience(std::chrono::milliseconds(timeoutMilliseconds));
  while (true) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void LineProcess::send(const std::string& line) const {
  const std::string text = line + "\n";
  [[maybe_unused]] const auto written = write(input_, text.data(), text.size());
}

std::optional<std::string> LineProcess::readLine(int timeoutMilliseconds) {
  const auto until = std::chrono::steady_clock::now() + patience(std::chrono::milliseconds(timeoutMilliseconds));
  while (true) {
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd descriptor{output_, POLLIN, 0};
    if (::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char chunk[256];
    const auto count = read(output_, chunk, sizeof chunk);
    if (count <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(count));
  }
}

std::string LineProcess::lineStarting(const std::string& prefix) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const auto line = readLine(20000);
    if (!line) return {};
    if (line->rfind(prefix, 0) == 0) return *line;
  }
  return {};
}

}  // namespace murmelvane::testing
