// label: ui
// shares: notification-service
// The application started on what a user's machine may hold: a damaged settings or preferences file
// never stops the launch (it is told once, the application runs on the defaults and the file is left
// as it is); a cut session is transcribed at launch with a model that is on disk but that the
// preferences do not name yet; and a quit while such a session is being transcribed ends the
// application at once, without waiting out the decode, with the audio kept for the next launch.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/notifications/FreedesktopNotifier.h"
#include "app/support/DBusMock.h"
#include "core/session/SessionFileNames.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "murmelvane/Version.h"
#include "platform/Json.h"
#include "platform/Process.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/BackgroundApp.h"
#include "support/FakeHttpServer.h"
#include "support/PrivateXServer.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;

// The application as a child process on its own thread; the test looks at what it leaves and
// tells it to quit (SIGTERM) as a logout does.
class RunningApp {
 public:
  RunningApp() {
    options_.executable = MURMELVANE_APP_PATH;
    options_.onStdout = [this](std::string_view chunk) {
      std::lock_guard lock(mutex_);
      output_.append(chunk);
    };
    options_.onStderr = options_.onStdout;
    // Guards only: a run that hangs ends in a failure instead of a hanging test. The grace is longer
    // than the engine's own wait for processing, so a quit that waits it out is seen as such.
    options_.timeout = 240s;
    options_.terminationGrace = 90s;
    runner_ = std::thread([this] {
      result_ = platform::Process::run(options_, quit_.get_token());
      exited_ = true;
    });
  }
  ~RunningApp() {
    quit_.request_stop();
    if (runner_.joinable()) runner_.join();
  }

  std::string output() const {
    std::lock_guard lock(mutex_);
    return output_;
  }
  bool started() const {
    return output().find(std::string("[App] Murmelvane ") + build::version + " started\n") !=
           std::string::npos;
  }
  bool exited() const { return exited_; }

  // SIGTERM, then the end of the process.
  platform::ProcessResult quit() {
    quit_.request_stop();
    runner_.join();
    return result_;
  }

  // The CPU time the application has used so far, in seconds (0 before it runs).
  double cpuSeconds() const {
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
      std::ifstream stat(it->path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const auto close = line.rfind(')');
      const auto open = line.find('(');
      if (close == std::string::npos || open == std::string::npos) continue;
      if (line.substr(open + 1, close - open - 1) != "murmelvane-app") continue;
      std::istringstream fields(line.substr(close + 2));
      std::vector<std::string> values;
      for (std::string value; fields >> value;) values.push_back(value);
      // After the name: state, ppid, …; utime and stime are the 12th and 13th of these.
      if (values.size() < 13 || std::stol(values[1]) != ::getpid()) continue;
      return static_cast<double>(std::stoll(values[11]) + std::stoll(values[12])) /
             static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    return 0;
  }

 private:
  platform::ProcessOptions options_;
  std::stop_source quit_;
  std::thread runner_;
  platform::ProcessResult result_;
  std::atomic<bool> exited_ = false;
  mutable std::mutex mutex_;
  std::string output_;
};

// Polls `done` until it holds or the time is up; returns done().
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// A session file under `root` by its kind's name, also in the titled form processing gives it
// ("<prefix>.transcript.md").
std::optional<fs::path> find(const fs::path& root, const std::string& name) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const std::string file = it->path().filename().string();
    if (file == name || file.ends_with("." + name)) return it->path();
  }
  return std::nullopt;
}

class AppLaunchOnUserFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::ensureCoreApplication(); }

  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    ASSERT_TRUE(notifications_.start());
  }

  // The default data folder: a damaged settings file leaves the application there.
  fs::path data() const { return home_.path() / "Documents/Murmelvane-App"; }
  fs::path settingsFile() const { return home_.path() / ".config/murmelvane-app/settings.json"; }
  fs::path preferencesFile() const {
    return home_.path() / ".config/murmelvane-app/preferences/murmelvane.murmelvane.json";
  }

  // A session cut before its processing: a recording of `seconds` of sound, last written a minute
  // ago, as a killed run leaves it.
  fs::path cutSession(double seconds) const {
    const fs::path folder = data() / "2026/12/14/09-00-00";
    fs::create_directories(folder);
    testing::writeWav(folder / "recording.wav", testing::tone(seconds, 0.4f, 220), 16000);
    const auto minuteAgo = fs::file_time_type::clock::now() - 1min;
    fs::last_write_time(folder / "recording.wav", minuteAgo);
    fs::last_write_time(folder, minuteAgo);
    return folder;
  }

  // The fixture model in its folder, under a catalogue that pins it; the preferences name none.
  void tinyModelOnDisk() {
    const fs::path model =
        platform::WhisperModelStore::modelFolder(data() / "whisper-models", "openai_whisper-tiny");
    fs::create_directories(model);
    fs::copy_file(testing::tinyWhisperModelPath(), model / "ggml-tiny.bin");
    const auto sha1 = platform::WhisperModelStore::sha1OfFile(testing::tinyWhisperModelPath());
    const Json catalogue = {{"files", {{"ggml-tiny.bin", {{"sha1", *sha1}}}}}};
    catalogue_.emplace(platform::WhisperModelCatalogue::overrideVariable,
                       home_.writeFile("catalogue.json", catalogue.dump()).string());
  }

  std::vector<std::pair<std::string, std::string>> notices() const {
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& call : notifications_.methodCalls(FreedesktopNotifier::objectPath, "Notify")) {
      shown.emplace_back(call.at(3).toString().toStdString(), call.at(4).toString().toStdString());
    }
    return shown;
  }
  int noticesTitled(const std::string& title) const {
    int count = 0;
    for (const auto& [shownTitle, body] : notices()) count += shownTitle == title ? 1 : 0;
    return count;
  }

  // Whether processing of the cut session came to an end, whichever way.
  bool sessionSettled() const {
    return find(data(), SessionFileNames::processingComplete) ||
           find(data(), SessionFileNames::error);
  }

  testing::TemporaryHome home_;
  testing::ScopedEnvironment platform_{"QT_QPA_PLATFORM", "offscreen"};
  testing::FakeHttpServer updates_;
  testing::ScopedEnvironment updateHost_{MeetTalkingClassConfig::baseURLVariable, updates_.baseURL()};
  std::optional<testing::ScopedEnvironment> catalogue_;
  testing::DBusMockServer notifications_{"notification_daemon", FreedesktopNotifier::serviceName};
};

// --- damaged files ------------------------------------------------------------------------------

std::string overSizeLimit() {
  return "{\"dataDirectory\": \"" + std::string((std::size_t{32} << 20) + 1, 'a') + "\"}";
}

struct DamagedFile {
  const char* name;
  bool isSettings;  // settings.json, else the application's preferences
  std::string contents;
  bool asFolder = false;
  // Larger than the settings reader takes: made by the test that uses it, since every start of the
  // test program builds the parameters.
  bool tooLarge = false;
};

std::string describe(const ::testing::TestParamInfo<DamagedFile>& info) {
  return info.param.name;
}

class AppLaunchOnDamagedFileTest : public AppLaunchOnUserFilesTest,
                                   public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(AppLaunchOnDamagedFileTest, StartsOnTheDefaultsTellsOnceAndLeavesTheFileAsItIs) {
  testing::PrivateXServer x;  // with a display, the shortcuts are read (and once were migrated)
  MURMELVANE_NEEDS_SESSION_SERVICE(x.isRunning(), "Xvfb");
  testing::ScopedEnvironment display("DISPLAY", x.displayName());
  const DamagedFile& damaged = GetParam();
  const std::string contents = damaged.tooLarge ? overSizeLimit() : damaged.contents;
  const fs::path file = damaged.isSettings ? settingsFile() : preferencesFile();
  fs::create_directories(file.parent_path());
  if (damaged.asFolder) {
    fs::create_directories(file / "inside");
  } else {
    testing::writeFile(file, contents);
  }
  // A cut session in the default folder: the launch's sweep gets to it only past the settings.
  cutSession(6);

  RunningApp app;
  ASSERT_TRUE(eventually([&] { return app.started() || app.exited(); })) << app.output();
  const std::string title = damaged.isSettings ? "Settings Not Read" : "Preferences Not Read";
  EXPECT_TRUE(eventually([&] { return noticesTitled(title) > 0 || app.exited(); })) << app.output();
  EXPECT_TRUE(eventually([&] { return sessionSettled() || app.exited(); })) << app.output();
  ASSERT_FALSE(app.exited()) << "the application ended on the damaged file:\n" << app.output();
  const auto result = app.quit();

  EXPECT_EQ(result.terminatingSignal, std::nullopt) << result.combinedOutput();
  EXPECT_EQ(result.exitStatus, 0) << result.combinedOutput();
  EXPECT_EQ(noticesTitled(title), 1);
  for (const auto& [shownTitle, body] : notices()) {
    if (shownTitle != title) continue;
    EXPECT_NE(body.find(file.string()), std::string::npos) << body;
    EXPECT_NE(body.find("leaves the file as it is"), std::string::npos) << body;
  }
  if (damaged.asFolder) {
    EXPECT_TRUE(fs::is_directory(file / "inside"));
  } else {
    EXPECT_TRUE(testing::readFile(file) == contents) << "the damaged file was changed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AppLaunchOnDamagedFileTest,
    ::testing::Values(DamagedFile{"SettingsCutShort", true, R"({"dataDirectory": "/srv/rec", "categ)"},
                      DamagedFile{"SettingsList", true, R"([{"dataDirectory": "/srv/rec"}])"},
                      DamagedFile{"SettingsText", true, R"("settings")"},
                      DamagedFile{"SettingsNumber", true, "42"}, DamagedFile{"SettingsNull", true, "null"},
                      DamagedFile{"SettingsBinary", true, "\x01\x02\xff\xfe\x00z"},
                      DamagedFile{"SettingsDataDirectoryNumber", true, R"({"dataDirectory": 7})"},
                      DamagedFile{"SettingsCategoriesObject", true, R"({"categories": {"work": 1}})"},
                      DamagedFile{"SettingsActiveCategoryNumber", true, R"({"activeCategory": 1})"},
                      DamagedFile{"SettingsRetentionText", true, R"({"retentionPolicy": "forever"})"},
                      DamagedFile{"SettingsCloudSyncList", true, R"({"cloudSync": []})"},
                      DamagedFile{"SettingsOverSizeLimit", true, "", false, true},
                      DamagedFile{"SettingsFolder", true, "", true},
                      DamagedFile{"PreferencesEmpty", false, ""},
                      DamagedFile{"PreferencesCutShort", false, R"({"processing_mode": "whi)"},
                      DamagedFile{"PreferencesList", false, "[]"},
                      DamagedFile{"PreferencesText", false, R"("x")"},
                      DamagedFile{"PreferencesNull", false, "null"},
                      DamagedFile{"PreferencesBinary", false, std::string("\x00\x01\x02\xff", 4)},
                      DamagedFile{"PreferencesFolder", false, "", true}),
    describe);

// --- a cut session at launch --------------------------------------------------------------------

TEST_F(AppLaunchOnUserFilesTest, ACutSessionIsTranscribedWithAModelThePreferencesDoNotNameYet) {
  tinyModelOnDisk();
  home_.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json",
                  Json{{"processing_mode", "whisper"}}.dump());
  cutSession(6);

  RunningApp app;
  ASSERT_TRUE(eventually([&] { return app.started() || app.exited(); })) << app.output();
  ASSERT_TRUE(eventually([&] { return sessionSettled() || app.exited(); }, 240s)) << app.output();
  const auto result = app.quit();
  EXPECT_EQ(result.exitStatus, 0) << result.combinedOutput();

  // The sweep found the model the launch's preload found: a transcript, not audio only.
  EXPECT_EQ(noticesTitled("Whisper Model Missing"), 0);
  const auto failure = find(data(), SessionFileNames::error);
  EXPECT_TRUE(find(data(), "transcript.md"))
      << (failure ? testing::readFile(*failure) : std::string()) << result.combinedOutput();
  const auto warning = find(data(), "warning.txt");
  if (warning) {
    EXPECT_EQ(testing::readFile(*warning).find("model"), std::string::npos);
  }
}

TEST_F(AppLaunchOnUserFilesTest, AQuitDuringTheTranscriptionEndsAtOnceAndKeepsTheAudio) {
  tinyModelOnDisk();
  home_.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json",
                  Json{{"processing_mode", "whisper"}}.dump());
  // Ten minutes of sound: decoding it takes far longer than the test waits for it.
  cutSession(600);

  RunningApp app;
  ASSERT_TRUE(eventually([&] { return app.started() || app.exited(); })) << app.output();
  // The run's checkpoint of the metadata comes right before the transcription; from then on the
  // application computes without pause only while it decodes.
  ASSERT_TRUE(eventually([&] { return find(data(), "metadata.json") || app.exited(); }, 240s))
      << app.output();
  const double before = app.cpuSeconds();
  ASSERT_TRUE(eventually([&] { return app.cpuSeconds() > before + 3 || app.exited(); }, 240s))
      << app.output();
  ASSERT_FALSE(app.exited()) << app.output();

  const auto result = app.quit();
  EXPECT_EQ(result.terminatingSignal, std::nullopt) << result.combinedOutput();
  EXPECT_EQ(result.exitStatus, 0) << result.combinedOutput();
  // The stop reached the decode: the engine did not have to give up waiting for it.
  EXPECT_EQ(result.combinedOutput().find("processing still running"), std::string::npos)
      << result.combinedOutput();
  EXPECT_NE(result.combinedOutput().find("[App] Murmelvane stopped"), std::string::npos)
      << result.combinedOutput();

  // The audio stays (the recording, or the checked M4A made from it), with no mark of an end or a
  // failure, so the next launch's sweep processes it again.
  EXPECT_TRUE(find(data(), "recording.wav") || find(data(), "recording.m4a"));
  EXPECT_FALSE(find(data(), SessionFileNames::processingComplete));
  EXPECT_FALSE(find(data(), SessionFileNames::error));
  EXPECT_FALSE(find(data(), "transcript.md"));
}

}  // namespace
}  // namespace murmelvane::app

namespace murmelvane::app {
namespace {

// --- the other program ---------------------------------------------------------------------------

// The tool transcribes the cut session in another language while the launch's processing comes to
// it: the processing waits, then keeps what the tool wrote (its transcript and the record of its
// transcription) and finishes the session from there, never transcribing it again.
TEST_F(AppLaunchOnUserFilesTest, WhatTheToolTranscribedWhileTheLaunchWaitedIsKept) {
  tinyModelOnDisk();
  home_.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json",
                  Json{{"processing_mode", "whisper"}, {"whisper_language", "en"}}.dump());
  // Long enough that the tool is still transcribing when it is stopped below.
  const fs::path folder = cutSession(60);

  // The tool holds the session from its start; stopped there, it holds it until it is let go on.
  testing::BackgroundApp tool({"transcribe", "2026/12/14/09-00-00", "--model", "tiny", "-l", "de", "--json"},
                              MURMELVANE_CLI_PATH);
  ASSERT_TRUE(tool.waitFor("transcribe_start")) << tool.standardError();
  ASSERT_GT(tool.pid(), 0);
  // Stopped only once it has written the preferences it writes before it decodes (the model's
  // place, its own domain's last): stopped in the middle of such a write, it would hold the
  // preferences' lock, and the application could not even start.
  const fs::path toolPreferences = preferencesFile().parent_path() / "murmelvane-cli.json";
  ASSERT_TRUE(eventually([&] {
    return (fs::exists(toolPreferences) &&
            testing::readFile(toolPreferences).find("whisper_model_paths") != std::string::npos) ||
           !tool.isRunning();
  })) << tool.standardError();
  ::kill(tool.pid(), SIGSTOP);

  RunningApp app;
  const std::string waiting = "Waiting for 09-00-00: murmelvane transcribe is transcribing it";
  const bool waited =
      eventually([&] { return app.output().find(waiting) != std::string::npos || app.exited(); });
  ::kill(tool.pid(), SIGCONT);
  ASSERT_TRUE(waited) << app.output();
  ASSERT_TRUE(tool.waitForExit(240s));
  EXPECT_EQ(tool.result().exitStatus, 0) << tool.standardError();
  ASSERT_TRUE(eventually([&] { return sessionSettled() || app.exited(); }, 240s)) << app.output();
  const auto result = app.quit();
  EXPECT_EQ(result.exitStatus, 0) << result.combinedOutput();

  EXPECT_FALSE(find(data(), SessionFileNames::error)) << result.combinedOutput();
  const auto transcript = find(data(), "transcript.md");
  ASSERT_TRUE(transcript) << result.combinedOutput();
  const std::string text = testing::readFile(*transcript);
  // The tool's document, in the language it was asked for.
  EXPECT_NE(text.find("**Requested Language:** de\n"), std::string::npos) << text;
  EXPECT_NE(text.find("**Model ID:** openai_whisper-tiny\n"), std::string::npos) << text;
  const auto metadata = find(data(), "metadata.json");
  ASSERT_TRUE(metadata);
  const Json record = platform::JsonFile::parse(testing::readFile(*metadata));
  EXPECT_EQ(record["whisper"].value("requestedLanguage", ""), "de") << record.dump(2);
  EXPECT_NE(result.combinedOutput().find("was transcribed by another program meanwhile"), std::string::npos)
      << result.combinedOutput();
  EXPECT_TRUE(find(data(), "recording.m4a")) << "the rest of the processing went on";
  (void)folder;
}

// A FIFO at the session's hold, locked as a trap would be, neither holds the processing nor the
// quit: the session is processed without a hold, the log says why, and TERM ends the application.
TEST_F(AppLaunchOnUserFilesTest, AFifoAtTheSessionsHoldHoldsNeitherTheProcessingNorTheQuit) {
  tinyModelOnDisk();
  home_.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json",
                  Json{{"processing_mode", "whisper"}}.dump());
  const fs::path folder = cutSession(6);
  const fs::path hold = folder / ".session.hold";
  ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
  const int trap = ::open(hold.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(trap, 0);
  ASSERT_EQ(::flock(trap, LOCK_EX), 0);

  RunningApp app;
  ASSERT_TRUE(eventually([&] { return sessionSettled() || app.exited(); }, 240s)) << app.output();
  const auto start = std::chrono::steady_clock::now();
  const auto result = app.quit();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << result.combinedOutput();
  ::close(trap);
  EXPECT_EQ(result.terminatingSignal, std::nullopt) << result.combinedOutput();
  EXPECT_EQ(result.exitStatus, 0) << result.combinedOutput();
  EXPECT_NE(result.combinedOutput().find("without holding it"), std::string::npos) << result.combinedOutput();
  EXPECT_NE(result.combinedOutput().find("not a regular file"), std::string::npos) << result.combinedOutput();
  EXPECT_TRUE(find(data(), "transcript.md")) << result.combinedOutput();
}

}  // namespace
}  // namespace murmelvane::app
