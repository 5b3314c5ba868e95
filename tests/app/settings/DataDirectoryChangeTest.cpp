// label: ui
// The settings window's change of the data folder over the real engine (its coordinator with the
// scripted sound server) and a real settings.json: refused while a recording is paused and while a
// job is processing; nothing happens when the panel is cancelled or the current folder is chosen
// again; a folder that cannot be written, or a path that is no existing absolute folder, is told
// and nothing is stored; "Cancel" in the confirmation leaves the file; "Use New Folder" stores only
// `dataDirectory` (canonical, "~" expanded) and moves no session; a file that cannot be rewritten is
// told and the shown path stays the stored one.
// Before Qt's headers: the fake backend has a member named emit.
#include "app/shell/SettingsRootModel.h"
#include "support/FakeCaptureBackend.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/coordinator/AppCoordinator.h"
#include "app/kit/PanelFakes.h"
#include "app/root/ApplicationEngine.h"
#include "app/state/DataLocation.h"
#include "app/state/UiContext.h"
#include "app/support/QtTestLoop.h"
#include "core/session/SettingsFile.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/Json.h"
#include "platform/Tasks.h"
#include "platform/ThreadChecks.h"
#include "support/FakeHttpServer.h"
#include "support/SmallVolume.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;

class DataDirectoryChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApplication();
    oldFolder_ = home_.path() / "Recordings";
    fs::create_directories(oldFolder_ / "2026" / "03" / "02" / "09-00-00");
    newFolder_ = home_.path() / "Elsewhere";
    fs::create_directories(newFolder_);
    writeSettings({{"dataDirectory", oldFolder_.string()},
                   {"categories", {{{"slug", "team"}, {"name", "Team"}}}},
                   {"retentionPolicy", {{"moveAudioToTrashAfterRecap", true}, {"moveTranscriptToTrashAfterRecap", false}}}});
    backend_->setDevices({testing::FakeCaptureBackend::device("mic", 1, "Microphone", true)});
    backend_->setDefaultInput("mic");
    backend_->setSystemAudioSource("speakers.monitor");
    ApplicationEngine::Options options;
    options.captureBackend = backend_;
    options.useDisplayKeys = false;
    options.refreshCalendar = false;
    engine_ = std::make_unique<ApplicationEngine>(std::move(options));
    context_ = std::make_unique<UiContext>(engine_->uiObjects());
    auto dependencies = SettingsRootModel::dependencies(*context_);
    dependencies.timers = &timers_;
    dependencies.chooseFolder = [this](const QString& title, const QString& start,
                                       std::function<void(std::optional<QString>)> done) {
      panels_.push_back(title.toStdString() + " at " + start.toStdString());
      done(answer_);
    };
    root_ = std::make_unique<SettingsRootModel>(std::move(dependencies), SettingsTab::storage);
    ASSERT_TRUE(testing::runUntil([this] { return root_->runningTasks() == 0 && !root_->dataDirectoryPath().isEmpty(); }));
    ASSERT_EQ(root_->dataDirectoryPath().toStdString(), oldFolder_.string());
  }
  void TearDown() override {
    root_.reset();
    context_.reset();
    engine_.reset();
    testing::runUntil([] { return false; }, 50);
  }

  void writeSettings(const Json& settings) { writeSettingsText(settings.dump(2)); }
  void writeSettingsText(const std::string& text) { home_.writeFile(".config/murmelvane-app/settings.json", text); }
  std::string settingsText() const { return testing::readFile(SettingsFile::path()); }

  // Runs the change with the panel answering `chosen`, until it waits for a person or has ended.
  void choose(std::optional<fs::path> chosen) {
    answer_ = chosen ? std::optional<QString>(QString::fromStdString(chosen->string())) : std::nullopt;
    root_->chooseDataDirectory();
    settle();
  }
  void settle() {
    ASSERT_TRUE(testing::runUntil([this] {
      return root_->runningTasks() == 0 && (!root_->isChangingDataDirectory() || !root_->dataDirectoryAlert().isEmpty());
    }));
  }
  std::string alert(const char* key) const { return root_->dataDirectoryAlert().value(key).toString().toStdString(); }
  // The alert's button pressed.
  void press(const std::string& title) {
    const QStringList buttons = root_->dataDirectoryAlert().value("buttons").toStringList();
    const auto index = buttons.indexOf(QString::fromStdString(title));
    ASSERT_GE(index, 0) << title;
    root_->answerDataDirectoryAlert(static_cast<int>(index));
    settle();
  }
  void expectUnchanged(const std::string& before) {
    EXPECT_EQ(settingsText(), before);
    EXPECT_EQ(root_->dataDirectoryPath().toStdString(), oldFolder_.string());
    EXPECT_FALSE(root_->isChangingDataDirectory());
  }

  testing::TemporaryHome home_;
  testing::FakeHttpServer updates_;
  testing::ScopedEnvironment updateHost_{MeetTalkingClassConfig::baseURLVariable, updates_.baseURL()};
  std::shared_ptr<testing::FakeCaptureBackend> backend_ = std::make_shared<testing::FakeCaptureBackend>();
  std::unique_ptr<ApplicationEngine> engine_;
  std::unique_ptr<UiContext> context_;
  fakes::ManualPanelTimers timers_;
  std::unique_ptr<SettingsRootModel> root_;
  fs::path oldFolder_, newFolder_;
  std::optional<QString> answer_;
  std::vector<std::string> panels_;
  // The window's actions run on the GUI thread: none of them may block it.
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;
};

TEST_F(DataDirectoryChangeTest, ARecordingPausedOrAJobProcessingHoldsTheChangeOff) {
  auto& recording = engine_->coordinator().recording();
  recording.requestStartRecording();
  ASSERT_TRUE(testing::runUntil([&] { return recording.recordingState() == RecordingState::recording; }));
  recording.togglePause();
  ASSERT_EQ(recording.recordingState(), RecordingState::paused);
  ASSERT_EQ(engine_->coordinator().processing().backgroundProcessingCount(), 0);
  // As the recording's start left it (it tidies the folder list).
  const std::string before = settingsText();

  choose(newFolder_);
  EXPECT_EQ(alert("kind"), "busy");
  EXPECT_EQ(alert("title"), "Recording or processing in progress");
  EXPECT_EQ(alert("text"),
            "Change the data folder after the current recording and processing finish, so a session is not split "
            "across two folders.");
  EXPECT_TRUE(root_->dataDirectoryAlert().value("warning").toBool());
  EXPECT_TRUE(panels_.empty()) << "no folder panel while busy";
  root_->chooseDataDirectory();
  EXPECT_TRUE(panels_.empty()) << "a second call while the alert is up does nothing";
  press("OK");
  EXPECT_TRUE(root_->dataDirectoryAlert().isEmpty());
  expectUnchanged(before);
  recording.discardCurrentRecording();
  ASSERT_TRUE(testing::runUntil([&] { return recording.recordingState() == RecordingState::idle && recording.isIdle(); }));

  // Idle, but one job is processing (a job the test holds until it is asked to stop).
  auto& processing = engine_->coordinator().processing();
  const fs::path session = oldFolder_ / "2026" / "03" / "02" / "09-00-00";
  ASSERT_TRUE(processing.startPipelineRun(session / "recording.wav", [](ProcessingPipeline&) {
    return platform::Tasks::run([](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  }));
  ASSERT_EQ(processing.backgroundProcessingCount(), 1);
  choose(newFolder_);
  EXPECT_EQ(alert("kind"), "busy");
  EXPECT_TRUE(panels_.empty());
  press("OK");
  expectUnchanged(before);
}

TEST_F(DataDirectoryChangeTest, ACancelledPanelOrTheCurrentFolderAgainChangesNothing) {
  const std::string before = settingsText();
  choose(std::nullopt);
  ASSERT_EQ(panels_, std::vector<std::string>{"Choose Data Directory at " + oldFolder_.string()});
  EXPECT_TRUE(root_->dataDirectoryAlert().isEmpty());
  expectUnchanged(before);

  for (const fs::path& same : {oldFolder_, oldFolder_ / "2026" / ".." / "."}) {
    SCOPED_TRACE(same.string());
    choose(same);
    EXPECT_TRUE(root_->dataDirectoryAlert().isEmpty());
    expectUnchanged(before);
  }
  EXPECT_TRUE(fs::is_empty(oldFolder_ / "2026" / "03" / "02" / "09-00-00")) << "no probe was written";
}

TEST_F(DataDirectoryChangeTest, AFolderThatCannotBeUsedIsToldWithItsReasonAndNothingIsStored) {
  const std::string before = settingsText();
  home_.writeFile("notes.txt", "a file");
  const struct {
    std::string chosen;
    std::string text;
  } cases[] = {
      {"Relative/Folder", "Murmelvane cannot save recordings to Relative/Folder: \"Relative/Folder\" is not an absolute path"},
      {(home_.path() / "Missing").string(),
       "Murmelvane cannot save recordings to " + (home_.path() / "Missing").string() + ": No such file or directory"},
      {(home_.path() / "notes.txt").string(),
       "Murmelvane cannot save recordings to " + (home_.path() / "notes.txt").string() + ": Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    choose(fs::path(c.chosen));
    EXPECT_EQ(alert("kind"), "notWritable");
    EXPECT_EQ(alert("title"), "Folder is not writable");
    EXPECT_EQ(alert("text"), c.text);
    press("OK");
    expectUnchanged(before);
  }
}

TEST_F(DataDirectoryChangeTest, AReadOnlyFolderIsNotWritableAndKeepsNoProbe) {
  // A read-only file system that is really read-only, root or not: a volume of this test's own.
  const auto volume = testing::SmallVolume::current();
  if (!volume) {
    std::optional<platform::ProcessResult> child;
    {
      platform::ThreadChecks::ScopedAllowBlockingForTesting parent;
      child = testing::SmallVolume::runCurrentTestInChild(std::uint64_t{1} << 20);
    }
    if (!child) GTEST_SKIP() << "no private namespaces for a read-only volume";
    EXPECT_TRUE(child->succeeded()) << child->standardOutput;
    return;
  }
  const fs::path folder = *volume / "Chosen";
  fs::create_directories(folder);
  ASSERT_EQ(::mount("none", volume->c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
  const std::string before = settingsText();
  choose(folder);
  EXPECT_EQ(alert("kind"), "notWritable");
  EXPECT_EQ(alert("text"), "Murmelvane cannot save recordings to " + folder.string() + ": Read-only file system");
  press("OK");
  expectUnchanged(before);
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(DataDirectoryChangeTest, TheConfirmationExplainsAndOnlyUseNewFolderStoresTheFolder) {
  const Json beforeJson = Json::parse(settingsText());
  const std::string before = settingsText();
  choose(newFolder_);
  EXPECT_EQ(alert("kind"), "confirm");
  EXPECT_EQ(alert("title"), "Existing recordings stay where they are");
  EXPECT_EQ(alert("text"), "New recordings will be saved to:\n" + newFolder_.string() +
                               "\n\nYour existing recordings remain in:\n" + oldFolder_.string() +
                               "\n\nThey will no longer appear in Murmelvane unless you move them into the new "
                               "folder yourself.");
  EXPECT_EQ(root_->dataDirectoryAlert().value("buttons").toStringList(), (QStringList{"Use New Folder", "Cancel"}));
  EXPECT_FALSE(root_->dataDirectoryAlert().value("warning").toBool());
  EXPECT_TRUE(fs::is_empty(newFolder_)) << "the probe was written and deleted";
  press("Cancel");
  expectUnchanged(before);

  // Chosen as "~/…": stored as the folder it names.
  choose(fs::path("~/Elsewhere"));
  ASSERT_EQ(alert("kind"), "confirm");
  press("Use New Folder");
  EXPECT_TRUE(root_->dataDirectoryAlert().isEmpty());
  EXPECT_FALSE(root_->isChangingDataDirectory());
  const std::string stored = fs::canonical(newFolder_).string();
  // The engine's data location reads the stored folder, and every view shows what it holds: the
  // window, the Storage page's blocks and the recorder column alike.
  EXPECT_TRUE(testing::runUntil([&] { return engine_->dataLocation().path() == fs::path(stored); }));
  EXPECT_EQ(root_->dataDirectoryPath().toStdString(), stored);
  for (const char* page : {"model", "dataLocation"}) {
    QObject* model = root_->pageProperties().value(page).value<QObject*>();
    ASSERT_NE(model, nullptr) << page;
    EXPECT_EQ(model->property("dataDirectoryPath").toString().toStdString(), stored) << page;
  }
  Json expected = beforeJson;
  expected["dataDirectory"] = stored;
  EXPECT_EQ(Json::parse(settingsText()), expected) << "only dataDirectory changed";
  // Nothing was moved or copied.
  EXPECT_TRUE(fs::is_directory(oldFolder_ / "2026" / "03" / "02" / "09-00-00"));
  EXPECT_TRUE(fs::is_empty(newFolder_));
}

TEST_F(DataDirectoryChangeTest, ASettingsFileThatCannotBeRewrittenIsToldAndTheShownPathStays) {
  choose(newFolder_);
  ASSERT_EQ(alert("kind"), "confirm");
  // The file turns into something that is not an object before the change is confirmed.
  writeSettingsText("[\"not\", \"an object\"]");
  press("Use New Folder");
  EXPECT_EQ(alert("kind"), "storeFailed");
  EXPECT_EQ(alert("title"), "Data folder not changed");
  EXPECT_EQ(alert("text"),
            "Murmelvane could not save the new data folder in settings.json: Existing settings.json is not a JSON object.");
  EXPECT_EQ(root_->dataDirectoryPath().toStdString(), oldFolder_.string());
  press("OK");
  EXPECT_FALSE(root_->isChangingDataDirectory());
  EXPECT_EQ(settingsText(), "[\"not\", \"an object\"]");
  EXPECT_EQ(root_->dataDirectoryPath().toStdString(), oldFolder_.string());
}

}  // namespace
}  // namespace murmelvane::app
