// label: ui
// shares: desktop-windows
// The welcome flow as a new user meets it: on a private desktop with a tray host, the first launch
// in a fresh home opens the 640×480 welcome window by itself; Return steps through the pages and
// "Skip" closes it; the Setup page of the main window ("Setup" in the sidebar) opens it again on
// the page it was left at through "Welcome tour", and its Permissions step's "Open" switches the
// main window to the Permissions page. The welcome window's tree and both pages' columns are diffed
// against their fixtures in tests/fixtures/ui; screenshots of the pages in light and dark.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <QColor>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/onboarding/FirstRun.h"
#include "app/onboarding/OnboardingFlowModel.h"
#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

// The recorder column and the narrowest sidebar: the settings window's page column starts right of them.
constexpr int pageColumnLeft = 214 + 150;

// Whether a page's title shows within a while (the welcome pages' titles read as headings), at rest
// where its card's padding puts it: a page slides in, and a picture taken sooner catches it halfway.
bool titleShows(const RealWindows& windows, pid_t pid, const std::string& title) {
  constexpr int restingX = 48;
  return windows
      .waitForTree(pid,
                   [&](const AccessibleNode& root) {
                     const auto heading = RealWindows::find(root, "heading", title);
                     return heading && heading->windowX == restingX;
                   })
      .has_value();
}

// What the Setup page's recap step says where Codex, the first launch's choice, is missing.
constexpr const char* codexMissingOnTheSetupPage =
    "Codex CLI is not installed: no codex program was found on this computer. Install it and sign in to it. "
    "You can also switch to Claude Code, Antigravity, or to Gemini or OpenAI with an API key in Settings > "
    "AI.";

// A first launch in a fresh home (no preferences, so it is the installation's first): the welcome
// window, and the keys and schemes a person uses on it.
class OnboardingWindowTest : public ::testing::Test {
 protected:
  // Starts the application as `atLaunch` says; "" once its welcome window shows its first page.
  std::string launch(testing::MainWindowDesktop::AtLaunch atLaunch) {
    testing::MainWindowDesktop::Options options;
    options.atLaunch = atLaunch;
    desktop_ = std::make_unique<testing::MainWindowDesktop>(windows_, home_, options);
    if (auto failure = desktop_->start(); !failure.empty()) return failure;
    pid_ = desktop_->pid();
    welcome_ = windows_.windowTitled(pid_, "Welcome to Murmelvane");
    if (welcome_ == 0) return "the first launch opened no welcome window";
    if (!titleShows(windows_, pid_, "Murmelvane records your meetings and writes them up"))
      return "the first page did not show:\n" + windows_.settledDump(pid_);
    return "";
  }
  void press(unsigned long key) const {
    windows_.desktop().x().key(key, true);
    windows_.desktop().x().key(key, false);
  }
  // Return (Next) or the left arrow (Back) to the page with this title, once it rests there.
  bool pressTo(unsigned long key, const std::string& title) const {
    press(key);
    return titleShows(windows_, pid_, title);
  }
  bool shootWelcome(const QString& state) const {
    return windows_.shoot(welcome_, "OnboardingWindow", state, [this](bool dark) {
      if (!desktop_->announceScheme(dark)) return false;
      return windows_.cornerColorIs(welcome_, 6, 6, QColor(dark ? "#08080A" : "#F2F2F4"));
    });
  }
  // Once the Setup page has shown the result of the main window's own check of a missing Codex:
  // whether a sheet hangs over the window.
  bool sheetOverTheMissingCodex() const {
    EXPECT_TRUE(windows_.waitForElement(pid_, "label", codexMissingOnTheSetupPage))
        << windows_.settledDump(pid_);
    const auto shown = windows_.tree(pid_);
    return !shown || RealWindows::find(*shown, "dialog", "Codex needs setup");
  }

  RealWindows windows_{testing::AccessibleDesktopOptions{}};
  testing::TemporaryHome home_;
  std::unique_ptr<testing::MainWindowDesktop> desktop_;
  pid_t pid_ = -1;
  std::uint32_t welcome_ = 0;
};

TEST_F(OnboardingWindowTest, ANewUserIsWelcomedAndTheSetupPageBringsTheTourBack) {
  MURMELVANE_NEEDS_DESKTOP(windows_.desktop());
  const std::string launched = launch(testing::MainWindowDesktop::AtLaunch::welcome);
  ASSERT_TRUE(launched.empty()) << launched;
  auto& windows = windows_;
  const pid_t pid = pid_;
  EXPECT_EQ(windows.size(welcome_), std::make_pair(640, 480));
  ASSERT_TRUE(windows.cornerColorIs(welcome_, 6, 6, QColor("#F2F2F4")));
  testing::ui::expectMatchesFixture(windows.settledDump(pid), "onboarding-window.a11y.txt");
  EXPECT_TRUE(shootWelcome("welcome"));

  // Return is Next.
  ASSERT_TRUE(pressTo(XK_Return, "Let Murmelvane hear the meeting"));
  EXPECT_TRUE(shootWelcome("permissions"));
  ASSERT_TRUE(pressTo(XK_Return, "Download the transcription model"));
  EXPECT_TRUE(shootWelcome("transcription"));
  // The recaps page speaks of the agent as found; the last one of the tray it has here.
  ASSERT_TRUE(pressTo(XK_Return, "Who writes your recaps"));
  if (!FirstRun::isCodexInstalled()) {
    EXPECT_TRUE(
        windows.waitForElement(pid, "label",
                               "Codex is not installed on this computer, so it cannot write recaps yet. "
                               "Install Codex, Claude Code or Antigravity and sign in to it, or use "
                               "\"Choose a different one\" for Gemini or OpenAI with an API key."))
        << windows.settledDump(pid);
  }
  EXPECT_TRUE(shootWelcome("recaps"));
  ASSERT_TRUE(pressTo(XK_Return, "Help improve Murmelvane"));
  ASSERT_TRUE(pressTo(XK_Return, "You are ready to record"));
  EXPECT_TRUE(windows.waitForElement(pid, "label", OnboardingFlowModel::readyWithTray))
      << windows.settledDump(pid);
  EXPECT_TRUE(shootWelcome("ready"));
  for (const char* title : {"Help improve Murmelvane", "Who writes your recaps",
                            "Download the transcription model", "Let Murmelvane hear the meeting"})
    ASSERT_TRUE(pressTo(XK_Left, title)) << title;

  // Skip closes the window.
  ASSERT_TRUE(windows.click(pid, "push button", "Skip"));
  EXPECT_TRUE(windows.windowGone(pid, welcome_));

  // The Setup page brings it back where it was left.
  const std::string opened = desktop_->openWindow();
  ASSERT_TRUE(opened.empty()) << opened;
  const std::uint32_t settings = desktop_->window();
  // With no agent installed the first launch chose Codex, which the window checks on showing: a
  // missing Codex hangs no setup sheet over the pages, the Setup page says it is missing.
  ASSERT_TRUE(windows.click(pid, "list item", "Setup"));
  ASSERT_TRUE(windows.showsHeading(pid, "Setup", pageColumnLeft)) << windows.settledDump(pid);
  if (!FirstRun::isCodexInstalled()) {
    EXPECT_FALSE(sheetOverTheMissingCodex()) << windows.settledDump(pid);
  }
  testing::ui::expectMatchesFixture(windows.settledDump(pid, pageColumnLeft), "setup-page.a11y.txt");
  EXPECT_TRUE(desktop_->shoot("SetupPage", "first launch"));
  ASSERT_TRUE(windows.click(pid, "push button", "Welcome tour"));
  const std::uint32_t again = windows.windowTitled(pid, "Welcome to Murmelvane");
  ASSERT_NE(again, 0u) << "the tour did not open the welcome window";
  EXPECT_TRUE(titleShows(windows, pid, "Let Murmelvane hear the meeting")) << "the page it was left at";
  windows.closeAsWindowManager(again);
  EXPECT_TRUE(windows.windowGone(pid, again, 60000));

  // The Permissions step's button switches the main window to the Permissions page.
  ASSERT_TRUE(windows.click(pid, "push button", "Open Permissions"));
  ASSERT_TRUE(windows.showsHeading(pid, "Permissions", pageColumnLeft));
  testing::ui::expectMatchesFixture(windows.settledDump(pid, pageColumnLeft), "permissions-page.a11y.txt");
  EXPECT_TRUE(desktop_->shoot("PermissionsPage", "first launch"));
  windows.closeAsWindowManager(settings);
  EXPECT_TRUE(windows.windowGone(pid, settings, 60000));
}

// Without a tray host the first launch shows the main window and the welcome window beside it: the
// last page says that the main window is the application, and Done leaves that window, and the
// application, with no sheet over it, whatever agent is missing.
TEST_F(OnboardingWindowTest, WithoutATrayTheLastPageSaysTheWindowIsTheApplication) {
  MURMELVANE_NEEDS_DESKTOP(windows_.desktop());
  const std::string launched = launch(testing::MainWindowDesktop::AtLaunch::welcomeWithoutTray);
  ASSERT_TRUE(launched.empty()) << launched;
  for (const char* title : {"Let Murmelvane hear the meeting", "Download the transcription model",
                            "Who writes your recaps", "Help improve Murmelvane", "You are ready to record"})
    ASSERT_TRUE(pressTo(XK_Return, title)) << title;
  EXPECT_TRUE(windows_.waitForElement(pid_, "label", OnboardingFlowModel::readyWithoutTray))
      << windows_.settledDump(pid_);
  EXPECT_TRUE(shootWelcome("ready without a tray"));

  ASSERT_TRUE(windows_.click(pid_, "push button", "Done"));
  EXPECT_TRUE(windows_.windowGone(pid_, welcome_));
  ASSERT_NE(windows_.windowTitled(pid_, "Murmelvane Settings"), 0u);
  EXPECT_FALSE(desktop_->waitForExit(0)) << "the application ended with the welcome window";
  ASSERT_TRUE(windows_.click(pid_, "list item", "Setup"));
  if (FirstRun::isCodexInstalled()) return;
  EXPECT_FALSE(sheetOverTheMissingCodex()) << windows_.settledDump(pid_);
  EXPECT_TRUE(desktop_->shoot("SetupPage", "first launch without a tray"));
}

}  // namespace
}  // namespace murmelvane::app
