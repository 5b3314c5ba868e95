// The application as a person meets it on a private desktop: a tray host and the desktop portal on
// the desktop's own session bus, a home of its own (a data folder, a processing mode that needs no
// model), and the main window opened from the tray's "Settings..." item over the menu protocol, or
// shown at launch where the desktop has no tray host.
#pragma once

#include <sys/types.h>

#include <QColor>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::testing {

class DesktopPortal;
class ScopedEnvironment;
class TemporaryHome;
class TrayHost;

class MainWindowDesktop {
 public:
  // What the application shows when it starts.
  enum class AtLaunch {
    // The tray item alone; the main window opens from its "Settings...".
    tray,
    // The main window: no tray host runs on the desktop.
    mainWindow,
    // The welcome window beside the tray item: a first launch, so no preferences are written.
    welcome,
    // A first launch without a tray host: the main window, and the welcome window beside it.
    welcomeWithoutTray,
  };

  struct Options {
    AtLaunch atLaunch = AtLaunch::tray;
    // The application's preferences and the keys settings.json holds besides the data folder.
    platform::Json preferences = {{"processing_mode", "record-only"}};
    platform::Json settings = platform::Json::object();
    // The sound server the application talks to ("unix:/path"); none: it finds no sound server.
    std::optional<std::string> soundServer;
    // Extra "NAME=value" entries of the application's environment.
    std::vector<std::string> environment;
    // Where the application's standard error goes (its start line and log); none: the test's own.
    std::optional<std::filesystem::path> standardErrorFile;
    // The program; none: this build's application (a benchmark may start another build's).
    std::optional<std::filesystem::path> application;
  };

  // Makes the folders and files in `home` and starts the portal (light); nothing runs yet.
  MainWindowDesktop(const ui::RealWindows& windows, const TemporaryHome& home, Options options);
  ~MainWindowDesktop();
  MainWindowDesktop(const MainWindowDesktop&) = delete;
  MainWindowDesktop& operator=(const MainWindowDesktop&) = delete;

  // Starts the application and brings up its main window: from the tray item's "Settings...", or
  // (AtLaunch::mainWindow) the one shown at launch. "" once the window is there, else what went
  // wrong.
  std::string open();
  // The two halves of open(): the application started as `atLaunch` says (its tray item and menu
  // there and no window shown; the main window shown; the tray item there), then the window opened
  // from the menu's "Settings...".
  std::string start();
  std::string openWindow();
  // The tray item as the panel sees it, once start() has found it (not with AtLaunch::mainWindow).
  const TrayHost& tray() const { return *tray_; }
  // The application's exit status once it ended within the timeout; nullopt while it runs.
  std::optional<int> waitForExit(int timeoutMilliseconds) const;

  pid_t pid() const;
  std::uint32_t window() const { return window_; }
  const std::filesystem::path& dataDirectory() const { return dataDirectory_; }

  // Polls the application's accessibility tree until `holds` is true of it and returns that tree;
  // nothing when the time ran out first.
  std::optional<ui::AccessibleNode> waitForTree(const std::function<bool(const ui::AccessibleNode&)>& holds,
                                                int timeoutMilliseconds = 60000) const;
  // Clicks the centre of the first showing element that `matches` (or that has this role and
  // name) once it is there, through XTest.
  bool click(const std::function<bool(const ui::AccessibleNode&)>& matches, int timeoutMilliseconds = 60000) const;
  bool click(const std::string& role, const std::string& name, int timeoutMilliseconds = 60000) const;
  // Presses and releases the key that types this X11 key symbol.
  void type(unsigned long keySymbol) const;

  // Clicks the sidebar's row with this title and waits until the page's heading shows right of the
  // sidebar.
  bool openPage(const std::string& title) const;

  // Switches the desktop to dark or light through the portal and waits until the page column's
  // background shows it.
  bool showScheme(bool dark) const;
  // Only tells the desktop's scheme through the portal, for a window other than the main one.
  bool announceScheme(bool dark) const;
  // Whether the page column's background (bottom right) has this colour now or soon.
  bool pageBackgroundIs(const QColor& expected) const;
  // Light and dark screenshots of the window.
  bool shoot(const QString& surface, const QString& state) const;

 private:
  const ui::RealWindows& windows_;
  Options options_;
  std::filesystem::path dataDirectory_;
  std::unique_ptr<ScopedEnvironment> runtime_;
  std::unique_ptr<DesktopPortal> portal_;
  std::unique_ptr<LineProcess> watcher_;
  std::unique_ptr<LineProcess> app_;
  std::unique_ptr<TrayHost> tray_;
  std::uint32_t window_ = 0;
};

// The first showing element, depth first, for which `matches` holds.
std::optional<ui::AccessibleNode> findNode(const ui::AccessibleNode& root,
                                           const std::function<bool(const ui::AccessibleNode&)>& matches);

// A test for `waitForTree`: whether a showing element has this role and name.
std::function<bool(const ui::AccessibleNode&)> showsElement(const std::string& role, const std::string& name);

}  // namespace murmelvane::testing
