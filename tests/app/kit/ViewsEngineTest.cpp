// The views' engine on the offscreen platform: made at the first view and readied once; kept while
// any of its windows is on screen, while a panel is still wanted, and while a closed window waits
// for its deletion; ended once none is left (the panels letting go of their hidden windows first),
// and made anew for the next view.
#include "app/kit/ViewsEngine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>

#include "app/support/QtTestLoop.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;

class ViewsEngineTest : public ::testing::Test {
 protected:
  ViewsEngineTest() { testing::qtApplication(); }

  // A window of the engine, as the windows and panels make theirs (their C++ owns it).
  static QQuickWindow* makeWindow(QQmlEngine& engine) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nWindow { width: 40; height: 30 }", QUrl("qrc:/views-engine-test.qml"));
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    EXPECT_NE(window, nullptr) << component.errorString().toStdString();
    if (window) QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
  }

  // Runs the event loop until the engine has ended, or it had every chance to.
  bool ends(ViewsEngine& views) {
    return testing::runUntil(
        [&views] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return views.current() == nullptr;
        },
        5000);
  }
  // Turns the event loop several times (the settle time is none here) and says whether the engine
  // is still there.
  bool stays(ViewsEngine& views) {
    for (int turn = 0; turn < 20; ++turn) testing::processPosted();
    return views.current() != nullptr;
  }

  int prepared_ = 0;
  ViewsEngine views_{[this](QQmlEngine&) { ++prepared_; }, 0ms};
};

TEST_F(ViewsEngineTest, EndsWhenItsLastWindowIsHiddenAndIsMadeAgainForTheNext) {
  EXPECT_EQ(views_.current(), nullptr) << "nothing is made before the first view";
  QQmlEngine& engine = views_.get();
  EXPECT_EQ(&views_.get(), &engine) << "one engine while it lives";
  EXPECT_EQ(prepared_, 1);

  QPointer<QQuickWindow> first = makeWindow(engine);
  QPointer<QQuickWindow> second = makeWindow(engine);
  first->show();
  second->show();
  first->hide();
  EXPECT_TRUE(stays(views_)) << "a window is still on screen";

  // The second one hidden but not yet deleted: its window still needs the engine.
  second->hide();
  EXPECT_TRUE(stays(views_));
  delete first.data();
  EXPECT_TRUE(stays(views_)) << "the hidden second window is still there";
  second->deleteLater();
  EXPECT_TRUE(ends(views_));

  // The next view makes and readies a new engine.
  QPointer<QQuickWindow> next = makeWindow(views_.get());
  EXPECT_EQ(prepared_, 2);
  next->show();
  EXPECT_TRUE(stays(views_));
  delete next.data();
  EXPECT_TRUE(ends(views_));
}

TEST_F(ViewsEngineTest, AHiddenPanelIsLetGoOfUnlessItIsStillWanted) {
  QPointer<QQuickWindow> panel = makeWindow(views_.get());
  bool wanted = true;
  int askedWhileHidden = 0;
  views_.keep([&] {
    EXPECT_FALSE(panel && panel->isVisible()) << "asked only once nothing is on screen";
    ++askedWhileHidden;
    if (wanted) return false;
    delete panel.data();
    return true;
  });
  panel->show();
  EXPECT_TRUE(stays(views_));
  EXPECT_EQ(askedWhileHidden, 0);

  // Hidden for a moment while still wanted (a panel re-ordered): it and the engine stay.
  panel->hide();
  EXPECT_TRUE(stays(views_));
  EXPECT_GE(askedWhileHidden, 1);
  ASSERT_FALSE(panel.isNull());

  // Shown and hidden again, no longer wanted: the panel lets go of its window and the engine ends.
  wanted = false;
  panel->show();
  panel->hide();
  EXPECT_TRUE(ends(views_));
  EXPECT_TRUE(panel.isNull());
}

TEST_F(ViewsEngineTest, AViewMadeWhileTheEndWaitsCallsItOff) {
  // A window closed and another opened within the settle time: the same engine serves both.
  ViewsEngine slow([](QQmlEngine&) {}, 1h);
  QQmlEngine& engine = slow.get();
  std::unique_ptr<QQuickWindow> closed(makeWindow(engine));
  closed->show();
  EXPECT_TRUE(stays(slow));
  EXPECT_FALSE(slow.isEndPending());
  closed->hide();
  EXPECT_TRUE(stays(slow));
  EXPECT_TRUE(slow.isEndPending());
  closed.reset();
  std::unique_ptr<QQuickWindow> opened(makeWindow(slow.get()));
  EXPECT_FALSE(slow.isEndPending()) << "a new view calls the end off";
  EXPECT_EQ(slow.current(), &engine);
  opened->show();
  EXPECT_TRUE(stays(slow));
  EXPECT_FALSE(slow.isEndPending());
}

}  // namespace
}  // namespace murmelvane::app
