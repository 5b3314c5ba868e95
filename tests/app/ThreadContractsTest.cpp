// The engine's own blocking services refuse a main thread that must not block, as the GUI thread
// must not: the test's main thread stands for it while the guard lives.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/audio/AudioRecorder.h"
#include "app/credentials/SecureCredentialStore.h"
#include "app/dictation/DictationAudioRecorder.h"
#include "app/drive/CloudSyncManager.h"
#include "app/onboarding/FirstRun.h"
#include "app/speakers/VoiceDiarizationGuard.h"
#include "app/speakers/VoiceDiarizationService.h"
#include "app/transcription/GlossaryStore.h"
#include "app/transcription/WhisperService.h"
#include "core/session/SettingsFile.h"
#include "platform/Keychain.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "platform/ThreadChecks.h"
#include "support/FakeCaptureBackend.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {

namespace {

#ifdef MURMELVANE_THREAD_CHECKS

class ApplicationBlockingCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    platform::MainThread::resetForTesting();
  }

  static void expectRefused(const std::function<void()>& call, const std::string& name) {
    EXPECT_DEATH(call(), name + " refused on the main thread");
  }

  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;

  platform::TempDir folder_;
  platform::Preferences preferences_{"test.thread-contracts", folder_.path() / "prefs"};
};

TEST_F(ApplicationBlockingCallsTest, TheWhisperServicesWorkIsRefused) {
  auto dependencies = WhisperService::defaultDependencies(preferences_);
  dependencies.dataDirectory = [this] { return folder_.path(); };
  platform::TaskRoot tasks;
  dependencies.tasks = tasks;
  WhisperService whisper(dependencies);
  expectRefused([&] { whisper.downloadModel("openai_whisper-tiny", {}); }, "WhisperService::downloadModel");
  expectRefused([&] { whisper.loadModel("openai_whisper-tiny", {}); }, "WhisperService::loadModel");
  expectRefused([&] { whisper.deleteModel("openai_whisper-tiny"); }, "WhisperService::deleteModel");
  expectRefused([&] { whisper.refreshDownloadedModels(true); }, "WhisperService::refreshDownloadedModels");
  expectRefused([&] { whisper.transcribe({}, {}); }, "WhisperService::transcribe");
  // The stored list alone is read at once, anywhere.
  EXPECT_TRUE(whisper.refreshDownloadedModels(false).empty());
}

TEST_F(ApplicationBlockingCallsTest, TheDriveSyncsWorkIsRefused) {
  SecureCredentialStore credentials("com.quillhaven.murmelvane.test.contracts", "com.quillhaven.murmelvane.test.contracts.legacy",
                                    platform::Keychain::system(), &preferences_);
  CloudSyncManager::Dependencies dependencies;
  dependencies.credentials = &credentials;
  CloudSyncManager drive(std::move(dependencies));
  expectRefused([&] { drive.load(); }, "CloudSyncManager::load");
  expectRefused([&] { drive.setRoute("sales", std::nullopt); }, "CloudSyncManager store change");
  expectRefused([&] { drive.uploadSession(folder_.path()); }, "CloudSyncManager::uploadSession");
  expectRefused([&] { drive.preflight(""); }, "CloudSyncManager::preflight");
  expectRefused([&] { drive.pendingUploads(3, std::chrono::hours(1)); }, "CloudSyncManager::pendingUploads");
  expectRefused([&] { drive.refreshAccessToken({}); }, "CloudSyncManager::refreshAccessToken");
}

TEST_F(ApplicationBlockingCallsTest, VoiceDiarizationsWorkIsRefused) {
  auto dependencies = VoiceDiarizationService::defaultDependencies(preferences_);
  dependencies.modelsBase = folder_.path() / "diarization-models";
  platform::TaskRoot tasks;
  dependencies.tasks = tasks;
  VoiceDiarizationService voices(dependencies);
  expectRefused(
      [&] {
        voices.diarizeRemoteChannel({folder_.path() / "recording.wav", folder_.path(),
                                     ChannelDiarizer(ChannelActivityFile{}), false, std::nullopt, 10});
      },
      "VoiceDiarizationService::diarizeRemoteChannel");
  expectRefused([&] { voices.downloadModel(); }, "VoiceDiarizationService::downloadModel");
  expectRefused([&] { voices.removeModel(); }, "VoiceDiarizationService::removeModel");
  expectRefused(
      [&] {
        VoiceDiarizationGuard::runWithTimeout(tasks, 1,
                                              [](std::stop_token) { return VoiceDiarizationDocument{}; });
      },
      "Voice diarization");
}

TEST_F(ApplicationBlockingCallsTest, TheRecordersWaitingStartAndStopAreRefused) {
  platform::TaskRoot tasks;
  AudioRecorder::Dependencies dependencies;
  dependencies.backend = std::make_shared<testing::FakeCaptureBackend>();
  dependencies.preferences = &preferences_;
  dependencies.tasks = tasks;
  auto recorder = AudioRecorder::create(std::move(dependencies));
  expectRefused([&] { recorder->startRecording(folder_.path() / "Recordings"); }, "AudioRecorder::startRecording");
  expectRefused([&] { recorder->stopRecording(); }, "AudioRecorder::stopRecording");

  DictationAudioRecorder::Dependencies dictation;
  dictation.backend = std::make_shared<testing::FakeCaptureBackend>();
  dictation.folder = [this] { return folder_.path() / "dictation"; };
  DictationAudioRecorder dictationRecorder(dictation);
  expectRefused([&] { dictationRecorder.start(); }, "DictationAudioRecorder::start");
  expectRefused([&] { dictationRecorder.stop(); }, "DictationAudioRecorder::stop");
}

// The glossary file, wherever it lies, and the first launch's look at the keyring, settings.json
// and the data folder.
TEST_F(ApplicationBlockingCallsTest, TheGlossaryFileAndTheFirstRunDefaultsAreRefused) {
  const GlossaryStore glossary(folder_.path() / "recap-glossary.txt", [] { return std::nullopt; });
  expectRefused([&] { glossary.loadText(); }, "Glossary file");
  expectRefused([&] { glossary.read(); }, "Glossary file");
  expectRefused([&] { glossary.saveText("Acme"); }, "Glossary file");
  expectRefused([&] { glossary.backUp(); }, "Glossary file");
  expectRefused([&] { glossary.prepareToReveal(); }, "Glossary file");
  expectRefused([&] { glossary.migrateLegacyGlossaryIfNeeded(); }, "Glossary file");

  SecureCredentialStore credentials("com.quillhaven.murmelvane.test.contracts", "com.quillhaven.murmelvane.test.contracts.legacy",
                                    platform::Keychain::system(), &preferences_);
  expectRefused([&] { FirstRun::applyProcessingDefaultsIfNeeded(preferences_, credentials); },
                "FirstRun::applyProcessingDefaultsIfNeeded");
}

// settings.json's reads wait for its writers, which wait for the tool's lock on the file: every way
// to read it is refused, the data folder it names included.
TEST_F(ApplicationBlockingCallsTest, SettingsReadsAreRefused) {
  testing::TemporaryHome home;
  expectRefused([] { SettingsFile::read(); }, "SettingsFile::read");
  expectRefused([] { SettingsFile::readOrEmpty(); }, "SettingsFile::read");
  expectRefused([] { SettingsFile::damage(); }, "SettingsFile::damage");
  expectRefused([] { SettingsFile::dataDirectory(); }, "SettingsFile::read");
  expectRefused([] { SettingsFile::update([](platform::Json&) {}); }, "FileLock::forFile");
}

#endif

}  // namespace
}  // namespace murmelvane::app
