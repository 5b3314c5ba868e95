// The preferences as typed properties: defaults while a key is absent, stored values, one signal per
// key delivered on the main thread (for writes here, on workers and by another writer of the same
// file), and a write that fails.
#include "app/state/PreferencesModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <fstream>
#include <thread>

#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "platform/ThreadChecks.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using platform::MainThread;

class PreferencesModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainThread::resetForTesting();
    preferences_ = std::make_unique<platform::Preferences>("test.preferences", directory_.path());
    model_ = std::make_unique<PreferencesModel>(*preferences_);
  }
  void TearDown() override {
    model_.reset();
    preferences_.reset();
    MainThread::resetForTesting();
  }
  platform::TempDir directory_;
  std::unique_ptr<platform::Preferences> preferences_;
  std::unique_ptr<PreferencesModel> model_;
  // The test's main thread stands for the application's: nothing may block on it.
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;
};

TEST_F(PreferencesModelTest, AbsentKeysAndValuesOfAnotherTypeReadAsTheDefaults) {
  EXPECT_EQ(model_->processingMode(), "gemini");
  EXPECT_EQ(model_->whisperModel(), "openai_whisper-large-v3-v20240930");
  EXPECT_EQ(model_->whisperLanguage(), "auto");
  EXPECT_TRUE(model_->meetingDetectionEnabled());
  EXPECT_FALSE(model_->liveTranscriptAutoStart());
  EXPECT_FALSE(model_->anonymousTelemetryEnabled());
  EXPECT_DOUBLE_EQ(model_->audioSystemMixLevel(), static_cast<double>(0.7f));
  EXPECT_DOUBLE_EQ(model_->meetingAlertTimeout(), 30);
  preferences_->set("meeting_detection_enabled", std::string("no"));
  preferences_->set("whisper_language", std::int64_t{3});
  EXPECT_TRUE(model_->meetingDetectionEnabled());
  EXPECT_EQ(model_->whisperLanguage(), "auto");
  preferences_->set("meeting_detection_enabled", false);
  preferences_->set("audio_mic_mix_level", 0.5);
  EXPECT_FALSE(model_->property("meetingDetectionEnabled").toBool());
  EXPECT_DOUBLE_EQ(model_->property("audioMicMixLevel").toDouble(), 0.5);
}

TEST_F(PreferencesModelTest, AWriteIsStoredAndAnnouncedOnceOnTheMainThreadAfterItReturns) {
  QSignalSpy language(model_.get(), &PreferencesModel::whisperLanguageChanged);
  QSignalSpy model(model_.get(), &PreferencesModel::whisperModelChanged);
  QSignalSpy any(model_.get(), &PreferencesModel::preferenceChanged);
  ASSERT_TRUE(model_->setProperty("whisperLanguage", QString("de")));
  EXPECT_EQ(preferences_->stringValue("whisper_language"), "de");
  EXPECT_EQ(language.count(), 0);  // not inside the write
  MainThread::pump();
  EXPECT_EQ(language.count(), 1);
  EXPECT_EQ(model.count(), 0);  // another key's signal stays quiet
  ASSERT_EQ(any.count(), 1);
  EXPECT_EQ(any.at(0).at(0).toString(), "whisper_language");
  // The same value again changes nothing and tells nobody.
  model_->setWhisperLanguage("de");
  MainThread::pump();
  EXPECT_EQ(language.count(), 1);
  // The default written explicitly is stored: a stored value always wins over a later default.
  model_->setMeetingAlertTimeout(30);
  EXPECT_EQ(preferences_->doubleValue("meeting_alert_timeout"), 30);
}

TEST_F(PreferencesModelTest, ChangesFromWorkersAndOtherWritersArriveOnTheMainThread) {
  QSignalSpy hook(model_.get(), &PreferencesModel::recordingAlarmHookEnabledChanged);
  std::thread::id announcedOn;
  QObject::connect(model_.get(), &PreferencesModel::recordingAlarmHookEnabledChanged,
                   [&] { announcedOn = std::this_thread::get_id(); });
  std::thread([&] { preferences_->set("recording_alarm_hook_enabled", true); }).join();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return hook.count() == 1; }));
  EXPECT_EQ(announcedOn, std::this_thread::get_id());
  EXPECT_TRUE(model_->recordingAlarmHookEnabled());

  // Another writer of the same file (another process, say) is noticed by the watcher.
  QSignalSpy command(model_.get(), &PreferencesModel::recordingAlarmHookCommandChanged);
  platform::Preferences other("test.preferences", directory_.path());
  other.set("recording_alarm_hook_command", std::string("notify-send alarm"));
  ASSERT_TRUE(murmelvane::testing::pumpUntil(
      [&] {
        preferences_->reload();
        return command.count() >= 1;
      },
      10'000));
  EXPECT_EQ(model_->recordingAlarmHookCommand(), "notify-send alarm");
}

TEST_F(PreferencesModelTest, AWriteThatFailsKeepsTheValueAndSaysWhy) {
  std::ofstream(preferences_->filePath()) << "[not an object";
  QSignalSpy failed(model_.get(), &PreferencesModel::writeFailed);
  model_->setProcessingMode("hybrid");
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed.at(0).at(0).toString(), "processing_mode");
  EXPECT_FALSE(failed.at(0).at(1).toString().isEmpty());
  EXPECT_EQ(model_->processingMode(), "gemini");
}

TEST_F(PreferencesModelTest, AChangeOnItsWayWhenTheModelGoesIsDropped) {
  preferences_->set("ai_provider", std::string("codex"));  // posted, not yet delivered
  model_.reset();
  // A model made in its place, most likely where the first one lay, hears nothing of it: an
  // announcement that went to where the first model was would reach this one.
  model_ = std::make_unique<PreferencesModel>(*preferences_);
  QSignalSpy changed(model_.get(), &PreferencesModel::preferenceChanged);
  EXPECT_EQ(MainThread::pump(), 1) << "the announcement was on its way and ran";
  EXPECT_EQ(changed.count(), 0);
  // What is written once it exists reaches it.
  preferences_->set("ai_provider", std::string("gemini"));
  MainThread::pump();
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toString(), "ai_provider");
}

}  // namespace
}  // namespace murmelvane::app
