// label: ui
// The settings and welcome windows: made when they open and let go when they close, over a root
// model and a flow that are kept (a window opened again shows the same page or step, or the page
// asked for; a page asked for while no window was open is the one a new window shows), their sizes
// and titles, and the switch between a regular application while one of them is visible and a
// tray-only one once the last of them closes.
#include "app/shell/ShellWindows.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QSignalSpy>

#include <functional>
#include <memory>

#include "app/onboarding/OnboardingFlowModel.h"
#include "app/root/ApplicationEngine.h"
#include "app/shell/SettingsRootModel.h"
#include "app/state/SettingsNavigationState.h"
#include "app/state/UiContext.h"
#include "app/support/QtTestLoop.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

ApplicationEngine::Options quietEngine() {
  ApplicationEngine::Options options;
  options.useDisplayKeys = false;
  options.refreshCalendar = false;
  return options;
}

class ShellWindowsTest : public ::testing::Test {
 protected:
  // The Qt application comes before the engine and the QML engine.
  bool applicationReady_ = (testing::qtApplication(), QQuickStyle::setStyle("Basic"), true);
  testing::TemporaryHome home_;
  ApplicationEngine engine_{quietEngine()};
  UiContext context_{engine_.uiObjects()};
  QQmlEngine qml_;
  bool attached_ = (context_.attach(qml_), true);
  ShellWindows windows_{qml_, context_};
};

TEST_F(ShellWindowsTest, SettingsWindowIsMadeOnceAndOpensOnTheRequestedPage) {
  EXPECT_EQ(windows_.settingsWindow(), nullptr) << "made on first use";
  windows_.openSettings();
  QQuickWindow* window = windows_.settingsWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->title(), "Murmelvane Settings");
  EXPECT_EQ(window->size(), QSize(940, 620));
  EXPECT_EQ(window->minimumSize(), QSize(860, 520));
  SettingsRootModel* root = windows_.settingsRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->selectedTab(), "aiModel") << "the first page when none was asked for";
  EXPECT_TRUE(root->isShown());
  EXPECT_TRUE(windows_.isRegular());

  // Closing lets the window go, with its views; the root stays.
  QPointer<QQuickWindow> closed = window;
  QPointer<QQuickItem> content = window->contentItem();
  window->close();
  EXPECT_TRUE(testing::runUntil([&] { return !windows_.isRegular() && closed.isNull(); }, 5000));
  EXPECT_TRUE(content.isNull()) << "the window's views went with it";
  EXPECT_EQ(windows_.settingsWindow(), nullptr);
  EXPECT_FALSE(root->isShown());
  windows_.openSettings("calendar");
  window = windows_.settingsWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(windows_.settingsRoot(), root) << "a new window over the same root";
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(root->isShown());
  EXPECT_EQ(root->selectedTab(), "calendar");

  // Closed on a page and opened again without one, the window shows that page.
  closed = window;
  window->close();
  EXPECT_TRUE(testing::runUntil([&] { return closed.isNull(); }, 5000));
  windows_.openSettings();
  ASSERT_NE(windows_.settingsWindow(), nullptr);
  EXPECT_EQ(root->selectedTab(), "calendar");
  EXPECT_TRUE(windows_.settingsWindow()->isVisible());
  EXPECT_FALSE(engine_.settingsNavigation().requestedTab()) << "the root took the request";
  windows_.openSettings();
  EXPECT_EQ(root->selectedTab(), "calendar") << "no page asked for keeps the one shown";
  windows_.openSettings("Summaries");
  EXPECT_EQ(root->selectedTab(), "recaps") << "an older release's name";
  windows_.openSettings("Nonsense");
  EXPECT_EQ(root->selectedTab(), "recaps") << "a name that is no page changes nothing";
}

TEST_F(ShellWindowsTest, APageAskedForBeforeTheWindowExistsIsTheOneItOpensOn) {
  engine_.settingsNavigation().open(SettingsTab::storage);
  windows_.openSettings();
  ASSERT_NE(windows_.settingsRoot(), nullptr);
  EXPECT_EQ(windows_.settingsRoot()->selectedTab(), "storage");
  EXPECT_FALSE(engine_.settingsNavigation().requestedTab());
}

TEST_F(ShellWindowsTest, TheApplicationStaysRegularUntilTheLastWindowCloses) {
  QSignalSpy switches(&windows_, &ShellWindows::regularChanged);
  windows_.openSettings();
  windows_.openOnboarding();
  QQuickWindow* welcome = windows_.onboardingWindow();
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->title(), "Welcome to Murmelvane");
  EXPECT_EQ(welcome->size(), QSize(640, 480));

  windows_.settingsWindow()->close();
  testing::runUntil([] { return false; }, 100);
  EXPECT_TRUE(windows_.isRegular()) << "the welcome window is still open";
  welcome->close();
  EXPECT_TRUE(testing::runUntil([&] { return !windows_.isRegular(); }, 5000));
  ASSERT_EQ(switches.count(), 2);
  EXPECT_TRUE(switches.at(0).at(0).toBool());
  EXPECT_FALSE(switches.at(1).at(0).toBool());
}

// With a tray the quit lives in its menu; without one the settings window offers it at the foot
// of its navigation, and the button reaches the application's quit.
TEST_F(ShellWindowsTest, OnlyWithoutATrayTheSettingsWindowOffersTheQuit) {
  int quits = 0;
  windows_.setQuit([&quits] { ++quits; }, false);
  windows_.openSettings();
  SettingsRootModel* root = windows_.settingsRoot();
  ASSERT_NE(root, nullptr);
  // Found among the items as they are laid out (the split view holds the navigation).
  const std::function<QQuickItem*(QQuickItem*)> find = [&find](QQuickItem* item) -> QQuickItem* {
    if (item->objectName() == "quitButton") return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = find(child)) return found;
    }
    return nullptr;
  };
  const auto button = [&]() -> QQuickItem* {
    QQuickWindow* window = windows_.settingsWindow();
    return window ? find(window->contentItem()) : nullptr;
  };
  ASSERT_NE(button(), nullptr);
  EXPECT_FALSE(root->offersQuit());
  EXPECT_FALSE(button()->isVisible());

  QSignalSpy offered(root, &SettingsRootModel::offersQuitChanged);
  windows_.setQuit([&quits] { ++quits; }, true);
  EXPECT_EQ(offered.count(), 1);
  EXPECT_TRUE(root->offersQuit());
  EXPECT_TRUE(button()->isVisible());
  EXPECT_EQ(button()->property("text").toString(), "Quit Murmelvane");
  QMetaObject::invokeMethod(button(), "clicked");
  EXPECT_EQ(quits, 1);

  // Closing the last window asks the same quit rather than leaving nothing on screen.
  windows_.settingsWindow()->close();
  EXPECT_EQ(quits, 2);
  ASSERT_NE(windows_.settingsWindow(), nullptr);

  windows_.setQuit([&quits] { ++quits; }, false);
  EXPECT_EQ(offered.count(), 2);
  EXPECT_FALSE(root->offersQuit());
  EXPECT_FALSE(button()->isVisible());
}

TEST_F(ShellWindowsTest, TheWelcomeFlowOpensItsWindowAfterASecond) {
  windows_.showWelcomeFlowIfNeeded();
  EXPECT_EQ(windows_.onboardingWindow(), nullptr) << "not at once";
  ASSERT_TRUE(testing::runUntil([&] { return windows_.onboardingWindow() && windows_.onboardingWindow()->isVisible(); },
                                10000));
}

TEST_F(ShellWindowsTest, TheWelcomeWindowKeepsItsFlowAndReachesTheSettings) {
  // The Setup page's tour goes through the navigation state.
  engine_.settingsNavigation().openOnboarding();
  QQuickWindow* welcome = windows_.onboardingWindow();
  ASSERT_NE(welcome, nullptr);
  EXPECT_TRUE(welcome->isVisible());
  OnboardingFlowModel* flow = windows_.onboardingFlow();
  ASSERT_NE(flow, nullptr);
  flow->goNext();
  flow->goNext();
  // Skip closes the window, which goes; reopening shows the same flow at the same page.
  QPointer<QQuickWindow> closed = welcome;
  flow->finish();
  EXPECT_FALSE(welcome->isVisible());
  EXPECT_TRUE(testing::runUntil([&] { return closed.isNull(); }, 5000));
  windows_.openOnboarding();
  welcome = windows_.onboardingWindow();
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(windows_.onboardingFlow(), flow);
  EXPECT_EQ(flow->step(), OnboardingStep::transcription);
  EXPECT_TRUE(welcome->isVisible());

  // The ready page's button opens the settings on the Setup page.
  flow->openSetup();
  ASSERT_NE(windows_.settingsRoot(), nullptr);
  EXPECT_TRUE(windows_.settingsWindow()->isVisible());
  EXPECT_EQ(windows_.settingsRoot()->selectedTab(), "setup");
  flow->chooseDifferentProvider();
  EXPECT_EQ(windows_.settingsRoot()->selectedTab(), "aiModel");
}

}  // namespace
}  // namespace murmelvane::app
