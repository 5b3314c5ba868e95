// label: integration
// shares: desktop-windows
// Dictated text pasted into another program's window on a private X server: the paste shortcut
// typed through XTest reaches the focused field of a small Qt program run as a child, which reads
// the clipboard this process serves, also while the user still holds a modifier, and the user's
// clipboard is back afterwards.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QMimeData>

#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "app/dictation/DictationPaster.h"
#include "app/root/MainThreadPoster.h"
#include "app/support/QtTestLoop.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/input/X11SyntheticKeys.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"

// After the rest: Xlib's macros would clash with names above.
#include <X11/keysym.h>

namespace murmelvane::app {
namespace {

using murmelvane::testing::runUntil;

// A child program's output, collected while it runs.
class PasteTarget {
 public:
  explicit PasteTarget(const std::string& display) {
    platform::ProcessOptions options;
    options.executable = MURMELVANE_PASTE_TARGET_PATH;
    auto environment = platform::Process::currentEnvironment();
    environment["DISPLAY"] = display;
    environment["QT_QPA_PLATFORM"] = "xcb";
    options.environment = environment;
    options.stderrMode = platform::ProcessOptions::Output::discard;
    options.onStdout = [this](std::string_view chunk) {
      std::lock_guard lock(mutex_);
      output_ += chunk;
    };
    thread_ = std::jthread([options](std::stop_token stop) { platform::Process::run(options, stop); });
  }
  std::string output() const {
    std::lock_guard lock(mutex_);
    return output_;
  }
  bool said(const std::string& line) const { return output().find(line + "\n") != std::string::npos; }

 private:
  mutable std::mutex mutex_;
  std::string output_;
  std::jthread thread_;  // asks the child to stop when the test ends
};

TEST(DictationPasteX11Test, TextReachesTheFocusedWindowAndTheClipboardComesBack) {
  murmelvane::testing::PrivateXServer server;
  MURMELVANE_NEEDS_SESSION_SERVICE(server.isRunning(), "Xvfb");
  // This process serves the clipboard on the same server as the window that pastes.
  murmelvane::testing::ScopedEnvironment display("DISPLAY", server.displayName());
  murmelvane::testing::ScopedEnvironment platformName("QT_QPA_PLATFORM", "xcb");
  // Its own application, gone before the server it talks to.
  int argc = 1;
  char name[] = "paste-test";
  char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);
  MainThreadPoster poster(&application);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("the user's own words");

  PasteTarget target(server.displayName());
  ASSERT_TRUE(runUntil([&] { return target.said("ready"); })) << target.output();

  auto keys = platform::X11SyntheticKeys::open(server.displayName());
  ASSERT_TRUE(keys);
  platform::TempDir settings;
  platform::Preferences preferences("test.dictation-paste-x11", settings.path());
  DictationPaster paster(preferences, keys.get());
  // The user still holds Alt of the dictation shortcut: the paste must arrive as Ctrl+V alone.
  server.key(XK_Alt_L, true);
  std::optional<bool> answer;
  paster.paste("Dictated on the device", true, false, [&](bool leftForUser) { answer = leftForUser; });
  ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);

  ASSERT_TRUE(runUntil([&] { return target.said("text:Dictated on the device"); })) << target.output();
  server.key(XK_Alt_L, false);
  ASSERT_TRUE(runUntil([&] { return clipboard->text() == "the user's own words"; }))
      << clipboard->text().toStdString();
  EXPECT_FALSE(clipboard->mimeData()->hasFormat(DictationPaster::markerType));
}

TEST(DictationPasteX11Test, NoDisplayMeansNoSyntheticKeys) {
  EXPECT_EQ(platform::X11SyntheticKeys::open(std::string(":4093")), nullptr);
}

}  // namespace
}  // namespace murmelvane::app
