// label: integration
// The voice diarization service end to end on generated two-channel calls (the real engine, the
// bundled parameters, espeak-ng voices): stored results and when they are reused, the conditions
// and the duration cap, time limits, engine failures, installation and removal of the parameters.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/speakers/VoiceDiarizationService.h"
#include "core/speakers/RemoteVoiceClusterAttributor.h"
#include "platform/MainThread.h"
#include "platform/TempDir.h"
#include "platform/speech/CepstralDiarizationEngine.h"
#include "platform/speech/DiarizationModelStore.h"
#include "platform/speech/WhisperAudioLoader.h"
#include "support/SyntheticConversation.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::MainThread;
using testing::SyntheticConversation;
using testing::SyntheticTurn;

// The recorder's view of a call: RMS of each channel per 0.25 s.
ChannelActivityFile activityOf(const SyntheticConversation& c) {
  ChannelActivityFile file;
  file.containsAudio = false;
  file.binSeconds = 0.25;
  const std::size_t bin = 4000;
  for (std::size_t at = 0; at < c.local.size(); at += bin) {
    auto rms = [&](const std::vector<float>& track) {
      double sum = 0;
      const std::size_t end = std::min(at + bin, track.size());
      for (std::size_t i = at; i < end; ++i) sum += double(track[i]) * track[i];
      return std::sqrt(sum / double(std::max<std::size_t>(end - at, 1)));
    };
    ChannelActivityFile::Bin b;
    b.start = double(at) / 16000;
    b.end = double(std::min(at + bin, c.local.size())) / 16000;
    b.local =
        ChannelActivityFile::Stats{rms(c.local), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    b.remote =
        ChannelActivityFile::Stats{rms(c.remote), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    file.bins.push_back(b);
  }
  return file;
}

// A diarizer that says the remote side spoke for `seconds`.
ChannelDiarizer remoteSpeech(double seconds) {
  ChannelActivityFile file;
  file.containsAudio = false;
  for (double t = 0; t < seconds - 1e-9; t += 0.25) {
    ChannelActivityFile::Bin b;
    b.start = t;
    b.end = t + 0.25;
    b.dominant = "remote";
    file.bins.push_back(b);
  }
  return ChannelDiarizer(file);
}

class ScriptedEngine : public platform::DiarizationEngine {
 public:
  std::function<platform::DiarizationResult(const std::vector<float>&, std::stop_token)> run;
  platform::DiarizationResult diarize(const std::vector<float>& samples, std::stop_token stop) override {
    return run(samples, stop);
  }
};

class VoiceDiarizationServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainThread::pump();
    session_ = data_.path() / "session";
    fs::create_directories(session_);
  }
  void TearDown() override {
    service_.reset();
    MainThread::pump();
  }

  VoiceDiarizationService::Dependencies dependencies() {
    VoiceDiarizationService::Dependencies d;
    d.preferences = &preferences_;
    d.tasks = tasks_;
    d.modelsBase = data_.path() / "diarization-models";
    d.bundledParameters = fs::path(MURMELVANE_SOURCE_DIR) / "resources/diarization/parameters.json";
    d.createEngine = [this](const fs::path& folder) -> std::unique_ptr<platform::DiarizationEngine> {
      ++engines_;
      if (scripted_) {
        auto engine = std::make_unique<ScriptedEngine>();
        engine->run = scripted_;
        return engine;
      }
      return platform::CepstralDiarizationEngine::load(folder);
    };
    d.loadAudio = [](const fs::path& file, std::stop_token stop) {
      return platform::WhisperAudioLoader::load(file, 0, std::nullopt, stop);
    };
    d.recordEvent = [this](const std::string& event, const std::string& level,
                           const VoiceDiarizationService::Fields& fields) {
      std::lock_guard lock(eventsMutex_);
      events_.push_back({event, level, fields});
    };
    d.timeoutFor = [this](double duration) {
      return timeout_ ? *timeout_ : VoiceDiarizationService::timeoutSeconds(duration);
    };
    return d;
  }

  VoiceDiarizationService& service() {
    if (!service_) service_ = std::make_unique<VoiceDiarizationService>(dependencies());
    return *service_;
  }

  void install() {
    try {
      service().downloadModel();
    } catch (const Error& error) {
      FAIL() << error.description();
    }
  }

  std::optional<VoiceDiarizationDocument> diarize(VoiceDiarizationService::Request request) {
    return service().diarizeRemoteChannel(std::move(request));
  }

  VoiceDiarizationService::Request request(double remoteSeconds, double duration,
                                           std::optional<std::vector<float>> samples) {
    return {data_.path() / "missing.wav", session_, remoteSpeech(remoteSeconds), false,
            std::move(samples),           duration};
  }

  struct Event {
    std::string name, level;
    VoiceDiarizationService::Fields fields;
  };
  std::vector<Event> events() {
    std::lock_guard lock(eventsMutex_);
    return events_;
  }

  platform::TempDir data_;
  platform::TempDir settings_;
  platform::Preferences preferences_{"test.voice-diarization", settings_.path()};
  fs::path session_;
  // The runs' engines end before what they read goes.
  platform::TaskRoot tasks_;
  std::unique_ptr<VoiceDiarizationService> service_;
  std::function<platform::DiarizationResult(const std::vector<float>&, std::stop_token)> scripted_;
  std::optional<double> timeout_;
  std::atomic<int> engines_{0};
  std::mutex eventsMutex_;
  std::vector<Event> events_;
};

TEST_F(VoiceDiarizationServiceTest, DiarizesAGeneratedCallAndAttributesItsTurns) {
  install();
  const auto& voices = testing::syntheticVoices();
  const auto turns = SyntheticConversation::scriptedMeeting(45, 2, 11);
  const auto call =
      SyntheticConversation::make({voices[0], voices[1], voices[2]}, turns, SyntheticConversation::sharedCacheFolder(), 0.02);
  // The mixed recording as the recorder leaves it; the service masks the local speech itself.
  std::vector<float> mixed(call.local.size());
  for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = 0.5f * (call.local[i] + call.remote[i]);
  testing::writeWav(session_ / "recording.wav", mixed, 16000, 1, testing::WavEncoding::float32);
  const ChannelDiarizer channels(activityOf(call));

  const auto document =
      diarize({session_ / "recording.wav", session_, channels, false, std::nullopt, call.seconds()});
  ASSERT_TRUE(document);
  EXPECT_GT(document->maskedLocalSeconds, 1.0);
  EXPECT_NEAR(document->audioDurationSeconds, call.seconds(), 0.01);
  EXPECT_EQ(document->modelRepo, platform::DiarizationModelStore::repository);
  EXPECT_EQ(VoiceDiarizationDocument::load(session_), document);

  std::vector<testing::HypothesisSegment> hypothesis;
  for (const auto& s : document->segments) hypothesis.push_back({s.start, s.end, s.clusterId});
  const auto score = testing::scoreDiarization(call.reference, hypothesis);

  // Attribution of every reference turn: the side from the channel diarizer, then the voice label;
  // each voice label stands for the speaker it names most often.
  RemoteVoiceClusterAttributor voicesOf(*document, nullptr);
  std::map<std::string, std::map<int, int>> votes;
  for (const auto& turn : call.reference) {
    if (!turn.remote) continue;
    if (const auto label = voicesOf.dominantLabel(turn.start, turn.end)) ++votes[*label][turn.speaker];
  }
  std::map<std::string, int> meaning;
  for (const auto& [label, counts] : votes) {
    meaning[label] = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                       return a.second < b.second;
                     })->first;
  }
  int right = 0;
  for (const auto& turn : call.reference) {
    const auto side = channels.channelLabel(turn.start, turn.end, 0.25);
    if (!turn.remote) {
      right += side == "Local";
      continue;
    }
    const auto label = voicesOf.dominantLabel(turn.start, turn.end);
    right += (side == "Remote" || side == "Overlap") && label && meaning[*label] == turn.speaker;
  }
  const double accuracy = double(right) / double(call.reference.size());
  std::printf(
      "[diarization] service on a 45 s call: DER %.1f%%, %zu voices for %zu speakers, attribution %.0f%% of "
      "%zu turns\n",
      100 * score.errorRate, score.hypothesisClusters, score.referenceSpeakers, 100 * accuracy,
      call.reference.size());
  EXPECT_EQ(document->speakerCount, 2);
  EXPECT_LT(score.errorRate, 0.15);
  EXPECT_GE(accuracy, 0.85);

  const auto ok = events();
  ASSERT_EQ(ok.size(), 2u);  // the installation, then the run
  EXPECT_EQ(ok[1].name, "voice_diarizer_summary");
  EXPECT_EQ(ok[1].fields.at("status"), "ok");
  EXPECT_EQ(ok[1].fields.at("speakerCount"), "2");

  // Reprocessing reuses the stored result, even with the feature now off.
  preferences_.set(VoiceDiarizationService::enabledKey, false);
  const int before = engines_;
  EXPECT_EQ(diarize({session_ / "recording.wav", session_, channels, false, std::nullopt, call.seconds()}),
            document);
  EXPECT_EQ(engines_, before);
}

TEST_F(VoiceDiarizationServiceTest, AStoredResultIsReusedOnlyForAudioOfTheSameLength) {
  install();
  scripted_ = [](const std::vector<float>&, std::stop_token) {
    return platform::DiarizationResult{{{{0}, 0.5f, 2.0f}, {{1}, 2.5f, 3.5f}}, 2};
  };
  const std::vector<float> tenSeconds(160000, 0.0f);
  const auto first = diarize(request(5, 10, tenSeconds));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->maskedLocalSeconds, 0);
  EXPECT_EQ(first->audioDurationSeconds, 10.0);  // from the samples
  EXPECT_EQ(engines_, 1);
  EXPECT_TRUE(diarize(request(5, 10, tenSeconds)));
  EXPECT_EQ(engines_, 1);
  // The session's audio was replaced by a longer one: the stored clusters no longer fit it.
  EXPECT_TRUE(diarize(request(5, 20, std::vector<float>(320000, 0.0f))));
  EXPECT_EQ(engines_, 2);
  EXPECT_EQ(VoiceDiarizationDocument::load(session_)->audioDurationSeconds, 20.0);
}

TEST_F(VoiceDiarizationServiceTest, ARunThatFoundNoVoicesIsStoredAndNotRepeated) {
  install();
  scripted_ = [](const std::vector<float>&, std::stop_token) { return platform::DiarizationResult{}; };
  const std::vector<float> samples(160000, 0.0f);
  const auto first = diarize(request(5, 10, samples));
  ASSERT_TRUE(first);  // the run's own answer
  EXPECT_FALSE(first->isUsable());
  ASSERT_TRUE(VoiceDiarizationDocument::load(session_));
  EXPECT_FALSE(diarize(request(5, 10, samples)));
  EXPECT_EQ(engines_, 1);
}

TEST_F(VoiceDiarizationServiceTest, ConditionsThatSkipTheRunSilently) {
  scripted_ = [](const std::vector<float>&, std::stop_token) {
    return platform::DiarizationResult{{{{0}, 0, 1}}, 1};
  };
  const std::vector<float> samples(160000, 0.0f);
  EXPECT_FALSE(diarize(request(5, 10, samples)));  // not installed
  install();
  const auto installedEvents = events().size();
  auto oneOnOne = request(5, 10, samples);
  oneOnOne.isOneOnOne = true;
  EXPECT_FALSE(diarize(oneOnOne));
  EXPECT_FALSE(diarize(request(2.75, 10, samples)));  // under 3 s of remote speech
  preferences_.set(VoiceDiarizationService::enabledKey, false);
  EXPECT_FALSE(diarize(request(5, 10, samples)));
  preferences_.set(VoiceDiarizationService::enabledKey, "yes");  // not a boolean: on
  EXPECT_TRUE(service().isEnabled());
  EXPECT_EQ(engines_, 0);
  EXPECT_EQ(events().size(), installedEvents);
}

TEST_F(VoiceDiarizationServiceTest, TheDurationCapAndItsMessage) {
  install();
  scripted_ = [](const std::vector<float>&, std::stop_token) {
    return platform::DiarizationResult{{{{0}, 0, 1}}, 1};
  };
  EXPECT_TRUE(diarize(request(5, 5400, std::vector<float>(16000, 0.0f))));
  fs::remove(VoiceDiarizationDocument::path(session_));
  for (const double duration : {5400.5, 0.0, -3.0}) {
    EXPECT_FALSE(diarize(request(5, duration, std::vector<float>(16000, 0.0f))));
  }
  EXPECT_EQ(engines_, 1);
  const auto e = events();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[2].fields, (VoiceDiarizationService::Fields{{"status", "skipped_duration_limit"},
                                                          {"audioDurationSec", "5401"}}));
  EXPECT_EQ(e[3].fields.at("audioDurationSec"), "0");
  EXPECT_EQ(VoiceDiarizationService::durationSkipMessage(5400.5),
            "Skipping voice diarization: audio duration 5400.5s exceeds 5400s safety cap");
  EXPECT_EQ(VoiceDiarizationService::durationSkipMessage(0),
            "Skipping voice diarization: audio duration 0.0s is not a positive length");
  EXPECT_EQ(VoiceDiarizationService::durationSkipMessage(NAN),
            "Skipping voice diarization: audio duration is unknown");
  EXPECT_EQ(VoiceDiarizationService::timeoutSeconds(60), 45);
  EXPECT_EQ(VoiceDiarizationService::timeoutSeconds(300), 75);
  EXPECT_EQ(VoiceDiarizationService::timeoutSeconds(3600), 120);
}

TEST_F(VoiceDiarizationServiceTest, ATimedOutRunKeepsItsParametersUntilTheEngineLetsGo) {
  install();
  std::atomic<bool> release{false};
  scripted_ = [&](const std::vector<float>&, std::stop_token) {
    // An engine that notices the stop late.
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return platform::DiarizationResult{{{{0}, 0, 1}}, 1};
  };
  timeout_ = 0.2;
  EXPECT_FALSE(diarize(request(5, 10, std::vector<float>(16000, 0.0f))));
  EXPECT_FALSE(service().isDiarizing());
  const auto e = events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[1].level, "warn");
  EXPECT_EQ(e[1].fields, (VoiceDiarizationService::Fields{
                             {"status", "timeout"}, {"timeoutSec", "0"}, {"audioDurationSec", "10"}}));
  EXPECT_EQ(service().runningEngines(), 1);
  EXPECT_FALSE(service().removeModel());
  EXPECT_TRUE(service().isModelDownloaded());
  EXPECT_TRUE(fs::exists(service().modelFolder()));
  release = true;
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return service().runningEngines() == 0; }, 10'000));
  EXPECT_FALSE(VoiceDiarizationDocument::load(session_));  // the late result is dropped
  EXPECT_TRUE(service().removeModel());
  EXPECT_FALSE(service().isModelDownloaded());
  EXPECT_FALSE(fs::exists(data_.path() / "diarization-models"));
}

TEST_F(VoiceDiarizationServiceTest, EngineFailuresAreReportedWithDomainAndCode) {
  install();
  scripted_ = [](const std::vector<float>&, std::stop_token) -> platform::DiarizationResult {
    throw platform::DiarizationEngineError(platform::DiarizationEngineError::parametersInvalid, "broken");
  };
  EXPECT_FALSE(diarize(request(5, 10, std::vector<float>(16000, 0.0f))));
  // Without samples the recording is loaded; a missing one fails the same way.
  scripted_ = nullptr;
  EXPECT_FALSE(diarize(request(5, 10, std::nullopt)));
  const auto e = events();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[1].level, "error");
  EXPECT_EQ(e[1].fields, (VoiceDiarizationService::Fields{
                             {"status", "error"}, {"errorDomain", "DiarizationEngine"}, {"errorCode", "2"}}));
  EXPECT_EQ(e[2].fields.at("errorDomain"), "WhisperAudio");
  EXPECT_FALSE(service().isDiarizing());
}

TEST_F(VoiceDiarizationServiceTest, InstallationRemovalAndTheAutomaticInstallation) {
  auto autoInstall = [&] {
    service().autoDownloadIfNeeded();
    return service().isModelDownloaded();
  };
  for (const char* mode : {"gemini", "record-only"}) {
    preferences_.set(VoiceDiarizationService::processingModeKey, mode);
    EXPECT_FALSE(autoInstall()) << mode;
  }
  preferences_.set(VoiceDiarizationService::processingModeKey, "something new");
  EXPECT_TRUE(autoInstall());
  EXPECT_EQ(service().downloadProgress(), 1.0);
  EXPECT_EQ(events().at(0).fields.at("repo"), platform::DiarizationModelStore::repository);

  service().removeModel();
  EXPECT_FALSE(service().isModelDownloaded());
  preferences_.remove(VoiceDiarizationService::processingModeKey);
  EXPECT_FALSE(autoInstall());  // the user removed them
  install();                    // a manual installation clears that
  EXPECT_EQ(preferences_.boolValue(VoiceDiarizationService::userRemovedKey), false);

  // A parameter file that is not the one this build pins is never installed.
  service().removeModel();
  fs::path forged = data_.path() / "forged.json";
  std::ofstream(forged) << R"({"format": "murmelvane-voice-clusters", "version": 1})";
  auto d = dependencies();
  d.bundledParameters = forged;
  service_ = std::make_unique<VoiceDiarizationService>(d);
  try {
    service().downloadModel();
    FAIL() << "a forged parameter file was installed";
  } catch (const Error& error) {
    EXPECT_EQ(error.code(), platform::DiarizationModelError::checksumMismatch);
  }
  EXPECT_TRUE(service().lastError());
  EXPECT_FALSE(service().isModelDownloaded());
  EXPECT_FALSE(fs::exists(service().modelFolder() / "parameters.json"));
}

}  // namespace
}  // namespace murmelvane::app
