// label: ui
// The engine's end while background work waits for the shared workers: every page and service that
// starts such work starts it while all the workers are held, the engine ends, the workers go on. The
// end waits for the work within its deadline, or, past it, leaves the services in place for it:
// either way the work finds what it uses (no crash, no read of freed memory under the sanitizers,
// no worker left waiting for ever).
// Before Qt's headers: the fake backend has a member named emit.
#include "app/root/ApplicationEngine.h"
#include "support/FakeCaptureBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "app/coordinator/AppCoordinator.h"
#include "app/onboarding/OnboardingFlowModel.h"
#include "app/onboarding/SetupModel.h"
#include "app/recaps/RecapsPageModel.h"
#include "app/settings/AdvancedSettingsModel.h"
#include "app/settings/AutomationSettingsModel.h"
#include "app/settings/CalendarSettingsModel.h"
#include "app/shell/SettingsRootModel.h"
#include "app/state/OpenAIKeyModel.h"
#include "app/state/RecapLibrary.h"
#include "app/state/UiContext.h"
#include "app/support/QtTestLoop.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/session/CaptureEventEntry.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Tasks.h"
#include "platform/ThreadChecks.h"
#include "support/FakeHttpServer.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every shared worker, held on a gate of its own: what is given to the workers meanwhile waits in
// their queue, in order.
class HeldWorkers {
 public:
  HeldWorkers() {
    for (unsigned i = 0; i < platform::Tasks::poolSize(); ++i) hold();
    waitUntilHolding(platform::Tasks::poolSize());
  }
  ~HeldWorkers() {
    releaseAll();
    for (const auto& handle : holders_) handle.wait();
  }

  // One worker runs what was queued so far and is then held again; what that work posted to the main
  // thread is answered, so a next step it starts is queued in turn.
  void letQueuedWorkThrough() {
    const unsigned held = platform::Tasks::poolSize();
    hold();
    {
      std::lock_guard lock(mutex_);
      ++tickets_;
    }
    changed_.notify_all();
    waitUntilHolding(held);
    platform::MainThread::pump();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

  void releaseAll() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  void hold() {
    holders_.push_back(platform::Tasks::run([this](std::stop_token) {
      std::unique_lock lock(mutex_);
      ++holding_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_ || tickets_ > 0; });
      if (!released_) --tickets_;
      --holding_;
      changed_.notify_all();
    }));
  }
  void waitUntilHolding(unsigned count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return holding_ == count && tickets_ == 0; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned holding_ = 0;  // guarded by mutex_, as are the two below
  unsigned tickets_ = 0;
  bool released_ = false;
  std::vector<platform::Tasks::Handle> holders_;
};

// Returns once every task given to the shared workers before it has returned: it needs every worker
// at once.
void waitForEveryWorker() {
  HeldWorkers all;
}

class EngineEndWithQueuedWorkTest;

// One page or service that starts background work. `prepare` runs while the workers are free (a
// page made and its session chosen) and returns what starts the work, which holds what it needs
// until the engine's end begins; `didItsWork`, when given, tells the work's mark once it ran.
struct QueuedWork {
  const char* name;
  std::function<std::function<void(HeldWorkers&)>(EngineEndWithQueuedWorkTest&, UiContext&)> prepare;
  std::function<bool(EngineEndWithQueuedWorkTest&)> didItsWork;
  // How the log names the work when the end gives up on it.
  const char* overranAs = "(work other than processing)";
};

enum class Ending { waitedFor, overran };

class EngineEndWithQueuedWorkTest : public ::testing::TestWithParam<std::tuple<QueuedWork, Ending>> {
 public:
  fs::path data() const { return home_.path() / "Recordings"; }
  ApplicationEngine& engine() { return *engine_; }

  fs::path session(const fs::path& relative, const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path folder = data() / relative;
    fs::create_directories(folder);
    for (const auto& [name, contents] : files) testing::writeFile(folder / name, contents);
    return folder;
  }

 protected:
  void SetUp() override {
    testing::qtApplication();
    home_.writeFile(".config/murmelvane-app/settings.json",
                    platform::Json{{"dataDirectory", data().string()}}.dump());
    backend_->setDevices({testing::FakeCaptureBackend::device("mic", 1, "Microphone", true)});
    backend_->setDefaultInput("mic");
  }

  testing::TemporaryHome home_;
  testing::FakeHttpServer updates_;
  testing::ScopedEnvironment updateHost_{MeetTalkingClassConfig::baseURLVariable, updates_.baseURL()};
  std::shared_ptr<testing::FakeCaptureBackend> backend_ = std::make_shared<testing::FakeCaptureBackend>();
  std::unique_ptr<ApplicationEngine> engine_;
  // The engine runs on the GUI thread: nothing the views reach may block it.
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;
};

// The Recaps page over the engine, its library read and its first session chosen.
std::shared_ptr<RecapsPageModel> shownRecapsPage(UiContext& context) {
  auto page = std::make_shared<RecapsPageModel>(&context);
  const int generation = page->library().reloadGeneration();
  page->pageShown();
  EXPECT_TRUE(testing::runUntil([&] { return page->library().reloadGeneration() > generation; }));
  EXPECT_TRUE(testing::runUntil([&] { return !page->detail()->isLoadingSelectedSummary() && !page->detail()->isLoading(); }));
  EXPECT_TRUE(page->detail()->selectedSession().has_value());
  return page;
}

const std::string failedUpload = R"({"cloudSync": {"status": "FAILED", "error": "Token expired",
    "destinationURL": "https://drive.google.com/drive/folders/abc"}})";

const std::vector<QueuedWork> queuedWork = {
    {"TheOpenAIKeysReading",
     [](EngineEndWithQueuedWorkTest&, UiContext& context) {
       // As a page asks for it when it comes up.
       return [&context](HeldWorkers&) { context.openAIKey()->reload(); };
     },
     {}},
    {"TheRecapsPagesDriveRetry",
     [](EngineEndWithQueuedWorkTest& test, UiContext& context) {
       test.session("2025/03/04/10-00 - Standup",
                    {{"recap.md", "# Standup"}, {"metadata.json", failedUpload}});
       return [page = shownRecapsPage(context)](HeldWorkers&) { page->actions()->retryDriveUpload(); };
     },
     {}},
    {"ThePeopleEditorsDirectoryRead",
     [](EngineEndWithQueuedWorkTest& test, UiContext& context) {
       test.session("2025/03/04/10-00 - Standup", {{"recap.md", "# Standup"}});
       return [page = shownRecapsPage(context)](HeldWorkers&) { page->actions()->openPeopleEditor(); };
     },
     {}},
    {"TheAdvancedPagesDiagnosticsExport",
     [](EngineEndWithQueuedWorkTest& test, UiContext& context) {
       fs::create_directories(test.data());
       auto settings = std::make_shared<SettingsRootModel>(&context);
       auto dependencies = AdvancedSettingsModel::dependencies(context, *settings);
       dependencies.chooseExportDestination = [target = test.data() / "bundle.zip"](const QString&) {
         return std::optional<fs::path>(target);
       };
       dependencies.revealFile = [](const fs::path&) {};
       auto page = std::make_shared<AdvancedSettingsModel>(std::move(dependencies));
       return [settings, page](HeldWorkers&) { page->exportRedactedDiagnostics(); };
     },
     [](EngineEndWithQueuedWorkTest& test) { return fs::exists(test.data() / "bundle.zip"); }},
    {"TheInterruptedSessionRecoverysCaptureEvents",
     [](EngineEndWithQueuedWorkTest& test, UiContext&) {
       // A quit cut the recording before its header was written: the recovery repairs the header
       // and writes that down as a capture event.
       const fs::path folder = test.data() / "2025/03/04/10-00 - Cut";
       fs::create_directories(folder);
       const fs::path audio = folder / "recording.wav";
       testing::writeWav(audio, testing::tone(2, 0.3f), 16000);
       {
         std::fstream header(audio, std::ios::in | std::ios::out | std::ios::binary);
         const char zero[4] = {0, 0, 0, 0};
         header.seekp(40);
         header.write(zero, 4);
       }
       fs::last_write_time(audio, fs::file_time_type::clock::now() - 1h);
       fs::last_write_time(folder, fs::file_time_type::clock::now() - 1h);
       return [&test](HeldWorkers& held) {
         test.engine().coordinator().recoverInterruptedSessions();
         // The search for the session runs; the repair it hands on waits for the workers.
         held.letQueuedWorkThrough();
       };
     },
     [](EngineEndWithQueuedWorkTest& test) {
       const auto events = CaptureEventEntry::readAll(test.data() / "2025/03/04/10-00 - Cut");
       return std::any_of(events.begin(), events.end(),
                          [](const auto& event) { return event.kind == "wav-repaired"; });
     }},
    {"TheLaunchsWork",
     [](EngineEndWithQueuedWorkTest& test, UiContext&) {
       return [&test](HeldWorkers& held) {
         test.engine().start();
         // The launch's first steps run; the ones they hand on wait for the workers.
         held.letQueuedWorkThrough();
       };
     },
     {}},
    {"TheRecapsPagesLibraryScan",
     [](EngineEndWithQueuedWorkTest& test, UiContext& context) {
       test.session("2025/03/04/10-00 - Standup", {{"recap.md", "# Standup"}});
       return [page = std::make_shared<RecapsPageModel>(&context)](HeldWorkers&) { page->pageShown(); };
     },
     {}},
    {"TheSettingsWindowsToolStatus",
     [](EngineEndWithQueuedWorkTest&, UiContext& context) {
       return [root = std::make_shared<SettingsRootModel>(&context)](HeldWorkers&) { root->shown(); };
     },
     {}},
    {"TheSetupPagesReads",
     [](EngineEndWithQueuedWorkTest&, UiContext& context) {
       return [page = std::make_shared<SetupModel>(&context)](HeldWorkers&) { page->pageShown(); };
     },
     {}},
    {"TheCalendarPagesClientRead",
     [](EngineEndWithQueuedWorkTest&, UiContext& context) {
       return [&context](HeldWorkers&) { CalendarSettingsModel page(&context); };
     },
     {}},
    {"TheAutomationsPagesHistory",
     [](EngineEndWithQueuedWorkTest&, UiContext& context) {
       return [page = std::make_shared<AutomationSettingsModel>(&context)](HeldWorkers&) { page->pageShown(); };
     },
     {}},
    {"TheOnboardingsAgentSearch",
     [](EngineEndWithQueuedWorkTest&, UiContext& context) {
       return [&context](HeldWorkers&) { OnboardingFlowModel flow(&context); };
     },
     {}},
    {"TheProcessingOfASession",
     [](EngineEndWithQueuedWorkTest& test, UiContext&) {
       const fs::path folder = test.session("2025/03/04/09-00-00", {});
       testing::writeWav(folder / "recording.wav", testing::tone(2, 0.3f), 16000);
       return [&test, wav = folder / "recording.wav"](HeldWorkers&) {
         test.engine().coordinator().processing().handOffAudioOnly(
             wav, {wav, std::chrono::system_clock::now(), nullptr, 2});
       };
     },
     {},
     "(the processing of "},
    {"TheWhisperModelsCheck",
     [](EngineEndWithQueuedWorkTest& test, UiContext&) {
       return [&test](HeldWorkers&) { test.engine().whisper().refreshDownloadedModels(true, [] {}); };
     },
     {}},
};

TEST_P(EngineEndWithQueuedWorkTest, TheWorkFindsWhatItUsesAsTheEngineEnds) {
  const auto& [work, ending] = GetParam();
  ApplicationEngine::Options options;
  options.captureBackend = backend_;
  options.useDisplayKeys = false;
  options.refreshCalendar = false;
  options.processingStopWait = ending == Ending::waitedFor ? 60s : 20ms;
  bool servicesLeft = false;
  options.servicesLeftRunning = [&servicesLeft] { servicesLeft = true; };
  const fs::path logFile = home_.path() / "app.log";
  platform::Log::setLogFile(logFile);
  engine_ = std::make_unique<ApplicationEngine>(options);
  auto context = std::make_unique<UiContext>(engine_->uiObjects());
  auto start = work.prepare(*this, *context);
  waitForEveryWorker();
  {
    HeldWorkers held;
    start(held);
    // The pages go first, as the windows do at quit.
    start = nullptr;
    context.reset();
    // Waited for: the workers go on once the end waits for them, answering the main thread
    // meanwhile. Overran: they go on only once the end has given up on them.
    if (ending == Ending::waitedFor) platform::MainThread::post([&held] { held.releaseAll(); });
    engine_.reset();
  }
  EXPECT_EQ(servicesLeft, ending == Ending::overran);
  platform::Log::setLogFile({});
  // An end that gives up says on what.
  const std::string log = testing::readFile(logFile);
  const std::string gaveUp = "Background work did not stop within 0s of the quit ";
  if (ending == Ending::overran) {
    EXPECT_NE(log.find(gaveUp + work.overranAs), std::string::npos) << log;
  } else {
    EXPECT_EQ(log.find("Background work did not stop"), std::string::npos) << log;
  }
  waitForEveryWorker();
  if (work.didItsWork) {
    EXPECT_TRUE(work.didItsWork(*this));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPageAndService, EngineEndWithQueuedWorkTest,
                         ::testing::Combine(::testing::ValuesIn(queuedWork),
                                            ::testing::Values(Ending::waitedFor, Ending::overran)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Ending::waitedFor ? "_WaitedFor" : "_Overran");
                         });

}  // namespace
}  // namespace murmelvane::app
