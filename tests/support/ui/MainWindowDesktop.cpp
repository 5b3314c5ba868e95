// The application's main window on a private desktop, opened from its tray item.
#include "support/ui/MainWindowDesktop.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/support/DBusMock.h"
#include "app/support/TrayHost.h"
#include "support/TestEnvironment.h"

namespace murmelvane::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<ui::AccessibleNode> findNode(const ui::AccessibleNode& root,
                                           const std::function<bool(const ui::AccessibleNode&)>& matches) {
  if (root.showing && matches(root)) return root;
  for (const auto& child : root.children) {
    if (auto found = findNode(child, matches)) return found;
  }
  return std::nullopt;
}

std::function<bool(const ui::AccessibleNode&)> showsElement(const std::string& role, const std::string& name) {
  return [role, name](const ui::AccessibleNode& root) {
    return findNode(root, [&](const ui::AccessibleNode& node) { return node.role == role && node.name == name; })
        .has_value();
  };
}

MainWindowDesktop::MainWindowDesktop(const ui::RealWindows& windows, const TemporaryHome& home, Options options)
    : windows_(windows), options_(std::move(options)), dataDirectory_(home.path() / "Recordings") {
  ensureCoreApplication();
  // The application's single-instance socket and runtime files stay in this home.
  runtime_ = std::make_unique<ScopedEnvironment>("XDG_RUNTIME_DIR", home.path().string());
  platform::Json settings = options_.settings;
  settings["dataDirectory"] = dataDirectory_.string();
  home.writeFile(".config/murmelvane-app/settings.json", settings.dump());
  if (options_.atLaunch != AtLaunch::welcome && options_.atLaunch != AtLaunch::welcomeWithoutTray) {
    home.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json", options_.preferences.dump());
  }
  if (!options_.soundServer) {
    const auto config = home.writeFile("pulse-client.conf", "autospawn = no\n");
    options_.environment.push_back("PULSE_SERVER=unix:" + (home.path() / "no-sound-server").string());
    options_.environment.push_back("PULSE_CLIENTCONFIG=" + config.string());
  } else {
    options_.environment.push_back("PULSE_SERVER=" + *options_.soundServer);
  }
  // The desktop is light to begin with (only on a bus of the desktop's own: see start()).
  if (windows_.desktop().hasOwnSessionBus()) portal_ = std::make_unique<DesktopPortal>(2);
}

MainWindowDesktop::~MainWindowDesktop() {
  tray_.reset();
  app_.reset();
  watcher_.reset();
  portal_.reset();
  runtime_.reset();
}

pid_t MainWindowDesktop::pid() const { return app_ ? app_->pid() : -1; }

std::string MainWindowDesktop::open() {
  if (auto failure = start(); !failure.empty()) return failure;
  if (options_.atLaunch == AtLaunch::mainWindow || options_.atLaunch == AtLaunch::welcomeWithoutTray)
    return "";
  return openWindow();
}

std::string MainWindowDesktop::start() {
  // The stand-in portal and tray registry answer everyone on their bus: on the bus every test
  // shares, the portal's light scheme would win over a view test's own switch to dark.
  if (!windows_.desktop().hasOwnSessionBus()) return "the desktop must have a session bus of its own";
  if (!portal_->started()) return "the desktop portal did not start (python3-dbusmock is needed)";
  const bool withTray =
      options_.atLaunch != AtLaunch::mainWindow && options_.atLaunch != AtLaunch::welcomeWithoutTray;
  if (withTray) {
    watcher_ = std::make_unique<LineProcess>(MURMELVANE_FAKE_TRAY_WATCHER_PATH, std::vector<std::string>{},
                                             std::vector<std::string>{});
    if (watcher_->readLine(30000) != "ready") return "the tray host's registry did not start";
  }
  const std::string application = options_.application ? options_.application->string() : MURMELVANE_APP_PATH;
  if (options_.standardErrorFile) {
    // The shell hands its process over to the application, so the window's process id is the one
    // started here.
    app_ = windows_.launch("/bin/sh",
                           {"-c", "exec \"$0\" 2>>\"$1\"", application, options_.standardErrorFile->string()},
                           options_.environment);
  } else {
    app_ = windows_.launch(application, {}, options_.environment);
  }
  if (!app_->isRunning()) return "the application did not start";
  if (!withTray) {
    window_ = windows_.windowTitled(app_->pid(), "Murmelvane Settings", 60000);
    return window_ == 0 ? "without a tray host, no window showed at launch" : "";
  }
  const auto registered = watcher_->readLine(90000);
  if (!registered || registered->rfind("item ", 0) != 0) return "the application's tray item did not register";
  tray_ = std::make_unique<TrayHost>(windows_.desktop().sessionBusAddress(),
                                     QString::fromStdString(registered->substr(5)).section(' ', 0, 0));
  const auto hasSettings = [](const TrayMenuNode& menu) { return menu.find("Settings...") != nullptr; };
  if (!tray_->waitForMenu(hasSettings, 60s)) return "the tray menu has no \"Settings...\"";
  if (options_.atLaunch == AtLaunch::tray && !windows_.desktop().windowsOf(app_->pid()).empty())
    return "with a tray, a window showed at launch";
  return "";
}

std::string MainWindowDesktop::openWindow() {
  const auto menu = tray_->layout();
  const auto* settings = menu ? menu->find("Settings...") : nullptr;
  if (settings == nullptr) return "the tray menu, read again, has no \"Settings...\"";
  if (!tray_->click(settings->id)) return "the tray's \"Settings...\" click was not answered";
  window_ = windows_.windowTitled(app_->pid(), "Murmelvane Settings", 60000);
  if (window_ == 0) return "the tray's \"Settings...\" opened no window";
  return "";
}

std::optional<int> MainWindowDesktop::waitForExit(int timeoutMilliseconds) const {
  return app_ ? app_->waitForExit(timeoutMilliseconds) : std::nullopt;
}

std::optional<ui::AccessibleNode> MainWindowDesktop::waitForTree(
    const std::function<bool(const ui::AccessibleNode&)>& holds, int timeoutMilliseconds) const {
  return windows_.waitForTree(pid(), holds, timeoutMilliseconds);
}

bool MainWindowDesktop::click(const std::function<bool(const ui::AccessibleNode&)>& matches,
                              int timeoutMilliseconds) const {
  const auto tree = waitForTree([&](const ui::AccessibleNode& root) { return findNode(root, matches).has_value(); },
                                timeoutMilliseconds);
  if (!tree) return false;
  const auto element = findNode(*tree, matches);
  if (element->width <= 0 || element->height <= 0) return false;
  windows_.desktop().x().click(element->x + element->width / 2, element->y + element->height / 2);
  return true;
}

bool MainWindowDesktop::click(const std::string& role, const std::string& name, int timeoutMilliseconds) const {
  return click([&](const ui::AccessibleNode& node) { return node.role == role && node.name == name; },
               timeoutMilliseconds);
}

void MainWindowDesktop::type(unsigned long keySymbol) const {
  windows_.desktop().x().key(keySymbol, true);
  windows_.desktop().x().key(keySymbol, false);
}

bool MainWindowDesktop::openPage(const std::string& title) const {
  // The recorder column and the narrowest sidebar: a page's heading lies right of them.
  constexpr int pageColumnStart = 214 + 150;
  if (!click("list item", title)) return false;
  return waitForTree([&title](const ui::AccessibleNode& root) {
           return findNode(root, [&title](const ui::AccessibleNode& node) {
                    return node.role == "heading" && node.name == title && node.windowX >= pageColumnStart;
                  }).has_value();
         }).has_value();
}

bool MainWindowDesktop::pageBackgroundIs(const QColor& expected) const {
  const auto deadline = std::chrono::steady_clock::now() + patience(30s);
  while (std::chrono::steady_clock::now() < deadline) {
    const QImage image = windows_.grab(window_);
    if (!image.isNull()) {
      const QColor seen = image.pixelColor(image.width() - 12, image.height() - 6);
      if (std::abs(seen.red() - expected.red()) <= 2 && std::abs(seen.green() - expected.green()) <= 2 &&
          std::abs(seen.blue() - expected.blue()) <= 2)
        return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

bool MainWindowDesktop::showScheme(bool dark) const {
  if (!announceScheme(dark)) return false;
  return pageBackgroundIs(QColor(dark ? "#08080A" : "#F2F2F4"));
}

bool MainWindowDesktop::announceScheme(bool dark) const { return portal_ && portal_->announce(dark ? 1 : 2); }

bool MainWindowDesktop::shoot(const QString& surface, const QString& state) const {
  return windows_.shoot(window_, surface, state, [this](bool dark) { return showScheme(dark); });
}

}  // namespace murmelvane::testing
