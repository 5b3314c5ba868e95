// label: ui
// Where our windows open: a kept frame put back onto the screens there are now (moved onto the
// screen that shows most of it, never smaller than the window's minimum nor larger than that
// screen), a window without one centred, the record in the preferences, and a real window that is
// placed before its first show and keeps its frame once it rests and when it is hidden.
#include "app/shell/WindowFrameMemory.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "app/support/QtTestLoop.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"

namespace murmelvane::app {
namespace {

const QSize minimum(860, 520);
const QRect wide(0, 0, 1920, 1080);           // the primary screen
const QRect beside(1920, 0, 1280, 1024);      // a second screen to its right
const QRect laptop(0, 0, 1366, 768);          // the only screen after the others are gone

TEST(WindowFrameMemoryTest, AKeptFrameIsPutBackOntoTheScreensThereAreNow) {
  const struct {
    const char* what;
    QRect saved;
    std::vector<QRect> screens;
    std::optional<QRect> expected;
  } cases[] = {
      {"fits where it was", {100, 80, 1000, 700}, {wide, beside}, QRect(100, 80, 1000, 700)},
      {"on the second screen", {2000, 100, 1000, 700}, {wide, beside}, QRect(2000, 100, 1000, 700)},
      {"mostly on the second screen: moved wholly onto it", {1800, 50, 1000, 700}, {wide, beside},
       QRect(1920, 50, 1000, 700)},
      {"on a screen that is gone: onto the primary one", {2000, 100, 1000, 700}, {laptop}, QRect(366, 68, 1000, 700)},
      {"off every screen: onto the primary one", {-5000, -5000, 1000, 700}, {wide, beside}, QRect(0, 0, 1000, 700)},
      {"past the bottom right: moved up and left", {1500, 900, 1000, 700}, {wide}, QRect(920, 380, 1000, 700)},
      {"larger than the screen: the screen's size", {0, 0, 2500, 1400}, {laptop}, QRect(0, 0, 1366, 768)},
      {"smaller than the minimum: the minimum", {50, 60, 300, 200}, {wide}, QRect(50, 60, 860, 520)},
      {"a screen smaller than the minimum keeps the minimum", {0, 0, 1000, 700}, {QRect(0, 0, 800, 480)},
       QRect(0, 0, 860, 520)},
      {"no screens: as it was, at least the minimum", {10, 20, 700, 700}, {}, QRect(10, 20, 860, 700)},
      {"no area is no frame", {10, 20, 0, 700}, {wide}, std::nullopt},
      {"negative size is no frame", {10, 20, 900, -5}, {wide}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowFrameMemory::restoredFrame(c.saved, c.screens, minimum), c.expected) << c.what;
  }

  EXPECT_EQ(WindowFrameMemory::centred({940, 620}, wide), QPoint(490, 230));
  EXPECT_EQ(WindowFrameMemory::centred({940, 620}, beside), QPoint(2090, 202));
  EXPECT_EQ(WindowFrameMemory::centred({2000, 1200}, wide), QPoint(0, 0)) << "never above or left of the screen";
}

TEST(WindowFrameMemoryTest, TheFrameIsKeptAsARecordUnderItsAutosaveName) {
  platform::TempDir folder;
  platform::Preferences preferences(platform::Preferences::appDomain, folder.path());
  const char* name = WindowFrameMemory::settingsAutosaveName;
  EXPECT_EQ(WindowFrameMemory::preferenceKey(name), "window_frame_MurmelvaneSettingsWindow");
  EXPECT_EQ(WindowFrameMemory::read(preferences, name), std::nullopt);
  WindowFrameMemory::write(preferences, name, QRect(12, 34, 900, 600));
  EXPECT_EQ(WindowFrameMemory::read(preferences, name), QRect(12, 34, 900, 600));
  EXPECT_EQ(*preferences.dictionaryValue("window_frame_MurmelvaneSettingsWindow"),
            (platform::Json{{"x", 12}, {"y", 34}, {"width", 900}, {"height", 600}}));
  // A record that is not one reads as none: the window is centred instead.
  for (const platform::Json& broken :
       {platform::Json{{"x", 1}, {"y", 2}, {"width", 900}}, platform::Json{{"x", "1"}, {"y", 2}, {"width", 9}, {"height", 9}},
        platform::Json{{"x", 1.5}, {"y", 2}, {"width", 900}, {"height", 600}},
        platform::Json{{"x", 1'000'000'000'000LL}, {"y", 2}, {"width", 900}, {"height", 600}}}) {
    preferences.setJson("window_frame_MurmelvaneSettingsWindow", broken);
    EXPECT_EQ(WindowFrameMemory::read(preferences, name), std::nullopt) << broken.dump();
  }
}

TEST(WindowFrameMemoryTest, AWindowIsPlacedBeforeItsFirstShowAndKeepsItsFrame) {
  testing::qtApplication();
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  platform::TempDir folder;
  platform::Preferences preferences(platform::Preferences::appDomain, folder.path());
  const char* name = WindowFrameMemory::settingsAutosaveName;

  // Nothing kept: centred, and a window without a name keeps nothing. (The offscreen screen is
  // small: these windows are laid out for less than the settings window is.)
  QWindow welcome;
  welcome.resize(320, 240);
  WindowFrameMemory::attach(welcome, preferences);
  EXPECT_EQ(welcome.position(), WindowFrameMemory::centred({320, 240}, screen));
  QWindow first;
  first.setMinimumSize({200, 150});
  first.resize(400, 300);
  WindowFrameMemory::attach(first, preferences, name);
  EXPECT_EQ(first.position(), WindowFrameMemory::centred({400, 300}, screen));
  int moves = 0;
  QObject::connect(&first, &QWindow::yChanged, [&] { ++moves; });
  first.show();
  const QRect moved(screen.x() + 10, screen.y() + 20, 380, 260);
  first.setGeometry(moved);
  ASSERT_TRUE(testing::runUntil([&] { return WindowFrameMemory::read(preferences, name) == moved; }, 5000))
      << "kept once it rests";
  // Hidden right after a move: the frame it had is kept at once.
  const QRect last(screen.x() + 30, screen.y() + 40, 360, 240);
  const int before = moves;
  first.setGeometry(last);
  ASSERT_TRUE(testing::runUntil([&] { return moves > before; }, 5000));
  first.hide();
  EXPECT_EQ(WindowFrameMemory::read(preferences, name), last);
  EXPECT_FALSE(welcome.isVisible());
  EXPECT_FALSE(preferences.contains(WindowFrameMemory::preferenceKey("")));

  // The next launch's window opens where the last one was.
  QWindow second;
  second.setMinimumSize({200, 150});
  second.resize(400, 300);
  WindowFrameMemory::attach(second, preferences, name);
  EXPECT_EQ(second.geometry(), last);
}

}  // namespace
}  // namespace murmelvane::app
