// label: integration
// The processing pipeline end to end on a generated two-channel call with the fixture Whisper model
// and the real voice diarization: the separated tracks transcribed, the remote voices clustered and
// stored, the transcript labelled by speaker with its notes, and the attribution report written.
#include "app/speakers/CallSpeakerAttributionStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/people/SessionPeopleService.h"
#include "app/pipeline/ProcessingPipeline.h"
#include "app/pipeline/WhisperServiceTranscriber.h"
#include "app/speakers/VoiceDiarizationService.h"
#include "app/support/PipelineParts.h"
#include "app/transcription/WhisperService.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/speakers/CallSpeakerAttributionReport.h"
#include "core/speakers/VoiceDiarizationDocument.h"
#include "core/transcription/CallSpeakerFile.h"
#include "core/transcription/StereoSidecarFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "platform/TempDir.h"
#include "platform/speech/CepstralDiarizationEngine.h"
#include "platform/speech/DiarizationModelStore.h"
#include "platform/speech/StereoChannelSidecar.h"
#include "platform/speech/WhisperAudioLoader.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/FakeHttpServer.h"
#include "support/FakeModelHub.h"
#include "support/SyntheticConversation.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"
#include "support/WatchedWhisperDecoder.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::MainThread;
using testing::SyntheticConversation;

// The recorder's activity file for a call: each channel's RMS per 0.25 s.
Json activityJson(const SyntheticConversation& call) {
  Json bins = Json::array();
  const std::size_t bin = 4000;
  const std::size_t length = std::max(call.local.size(), call.remote.size());
  const auto rms = [&](const std::vector<float>& track, std::size_t at) {
    double sum = 0;
    const std::size_t end = std::min(at + bin, track.size());
    for (std::size_t i = at; i < end; ++i) sum += double(track[i]) * track[i];
    return std::sqrt(sum / double(std::max<std::size_t>(end > at ? end - at : 0, 1)));
  };
  for (std::size_t at = 0; at < length; at += bin) {
    bins.push_back({{"start", double(at) / 16000},
                    {"end", double(std::min(at + bin, length)) / 16000},
                    {"local", {{"rms", rms(call.local, at)}}},
                    {"remote", {{"rms", rms(call.remote, at)}}}});
  }
  return {{"version", 1}, {"containsAudio", false}, {"binSeconds", 0.25}, {"bins", bins}};
}

// An 8 s session: the local side speaks for 4 s, then the remote side; the mix and the channel activity.
fs::path writeToneCall(const fs::path& session) {
  fs::create_directories(session / ".channels");
  auto local = murmelvane::testing::tone(4, 0.4f, 220);
  murmelvane::testing::append(local, murmelvane::testing::silence(4));
  auto remote = murmelvane::testing::silence(4);
  murmelvane::testing::append(remote, murmelvane::testing::tone(4, 0.4f, 330));
  SyntheticConversation call;
  call.local = local;
  call.remote = remote;
  std::vector<float> mixed(local.size());
  for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = 0.5f * (local[i] + remote[i]);
  const fs::path recording = session / "recording.wav";
  murmelvane::testing::writeWav(recording, mixed, 16000);
  platform::AtomicFile::write(session / ".channels" / "activity.json", activityJson(call).dump());
  return recording;
}

class CallSpeakerAttributionPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainThread::pump();
    preferences_.set("processing_mode", std::string("whisper"));
    preferences_.set("whisper_language", std::string("en"));
  }
  void TearDown() override {
    whisper_.reset();
    whisperService_.reset();
    voices_.reset();
    MainThread::pump();
  }

  template <typename Start>
  void await(Start start) {
    bool finished = false;
    std::shared_ptr<const Error> error;
    start([&](std::shared_ptr<const Error> e) {
      error = std::move(e);
      finished = true;
    });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return finished; }, 120000));
    ASSERT_EQ(error, nullptr) << error->description();
  }

  void startWhisper() {
    const auto hashes =
        platform::WhisperModelStore::hashesOfFile(murmelvane::testing::tinyWhisperModelPath()).value();
    WhisperService::Dependencies d;
    d.preferences = &preferences_;
    d.dataDirectory = [this] { return data_.path(); };
    d.catalogue = platform::WhisperModelCatalogue::fromJson(
        Json{{"files", {{"ggml-tiny.bin", {{"sha1", hashes.sha1}}}}}});
    murmelvane::testing::FakeModelHub::serve(
        hub_, "ggml-tiny.bin", murmelvane::testing::readFile(murmelvane::testing::tinyWhisperModelPath()));
    d.hubBaseURL = hub_.baseURL() + "/";
    // The application's own loader over the real engine, one compute thread per decode: the
    // fixture model's steps are so small that the engine's threads would spend the run spinning at
    // their barriers on a busy machine, while what is checked here does not depend on them.
    d.loadRecognizer = [load = WhisperService::defaultDependencies(preferences_).loadRecognizer](
                           const fs::path& file) -> WhisperService::Decoder {
      return std::make_shared<murmelvane::testing::WatchedWhisperDecoder>(load(file), 1);
    };
    d.glossaryTerms = [] { return std::vector<std::string>{}; };
    d.log = [](const std::string&) {};
    whisper_.reset();
    d.tasks = serviceTasks_;
    whisperService_ = std::make_unique<WhisperService>(d);
    whisper_ = std::make_unique<WhisperServiceModel>(*whisperService_);
    await([&](auto done) { whisper_->downloadModel("openai_whisper-tiny", std::move(done)); });
    await([&](auto done) { whisper_->loadModel("openai_whisper-tiny", std::move(done)); });
  }

  void startVoices() {
    VoiceDiarizationService::Dependencies d;
    d.preferences = &preferences_;
    d.modelsBase = data_.path() / "diarization-models";
    d.bundledParameters = fs::path(MURMELVANE_SOURCE_DIR) / "resources/diarization/parameters.json";
    d.createEngine = [](const fs::path& folder) -> std::unique_ptr<platform::DiarizationEngine> {
      return platform::CepstralDiarizationEngine::load(folder);
    };
    d.loadAudio = [](const fs::path& file, std::stop_token stop) {
      return platform::WhisperAudioLoader::load(file, 0, std::nullopt, stop);
    };
    d.recordEvent = [](const std::string&, const std::string&, const VoiceDiarizationService::Fields&) {};
    d.timeoutFor = [](double duration) { return VoiceDiarizationService::timeoutSeconds(duration); };
    d.tasks = serviceTasks_;
    voices_ = std::make_unique<VoiceDiarizationService>(d);
    voices_->downloadModel();
    ASSERT_TRUE(voices_->isModelDownloaded());
  }

  // Runs the pipeline over the session's recording; the run's result.
  ProcessingRunResult process(const fs::path& recording, double seconds) {
    ProcessingPipeline::Environment environment;
    environment.preferences = &preferences_;
    environment.tasks = serviceTasks_;
    environment.transcriber = std::make_shared<WhisperServiceTranscriber>(*whisperService_);
    CallSpeakerAttributionStage::Dependencies speakers;
    speakers.preferences = &preferences_;
    speakers.diarization = voices_.get();
    speakers.systemUserFullName = [] { return std::string("Dana Fischer"); };
    speakers.diagnostics = [this](const std::string&, const std::string& event, const std::string&,
                                  const CallSpeakerAttributionStage::Fields& fields) {
      if (event == "attribution_summary") summary_ = fields;
    };
    stage_ = std::make_shared<CallSpeakerAttributionStage>(speakers);
    environment.speakers = stage_;
    environment.convertToM4A = [](const fs::path& wav, bool, std::stop_token) { return wav; };
    environment.diagnostics = [](const std::string&, const std::string&, const std::string&,
                                 const std::map<std::string, std::string>&) {};
    std::optional<ProcessingRunResult> ended;
    environment.observer.runEnded = [&](const ProcessingRunResult& result) { ended = result; };
    murmelvane::testing::addApplicationPipelineParts(environment);
    ProcessingPipeline pipeline(environment);
    ProcessingPipeline::RecordingRequest request;
    request.audioURL = recording;
    request.recordedAt = platform::Clock::system().now();
    request.duration = seconds;
    auto handle = pipeline.processRecording(request);
    EXPECT_TRUE(murmelvane::testing::pumpUntil([&] { return ended.has_value(); }, 600000));
    return ended.value_or(ProcessingRunResult{});
  }

  platform::TempDir data_;
  platform::TempDir settings_;
  platform::Preferences preferences_{"test.call-speaker-pipeline", settings_.path()};
  murmelvane::testing::FakeHttpServer hub_;
  // The services' loads, actions and runs end before what they read goes.
  platform::TaskRoot serviceTasks_;
  std::unique_ptr<WhisperService> whisperService_;
  std::unique_ptr<WhisperServiceModel> whisper_;
  std::unique_ptr<VoiceDiarizationService> voices_;
  std::optional<CallSpeakerAttributionStage::Fields> summary_;
  std::shared_ptr<CallSpeakerAttributionStage> stage_;
};

TEST_F(CallSpeakerAttributionPipelineTest, AGeneratedCallIsTranscribedLabelledDiarizedAndReported) {
  startWhisper();
  startVoices();
  const auto& voices = murmelvane::testing::syntheticVoices();
  const auto turns = SyntheticConversation::scriptedMeeting(40, 2, 11);
  const auto call =
      SyntheticConversation::make({voices[0], voices[1], voices[2]}, turns, SyntheticConversation::sharedCacheFolder(), 0.02);

  // The session as the recorder leaves it: the mix, the two-channel sidecar and the channel activity.
  const fs::path session = data_.path() / "Recordings" / "2026-12-14 10-00-00";
  fs::create_directories(session / ".channels");
  const std::size_t length = std::max(call.local.size(), call.remote.size());
  std::vector<float> mixed(length, 0.0f);
  std::vector<float> frames(2 * length, 0.0f);
  for (std::size_t i = 0; i < length; ++i) {
    const float local = i < call.local.size() ? call.local[i] : 0.0f;
    const float remote = i < call.remote.size() ? call.remote[i] : 0.0f;
    mixed[i] = 0.5f * (local + remote);
    frames[2 * i] = local;
    frames[2 * i + 1] = remote;
  }
  const fs::path recording = session / "recording.wav";
  murmelvane::testing::writeWav(recording, mixed, 16000);
  murmelvane::testing::writeWav(StereoSidecarFiles::path(session), frames, 16000, 2);
  platform::AtomicFile::write(session / ".channels" / "activity.json", activityJson(call).dump());

  const auto result = process(recording, call.seconds());
  ASSERT_FALSE(result.error) << *result.error;
  ASSERT_TRUE(result.documentFile);
  const fs::path folder = result.documentFile->parent_path();

  // The remote voices were clustered and stored beside the channel activity.
  const auto document = VoiceDiarizationDocument::load(folder);
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->isUsable());
  EXPECT_NEAR(document->audioDurationSeconds, call.seconds(), 0.6);

  // Every transcript line carries a speaker, from the local user's name or the remote side's labels.
  const std::string transcript = murmelvane::testing::readFile(*result.documentFile);
  EXPECT_NE(transcript.find("## Speaker Attribution Hints"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("**Voice speaker diarization:**"), std::string::npos) << transcript;
  const std::regex entry(R"(^\[[0-9:]+\] (.*)$)");
  const std::regex labelled(R"(^\[[0-9:]+\] (Dana Fischer|Remote|Remote [0-9]+|Overlap): .+$)");
  std::size_t entries = 0;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, entry)) continue;
    ++entries;
    EXPECT_TRUE(std::regex_match(line, labelled)) << line;
  }

  // The report counts those lines and says the stored voice clusters were used.
  const auto reportJson = platform::JsonFile::readObject(folder / CallSpeakerAttributionReport::relativePath);
  ASSERT_TRUE(reportJson.isObject()) << reportJson.error;
  const auto report = CallSpeakerAttributionReport::decode(reportJson.object);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->totalSegments, std::int64_t(entries));
  EXPECT_EQ(report->localSegments + report->remoteSegmentsTotal + report->overlapSegments,
            report->totalSegments);
  EXPECT_EQ(report->unlabeledSegments, 0);
  EXPECT_TRUE(report->hasActivityFile);
  EXPECT_FALSE(report->hasSpeakersFile);
  EXPECT_EQ(report->localSpeakerName, std::optional<std::string>("Dana Fischer"));
  EXPECT_EQ(report->voiceDiarizerStatus, std::optional<std::string>("used"));
  EXPECT_EQ(report->voiceDiarizerSpeakerCount, std::optional<std::int64_t>(document->speakerCount));
  EXPECT_TRUE(report->diarizationCalibration);
  ASSERT_TRUE(summary_);
  EXPECT_EQ(summary_->at("voiceDiarizerStatus"), "used");
  EXPECT_EQ(summary_->at("totalSegments"), std::to_string(entries));

  // The fixture model's arbitrary text may leave the transcript without lines, so the labels the
  // session gives are checked on segments placed on the call's known turns.
  const auto context = stage_->attributionContext(result.documentFile.value(), std::nullopt, std::nullopt);
  ASSERT_TRUE(context);
  const auto labelOf = [&](double start, double end, std::optional<std::string> source) {
    WhisperTranscriptionResult::Segment segment{start, end, "words", {}, std::move(source)};
    const auto pieces = context->pieces(segment);
    return pieces.empty() ? std::optional<std::string>() : pieces.front().label;
  };
  EXPECT_EQ(labelOf(1, 2, "Local"), std::optional<std::string>("Dana Fischer"));
  const auto alone = [&](const testing::ReferenceTurn& turn) {
    for (const auto& other : call.reference) {
      if (&other != &turn && other.start < turn.end && other.end > turn.start) return false;
    }
    return turn.end - turn.start >= 1.5;
  };
  std::map<int, const testing::ReferenceTurn*> longestRemote;
  bool checkedLocal = false;
  for (const auto& turn : call.reference) {
    if (!alone(turn)) continue;
    if (!turn.remote && !checkedLocal) {
      EXPECT_EQ(labelOf(turn.start + 0.4, turn.end - 0.4, std::nullopt),
                std::optional<std::string>("Dana Fischer"));
      checkedLocal = true;
    }
    auto& longest = longestRemote[turn.speaker];
    if (turn.remote && (!longest || turn.end - turn.start > longest->end - longest->start)) longest = &turn;
  }
  EXPECT_TRUE(checkedLocal);
  std::set<std::string> remoteLabels;
  for (const auto& [speaker, turn] : longestRemote) {
    if (!turn) continue;
    const auto label = labelOf(turn->start + 0.4, turn->end - 0.4, "Remote");
    ASSERT_TRUE(label);
    EXPECT_TRUE(std::regex_match(*label, std::regex("Remote [0-9]+"))) << *label;
    remoteLabels.insert(*label);
  }
  // The two remote voices keep labels of their own.
  EXPECT_EQ(remoteLabels.size(), 2u);
}

TEST_F(CallSpeakerAttributionPipelineTest, WithChannelActivitySwitchedOffNothingIsLabelledOrDiarized) {
  startWhisper();
  startVoices();
  preferences_.set("audio_channel_activity_enabled", false);
  const fs::path session = data_.path() / "Recordings" / "2026-12-14 11-00-00";
  const fs::path recording = writeToneCall(session);

  const auto result = process(recording, 8);
  ASSERT_FALSE(result.error) << *result.error;
  ASSERT_TRUE(result.documentFile);
  const fs::path folder = result.documentFile->parent_path();
  EXPECT_FALSE(fs::exists(VoiceDiarizationDocument::path(folder)));
  const std::string transcript = murmelvane::testing::readFile(*result.documentFile);
  EXPECT_EQ(transcript.find("Speaker Attribution Hints"), std::string::npos) << transcript;
  // The summary is still recorded, every piece unlabelled.
  const auto reportJson = platform::JsonFile::readObject(folder / CallSpeakerAttributionReport::relativePath);
  ASSERT_TRUE(reportJson.isObject());
  const auto report = CallSpeakerAttributionReport::decode(reportJson.object);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->unlabeledSegments, report->totalSegments);
}

// The call window's timeline as a tracker leaves it after a Meet call: Ana seen speaking while the
// remote channel carries sound, the meeting's own title once among the names.
CallSpeakerFile meetTimeline() {
  CallSpeakerFile file;
  file.platform = CallPlatform::googleMeet;
  file.participants = std::vector<std::string>{"Ana Núñez", "Weekly sync"};
  file.meetingTitle = "  Weekly sync ";
  file.meetingURL = "https://meet.google.com/abc-defg-hij";
  for (double t = 4.2; t < 8; t += 0.5) {
    file.samples.push_back({t, "Ana Núñez", std::vector<std::string>{"Ana Núñez"}, std::nullopt,
                            CallPlatform::googleMeet, std::nullopt});
  }
  file.samples.push_back({8.1, std::nullopt, std::vector<std::string>{"Weekly sync"}, std::nullopt,
                          CallPlatform::googleMeet, std::nullopt});
  CallSpeakerDiagnostics d;
  d.enabledInSettings = d.accessibilityTrusted = true;
  d.startedAtISO = "2026-12-14T12:00:00Z";
  d.stoppedAtISO = "2026-12-14T12:00:08Z";
  d.matchedWindowPolls = 9;
  d.framesWithParticipants = 9;
  d.framesWithActiveSpeaker = 8;
  d.meetTalkingClassHits = 5;
  CallSpeakerBrowserProbeDiagnostics probe;
  probe.windowsChecked = 3;
  probe.webAreaSearches = 2;
  probe.webAreaSearchesOutOfTime = 1;
  probe.skippedWindowsWithoutWebArea = 1;
  d.browserProbe = probe;
  d.browserVersions = std::map<std::string, std::string>{{"firefox", "121.0"}, {"chromium", "120.0"}};
  d.meetTogglingTileClasses = std::map<std::string, std::int64_t>{{"a1", 2}, {"b2", 9}, {"c3", 4}, {"d4", 9},
                                                                  {"e5", 3}, {"f6", 2}, {"g7", 7}};
  d.meetAutoDiscoveredTalkingClasses = std::vector<std::string>{"zq", "kssMZb"};
  d.settle(CallPlatform::googleMeet);
  file.diagnostics = d;
  return file;
}

TEST_F(CallSpeakerAttributionPipelineTest, TheCallWindowTimelineNamesThePlatformStatusAndMeeting) {
  startWhisper();
  startVoices();
  const fs::path session = data_.path() / "Recordings" / "2026-12-14 12-00-00";
  const fs::path recording = writeToneCall(session);
  meetTimeline().write(session);

  const auto result = process(recording, 8);
  ASSERT_FALSE(result.error) << *result.error;
  ASSERT_TRUE(result.documentFile);
  const fs::path folder = result.documentFile->parent_path();

  const auto reportJson = platform::JsonFile::readObject(folder / CallSpeakerAttributionReport::relativePath);
  ASSERT_TRUE(reportJson.isObject()) << reportJson.error;
  const auto report = CallSpeakerAttributionReport::decode(reportJson.object);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->hasSpeakersFile);
  EXPECT_EQ(report->platform, std::optional<std::string>("googleMeet"));
  EXPECT_EQ(report->speakersDiagnosticsStatus, std::optional<std::string>("ok_active_speakers"));
  // Without a calendar event, the window's meeting title is no participant.
  EXPECT_EQ(report->discoveredCallParticipants, std::vector<std::string>{"Ana Núñez"});

  ASSERT_TRUE(summary_);
  const auto& f = *summary_;
  EXPECT_EQ(f.at("speakersStatus"), "ok_active_speakers");
  EXPECT_EQ(f.at("platform"), "googleMeet");
  EXPECT_EQ(f.at("meetTalkingClassHits"), "5");
  EXPECT_EQ(f.at("matchedWindowPolls"), "9");
  EXPECT_EQ(f.at("framesWithActiveSpeaker"), "8");
  EXPECT_EQ(f.at("explanation"), "Found the call window and who was speaking in 8 checks.");
  EXPECT_EQ(f.at("browserWindowChecks"), "3");
  EXPECT_EQ(f.at("browserPageSearches"), "2");
  EXPECT_EQ(f.at("browserPageSearchesOutOfTime"), "1");
  EXPECT_EQ(f.at("browserPagesUnreadable"), "1");
  EXPECT_EQ(f.at("browserVersions"), "chromium=120.0,firefox=121.0");
  EXPECT_EQ(f.at("meetAutoClasses"), "kssMZb,zq");
  EXPECT_EQ(f.at("meetTopTogglingClasses"), "b2:9,d4:9,g7:7,c3:4,e5:3");

  // The transcript's note names the call's platform when it names remote speakers.
  const std::string transcript = murmelvane::testing::readFile(*result.documentFile);
  if (transcript.find("**Call speaker detection:**") != std::string::npos) {
    EXPECT_NE(transcript.find("from the live Google Meet window"), std::string::npos) << transcript;
  }

  // The call's participants and, without a calendar event, its trimmed title join the session's context.
  const auto stored = SessionPeopleService::mergedSessionContext(folder, std::nullopt);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->title, "Weekly sync");
  const auto people = stored->remoteParticipants();
  EXPECT_NE(std::find(people.begin(), people.end(), "Ana Núñez"), people.end());
  EXPECT_EQ(std::find(people.begin(), people.end(), "Weekly sync"), people.end());
}

TEST(CallWindowReadingTest, MeetingLinkComesFromAFileThatReadsWhole) {
  platform::TempDir session;
  CallWindowReading reading;
  EXPECT_EQ(reading.meetingURL(session.path()), std::nullopt);
  auto timeline = meetTimeline();
  timeline.write(session.path());
  EXPECT_EQ(reading.meetingURL(session.path()),
            std::optional<std::string>("https://meet.google.com/abc-defg-hij"));
  // The hint reader does not look at containsAudio.
  auto json = timeline.toJson();
  json["containsAudio"] = true;
  platform::AtomicFile::write(session.path() / CallSpeakerFile::relativePath, json.dump());
  EXPECT_EQ(reading.meetingURL(session.path()),
            std::optional<std::string>("https://meet.google.com/abc-defg-hij"));
  // A file that breaks the format gives no hint.
  json["samples"][0]["platform"] = "skype";
  platform::AtomicFile::write(session.path() / CallSpeakerFile::relativePath, json.dump());
  EXPECT_EQ(reading.meetingURL(session.path()), std::nullopt);
}

}  // namespace
}  // namespace murmelvane::app
