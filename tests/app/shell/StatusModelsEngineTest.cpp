// label: integration
// The tray's models over the real engine: the alarm centre's problems reach the menu's problem item
// and the icon (a critical one blinking every 0.6 s until acknowledged), the menu's choices store
// the processing mode and make a folder active by its slug, the menu, the Recording page and the
// engine read one processing mode, and discarding with nothing being recorded shows no alert.
#include <gtest/gtest.h>

#include <QQmlEngine>

#include "app/alarms/RecordingAlarmCenter.h"
#include "app/categories/CategoryManager.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/kit/NonModalAlert.h"
#include "app/root/ApplicationEngine.h"
#include "app/settings/RecordingEngineSettingsModel.h"
#include "app/shell/StatusItemModel.h"
#include "app/shell/StatusMenuModel.h"
#include "app/state/RecorderChoices.h"
#include "app/transcription/WhisperServiceModel.h"
#include "app/support/QtTestLoop.h"
#include "core/alarms/RecordingAlarmCode.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "platform/ThreadChecks.h"
#include "support/FakeHttpServer.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

class StatusModelsEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(pulse_.isRunning(), "PulseAudio");
    testing::qtApplication();
    home_.writeFile(".config/murmelvane-app/settings.json",
                    platform::Json{{"dataDirectory", (home_.path() / "Recordings").string()},
                                   {"categories", {{{"slug", "client-work"}, {"name", "Client Work"}}}}}
                        .dump());
    engine_ = std::make_unique<ApplicationEngine>();
    engine_->categories().reload();
    StatusMenuModel::Sources sources;
    sources.coordinator = &engine_->coordinator();
    sources.dictation = &engine_->dictation();
    sources.categories = &engine_->categories();
    sources.calendar = &engine_->calendar();
    sources.alarmCenter = &engine_->alarmCenter();
    sources.preferences = &engine_->preferences();
    sources.preferencesModel = &engine_->preferencesModel();
    sources.choices = &engine_->recorderChoices();
    menu_ = std::make_unique<StatusMenuModel>(sources, StatusMenuModel::Hooks{});
    item_ = std::make_unique<StatusItemModel>(StatusItemModel::Sources{
        &engine_->coordinator(), &engine_->dictation(), &engine_->calendar(), &engine_->alarmCenter()});
  }
  void TearDown() override {
    item_.reset();
    menu_.reset();
    engine_.reset();
    testing::runUntil([] { return false; }, 50);
  }

  void present(std::vector<ActiveRecordingAlarm> alarms) {
    RecordingAlarmSnapshot snapshot;
    snapshot.alarms = std::move(alarms);
    snapshot.isRecording = true;
    engine_->alarmCenter().present(snapshot, std::nullopt);
  }

  testing::PrivatePulseAudio pulse_;
  testing::TemporaryHome home_;
  testing::FakeHttpServer updates_;
  testing::ScopedEnvironment updateHost_{MeetTalkingClassConfig::baseURLVariable, updates_.baseURL()};
  std::unique_ptr<ApplicationEngine> engine_;
  std::unique_ptr<StatusMenuModel> menu_;
  std::unique_ptr<StatusItemModel> item_;
  // The tray's models and the engine run on the GUI thread: nothing they do there may block.
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;
};

TEST_F(StatusModelsEngineTest, AlarmsReachTheProblemItemAndTheIconBlinksUntilAcknowledged) {
  ActiveRecordingAlarm critical;
  critical.code = RecordingAlarmCode::microphoneStalled;
  critical.severity = RecordingAlarmSeverity::critical;
  ActiveRecordingAlarm warning;
  warning.code = RecordingAlarmCode::audioDropped;
  present({critical, warning});

  const auto* problem = findStatusMenuEntry(menu_->entries(), recordingProblemTag);
  ASSERT_NE(problem, nullptr);
  EXPECT_TRUE(problem->visible);
  EXPECT_EQ(problem->title, std::string(recordingAlarmTitle(critical.code)) + " (+1 more)…");
  EXPECT_EQ(item_->look().symbol, "exclamationmark.triangle.fill");
  EXPECT_EQ(item_->look().toolTip, "Recording problem: " + std::string(recordingAlarmTitle(critical.code)));
  EXPECT_TRUE(item_->isBlinking());
  EXPECT_EQ(item_->look().tint, StatusItemLook::Tint::red);
  item_->tick();
  EXPECT_EQ(item_->look().tint, StatusItemLook::Tint::none);
  item_->tick();
  EXPECT_EQ(item_->look().tint, StatusItemLook::Tint::red);

  critical.acknowledged = true;
  present({critical});
  EXPECT_FALSE(item_->isBlinking()) << "acknowledged: steady";
  EXPECT_EQ(item_->look().tint, StatusItemLook::Tint::red);

  present({});
  EXPECT_FALSE(findStatusMenuEntry(menu_->entries(), recordingProblemTag)->visible);
  EXPECT_EQ(item_->look().symbol, "waveform");
  EXPECT_EQ(item_->look().tint, StatusItemLook::Tint::none);
  EXPECT_EQ(item_->look().toolTip, std::nullopt);
}

TEST_F(StatusModelsEngineTest, ChoicesStoreTheModeAndActivateTheFolderBySlug) {
  menu_->trigger("setProcessingMode", "whisper");
  EXPECT_EQ(engine_->preferences().stringValue("processing_mode"), "whisper");
  bool languageShown = false;
  for (const auto& entry : menu_->entries()) languageShown |= entry.title == "Whisper Language";
  EXPECT_TRUE(languageShown) << "the menu was rebuilt with the new mode";
  menu_->trigger("setProcessingMode", "nonsense");
  EXPECT_EQ(engine_->preferences().stringValue("processing_mode"), "whisper") << "an unknown mode is refused";

  menu_->trigger("setCategory", "Client Work");
  ASSERT_TRUE(testing::runUntil([&] { return engine_->categories().activeCategorySlug() == "client-work"; }));
  ASSERT_TRUE(testing::runUntil([&] {
    for (const auto& entry : menu_->entries())
      if (entry.title == "Folder: Client Work") return true;
    return false;
  }));
  menu_->trigger("setCategory", "");
  EXPECT_TRUE(testing::runUntil([&] { return engine_->categories().activeCategorySlug().empty(); }));
}

// One processing mode, read the same by the tray's menu, the Recording page and the engine's
// coordinator, whatever another process stored and whichever of them chose it.
TEST_F(StatusModelsEngineTest, TheMenuTheRecordingPageAndTheEngineReadOneMode) {
  RecordingEngineSettingsModel page({&engine_->preferencesModel(), &engine_->recorderChoices(), &engine_->whisper()});
  const auto menuMode = [&]() -> std::string {
    for (const auto& entry : menu_->entries()) {
      if (entry.title.rfind("Mode: ", 0) != 0) continue;
      for (const auto& choice : entry.children)
        if (choice.checked) return choice.argument;
    }
    return "";
  };
  const auto readAlike = [&](const std::string& mode) {
    // The menu rebuilds a moment after a burst of preference changes.
    EXPECT_TRUE(testing::runUntil([&] { return menuMode() == mode; })) << menuMode();
    EXPECT_EQ(page.processingMode().toStdString(), mode);
    EXPECT_EQ(rawValue(engine_->coordinator().selectedProcessingMode()), mode);
  };
  struct Stored {
    const char* provider;
    std::optional<std::string> mode;
    std::string read;
  };
  for (const Stored& stored : {Stored{"gemini", std::nullopt, "gemini"}, Stored{"codex", "gemini", "hybrid"},
                               Stored{"someday-provider", "gemini", "gemini"}, Stored{"claude", "nonsense", "hybrid"},
                               Stored{"gemini", "whisper", "whisper"}}) {
    SCOPED_TRACE(std::string(stored.provider) + " / " + stored.mode.value_or("(none)"));
    auto& preferences = engine_->preferences();
    preferences.set("ai_provider", std::string(stored.provider));
    if (stored.mode) {
      preferences.set("processing_mode", *stored.mode);
    } else {
      preferences.remove("processing_mode");
    }
    readAlike(stored.read);
  }
  page.setProcessingMode("record-only");
  readAlike("record-only");
  menu_->trigger("setProcessingMode", "hybrid");
  readAlike("hybrid");
}

TEST_F(StatusModelsEngineTest, DiscardingWithNothingRecordedShowsNoAlert) {
  QQmlEngine qml;
  NonModalAlert::useEngine(&qml);
  menu_->trigger("discardRecording");
  testing::runUntil([] { return false; }, 200);
  EXPECT_EQ(NonModalAlert::openCount(), 0u);
  NonModalAlert::useEngine(nullptr);
}

// Without a calendar's meetings nothing in the menu moves on with the time: the waiting tray has no
// timer to wake it, and a choice or an alarm still reaches the menu at once.
TEST_F(StatusModelsEngineTest, WithoutMeetingsTheMenuWaitsForItsSources) {
  EXPECT_FALSE(menu_->movesOnByItself());
  ActiveRecordingAlarm warning;
  warning.code = RecordingAlarmCode::audioDropped;
  present({warning});
  EXPECT_TRUE(testing::runUntil([&] { return !menu_->inputs().alarmTitles.empty(); }));
  EXPECT_FALSE(menu_->movesOnByItself());
}

}  // namespace
}  // namespace murmelvane::app
