// label: ui
// shares: desktop-windows
// The Recording and Advanced pages as a person reaches them: the application on a private desktop
// with a tray host and the desktop portal, its main window opened from the tray menu, each page
// chosen in the sidebar over the accessibility bus. Each page's tree is diffed against
// tests/fixtures/ui/recording-page.a11y.txt and advanced-page.a11y.txt; on the Recording page the
// "Local Transcript" tab, clicked, stores the mode and shows the model list with its warning; on the
// Advanced page "Export…" writes the redacted bundle where the save panel was told, the file
// manager shows it and the line under the row, scrolled to, says where it went; a place that
// cannot be written says "Export failed: …" there instead. The mouse wheel brings the System card
// into view and "Refresh" reads the command-line tool's status; "Test Alarm" brings the alarm panel
// with the keyboard, Return answers it and gives the keyboard back, Escape puts the next one away.
// A Whisper setup that fails, from the Recording page or the Setup page, is told as it comes.
// Screenshots in the desktop's light and dark schemes.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/support/DBusMock.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"
#include "support/ui/UiArtifacts.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::MainWindowDesktop;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

constexpr const char* exportPanelTitle = "Export Redacted Diagnostics";

// Replaces the text of the focused field with `text` (lower-case letters, digits, '.', '/' and
// '-'), key by key as a person types it.
void typeIntoFocusedField(const RealWindows& windows, const std::string& text) {
  const auto& x = windows.desktop().x();
  x.key(XK_Control_L, true);
  x.key(XK_a, true);
  x.key(XK_a, false);
  x.key(XK_Control_L, false);
  for (const char c : text) {
    // The Latin-1 key symbols are the characters' own codes.
    const auto symbol = static_cast<unsigned long>(static_cast<unsigned char>(c));
    x.key(symbol, true);
    x.key(symbol, false);
  }
}

// The first element, showing or not, that `matches`: a line laid out below the window's edge is in
// the tree, but shows only once scrolled to.
std::optional<AccessibleNode> anyNode(const AccessibleNode& root,
                                      const std::function<bool(const AccessibleNode&)>& matches) {
  if (matches(root)) return root;
  for (const auto& child : root.children)
    if (auto found = anyNode(child, matches)) return found;
  return std::nullopt;
}

// Clicks "Export…", types `destination` into the save panel (relative to the folder it shows) and
// saves; then waits for the status line that begins with `statusStart` under the row, scrolls it
// into view and returns its text ("" after a failure that says which step did not happen).
std::string exportThroughSavePanel(const RealWindows& windows, const MainWindowDesktop& desktop,
                                   const std::string& destination, const std::string& statusStart,
                                   const char* screenshot = nullptr) {
  if (!windows.scrollTo(desktop.pid(), "push button", "Export…")) {
    ADD_FAILURE() << "\"Export…\" never came into view";
    return "";
  }
  if (!desktop.click("push button", "Export…")) {
    ADD_FAILURE() << "no \"Export…\" to click";
    return "";
  }
  const std::uint32_t panel = windows.windowTitled(desktop.pid(), exportPanelTitle);
  if (panel == 0) {
    ADD_FAILURE() << "no save panel";
    return "";
  }
  // It belongs to the main window, so that a window manager keeps it above it. The owner is named
  // when the panel is shown; its native window, title and all, is made a moment before.
  if (!testing::eventually([&] { return windows.isViewable(panel); }, 30s)) {
    ADD_FAILURE() << "the save panel never showed";
    return "";
  }
  EXPECT_EQ(windows.hints(panel).transientFor, desktop.window());
  // Keys go to the window that has the keyboard, the panel once it has taken it.
  if (!testing::eventually([&] { return windows.focusedWindow() == panel; }, 30s)) {
    ADD_FAILURE() << "the save panel never took the keyboard";
    desktop.type(XK_Escape);
    return "";
  }
  if (screenshot != nullptr)
    testing::ui::saveScreenshot(windows.grab(panel), "AdvancedSettingsPage", screenshot, false);
  typeIntoFocusedField(windows, destination);
  if (!desktop.click("push button", "Save") || !windows.windowGone(desktop.pid(), panel, 60000)) {
    ADD_FAILURE() << "the save panel did not save " << destination;
    desktop.type(XK_Escape);
    return "";
  }
  const auto isStatus = [&](const AccessibleNode& node) {
    return node.role == "label" && node.name.starts_with(statusStart);
  };
  const auto tree = desktop.waitForTree([&](const AccessibleNode& root) { return anyNode(root, isStatus).has_value(); },
                                        120000);
  if (!tree) {
    ADD_FAILURE() << "no line beginning \"" << statusStart << "\" came";
    return "";
  }
  const std::string status = anyNode(*tree, isStatus)->name;
  if (!windows.scrollTo(desktop.pid(), "label", status) || !desktop.waitForTree(testing::showsElement("label", status))) {
    ADD_FAILURE() << "\"" << status << "\" never came into view";
    return "";
  }
  return status;
}

std::string storedMode(const testing::TemporaryHome& home) {
  const auto file = home.path() / ".config/murmelvane-app/preferences/murmelvane.murmelvane.json";
  return platform::Json::parse(testing::readFile(file)).value("processing_mode", "");
}

TEST(RecordingAdvancedWindowTest, TheRecordingAndAdvancedPagesFromTheSidebar) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  testing::TemporaryHome home;
  MainWindowDesktop desktop(windows, home, {});
  testing::DBusMockServer fileManager(MURMELVANE_TEST_FIXTURES "/dbusmock/file_manager1.py",
                                      "org.freedesktop.FileManager1");
  ASSERT_TRUE(fileManager.start());
  ASSERT_EQ(desktop.open(), "");

  ASSERT_TRUE(desktop.openPage("Recording"));
  ASSERT_TRUE(desktop.waitForTree(testing::showsElement("heading", "Recommended setup"))) << "the card shows in record-only mode";
  testing::ui::expectMatchesFixture(windows.settledDump(desktop.pid()), "recording-page.a11y.txt");
  EXPECT_TRUE(desktop.shoot("RecordingSettingsPage", "record-only"));
  ASSERT_TRUE(desktop.click("page tab", "Local Transcript"));
  EXPECT_TRUE(desktop.waitForTree(testing::showsElement("label", "Whisper model required")));
  EXPECT_EQ(storedMode(home), "whisper");
  EXPECT_TRUE(desktop.shoot("RecordingSettingsPage", "local"));

  ASSERT_TRUE(desktop.openPage("Advanced"));
  ASSERT_TRUE(desktop.waitForTree(testing::showsElement("heading", "Meeting Detection")));
  testing::ui::expectMatchesFixture(windows.settledDump(desktop.pid()), "advanced-page.a11y.txt");
  EXPECT_TRUE(desktop.shoot("AdvancedSettingsPage", "top"));

  // "Test Alarm" brings the alarm panel, which takes the keyboard as it comes: Return presses its
  // "OK" (not "Test Alarm" again) and the keyboard goes back to the button; Space there tests
  // again, and Escape puts the panel away.
  RealWindows::EventListener listener(windows);
  ASSERT_TRUE(listener.isListening());
  ASSERT_TRUE(desktop.click("push button", "Test Alarm"));
  std::uint32_t panel = 0;
  ASSERT_TRUE(testing::eventually([&] {
    panel = windows.windowTitled(desktop.pid(), "Recording alarms", 1000);
    return panel != 0 && windows.isViewable(panel) && windows.focusedWindow() == panel;
  }, 30s)) << "the alarm panel did not come with the keyboard";
  EXPECT_TRUE(listener.waitFor(desktop.pid(), [](const std::vector<RealWindows::AccessibleEvent>& events) {
    return std::any_of(events.begin(), events.end(), [](const auto& event) {
      return event.kind == "Activate" && event.text == "Recording alarms";
    });
  })) << "the panel was not told active";
  const auto ok = windows.focused(desktop.pid());
  ASSERT_TRUE(ok) << windows.dumpNow(desktop.pid());
  EXPECT_EQ(ok->name, "OK");
  windows.press(XK_Return);
  EXPECT_TRUE(testing::eventually([&] { return !windows.isViewable(panel); }, 30s)) << "Return did not answer the panel";
  EXPECT_TRUE(testing::eventually([&] { return windows.focusedWindow() == desktop.window(); }, 30s))
      << "the keyboard did not go back to the settings window";
  const auto back = windows.focused(desktop.pid());
  ASSERT_TRUE(back) << windows.dumpNow(desktop.pid());
  EXPECT_EQ(back->name, "Test Alarm");
  windows.press(XK_space);
  ASSERT_TRUE(testing::eventually([&] { return windows.isViewable(panel) && windows.focusedWindow() == panel; }, 30s))
      << "Space on \"Test Alarm\" did not bring the panel with the keyboard";
  windows.press(XK_Escape);
  EXPECT_TRUE(testing::eventually([&] { return !windows.isViewable(panel); }, 30s)) << "Escape did not put it away";

  // "Export…" opens the save panel; a name typed there (a folder of the home, relative to the
  // folder the panel shows) is where the redacted bundle is written, and the file manager shows it.
  testing::writeFile(home.path() / "exports" / ".keep", "");
  EXPECT_EQ(exportThroughSavePanel(windows, desktop, "exports/redacted.zip", "Saved redacted bundle to ", "save-panel"),
            "Saved redacted bundle to redacted.zip.");
  const fs::path bundle = home.path() / "exports" / "redacted.zip";
  ASSERT_TRUE(fs::exists(bundle)) << "the export wrote no " << bundle;
  EXPECT_EQ(testing::readFile(bundle).substr(0, 2), "PK");
  const QString bundleURL = QUrl::fromLocalFile(QString::fromStdString(bundle.string())).toString(QUrl::FullyEncoded);
  EXPECT_TRUE(testing::eventually([&] {
    const auto calls = fileManager.methodCalls("/org/freedesktop/FileManager1", "ShowItems");
    return !calls.empty() && calls.back().at(0).toStringList() == QStringList{bundleURL};
  }, 60s)) << "the file manager was not asked to show " << bundleURL.toStdString();
  EXPECT_TRUE(desktop.shoot("AdvancedSettingsPage", "exported"));
  // A folder that is a file: no one can write into it, not even root. The line says the export
  // failed and why, in the same place.
  testing::writeFile(home.path() / "blocked", "a file, not a folder");
  const std::string failed = exportThroughSavePanel(windows, desktop, "blocked/redacted.zip", "Export failed: ");
  EXPECT_GT(failed.size(), std::string("Export failed: ").size()) << failed;
  EXPECT_EQ(testing::readFile(home.path() / "blocked"), "a file, not a folder");
  EXPECT_TRUE(desktop.shoot("AdvancedSettingsPage", "export-failed"));
  ASSERT_TRUE(windows.scrollTo(desktop.pid(), "push button", "Refresh"));
  EXPECT_TRUE(desktop.shoot("AdvancedSettingsPage", "system"));
  ASSERT_TRUE(desktop.click("push button", "Refresh"));
  // The build tree's tool is found next to the application: its version replaces the placeholder.
  EXPECT_TRUE(desktop.waitForTree([](const AccessibleNode& root) {
    return testing::findNode(root, [](const AccessibleNode& node) { return node.name == "Bundled: v1.15.0"; })
        .has_value();
  }));

  windows.closeAsWindowManager(desktop.window());
  EXPECT_TRUE(windows.windowGone(desktop.pid(), desktop.window(), 60000));
}

// Where a Whisper setup starts: the page and its button.
struct SetupStart {
  const char* page;
  const char* button;
};

class FailedSetupWindowTest : public ::testing::TestWithParam<SetupStart> {};

// A setup that fails (the models' host cannot be reached here) is told as it comes, on the
// Recording page under "Download and Use Hybrid" as in the Setup page's Whisper card: the line is
// an alert on the accessibility bus, named with the error's words, and the bus tells a screen
// reader that it showed.
TEST_P(FailedSetupWindowTest, AFailedSetupIsToldAsItComes) {
  const SetupStart start = GetParam();
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  // Heard from the start: an application sends events only while someone listens.
  RealWindows::EventListener listener(windows);
  ASSERT_TRUE(listener.isListening());
  testing::TemporaryHome home;
  MainWindowDesktop desktop(windows, home, {});
  ASSERT_EQ(desktop.open(), "");
  ASSERT_TRUE(desktop.openPage(start.page));
  ASSERT_TRUE(desktop.click("push button", start.button));
  const std::string prefix = "Could not finish Whisper setup: ";
  std::optional<AccessibleNode> error;
  ASSERT_TRUE(desktop.waitForTree([&](const AccessibleNode& root) {
    error = testing::findNode(
        root, [&](const AccessibleNode& node) { return node.showing && node.name.rfind(prefix, 0) == 0; });
    return error.has_value();
  })) << windows.dumpNow(desktop.pid());
  EXPECT_EQ(error->role, "alert message") << error->name;
  EXPECT_TRUE(listener.waitFor(desktop.pid(),
                               [&](const std::vector<RealWindows::AccessibleEvent>& events) {
                                 return std::any_of(events.begin(), events.end(), [&](const auto& event) {
                                   return event.concerns(*error) && event.kind == "StateChanged" &&
                                          event.detail == "showing" && event.value == 1;
                                 });
                               }))
      << "the bus did not tell that \"" << error->name << "\" showed";
  windows.closeAsWindowManager(desktop.window());
  EXPECT_TRUE(windows.windowGone(desktop.pid(), desktop.window(), 60000));
}

INSTANTIATE_TEST_SUITE_P(Pages, FailedSetupWindowTest,
                         ::testing::Values(SetupStart{"Recording", "Download and Use Hybrid"},
                                           SetupStart{"Setup", "Set Up"}),
                         [](const ::testing::TestParamInfo<SetupStart>& info) { return std::string(info.param.page); });

}  // namespace
}  // namespace murmelvane::app
