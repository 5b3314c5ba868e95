// label: ui
// shares: desktop-windows
// The tray as a tray host sees it: on a private desktop (Xvfb and a session bus of its own) with a
// StatusNotifierWatcher, the application registers its icon, and its menu is read and clicked over
// the menu protocol the way a panel does: the labels, enabled, visible and toggle states follow
// the application (a click on "Start Recording" turns it into "Stop Recording" and brings up the
// recorder bar, which "Hide Overlay" and "Show Overlay" take away and back), a folder chosen
// in the menu becomes the active one, and "Quit Murmelvane" ends it. Without a tray host the
// settings window opens instead.
#include <gtest/gtest.h>


#include <optional>
#include <thread>

#include "app/support/QtTestLoop.h"
#include "app/support/TrayHost.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "murmelvane/Version.h"
#include "platform/Json.h"
#include "support/AccessibleDesktop.h"
#include "support/BackgroundApp.h"
#include "support/FakeHttpServer.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::TrayHost;
using testing::TrayMenuNode;

class StatusTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_DESKTOP(desktop_);
    MURMELVANE_NEEDS_SESSION_SERVICE(pulse_.isRunning(), "PulseAudio");
    testing::qtApplication();
    home_.writeFile(".config/murmelvane-app/settings.json",
                    platform::Json{{"dataDirectory", (home_.path() / "Recordings").string()},
                                   {"categories", {{{"slug", "client-work"}, {"name", "Client Work"}}}}}
                        .dump());
    // A mode that needs no Whisper model, so a click records at once.
    home_.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json",
                    platform::Json{{"processing_mode", "record-only"}}.dump());
  }

  // Starts the tray host's registry; the application started next registers with it. With
  // `printsSignals` it also prints each announcement of the item's that the panel listens to.
  std::unique_ptr<testing::LineProcess> startWatcher(bool printsSignals = false) {
    auto watcher = std::make_unique<testing::LineProcess>(
        MURMELVANE_FAKE_TRAY_WATCHER_PATH, printsSignals ? std::vector<std::string>{"signals"} : std::vector<std::string>{},
        std::vector<std::string>{});
    const auto ready = watcher->readLine();
    EXPECT_EQ(ready, "ready");
    return watcher;
  }
  // The bus name the application's item registered under.
  QString registeredItem(testing::LineProcess& watcher) {
    const auto line = watcher.readLine(60000);
    if (!line || line->rfind("item ", 0) != 0) return {};
    return QString::fromStdString(line->substr(5)).section(' ', 0, 0);
  }

  testing::AccessibleDesktop desktop_;
  testing::PrivatePulseAudio pulse_;
  testing::TemporaryHome home_;
  testing::ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", home_.path().string()};
  testing::ScopedEnvironment platform_{"QT_QPA_PLATFORM", "xcb"};
  testing::FakeHttpServer updates_;
  testing::ScopedEnvironment updateHost_{MeetTalkingClassConfig::baseURLVariable, updates_.baseURL()};
  const std::string startLine_ = std::string("[App] Murmelvane ") + build::version + " started\n";
};

TEST_F(StatusTrayTest, TheMenuFollowsTheApplicationAndItsItemsAct) {
  auto watcher = startWatcher();
  testing::BackgroundApp app;
  const QString service = registeredItem(*watcher);
  ASSERT_FALSE(service.isEmpty()) << app.standardError();
  ASSERT_TRUE(app.waitFor(startLine_)) << app.standardError();
  TrayHost host(desktop_.sessionBusAddress(), service);

  EXPECT_TRUE(host.toolTip().contains("Murmelvane")) << host.toolTip().toStdString();
  ASSERT_TRUE(host.waitForMenu([](const TrayMenuNode& menu) { return menu.find("Start Recording") != nullptr; }))
      << app.standardError();
  auto menu = *host.layout();
  for (const char* label : {"Start Recording", "Start Dictation", "Mode: Record Only", "Folder: Main Folder",
                            "Settings...", "Check for Updates…", "Quit Murmelvane"}) {
    SCOPED_TRACE(label);
    ASSERT_NE(menu.find(label), nullptr);
    EXPECT_TRUE(menu.find(label)->visible());
  }
  EXPECT_EQ(menu.find("Start Recording")->toggleState(), 0);
  ASSERT_NE(menu.find("Pause Recording"), nullptr);
  EXPECT_FALSE(menu.find("Pause Recording")->visible()) << "nothing to pause while idle";
  EXPECT_FALSE(menu.find("Discard Recording…")->visible());
  EXPECT_EQ(menu.find("Whisper Language"), nullptr) << "record-only transcribes nothing";

  // A folder picked in its submenu becomes the active one.
  const TrayMenuNode* folders = menu.find("Folder: Main Folder");
  host.aboutToShow(folders->id);
  menu = *host.layout();
  ASSERT_NE(menu.find("Client Work"), nullptr);
  host.click(menu.find("Client Work")->id);
  EXPECT_TRUE(host.waitForMenu([](const TrayMenuNode& m) { return m.find("Folder: Client Work") != nullptr; }))
      << app.standardError();
  EXPECT_EQ(platform::Json::parse(testing::readFile(home_.path() / ".config/murmelvane-app/settings.json"))
                .value("activeCategory", ""),
            "client-work");

  // Recording from the menu, and the menu following it.
  host.click(menu.find("Start Recording")->id);
  ASSERT_TRUE(host.waitForMenu([](const TrayMenuNode& m) {
    const auto* record = m.find("Stop Recording");
    return record && record->toggleState() == 1;
  })) << app.standardError();
  menu = *host.layout();
  EXPECT_TRUE(menu.find("Pause Recording")->visible());
  EXPECT_TRUE(menu.find("Discard Recording…")->visible());
  EXPECT_TRUE(fs::exists(home_.path() / "Recordings" / "client-work")) << "recorded into the chosen folder";

  // The recorder bar came up with the recording; the menu hides it and shows it again.
  ASSERT_TRUE(host.waitForMenu([](const TrayMenuNode& m) {
    const auto* overlay = m.find("Hide Overlay");
    return overlay && overlay->visible() && overlay->toggleState() == 1;
  })) << app.standardError();
  host.click(host.layout()->find("Hide Overlay")->id);
  ASSERT_TRUE(host.waitForMenu([](const TrayMenuNode& m) {
    const auto* overlay = m.find("Show Overlay");
    return overlay && overlay->visible() && overlay->toggleState() == 0;
  })) << app.standardError();
  host.click(host.layout()->find("Show Overlay")->id);
  EXPECT_TRUE(host.waitForMenu([](const TrayMenuNode& m) { return m.find("Hide Overlay") != nullptr; }))
      << app.standardError();
  menu = *host.layout();

  host.click(menu.find("Pause Recording")->id);
  EXPECT_TRUE(host.waitForMenu([](const TrayMenuNode& m) { return m.find("Resume Recording") != nullptr; }))
      << app.standardError();
  host.click(host.layout()->find("Stop Recording")->id);
  EXPECT_TRUE(host.waitForMenu([](const TrayMenuNode& m) { return m.find("Start Recording") != nullptr; }))
      << app.standardError();
  app.stop();
  EXPECT_EQ(app.result().exitStatus, 0) << app.standardError();
}

// The panel shows the icon's description (and reads it out) from the item's tooltip title, and
// reads it again when the item announces a new tooltip; it gets the icon's name in the desktop's
// theme for each state.
TEST_F(StatusTrayTest, TheIconsDescriptionReachesThePanelAndFollowsTheRecording) {
  auto watcher = startWatcher(true);
  testing::BackgroundApp app;
  const QString service = registeredItem(*watcher);
  ASSERT_FALSE(service.isEmpty()) << app.standardError();
  ASSERT_TRUE(app.waitFor(startLine_)) << app.standardError();
  TrayHost host(desktop_.sessionBusAddress(), service);
  // Whether the title becomes `wanted` within the time.
  const auto titleBecomes = [&](const QString& wanted) {
    return testing::eventually([&] { return host.toolTipTitle() == wanted; }, 60s);
  };
  // Whether the watcher printed an announcement of a new tooltip since the last look.
  const auto announcedNewToolTip = [&] {
    while (const auto line = watcher->readLine(20000)) {
      if (*line == "signal NewToolTip " + service.toStdString()) return true;
    }
    return false;
  };

  ASSERT_TRUE(titleBecomes("Murmelvane")) << host.toolTipTitle().toStdString();
  // The icon's name in the desktop's theme reaches the panel too, which draws it in its colours.
  const auto iconNameBecomes = [&](const QString& wanted) {
    return testing::eventually([&] { return host.itemProperty("IconName").toString() == wanted; }, 60s);
  };
  EXPECT_TRUE(iconNameBecomes("murmelvane-waveform-symbolic")) << host.itemProperty("IconName").toString().toStdString();
  ASSERT_TRUE(host.waitForMenu([](const TrayMenuNode& m) { return m.find("Start Recording") != nullptr; }))
      << app.standardError();
  // What the start announced is read first, so that what follows answers to the recording.
  while (watcher->readLine(1000)) {
  }
  host.click(host.layout()->find("Start Recording")->id);
  ASSERT_TRUE(titleBecomes("Recording\nMurmelvane")) << host.toolTipTitle().toStdString() << app.standardError();
  EXPECT_TRUE(announcedNewToolTip()) << "the panel is told to read it again";
  EXPECT_TRUE(iconNameBecomes("murmelvane-waveform-circle-fill-symbolic"))
      << host.itemProperty("IconName").toString().toStdString();

  ASSERT_TRUE(host.waitForMenu([](const TrayMenuNode& m) { return m.find("Stop Recording") != nullptr; }));
  host.click(host.layout()->find("Stop Recording")->id);
  ASSERT_TRUE(titleBecomes("Murmelvane")) << host.toolTipTitle().toStdString() << app.standardError();
  EXPECT_TRUE(announcedNewToolTip());
  app.stop();
  EXPECT_EQ(app.result().exitStatus, 0) << app.standardError();

  // What the components said on the way reached the application's log, readable by its owner only.
  const fs::path log = home_.path() / ".local/state/Murmelvane/murmelvane.log";
  const std::string logged = testing::readFile(log);
  EXPECT_NE(logged.find(" info AudioRecorder [AudioRecorder] Audio engine started on "), std::string::npos) << logged;
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(StatusTrayTest, QuitFromTheMenuEndsAnIdleApplication) {
  // A log grown past its limit is set aside at launch, whole, and a new one begun.
  const fs::path logs = home_.path() / ".local/state/Murmelvane";
  home_.writeFile(".local/state/Murmelvane/murmelvane.log", "the last run's first line\n");
  fs::resize_file(logs / "murmelvane.log", 9 * 1024 * 1024);
  auto watcher = startWatcher();
  testing::BackgroundApp app;
  const QString service = registeredItem(*watcher);
  ASSERT_FALSE(service.isEmpty()) << app.standardError();
  TrayHost host(desktop_.sessionBusAddress(), service);
  ASSERT_TRUE(host.waitForMenu([](const TrayMenuNode& m) { return m.find("Quit Murmelvane") != nullptr; }));
  host.click(host.layout()->find("Quit Murmelvane")->id);
  ASSERT_TRUE(app.waitForExit(30s)) << app.standardError();
  EXPECT_EQ(app.result().exitStatus, 0) << app.standardError();
  EXPECT_FALSE(app.result().cancelled);
  EXPECT_EQ(testing::readFile(logs / "murmelvane.prev.log").substr(0, 26), "the last run's first line\n");
  EXPECT_EQ(fs::file_size(logs / "murmelvane.prev.log"), 9u * 1024 * 1024);
  EXPECT_LT(fs::file_size(logs / "murmelvane.log"), 1024u * 1024);
}

TEST_F(StatusTrayTest, WithoutATrayHostTheSettingsWindowOpens) {
  testing::BackgroundApp app;
  ASSERT_TRUE(app.waitFor(startLine_)) << app.standardError();
  EXPECT_NE(app.standardError().find("No tray host is running; the settings window opens instead"), std::string::npos);
  EXPECT_TRUE(testing::eventually([&] { return !desktop_.windowsOf(app.pid()).empty(); }, 30s));
}

}  // namespace
}  // namespace murmelvane::app
