// label: integration
// The application's Whisper service over a loopback model hub and the fixture model: downloads with a
// progress of their own per model, loading with its failures (a model that cannot load is no longer
// offered as downloaded), deletion, transcription through the loaded model; a session's two-channel
// sidecar transcribed by the real engine into transcript.md; a running transcription stopped and
// waited for when the service goes, and stopped by the processing run that asked for it; and live
// transcription fed by a scripted audio source.
#include "app/transcription/WhisperService.h"

#include "app/transcription/WhisperServiceModel.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/pipeline/WhisperServiceTranscriber.h"
#include "app/transcription/LiveTranscriptionService.h"
#include "core/transcription/StereoSidecarFiles.h"
#include "core/transcription/TranscriptMarkdown.h"
#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/MainThread.h"
#include "platform/TempDir.h"
#include "platform/audio/LiveAudioBroadcaster.h"
#include "platform/speech/StereoChannelSidecar.h"
#include "platform/speech/WhisperRecognizer.h"
#include "support/FakeHttpServer.h"
#include "support/FakeModelHub.h"
#include "support/ScriptedWhisperDecoder.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"
#include "support/WatchedWhisperDecoder.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using murmelvane::testing::FakeHttpServer;
using murmelvane::testing::FakeModelHub;
using murmelvane::testing::ScriptedDecodeCall;
using murmelvane::testing::ScriptedWhisperDecoder;
using platform::MainThread;
using platform::WhisperModelStore;

const std::string tiny = "openai_whisper-tiny";
const std::string base = "openai_whisper-base";

class WhisperServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainThread::pump();
    const auto hashes = WhisperModelStore::hashesOfFile(murmelvane::testing::tinyWhisperModelPath()).value();
    catalogue_ = platform::WhisperModelCatalogue::fromJson(platform::Json{
        {"files", {{"ggml-tiny.bin", {{"sha1", hashes.sha1}}}, {"ggml-base.bin", {{"sha1", hashes.sha1}}}}}});
    const std::string bytes = murmelvane::testing::readFile(murmelvane::testing::tinyWhisperModelPath());
    FakeModelHub::serve(server_, "ggml-tiny.bin", bytes);
    FakeModelHub::serve(server_, "ggml-base.bin", bytes);
    make(dependencies());
  }
  void TearDown() override {
    live_.reset();
    service_.reset();
    whisper_.reset();
    MainThread::pump();
  }
  // The service and the main thread's model over it.
  void make(WhisperService::Dependencies d) {
    service_.reset();
    d.tasks = tasks_;
    whisper_ = std::make_unique<WhisperService>(std::move(d));
    service_ = std::make_unique<WhisperServiceModel>(*whisper_);
  }

  WhisperService::Dependencies dependencies() {
    WhisperService::Dependencies d;
    d.preferences = &preferences_;
    d.dataDirectory = [this] { return data_.path(); };
    d.catalogue = catalogue_;
    d.hubBaseURL = server_.baseURL() + "/";
    d.loadRecognizer = [this](const fs::path& file) -> WhisperService::Decoder {
      ++loads_;
      if (failLoads_) throw platform::WhisperError(platform::WhisperError::Code::notAModel, "not a model");
      loadedFiles_.push_back(file);
      return decoder_;
    };
    d.glossaryTerms = [] { return std::vector<std::string>{"Murmelvane"}; };
    // The service logs from every worker that calls it, two downloads at once among them.
    d.log = [this](const std::string& line) {
      std::lock_guard lock(linesMutex_);
      lines_.push_back(line);
    };
    return d;
  }

  std::shared_ptr<const Error> wait(const std::function<void(WhisperServiceModel::Completion)>& start) {
    bool finished = false;
    std::shared_ptr<const Error> result;
    start([&](std::shared_ptr<const Error> error) {
      result = std::move(error);
      finished = true;
    });
    EXPECT_TRUE(murmelvane::testing::pumpUntil([&] { return finished; }, 60000));
    return result;
  }
  void download(const std::string& id) {
    const auto error = wait([&](auto done) { service_->downloadModel(id, std::move(done)); });
    ASSERT_EQ(error, nullptr) << error->description();
  }

  platform::TempDir data_;
  platform::TempDir settings_;
  platform::Preferences preferences_{"test.whisper-service", settings_.path()};
  platform::WhisperModelCatalogue catalogue_;
  FakeHttpServer server_;
  std::shared_ptr<ScriptedWhisperDecoder> decoder_ =
      std::make_shared<ScriptedWhisperDecoder>([this](const ScriptedDecodeCall&) {
        while (holdDecodes_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ScriptedWhisperDecoder::segmentResult("Let us look at the roadmap.", 0.2, 2.5);
      });
  std::atomic<bool> holdDecodes_ = false;  // decodes wait while it is set
  std::atomic<int> loads_ = 0;
  std::atomic<bool> failLoads_ = false;
  std::vector<fs::path> loadedFiles_;
  std::mutex linesMutex_;
  std::vector<std::string> lines_;  // guarded by linesMutex_
  // The service's loads and the models' actions end before what they read goes.
  platform::TaskRoot tasks_;
  std::unique_ptr<WhisperService> whisper_;
  std::unique_ptr<WhisperServiceModel> service_;
  std::unique_ptr<LiveTranscriptionService> live_;
};

TEST_F(WhisperServiceTest, TwoDownloadsKeepTheirOwnProgressAndEndAsDownloadedModels) {
  EXPECT_TRUE(service_->downloadedModels().empty());
  // The models' list follows row by row and stays a valid model throughout.
  QAbstractItemModelTester tester(service_->models(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  KeyedListModel& models = *service_->models();
  int resets = 0;
  std::set<QString> rowsSeenDownloading;
  QObject::connect(&models, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(&models, &QAbstractItemModel::dataChanged, [&](const QModelIndex& index) {
    if (models.get(index.row())["downloading"].toBool()) rowsSeenDownloading.insert(models.get(index.row())["modelId"].toString());
  });
  std::map<std::string, std::vector<std::uint64_t>> received;
  std::set<std::size_t> runningAtOnce;
  QObject::connect(service_.get(), &WhisperServiceModel::downloadsChanged, [&] {
    runningAtOnce.insert(service_->downloads().size());
    for (const auto& [id, progress] : service_->downloads()) received[id].push_back(progress.receivedBytes);
  });
  int finished = 0;
  std::vector<std::shared_ptr<const Error>> errors;
  for (const auto& id : {tiny, base, tiny}) {  // the second request for tiny joins the first
    service_->downloadModel(id, [&](std::shared_ptr<const Error> error) {
      errors.push_back(error);
      ++finished;
    });
  }
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return finished == 3; }, 60000));
  for (const auto& error : errors) EXPECT_EQ(error, nullptr);

  EXPECT_FALSE(service_->isDownloading());
  EXPECT_DOUBLE_EQ(service_->downloadProgress(), 1.0);
  EXPECT_TRUE(runningAtOnce.contains(2));
  const auto size = murmelvane::testing::tinyWhisperModelSize();
  for (const auto& id : {tiny, base}) {
    ASSERT_TRUE(received.contains(id)) << id;
    EXPECT_TRUE(std::is_sorted(received[id].begin(), received[id].end())) << id;
    EXPECT_EQ(received[id].back(), size) << id;
  }
  EXPECT_EQ(service_->downloadedModels(), (std::set<std::string>{base, tiny}));
  EXPECT_EQ(service_->storedModelPaths().at(tiny), service_->expectedModelFolder(tiny).string());
  EXPECT_EQ(service_->resolvedModelId(), base);  // the default is not downloaded: catalogue order
  EXPECT_EQ(service_->resolvedModelId(tiny), tiny);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(rowsSeenDownloading, (std::set<QString>{QString::fromStdString(tiny), QString::fromStdString(base)}));
  for (const auto& id : {tiny, base}) {
    EXPECT_TRUE(models.value(QString::fromStdString(id), "downloaded").toBool()) << id;
    EXPECT_FALSE(models.value(QString::fromStdString(id), "downloading").toBool()) << id;
  }
  EXPECT_FALSE(models.value("openai_whisper-small", "downloaded").toBool());
  EXPECT_EQ(models.rowCount(), static_cast<int>(WhisperService::availableModels().size()));
}

// The models lie in the data folder: one used before whose disk went away (the folder moved away
// here) is not made again for a download, asked from the settings or the welcome flow alike; the
// failure names the folder and says its disk may not be connected.
TEST_F(WhisperServiceTest, ADownloadIntoADataFolderThatWentAwayMakesNothing) {
  const fs::path disk = data_.path() / "usb-disk";
  const fs::path folder = disk / "Murmelvane";
  auto d = dependencies();
  d.dataDirectory = [folder] { return folder; };
  make(std::move(d));
  download(tiny);
  ASSERT_TRUE(fs::is_directory(service_->expectedModelFolder(tiny)));

  fs::rename(disk, data_.path() / "moved-away");
  const std::string words =
      "The data folder \u201c" + folder.string() +
      "\u201d is missing, so no Whisper model was downloaded: its disk may not be "
      "connected. Connect the disk and download the model again, or choose another data "
      "folder.";
  for (const auto& id : {base, tiny}) {
    const auto error = wait([&](auto done) { service_->downloadModel(id, std::move(done)); });
    ASSERT_NE(error, nullptr) << id;
    EXPECT_EQ(error->description(), words) << id;
    EXPECT_EQ(service_->downloadFailure(id), words) << id;
    EXPECT_FALSE(fs::exists(disk)) << id;
  }
  EXPECT_FALSE(service_->isDownloading());
}

TEST_F(WhisperServiceTest, LoadingTranscribingAndDeleting) {
  EXPECT_EQ(wait([&](auto done) { service_->loadModel(tiny, std::move(done)); })->code(),
            WhisperServiceError::modelNotDownloaded);
  EXPECT_FALSE(service_->isModelLoaded());
  download(tiny);

  EXPECT_EQ(wait([&](auto done) { service_->loadModel(tiny, std::move(done)); }), nullptr);
  EXPECT_TRUE(service_->isModelLoaded());
  EXPECT_EQ(service_->loadedModelId(), tiny);
  ASSERT_EQ(loadedFiles_.size(), 1u);
  EXPECT_EQ(loadedFiles_[0], service_->expectedModelFolder(tiny) / "ggml-tiny.bin");
  // Loading the loaded model again does not touch the disk.
  EXPECT_EQ(wait([&](auto done) { service_->loadModel(tiny, std::move(done)); }), nullptr);
  EXPECT_EQ(loads_, 1);

  std::optional<WhisperTranscriptionResult> result;
  bool finished = false;
  std::vector<double> progress;
  QObject::connect(service_.get(), &WhisperServiceModel::transcriptionProgressChanged, [&] {
    if (service_->isTranscribing()) progress.push_back(service_->transcriptionProgress());
  });
  WhisperTranscription::Request request;
  request.audioArray = murmelvane::testing::tone(3, 0.4f);
  holdDecodes_ = true;
  service_->transcribe(request, [&](auto value, auto error) {
    EXPECT_EQ(error, nullptr);
    result = std::move(value);
    finished = true;
  });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return service_->isTranscribing(); }, 60000));
  // A model in use is not deleted.
  const auto refusal = wait([&](auto done) { service_->deleteModel(tiny, std::move(done)); });
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(refusal->code(), WhisperServiceError::modelInUse);
  EXPECT_EQ(refusal->description(), "Cannot delete openai_whisper-tiny while a transcription is running.");
  holdDecodes_ = false;
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return finished; }, 60000));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->segments.size(), 1u);
  EXPECT_EQ(result->segments[0].text, "Let us look at the roadmap.");
  EXPECT_FALSE(service_->isTranscribing());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // The user's glossary is the prompt.
  ASSERT_FALSE(decoder_->calls().empty());
  EXPECT_FALSE(decoder_->calls()[0].promptTokens.empty());

  EXPECT_EQ(wait([&](auto done) { service_->deleteModel(tiny, std::move(done)); }), nullptr);
  EXPECT_FALSE(service_->isModelLoaded());
  EXPECT_TRUE(service_->downloadedModels().empty());
  EXPECT_FALSE(fs::exists(service_->expectedModelFolder(tiny)));
  EXPECT_TRUE(service_->storedModelPaths().empty());

  // Without a loaded model a transcription is refused at once.
  std::shared_ptr<const Error> refused;
  service_->transcribe(request, [&](auto, auto error) { refused = error; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return refused != nullptr; }));
  EXPECT_EQ(refused->code(), WhisperServiceError::modelNotLoaded);
}

TEST_F(WhisperServiceTest, ASessionsTwoChannelsBecomeItsTranscriptOnTheRealEngine) {
  // The application's own model loader, over the downloaded fixture model.
  auto d = dependencies();
  d.loadRecognizer = WhisperService::defaultDependencies(preferences_).loadRecognizer;
  make(d);
  download(tiny);
  ASSERT_EQ(wait([&](auto done) { service_->loadModel(tiny, std::move(done)); }), nullptr);

  // A 12 s call: the microphone speaks for its first 6 s, the system audio stays silent.
  platform::TempDir folder;
  const fs::path session = folder.path() / "Budget review";
  fs::create_directories(session / ".channels");
  auto local = murmelvane::testing::tone(6, 0.4f, 220);
  murmelvane::testing::append(local, murmelvane::testing::silence(6));
  const auto remote = murmelvane::testing::silence(12);
  murmelvane::testing::writeWav(session / "meeting.wav", local, 16000);
  std::vector<float> frames;
  for (std::size_t i = 0; i < local.size(); ++i) {
    frames.push_back(local[i]);
    frames.push_back(remote[i]);
  }
  murmelvane::testing::writeWav(StereoSidecarFiles::path(session), frames, 16000, 2);

  std::vector<std::string> sidecarLines;
  auto tracks = platform::StereoChannelSidecar::loadSeparatedTracks(
      StereoSidecarFiles::path(session), session / "meeting.wav", [&](const std::string& line) { sidecarLines.push_back(line); });
  ASSERT_TRUE(tracks);
  EXPECT_TRUE(sidecarLines.empty());

  std::optional<WhisperTranscriptionResult> result;
  std::shared_ptr<const Error> failure;
  bool finished = false;
  service_->transcribeSeparatedChannels(std::move(tracks->local), std::move(tracks->remote), "en", false, {},
                                        "Budget review", [&](auto value, auto error) {
                                          result = std::move(value);
                                          failure = std::move(error);
                                          finished = true;
                                        });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return finished; }, 120000));
  ASSERT_EQ(failure, nullptr) << failure->description();
  ASSERT_TRUE(result);
  EXPECT_FALSE(service_->isTranscribing());
  EXPECT_EQ(result->requestedLanguage, "en");
  // The silent side is never decoded, so every segment is the microphone's, inside the call.
  for (const auto& segment : result->segments) {
    EXPECT_EQ(segment.channelSource, std::optional<std::string>("Local")) << segment.text;
    EXPECT_GE(segment.start, 0.0);
    EXPECT_LE(segment.end, 12.0 + 1e-6);
  }
  const auto said = [&](const std::string& line) {
    std::lock_guard lock(linesMutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  };
  EXPECT_TRUE(said("🎙️ Transcribing echo-gated Local channel..."));
  EXPECT_FALSE(said("🎧 Transcribing isolated Remote channel..."));

  const fs::path transcript = session / "transcript.md";
  platform::AtomicFile::write(
      transcript, TranscriptMarkdown::applicationDocument(*result, "Budget review", "tiny", std::nullopt,
                                                          platform::TimePoint{}, "UTC"));
  const std::string text = murmelvane::testing::readFile(transcript);
  EXPECT_TRUE(
      text.starts_with("# Transcript - Budget review\n\n**Generated:** 1970-01-01 00:00:00\n"
                       "**Model:** Whisper tiny (local)\n**Language:** " +
                       result->language + "\n**Requested Language:** en\n"))
      << text;
  std::size_t entries = 0;
  for (std::size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1)) ++entries;
  std::size_t spoken = 0;
  for (const auto& segment : result->segments) spoken += segment.text.empty() ? 0 : 1;
  EXPECT_EQ(entries, spoken) << text;
}

TEST_F(WhisperServiceTest, DestroyingTheServiceStopsARunningTranscriptionAndWaitsForIt) {
  // The application's own model loader over the real engine, watched.
  std::shared_ptr<murmelvane::testing::WatchedWhisperDecoder> watched;
  auto d = dependencies();
  d.loadRecognizer = [&watched, load = WhisperService::defaultDependencies(preferences_).loadRecognizer](
                         const fs::path& file) -> WhisperService::Decoder {
    watched = std::make_shared<murmelvane::testing::WatchedWhisperDecoder>(load(file));
    return watched;
  };
  make(d);
  download(tiny);
  ASSERT_EQ(wait([&](auto done) { service_->loadModel(tiny, std::move(done)); }), nullptr);
  ASSERT_TRUE(watched);

  // Five minutes of sound: far more decoding than the time it takes to see it start.
  bool finished = false;
  WhisperTranscription::Request request;
  request.audioArray = murmelvane::testing::tone(300, 0.4f, 220);
  service_->transcribe(request, [&](auto, auto) { finished = true; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return watched->started() > 0; }, 60000));

  // The application ends mid-transcription: when the service is gone, so is every decode, stopped
  // rather than run out, and its result is never delivered.
  service_.reset();
  EXPECT_EQ(watched->running(), 0);
  EXPECT_GT(watched->cancelled(), 0);
  MainThread::pump();
  EXPECT_FALSE(finished);
}

TEST_F(WhisperServiceTest, AProcessingRunFindsAModelOnDiskThatThePreferencesDoNotNameYet) {
  // A model put in its folder by another means (the tool, a copy from another machine): the
  // preferences hold no path for it, as after a reset of the application's preferences.
  const fs::path folder = service_->expectedModelFolder(tiny);
  fs::create_directories(folder);
  fs::copy_file(murmelvane::testing::tinyWhisperModelPath(), folder / "ggml-tiny.bin");
  ASSERT_TRUE(service_->storedModelPaths().empty());

  // What a processing run asks first; a recovery at launch asks it before the preload has looked.
  WhisperServiceTranscriber transcriber(*whisper_);
  bool found = false;
  std::string resolved;
  std::atomic<bool> answered = false;
  std::thread worker([&] {
    found = transcriber.hasDownloadedModel();
    resolved = transcriber.resolvedModelId();
    answered = true;
  });
  const bool done = murmelvane::testing::pumpUntil([&] { return answered.load(); }, 60000);
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_TRUE(found);
  EXPECT_EQ(resolved, tiny);
}

// A FIFO or a link in the place of the preferences' lock refuses the record of a model found on disk:
// the processing run's load names that refusal, and never calls the model that is there missing.
TEST_F(WhisperServiceTest, AModelWhoseRecordThePreferencesRefuseIsNotCalledMissing) {
  const fs::path folder = service_->expectedModelFolder(tiny);
  fs::create_directories(folder);
  fs::copy_file(murmelvane::testing::tinyWhisperModelPath(), folder / "ggml-tiny.bin");
  const fs::path lock = platform::FileLock::lockPathFor(preferences_.filePath());
  for (const std::string kind : {"FIFO", "link"}) {
    SCOPED_TRACE(kind);
    fs::remove(lock);
    if (kind == "FIFO") {
      ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    } else {
      fs::create_symlink(settings_.path() / "elsewhere.lock", lock);
    }
    WhisperServiceTranscriber transcriber(*whisper_);
    bool found = false;
    std::optional<std::string> failure;
    std::atomic<bool> answered = false;
    std::thread worker([&] {
      found = transcriber.hasDownloadedModel();
      try {
        transcriber.loadModel(transcriber.resolvedModelId(), {});
      } catch (const Error& error) {
        failure = error.description();
      }
      answered = true;
    });
    const bool done = murmelvane::testing::pumpUntil([&] { return answered.load(); }, 60000);
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(found);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->find("not downloaded"), std::string::npos) << *failure;
    EXPECT_NE(failure->find("could not be recorded in the preferences: Could not write " + lock.string()),
              std::string::npos)
        << *failure;
  }
}

TEST_F(WhisperServiceTest, AProcessingRunsStopReachesItsDecodeWhileTheServiceStays) {
  std::shared_ptr<murmelvane::testing::WatchedWhisperDecoder> watched;
  auto d = dependencies();
  d.loadRecognizer = [&watched, load = WhisperService::defaultDependencies(preferences_).loadRecognizer](
                         const fs::path& file) -> WhisperService::Decoder {
    watched = std::make_shared<murmelvane::testing::WatchedWhisperDecoder>(load(file), 1);
    return watched;
  };
  make(d);
  download(tiny);
  ASSERT_EQ(wait([&](auto done) { service_->loadModel(tiny, std::move(done)); }), nullptr);

  // The pipeline's worker asks through the transcriber, as a run does; five minutes of sound and
  // then twenty of two channels keep the decode going far longer than the test waits.
  WhisperServiceTranscriber transcriber(*whisper_);
  for (const bool separated : {false, true}) {
    SCOPED_TRACE(separated ? "two channels" : "one recording");
    const int startedBefore = watched->started();
    std::stop_source run;
    std::atomic<bool> returned = false;
    std::atomic<bool> threw = false;
    std::thread worker([&] {
      try {
        if (separated) {
          transcriber.transcribeSeparatedChannels(murmelvane::testing::tone(1200, 0.4f, 220),
                                                  murmelvane::testing::tone(1200, 0.4f, 330), std::nullopt,
                                                  {}, std::nullopt, run.get_token());
        } else {
          WhisperTranscription::Request request;
          request.audioArray = murmelvane::testing::tone(300, 0.4f, 220);
          transcriber.transcribe(request, run.get_token());
        }
      } catch (const std::exception&) {
        threw = true;
      }
      returned = true;
    });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return watched->started() > startedBefore; }, 60000));

    // A quit stops the run: its decode ends at once, the call gives up with an error, and the
    // service is still there for the next.
    run.request_stop();
    const bool ended = murmelvane::testing::pumpUntil([&] { return returned.load(); }, 20000);
    // Without the stop the decode runs out before the worker can be joined.
    if (!ended) murmelvane::testing::pumpUntil([&] { return returned.load(); }, 1'800'000);
    worker.join();
    ASSERT_TRUE(ended) << "the stop never reached the decode";
    EXPECT_TRUE(threw);
    EXPECT_EQ(watched->running(), 0);
    EXPECT_GT(watched->cancelled(), 0);
  }
  EXPECT_TRUE(service_->isModelLoaded());
}

TEST_F(WhisperServiceTest, AModelThatCannotLoadIsNoLongerOfferedUntilItsFileChanges) {
  download(tiny);
  failLoads_ = true;
  const auto error = wait([&](auto done) { service_->loadModel(tiny, std::move(done)); });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), WhisperServiceError::modelCorrupt);
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return service_->downloadedModels().empty(); }, 20000));
  EXPECT_FALSE(service_->isModelLoaded());
  EXPECT_FALSE(service_->isModelLoading());
  EXPECT_TRUE(service_->lastModelLoadError().has_value());

  // A later validation finds the file complete but still leaves it out.
  bool refreshed = false;
  service_->refreshDownloadedModels(true, [&] { refreshed = true; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return refreshed; }, 20000));
  EXPECT_TRUE(service_->downloadedModels().empty());

  // Downloading it again gives it another chance.
  failLoads_ = false;
  download(tiny);
  EXPECT_EQ(service_->downloadedModels(), (std::set<std::string>{tiny}));
  EXPECT_EQ(wait([&](auto done) { service_->loadModel(tiny, std::move(done)); }), nullptr);
}

TEST_F(WhisperServiceTest, LiveTranscriptionFollowsTheAudioSourceAndKeepsABackup) {
  download(tiny);
  ASSERT_EQ(wait([&](auto done) { service_->loadModel(tiny, std::move(done)); }), nullptr);
  preferences_.set(WhisperModelPaths::selectedModelKey, tiny);

  LiveTranscriptionService::Dependencies d;
  d.whisper = service_.get();
  d.preferences = &preferences_;
  d.tasks = tasks_;
  d.loadRecognizer = [this](const fs::path&) -> WhisperService::Decoder { return decoder_; };
  d.interval = std::chrono::milliseconds(20);
  live_ = std::make_unique<LiveTranscriptionService>(d);
  std::vector<QString> statuses;
  QObject::connect(live_.get(), &LiveTranscriptionService::backupWritten,
                   [&](const QString& status) { statuses.push_back(status); });

  platform::TempDir session;
  platform::LiveAudioBroadcaster source;
  live_->attach(source);
  EXPECT_EQ(wait([&](auto done) { live_->startStreaming(session.path(), std::move(done)); }), nullptr);
  EXPECT_TRUE(live_->isStreaming());

  // 31 s of audio in one-second chunks, as the recorder publishes them.
  const auto second = murmelvane::testing::tone(1, 0.4f);
  for (int i = 0; i < 31; ++i) source.publish(i * 16000, second);
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !live_->transcript().pendingSegments().empty(); }, 60000));
  EXPECT_EQ(live_->transcript().pendingSegments()[0].text, "Let us look at the roadmap.");
  const std::size_t decodes = decoder_->calls().size();
  EXPECT_GE(decodes, 1u);
  // Nothing new arrived: no window is decoded again.
  murmelvane::testing::pumpUntil([] { return false; }, 300);
  EXPECT_EQ(decoder_->calls().size(), decodes);

  ASSERT_TRUE(murmelvane::testing::pumpUntil(
      [&] { return std::find(statuses.begin(), statuses.end(), "Recording") != statuses.end(); }, 20000));
  live_->stopStreaming();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return statuses.back() == "Stopped"; }, 20000));
  const std::string backup = murmelvane::testing::readFile(session.path() / "live-transcript.md");
  EXPECT_NE(backup.find("**Status:** Stopped"), std::string::npos);
  EXPECT_NE(backup.find("Let us look at the roadmap."), std::string::npos) << backup;
  EXPECT_FALSE(live_->isStreaming());
  live_->detach();
  EXPECT_FALSE(source.hasConsumers());
}

TEST_F(WhisperServiceTest, LiveSegmentsCarryTheirPlaceOnTheRecordingsTimeline) {
  download(tiny);
  preferences_.set(WhisperModelPaths::selectedModelKey, tiny);
  // The text tells the two stretches of audio apart (louder after the gap).
  auto decoder = std::make_shared<ScriptedWhisperDecoder>([](const ScriptedDecodeCall& call) {
    return ScriptedWhisperDecoder::segmentResult(call.peak() > 0.6f ? "After the gap." : "Before the gap.",
                                                 0.2, 2.5);
  });
  LiveTranscriptionService::Dependencies d;
  d.whisper = service_.get();
  d.preferences = &preferences_;
  d.tasks = tasks_;
  d.loadRecognizer = [decoder](const fs::path&) -> WhisperService::Decoder { return decoder; };
  d.interval = std::chrono::milliseconds(20);
  live_ = std::make_unique<LiveTranscriptionService>(d);

  platform::TempDir session;
  platform::LiveAudioBroadcaster source;
  live_->attach(source);
  ASSERT_EQ(wait([&](auto done) { live_->startStreaming(session.path(), std::move(done)); }), nullptr);

  // Live transcription joins a recording 10 minutes in.
  const auto second = murmelvane::testing::tone(1, 0.4f);
  for (int i = 0; i < 31; ++i) source.publish((600 + i) * 16000, second);
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !live_->transcript().pendingSegments().empty(); }, 60000));
  EXPECT_EQ(live_->transcript().pendingSegments()[0].text, "Before the gap.");
  EXPECT_NEAR(live_->transcript().pendingSegments()[0].start, 600.2, 1e-6);

  // Chunks up to 700 s were lost: the next 31 s sit at 700 s, and the window of the newest 45 s
  // starts at 686 s of the recording.
  source.publish(700 * 16000, murmelvane::testing::tone(31, 0.8f));
  const auto after = [&]() -> std::optional<LiveTranscript::Segment> {
    for (const auto& segment : live_->transcript().pendingSegments()) {
      if (segment.text == "After the gap.") return segment;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return after().has_value(); }, 60000));
  EXPECT_NEAR(after()->start, 686.2, 1e-6);
  EXPECT_NEAR(after()->end, 688.5, 1e-6);
  live_->stopStreaming();
  live_->detach();
}

TEST_F(WhisperServiceTest, LiveTranscriptionWithoutAModelFailsToStart) {
  LiveTranscriptionService::Dependencies d;
  d.whisper = service_.get();
  d.preferences = &preferences_;
  d.tasks = tasks_;
  d.loadRecognizer = [this](const fs::path&) -> WhisperService::Decoder { return decoder_; };
  live_ = std::make_unique<LiveTranscriptionService>(d);
  platform::TempDir session;
  const auto error = wait([&](auto done) { live_->startStreaming(session.path(), std::move(done)); });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), LiveTranscriptionError::modelNotAvailable);
  EXPECT_FALSE(live_->isStreaming());
  EXPECT_EQ(live_->lastError(), "No Whisper model available for live transcription");
}

}  // namespace
}  // namespace murmelvane::app
