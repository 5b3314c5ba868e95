// label: ui
// shares: desktop-windows
// Recording from the main window's recorder column as a person does, on a sound server of the
// test's own (a tone as the microphone), on a desktop without a tray host, where the window is the
// application: the column's "Record" button clicked through XTest at the place the accessibility
// bus gives for it. The status turns
// to "Recording...", the elapsed row counts up, the button becomes "Stop"; clicking it hands the
// recording to processing, which the column shows (status, stage) while the audio conversion is
// held back; once it ends, the last result shows, and "Show in Files" asks the file manager
// (FileManager1 on the desktop's bus) to select the session's recording. The button is "Record"
// again once the recording is done.
// Closing the window as a window manager does asks as the tray's Quit would ("Recording in
// progress" while recording, "Processing in progress" while processing), and the window stays when
// the person declines; closed once all is done, the application ends.
#include <gtest/gtest.h>

#include <QStringList>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "app/support/DBusMock.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using testing::findNode;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

// The column's elements lie left of the navigation.
constexpr int columnWidth = 214;

std::optional<AccessibleNode> inColumn(const AccessibleNode& root, const std::string& role,
                                       const std::function<bool(const std::string&)>& name) {
  return findNode(root, [&](const AccessibleNode& node) {
    return node.role == role && node.windowX < columnWidth && name(node.name);
  });
}
std::function<bool(const std::string&)> is(const std::string& wanted) {
  return [wanted](const std::string& name) { return name == wanted; };
}
// The seconds of a "Recorded mm:ss, into <folder>" row; nothing for any other text.
std::optional<int> recordedSeconds(const std::string& name) {
  std::smatch match;
  static const std::regex pattern(R"(Recorded (\d\d):(\d\d), into Main Folder)");
  if (!std::regex_match(name, match, pattern)) return std::nullopt;
  return std::stoi(match[1]) * 60 + std::stoi(match[2]);
}

// A file of that name, or (for ".m4a") of that extension, below the folder.
std::optional<fs::path> findFile(const fs::path& root, const std::string& name) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename() == name || (name.front() == '.' && it->path().extension() == name)) return it->path();
  }
  return std::nullopt;
}

TEST(MainWindowRecordingTest, TheColumnsRecordButtonRecordsThenProcessingAndTheLastResultShow) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  testing::PrivatePulseAudio pulse;
  MURMELVANE_NEEDS_SESSION_SERVICE(pulse.isRunning(), "PulseAudio");
  testing::TemporaryHome home;
  // The audio conversion waits for the test's word, so that processing can be watched; every
  // other call of ffmpeg, and the conversion itself, is the real one.
  const fs::path release = home.path() / "release-conversion";
  testing::ScriptsOnPath scripts;
  scripts.add("ffmpeg", "#!/bin/sh\ncase \" $* \" in *\" ipod \"*) while [ ! -e '" + release.string() +
                            "' ]; do sleep 0.1; done ;; esac\nexec /usr/bin/ffmpeg \"$@\"\n");
  testing::MainWindowDesktop::Options options;
  options.soundServer = pulse.address();
  options.atLaunch = testing::MainWindowDesktop::AtLaunch::mainWindow;
  testing::MainWindowDesktop desktop(windows, home, options);
  testing::DBusMockServer fileManager(MURMELVANE_TEST_FIXTURES "/dbusmock/file_manager1.py",
                                      "org.freedesktop.FileManager1");
  ASSERT_TRUE(fileManager.start());
  ASSERT_EQ(desktop.open(), "");

  // Idle: "Ready" and the "Record" button.
  ASSERT_TRUE(desktop.waitForTree([](const AccessibleNode& tree) {
    return inColumn(tree, "label", is("Ready")) && inColumn(tree, "push button", is("Record"));
  })) << RealWindows::dump(*windows.tree(desktop.pid()));
  ASSERT_TRUE(desktop.click("push button", "Record"));

  // Recording: the status, the "Stop" button and the elapsed row, whose time goes on.
  std::optional<int> firstSeconds;
  const auto recording = desktop.waitForTree([&](const AccessibleNode& tree) {
    const auto row = inColumn(tree, "label", [](const std::string& name) { return recordedSeconds(name).has_value(); });
    if (!row || !inColumn(tree, "label", is("Recording...")) || !inColumn(tree, "push button", is("Stop")))
      return false;
    firstSeconds = recordedSeconds(row->name);
    return true;
  });
  ASSERT_TRUE(recording) << RealWindows::dump(*windows.tree(desktop.pid()));
  EXPECT_TRUE(desktop.waitForTree([&](const AccessibleNode& tree) {
    const auto row = inColumn(tree, "label", [](const std::string& name) { return recordedSeconds(name).has_value(); });
    return row && *recordedSeconds(row->name) >= *firstSeconds + 2;
  })) << "the elapsed time stood still at " << *firstSeconds << " s";
  EXPECT_TRUE(desktop.shoot("MainWindow", "recording"));
  // The sound server's tone reaches the file.
  ASSERT_TRUE(testing::eventually([&] { return findFile(desktop.dataDirectory(), "recording.wav").has_value(); },
                                  std::chrono::seconds(60)));

  // Closing the only window asks first; cancelled, the window and the recording stay.
  windows.closeAsWindowManager(desktop.window());
  ASSERT_TRUE(desktop.waitForTree(testing::showsElement("push button", "Stop & Save")))
      << RealWindows::dump(*windows.tree(desktop.pid()));
  EXPECT_TRUE(findNode(*windows.tree(desktop.pid()), testing::showsElement("dialog", "Recording in progress")));
  ASSERT_TRUE(desktop.click("push button", "Cancel"));
  ASSERT_TRUE(desktop.waitForTree([](const AccessibleNode& tree) {
    return !findNode(tree, testing::showsElement("dialog", "Recording in progress")) &&
           inColumn(tree, "push button", is("Stop"));
  })) << RealWindows::dump(*windows.tree(desktop.pid()));
  EXPECT_FALSE(desktop.waitForExit(0)) << "cancelled, the application goes on";

  ASSERT_TRUE(desktop.click("push button", "Stop"));

  // Processing, held at the conversion: the status, and the stage in the processing card.
  const auto processing = desktop.waitForTree([](const AccessibleNode& tree) {
    return inColumn(tree, "label", is("Processing...")) && inColumn(tree, "push button", is("Record")) &&
           inColumn(tree, "label", [](const std::string& name) {
             return name.find("Converting audio to M4A") != std::string::npos;
           });
  });
  EXPECT_TRUE(processing) << RealWindows::dump(*windows.tree(desktop.pid()));
  EXPECT_TRUE(desktop.shoot("MainWindow", "processing"));
  // Closing it now asks whether to cut processing short; kept, processing goes on.
  windows.closeAsWindowManager(desktop.window());
  ASSERT_TRUE(desktop.click("push button", "Keep Processing")) << RealWindows::dump(*windows.tree(desktop.pid()));
  ASSERT_TRUE(desktop.waitForTree([](const AccessibleNode& tree) {
    return !findNode(tree, testing::showsElement("dialog", "Processing in progress")) &&
           findNode(tree, testing::showsElement("frame", "Murmelvane Settings"));
  })) << RealWindows::dump(*windows.tree(desktop.pid()));

  testing::writeFile(release, "");
  const auto done = desktop.waitForTree([](const AccessibleNode& tree) {
    return inColumn(tree, "heading", is("Last recording")) && inColumn(tree, "label", is("Ready")) &&
           inColumn(tree, "push button", is("Show in Files"));
  });
  ASSERT_TRUE(done) << RealWindows::dump(*windows.tree(desktop.pid()));
  const auto recordingFile = findFile(desktop.dataDirectory(), ".m4a");
  ASSERT_TRUE(recordingFile) << "the conversion left no M4A";
  EXPECT_FALSE(findFile(desktop.dataDirectory(), "recording.wav")) << "the WAV stays after a good conversion";

  ASSERT_TRUE(desktop.click("push button", "Show in Files"));
  const QString expected = QUrl::fromLocalFile(QString::fromStdString(recordingFile->string())).toString(QUrl::FullyEncoded);
  EXPECT_TRUE(testing::eventually([&] {
    const auto calls = fileManager.methodCalls("/org/freedesktop/FileManager1", "ShowItems");
    return !calls.empty() && calls.back().at(0).toStringList() == QStringList{expected};
  }, std::chrono::seconds(60))) << "the file manager was not asked to show " << expected.toStdString();
  // Idle again: the button is "Record" again and no "Stop" is left. Its symbol follows the same state
  // of the model (the view test compares the microphone and the stop square); a picture of it would
  // also hold the pointer's highlight and whatever frame the software renderer drew last.
  EXPECT_TRUE(desktop.waitForTree([](const AccessibleNode& tree) {
    return inColumn(tree, "push button", is("Record")) && !inColumn(tree, "push button", is("Stop"));
  })) << "the record button kept the recording's state\n" << RealWindows::dump(*windows.tree(desktop.pid()));
  EXPECT_TRUE(desktop.shoot("MainWindow", "last result"));

  // Nothing left to lose: closing the only window ends the application.
  windows.closeAsWindowManager(desktop.window());
  const auto status = desktop.waitForExit(60000);
  ASSERT_TRUE(status.has_value()) << "closing the last window left the application running";
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace murmelvane::app
