// label: ui
// The Recording page's engine model over the real preferences and a real Whisper service fed by a
// loopback model hub: the defaults, the mode segments and the provider rule, the mix sliders and
// their percentages, and the model rows through download, selection, loading and deletion (the
// selection never names a deleted model).
#include "app/settings/RecordingEngineSettingsModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/state/PreferencesModel.h"
#include "app/support/QtTestLoop.h"
#include "app/transcription/WhisperServiceModel.h"
#include "platform/audio/MixLevels.h"
#include "support/FakeHttpServer.h"
#include "support/ui/LoopbackWhisperFixture.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

using murmelvane::testing::FakeResponse;
using murmelvane::testing::runUntil;

const QString tinyModelId = "openai_whisper-tiny";
const QString baseModelId = "openai_whisper-base";

class RecordingEngineSettingsFixture : public murmelvane::testing::LoopbackWhisperFixture {
 protected:
  ~RecordingEngineSettingsFixture() override { models_.clear(); }

  RecordingEngineSettingsModel& model() {
    models_.push_back(std::make_unique<RecordingEngineSettingsModel>(
        RecordingEngineSettingsModel::Dependencies{&preferencesModel_, &choices_, whisper_.get()}));
    return *models_.back();
  }
  static QVariantMap row(RecordingEngineSettingsModel& m, const QString& id) {
    QVariantMap values;
    for (const auto& r : m.whisperModels()->rows()) {
      if (r.key != id) continue;
      const QList<QByteArray> roles = {"modelId", "name", "detail", "recommended", "selected", "status", "progress",
                                       "percent", "downloadEnabled", "failure", "spokenDetail"};
      for (int i = 0; i < roles.size(); ++i) values[QString::fromLatin1(roles[i])] = r.values[i];
    }
    return values;
  }
  void download(const QString& id) { LoopbackWhisperFixture::download(id.toStdString()); }

  std::vector<std::unique_ptr<RecordingEngineSettingsModel>> models_;
};

TEST_F(RecordingEngineSettingsFixture, AFreshInstallShowsTheDefaults) {
  auto& recording = model();
  EXPECT_EQ(recording.processingMode(), "gemini");
  EXPECT_EQ(recording.processingModes().size(), 4);
  EXPECT_EQ(recording.modeDescription(),
            "Audio is sent to Gemini for transcription and recap generation. Gemini only.");
  EXPECT_FALSE(recording.showsWhisperModels());
  EXPECT_FALSE(recording.showsModelRequiredWarning());
  EXPECT_EQ(recording.whisperLanguage(), "auto");
  EXPECT_FALSE(recording.liveTranscriptAutoStart());
  EXPECT_FALSE(recording.showsLiveBackupWarning());
  EXPECT_EQ(recording.systemMixPercent(), "69%") << "the single-precision 0.7, cut";
  EXPECT_EQ(recording.micMixPercent(), "100%");
}

// The mode shown is the engine's (the provider rule has its own table), and the audio recap is
// offered only beside Gemini.
TEST_F(RecordingEngineSettingsFixture, TheModesOfferedAndTheEnginesMode) {
  auto& m = model();
  for (const auto& [provider, segments] :
       std::vector<std::pair<const char*, int>>{{"openai", 3}, {"claude", 3}, {"gemini", 4}, {"nonsense", 4}}) {
    SCOPED_TRACE(provider);
    preferencesModel_.setAiProvider(provider);
    murmelvane::testing::processPosted();
    EXPECT_EQ(m.processingModes().size(), segments);
  }
  // An unparsed mode reads as the audio recap and shows no model part.
  preferencesModel_.setAiProvider("gemini");
  preferencesModel_.setProcessingMode("Hybrid");
  murmelvane::testing::processPosted();
  EXPECT_EQ(m.processingMode(), "gemini");
  EXPECT_FALSE(m.showsWhisperModels());

  preferencesModel_.setAiProvider("antigravity");
  preferencesModel_.setProcessingMode("hybrid");
  murmelvane::testing::processPosted();
  EXPECT_EQ(m.processingMode(), "hybrid");
  EXPECT_EQ(m.modeDescription(),
            "Whisper transcribes locally, then Antigravity generates the recap from text (no audio upload).");
  EXPECT_FALSE(m.modeDescriptionIsLocal());
  m.setProcessingMode("whisper");
  EXPECT_EQ(preferences_.stringValue("processing_mode"), "whisper");
  EXPECT_TRUE(m.modeDescriptionIsLocal());
  m.setProcessingMode("record-only");
  EXPECT_EQ(m.modeDescription(), "Only records audio. No transcription or recap generation. Process later.");
  m.setProcessingMode("Whisper");
  EXPECT_EQ(preferences_.stringValue("processing_mode"), "record-only") << "an unknown mode is refused";
}

TEST_F(RecordingEngineSettingsFixture, TheMixSlidersEnds) {
  auto& m = model();
  // The sliders' ends, and a stored 0 is recorded at 0.
  m.setSystemMixLevel(1.5);
  EXPECT_EQ(m.systemMixPercent(), "150%");
  m.setSystemMixLevel(0);
  EXPECT_EQ(m.systemMixPercent(), "0%");
  EXPECT_EQ(platform::MixLevels::fromPreferences(preferences_).system, 0.0f);
  preferences_.remove("audio_system_mix_level");
  EXPECT_EQ(platform::MixLevels::fromPreferences(preferences_).system, 0.7f) << "absent is not 0";
}

TEST_F(RecordingEngineSettingsFixture, ModelRowsThroughDownloadSelectionLoadingAndDeletion) {
  auto& m = model();
  QAbstractItemModelTester tester(m.whisperModels());
  m.setProcessingMode("whisper");
  EXPECT_TRUE(m.showsWhisperModels());
  EXPECT_TRUE(m.showsModelRequiredWarning());
  m.setLiveTranscriptAutoStart(true);
  EXPECT_TRUE(m.showsLiveBackupWarning());

  // Exactly the engine's recommendation carries the badge.
  int recommended = 0;
  for (const auto& r : m.whisperModels()->rows()) recommended += r.values[3].toBool() ? 1 : 0;
  EXPECT_EQ(recommended, 1);
  EXPECT_EQ(row(m, tinyModelId)["detail"], "~75 MB - Fastest, lowest quality");
  // A screen reader hears whether the model is on disk with its size (the row's name is its own).
  EXPECT_EQ(row(m, tinyModelId)["spokenDetail"], "Not downloaded, ~75 MB - Fastest, lowest quality");
  for (const auto& r : m.whisperModels()->rows()) {
    if (r.values[3].toBool()) {
      EXPECT_TRUE(r.values[10].toString().startsWith("Not downloaded, recommended, ~")) << r.values[10].toString().toStdString();
    }
  }

  // A model that is not downloaded can be neither selected nor loaded; with none on disk, no row
  // is ticked, since none transcribes.
  m.selectWhisperModel(tinyModelId);
  EXPECT_EQ(preferencesModel_.whisperModel(), "openai_whisper-large-v3-v20240930");
  EXPECT_EQ(row(m, tinyModelId)["status"], "download");
  const auto ticked = [&] {
    QStringList ids;
    for (const auto& r : m.whisperModels()->rows())
      if (r.values[4].toBool()) ids << r.values[0].toString();
    return ids;
  };
  EXPECT_EQ(ticked(), QStringList{});

  // The chosen model is not on disk: the tick is on the one that transcribes instead.
  download(tinyModelId);
  EXPECT_FALSE(m.showsModelRequiredWarning()) << "gone as soon as one model is there";
  EXPECT_FALSE(m.showsLiveBackupWarning());
  EXPECT_EQ(row(m, tinyModelId)["status"], "downloaded");
  EXPECT_EQ(row(m, tinyModelId)["spokenDetail"], "Downloaded, ~75 MB - Fastest, lowest quality");
  EXPECT_EQ(preferencesModel_.whisperModel(), "openai_whisper-large-v3-v20240930");
  EXPECT_EQ(ticked(), QStringList{tinyModelId});
  EXPECT_EQ(whisper_->resolvedModelId(), tinyModelId.toStdString());

  m.selectWhisperModel(tinyModelId);
  murmelvane::testing::processPosted();
  EXPECT_EQ(preferencesModel_.whisperModel(), tinyModelId);
  EXPECT_TRUE(row(m, tinyModelId)["selected"].toBool());
  ASSERT_TRUE(runUntil([&] { return row(m, tinyModelId)["status"] == "loaded"; }));
  EXPECT_EQ(row(m, tinyModelId)["spokenDetail"], "Loaded, ~75 MB - Fastest, lowest quality");

  // Deleting the selected model moves the selection to another downloaded one.
  download(baseModelId);
  bool deleted = false;
  QObject::connect(whisper_.get(), &WhisperServiceModel::modelDeleted, [&](const QString&, const QString&) { deleted = true; });
  m.deleteWhisperModel(tinyModelId);
  ASSERT_TRUE(runUntil([&] { return deleted; }));
  murmelvane::testing::processPosted();
  EXPECT_EQ(preferencesModel_.whisperModel(), baseModelId);
  EXPECT_EQ(row(m, tinyModelId)["status"], "download");

  // Deleting the last one leaves the selection and shows the warning instead.
  deleted = false;
  m.deleteWhisperModel(baseModelId);
  ASSERT_TRUE(runUntil([&] { return deleted; }));
  murmelvane::testing::processPosted();
  EXPECT_EQ(preferencesModel_.whisperModel(), baseModelId);
  EXPECT_TRUE(m.showsModelRequiredWarning());
  EXPECT_EQ(ticked(), QStringList{});

  // A failed download says so on standard output, and on the row where Download was pressed: the
  // host, the file's address and the folder to put it into by hand, until it is tried again.
  QStringList failures;
  QObject::connect(&m, &RecordingEngineSettingsModel::downloadFailed, [&](const QString& line) { failures << line; });
  m.downloadWhisperModel("openai_whisper-nonexistent");
  ASSERT_TRUE(runUntil([&] { return !failures.isEmpty(); }, 60000));
  EXPECT_TRUE(failures.front().startsWith("Failed to download openai_whisper-nonexistent: ")) << failures.front().toStdString();
  const QString small = "openai_whisper-small";
  server_.on("HEAD", "/ggerganov/whisper.cpp/resolve/main/ggml-small.bin", FakeResponse::text(503, "down"));
  failures.clear();
  m.downloadWhisperModel(small);
  ASSERT_TRUE(runUntil([&] { return !failures.isEmpty(); }, 60000));
  murmelvane::testing::processPosted();
  const std::string folder = whisper_->expectedModelFolder(small.toStdString()).string();
  EXPECT_EQ(row(m, small)["status"], "download");
  EXPECT_EQ(row(m, small)["failure"].toString().toStdString(),
            "Could not download Small: The model hub answered HTTP 503 for ggml-small.bin (" +
                server_.baseURL().substr(server_.baseURL().find("://") + 3) +
                "). To transcribe without the download, get ggml-small.bin on a computer that is online (" +
                server_.baseURL() +
                "/ggerganov/whisper.cpp/resolve/main/ggml-small.bin) and put it into " + folder + ".");
  EXPECT_EQ(row(m, tinyModelId)["failure"], "");

  m.setWhisperLanguage("es");
  EXPECT_EQ(preferences_.stringValue("whisper_language"), "es");
}

// A change of a preference, of the provider or of the models on disk announces only the properties
// whose values it changed, a mix level and its percent once through their one signal; a write or a
// change of the models that moves no value announces nothing.
TEST_F(RecordingEngineSettingsFixture, AChangeAnnouncesOnlyWhatItChanged) {
  auto& m = model();
  murmelvane::testing::NotifySpy spy(m, RecordingEngineSettingsModel::staticMetaObject);
  const std::set<std::string> modeMoved = {"processingModeChanged", "modeDescriptionChanged",
                                           "modeDescriptionIsLocalChanged", "showsWhisperModelsChanged",
                                           "showsModelRequiredWarningChanged"};

  // In order, each from where the one before left the page.
  const murmelvane::testing::AnnouncedStep steps[] = {
      {"the shown mode written", [&] { m.setProcessingMode("gemini"); }, {}},
      {"the language", [&] { m.setWhisperLanguage("es"); }, {"whisperLanguageChanged"}},
      {"the system mix", [&] { m.setSystemMixLevel(1.5); }, {"systemMixLevelChanged"}},
      {"the microphone mix", [&] { m.setMicMixLevel(0.5); }, {"micMixLevelChanged"}},
      {"the live backup without a model", [&] { m.setLiveTranscriptAutoStart(true); },
       {"liveTranscriptAutoStartChanged", "showsLiveBackupWarningChanged"}},
      {"local only", [&] { m.setProcessingMode("whisper"); }, modeMoved},
      {"the audio recap again", [&] { m.setProcessingMode("gemini"); }, modeMoved},
      {"OpenAI, which moves the mode to hybrid", [&] { preferencesModel_.setAiProvider("openai"); },
       {"processingModesChanged", "processingModeChanged", "modeDescriptionChanged", "showsWhisperModelsChanged",
        "showsModelRequiredWarningChanged"}},
      {"a model downloaded", [&] { download(tinyModelId); },
       {"showsModelRequiredWarningChanged", "showsLiveBackupWarningChanged"}},
      {"the model chosen and loaded", [&] {
         m.selectWhisperModel(tinyModelId);
         ASSERT_TRUE(runUntil([&] { return row(m, tinyModelId)["status"] == "loaded"; }));
  EXPECT_EQ(row(m, tinyModelId)["spokenDetail"], "Loaded, ~75 MB - Fastest, lowest quality");
       }, {}},
  };
  // Each change runs what it posts: the preferences announce their writes a moment later.
  for (const auto& step : steps)
    EXPECT_EQ(spy.duringAndPosted(step.change), step.announced) << step.what;
  EXPECT_EQ(m.processingMode(), "hybrid");
  EXPECT_EQ(m.whisperLanguageIndex(), 2) << "Spanish, after automatic detection and English";
  // A level and its percent move together: their signal went once for the level written.
  EXPECT_EQ(spy.during([&] {
    m.setSystemMixLevel(0.25);
    murmelvane::testing::processPosted();
  }),
            std::set<std::string>{"systemMixLevelChanged"});
  EXPECT_EQ(spy.count("systemMixLevelChanged"), 1);
  EXPECT_EQ(m.systemMixPercent(), "25%");
}

}  // namespace
}  // namespace murmelvane::app
