// label: integration
// The processing pipeline end to end on fixture session folders, with the real Whisper service on the
// tiny model, real M4A conversion and the real metadata writer: stage order, files written, metadata
// checkpoints, warning and failure files, discards and cancellation, the audio-only road, and a run
// killed between stages in a child process whose session a later run finishes the same way.
#include "app/pipeline/ProcessingPipeline.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>

#include "app/coordinator/InterruptedSessionRecovery.h"
#include "app/pipeline/ProcessingNotices.h"
#include "app/pipeline/RecapAndDeliveryStages.h"
#include "app/pipeline/SessionOutcomeFiles.h"
#include "app/pipeline/WhisperServiceTranscriber.h"
#include "app/sessions/SessionDiscard.h"
#include "app/support/PipelineParts.h"
#include "app/transcription/WhisperService.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/agents/AgentSearch.h"
#include "core/calendar/CalendarEvent.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionLeftovers.h"
#include "platform/AtomicFile.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Measures.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/BackgroundApp.h"
#include "support/FakeHttpServer.h"
#include "support/FakeModelHub.h"
#include "support/PrivateMounts.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"
#include "support/ToolRun.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::MainThread;
using testing::FakeHttpServer;
using testing::FakeModelHub;

const std::string tinyModel = "openai_whisper-tiny";
constexpr const char* childSessionVariable = "MURMELVANE_PIPELINE_CHILD_SESSION";
constexpr const char* childKillVariable = "MURMELVANE_PIPELINE_CHILD_KILL_AT";

std::string readText(const fs::path& file) {
  return platform::AtomicFile::read(file);
}

platform::Json readJson(const fs::path& file) {
  return platform::Json::parse(readText(file));
}

// metadata.json, also as its titled copy after a renaming.
platform::Json metadataIn(const fs::path& folder) {
  return readJson(sessionFile(folder, SessionFileKind::metadata).value());
}

void runTool(const std::string& program, std::vector<std::string> arguments) {
  platform::ProcessOptions options;
  options.executable = program;
  options.arguments = std::move(arguments);
  options.timeout = std::chrono::seconds(60);
  const auto result = platform::Process::run(options);
  ASSERT_TRUE(result.succeeded()) << program << ": " << result.combinedOutput();
}

// The folder's entries, without the session lock's file.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  names.erase(".session.lock");
  return names;
}

// Two events of the recording's time that both fit it.
CalendarMatchResult ambiguousMatch() {
  CalendarMatchResult ambiguous;
  for (const auto* id : {"standup", "review"}) {
    CalendarEvent event;
    event.id = id;
    event.accountEmail = "me@example.com";
    event.calendarId = "primary";
    event.title = std::string("Team ") + id;
    ambiguous.candidateEvents.push_back(event);
    ambiguous.diagnostics.candidates.push_back(CalendarMatchDiagnostics::Candidate::from(event));
  }
  return ambiguous;
}

// The link the calendar service makes of the event a run chose.
LinkedCalendarEvent linkedAsChosen(const CalendarEvent& event, const std::string& method) {
  LinkedCalendarEvent linked;
  linked.eventId = event.id;
  linked.accountEmail = event.accountEmail;
  linked.calendarId = event.calendarId;
  linked.title = event.title;
  linked.linkMethod = method;
  return linked;
}

class ProcessingPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One core for this process and the threads it starts: the engine then decodes on one thread,
    // whose speed does not collapse when the machine is busy (several decoding threads wait for each
    // other at every step).
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(0, sched_getcpu()), &one);
    sched_setaffinity(0, sizeof one, &one);
    MainThread::pump();
    const auto hashes = platform::WhisperModelStore::hashesOfFile(testing::tinyWhisperModelPath()).value();
    const auto catalogue = platform::WhisperModelCatalogue::fromJson(
        platform::Json{{"files", {{"ggml-tiny.bin", {{"sha1", hashes.sha1}}}}}});
    FakeModelHub::serve(server_, "ggml-tiny.bin", testing::readFile(testing::tinyWhisperModelPath()));
    auto dependencies = WhisperService::defaultDependencies(preferences_);
    dependencies.dataDirectory = [this] { return data_.path(); };
    dependencies.catalogue = catalogue;
    dependencies.hubBaseURL = server_.baseURL() + "/";
    dependencies.glossaryTerms = [] { return std::vector<std::string>{}; };
    whisper_.reset();
    dependencies.tasks = tasks_;
    whisperService_ = std::make_unique<WhisperService>(dependencies);
    whisper_ = std::make_unique<WhisperServiceModel>(*whisperService_);
    preferences_.set("processing_mode", "whisper");
    preferences_.set("ai_provider", "codex");
    preferences_.set("whisper_language", "en");
  }
  void TearDown() override {
    whisper_.reset();
    whisperService_.reset();
    MainThread::pump();
  }

  void downloadModel() {
    bool done = false;
    std::shared_ptr<const Error> failure;
    whisper_->downloadModel(tinyModel, [&](std::shared_ptr<const Error> error) {
      failure = error;
      done = true;
    });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return done; }, 60000));
    ASSERT_EQ(failure, nullptr) << failure->description();
  }

  // A session folder as the recorder leaves it: <root>/2026/12/14/14-30-05/recording.wav.
  fs::path makeSession(const std::vector<float>& samples, const std::string& name = "14-30-05") {
    const fs::path folder = home_.path() / "Murmelvane" / "2026" / "12" / "14" / name;
    fs::create_directories(folder);
    testing::writeWav(folder / "recording.wav", samples, 16000);
    return folder / "recording.wav";
  }
  // Spoken words at 16 kHz mono, about three seconds.
  fs::path makeSpeechSession(const std::string& name = "14-30-05") {
    const fs::path folder = home_.path() / "Murmelvane" / "2026" / "12" / "14" / name;
    fs::create_directories(folder);
    const fs::path raw = folder / "espeak.wav";
    runTool("espeak-ng", {"-w", raw.string(), "Good morning, this is the budget review with Acme."});
    runTool("sox", {raw.string(), "-r", "16000", "-c", "1", "-b", "16", (folder / "recording.wav").string()});
    fs::remove(raw);
    return folder / "recording.wav";
  }
  static std::vector<float> speech(double seconds) { return testing::tone(seconds, 0.2f, 220); }
  // Below the audible thresholds, but enough signal for a valid M4A.
  static std::vector<float> quietNoise(double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * 16000));
    unsigned state = 7;
    for (auto& sample : samples) {
      state = state * 1103515245u + 12345u;
      sample = (static_cast<float>((state >> 16) & 0x7fff) / 32767.0f - 0.5f) * 0.0006f;
    }
    return samples;
  }

  ProcessingPipeline::Environment environment() {
    ProcessingPipeline::Environment env;
    env.preferences = &preferences_;
    env.tasks = tasks_;
    env.transcriber = std::make_shared<WhisperServiceTranscriber>(*whisperService_);
    env.selectedAIProvider = [] { return AIProvider::codex; };
    env.discarded = discarded_;
    env.cancelProcessingForDiscardedSession = [this](const std::string& path) {
      cancelledSessions_.push_back(path);
    };
    env.postUserNotification = [this](const std::string& title, const std::string& body) {
      notifications_.emplace_back(title, body);
    };
    env.presentErrorAlert = [this](const std::string& title, const Error& error) {
      alerts_.emplace_back(title, error.debugDescription());
    };
    env.diagnostics = [this](const std::string&, const std::string& event, const std::string&,
                             const std::map<std::string, std::string>& fields) {
      diagnosticEvents_.emplace_back(event, fields);
    };
    env.observer.stageChanged = [this](const ProcessingActivityUpdate& update) {
      stages_.push_back(update.statusText);
    };
    murmelvane::testing::addApplicationPipelineParts(env);
    return env;
  }

  ProcessingPipeline::RecordingRequest request(const fs::path& wav, double duration = 6) {
    ProcessingPipeline::RecordingRequest r;
    r.audioURL = wav;
    r.recordedAt = platform::TimePoint{std::chrono::seconds(1'797'000'000)};
    r.endedAt = r.recordedAt + std::chrono::seconds(static_cast<int>(duration));
    r.duration = duration;
    return r;
  }

  ProcessingRunResult runRecording(ProcessingPipeline::Environment env,
                                   const ProcessingPipeline::RecordingRequest& r,
                                   const std::function<void(platform::Tasks::Handle&)>& whileRunning = {}) {
    std::optional<ProcessingRunResult> ended;
    env.observer.runEnded = [&](const ProcessingRunResult& result) { ended = result; };
    ProcessingPipeline pipeline(env);
    auto handle = pipeline.processRecording(r);
    if (whileRunning) whileRunning(handle);
    EXPECT_TRUE(murmelvane::testing::pumpUntil([&] { return ended.has_value(); }, 280000));
    handle.wait();
    MainThread::pump();
    return ended.value_or(ProcessingRunResult{});
  }

  ProcessingRunResult runAudioOnly(ProcessingPipeline::Environment env,
                                   const ProcessingPipeline::AudioOnlyRequest& r) {
    std::optional<ProcessingRunResult> ended;
    env.observer.runEnded = [&](const ProcessingRunResult& result) { ended = result; };
    ProcessingPipeline pipeline(env);
    auto handle = pipeline.processAudioOnly(r);
    EXPECT_TRUE(murmelvane::testing::pumpUntil([&] { return ended.has_value(); }, 120000));
    handle.wait();
    MainThread::pump();
    return ended.value_or(ProcessingRunResult{});
  }

  testing::TemporaryHome home_;
  platform::TempDir data_;
  platform::TempDir settings_;
  platform::Preferences preferences_{"test.pipeline", settings_.path()};
  FakeHttpServer server_;
  // The services' work and the runs end before what they read goes.
  platform::TaskRoot tasks_;
  std::unique_ptr<WhisperService> whisperService_;
  std::unique_ptr<WhisperServiceModel> whisper_;
  // The runs' discard flag, as the coordinator sets it on the main thread.
  std::shared_ptr<std::atomic<bool>> discarded_ = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::string> cancelledSessions_;
  std::vector<std::pair<std::string, std::string>> notifications_;
  std::vector<std::pair<std::string, std::string>> alerts_;  // title, the error as its log line has it
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> diagnosticEvents_;
  std::vector<std::string> stages_;
};

TEST_F(ProcessingPipelineTest, LocalTranscriptRunsItsStagesInOrderAndLeavesARenamedTranscribedSession) {
  downloadModel();
  const auto wav = makeSpeechSession();
  std::map<std::string, platform::Json> checkpoints;  // metadata.json as each stage began
  auto env = environment();
  env.stageHook = [&](const std::string& stage) {
    const auto folder = wav.parent_path();
    if (fs::exists(folder / "metadata.json")) checkpoints[stage] = readJson(folder / "metadata.json");
  };
  const auto result = runRecording(env, request(wav, 3));

  ASSERT_FALSE(result.error) << *result.error;
  const std::vector<std::string> expected = {"Preparing Local Transcript",
                                             "Linking calendar metadata",
                                             "Saving metadata checkpoint",
                                             "Checking the recording for audio",
                                             "Converting audio to M4A",
                                             "Loading Whisper model",
                                             "Transcribing with Whisper",
                                             "Saving transcript.md",
                                             "Renaming files",
                                             "Saving final metadata",
                                             "Finishing"};
  EXPECT_EQ(stages_, expected);

  // The first checkpoint exists before the audible check; no processing time before the final write;
  // the Whisper record arrives with the checkpoint after transcript.md.
  ASSERT_TRUE(checkpoints.count("Checking the recording for audio"));
  EXPECT_EQ(checkpoints["Checking the recording for audio"]["processingMode"], "whisper");
  EXPECT_FALSE(checkpoints["Checking the recording for audio"].contains("processingTimeSeconds"));
  EXPECT_FALSE(checkpoints["Transcribing with Whisper"].contains("whisper"));
  ASSERT_TRUE(checkpoints.count("Renaming files"));
  EXPECT_EQ(checkpoints["Renaming files"]["whisper"]["model"], tinyModel);
  EXPECT_FALSE(checkpoints["Renaming files"].contains("processingTimeSeconds"));

  // Named without the AI from the transcript's first line, in a folder that keeps its time prefix.
  const fs::path folder = result.audioFile.parent_path();
  EXPECT_NE(folder, wav.parent_path());
  EXPECT_FALSE(fs::exists(wav.parent_path()));
  EXPECT_EQ(folder.filename().string().substr(0, 8), "14-30 - ");
  ASSERT_TRUE(result.documentFile);
  EXPECT_TRUE(
      SessionFileNaming::matches(result.documentFile->filename().string(), SessionFileKind::transcript));
  EXPECT_EQ(result.audioFile.extension(), ".m4a");
  for (const auto& name : namesIn(folder)) EXPECT_NE(fs::path(name).extension(), ".wav") << name;

  const auto metadata = metadataIn(folder);
  EXPECT_EQ(metadata["processingMode"], "whisper");
  EXPECT_TRUE(metadata.contains("processingTimeSeconds"));
  EXPECT_EQ(metadata["whisper"]["model"], tinyModel);
  EXPECT_DOUBLE_EQ(metadata["durationSeconds"].get<double>(), 3);

  const auto marker = readJson(folder / ".processing-complete.json");
  EXPECT_EQ(marker["processingMode"], "whisper");
  EXPECT_EQ(marker["transcriptFile"], result.documentFile->filename().string());
  EXPECT_EQ(marker["audioFile"], result.audioFile.filename().string());
  EXPECT_FALSE(marker.contains("recapFile"));
  const auto transcript = readText(*result.documentFile);
  EXPECT_NE(transcript.find("14-30-05"), std::string::npos);  // headed by the folder's name at writing time
  EXPECT_FALSE(fs::exists(folder / "error.txt"));
  EXPECT_FALSE(fs::exists(folder / "warning.txt"));
}

// The child half of the read-only test: a session processed in a folder that a private mount
// namespace shows read-only; what the run told goes to a file beside.
class ProcessingPipelineReadOnlyChild : public ProcessingPipelineTest {};

TEST_F(ProcessingPipelineReadOnlyChild, ProcessesASessionInAReadOnlyFolder) {
  const char* report = std::getenv("MURMELVANE_PIPELINE_READ_ONLY_REPORT");
  const char* wav = std::getenv("MURMELVANE_PIPELINE_READ_ONLY_WAV");
  if (report == nullptr || wav == nullptr) GTEST_SKIP() << "runs only as the child of the read-only test";
  const auto result = runRecording(environment(), request(wav, 4));
  std::string told;
  for (const auto& [title, body] : notifications_) told += "notification " + title + ": " + body + "\n";
  for (const auto& [title, error] : alerts_) told += "alert " + title + ": " + error + "\n";
  if (result.error) told += "result: " + *result.error + "\n";
  testing::writeFile(report, told.empty() ? "nothing told" : told);
}

// A session on a read-only mount (a recovered cut on a disk mounted read-only): processing writes
// nothing, and its notices name the folder as read-only, as the launch's alarm does, never a lock
// that failed.
TEST_F(ProcessingPipelineTest, TheNoticesOfASessionInAReadOnlyFolderNameItAsOne) {
  const fs::path wav = makeSession(speech(4));
  const std::string before = testing::readFile(wav);
  const fs::path report = home_.path() / "told.txt";
  testing::ScopedEnvironment reportVariable("MURMELVANE_PIPELINE_READ_ONLY_REPORT", report.string());
  testing::ScopedEnvironment wavVariable("MURMELVANE_PIPELINE_READ_ONLY_WAV", wav.string());
  const auto ran = testing::ReadOnlyFolder::runChild(
      "ProcessingPipelineReadOnlyChild.ProcessesASessionInAReadOnlyFolder", wav.parent_path());
  if (!ran || !fs::exists(report)) GTEST_SKIP() << "no private mount namespace here (the test needs root)";
  EXPECT_EQ(ran->exitStatus, 0) << ran->standardOutput << ran->standardError;
  const std::string told = testing::readFile(report);
  EXPECT_EQ(told.find("could not be locked"), std::string::npos) << told;
  EXPECT_NE(told.find("\u201c14-30-05\u201d is in a read-only folder"), std::string::npos) << told;
  EXPECT_EQ(testing::readFile(wav), before) << "nothing was written";
  EXPECT_EQ(namesIn(wav.parent_path()), std::set<std::string>{"recording.wav"});
}

// A cut session as the recovery hands it over: the title the user gave it names the folder, and the
// members of the record's own that are not of their type stay as they stand.
TEST_F(ProcessingPipelineTest, ARecoveredCutSessionKeepsTheUsersTitleAndWhatItCannotRead) {
  downloadModel();
  const auto wav = makeSpeechSession();
  const platform::Json damaged{{"userTitle", "Board call"},  {"ai", platform::Json::array({1})},
                               {"calendarEvent", "evt"},     {"durationSeconds", "long"},
                               {"whisper", platform::Json::array({2})}, {"gemini", 7}};
  testing::writeFile(wav.parent_path() / "metadata.json", damaged.dump());
  auto cut = request(wav, 3);
  cut.captureNotice =
      "The recording was cut at 14:31 when Murmelvane quit unexpectedly; 3 s of audio was saved. The "
      "transcript and recap end there.";
  const auto result = runRecording(environment(), cut);
  ASSERT_FALSE(result.error) << *result.error;

  const fs::path folder = result.audioFile.parent_path();
  EXPECT_EQ(folder.filename().string(), "14-30 - Board call");
  const auto metadata = metadataIn(folder);
  EXPECT_EQ(metadata["userTitle"], "Board call");
  for (const char* kept : {"ai", "calendarEvent", "gemini"}) EXPECT_EQ(metadata[kept], damaged[kept]) << kept;
  EXPECT_DOUBLE_EQ(metadata["durationSeconds"].get<double>(), 3);
  EXPECT_EQ(metadata["durationSeconds.unreadable"], "long");
  EXPECT_EQ(metadata["whisper"]["model"], tinyModel);
  EXPECT_EQ(metadata["whisper.unreadable"], damaged["whisper"]);
}

TEST_F(ProcessingPipelineTest, APipelineMissingAPartSaysWhichWhenBuilt) {
  using Env = ProcessingPipeline::Environment;
  const std::vector<std::pair<std::string, std::function<void(Env&)>>> cases{
      {"speakers", [](Env& env) { env.speakers.reset(); }},
      {"callWindow", [](Env& env) { env.callWindow.reset(); }},
      {"recap", [](Env& env) { env.recap.reset(); }},
      {"convertToM4A", [](Env& env) { env.convertToM4A = nullptr; }},
      {"task scope", [](Env& env) { env.tasks = {}; }},
  };
  for (const auto& [part, drop] : cases) {
    auto env = environment();
    drop(env);
    try {
      ProcessingPipeline pipeline(env);
      ADD_FAILURE() << "built without " << part;
    } catch (const std::invalid_argument& missing) {
      EXPECT_EQ(std::string(missing.what()), "The processing pipeline needs its " + part);
    }
  }
  // Diagnostics and the calendar question are not asked for when empty.
  auto env = environment();
  env.diagnostics = nullptr;
  env.disambiguateCalendarMatch = nullptr;
  EXPECT_NO_THROW(ProcessingPipeline{env});
}

TEST_F(ProcessingPipelineTest, ASilentRecordingSkipsTranscriptionAndKeepsOnlyItsM4A) {
  downloadModel();
  const auto wav = makeSession(quietNoise(20));
  const auto result = runRecording(environment(), request(wav, 20));
  ASSERT_FALSE(result.error);
  EXPECT_EQ(std::count(stages_.begin(), stages_.end(), "Transcribing with Whisper"), 0);
  const fs::path folder = result.audioFile.parent_path();
  EXPECT_EQ(folder.filename().string().substr(0, 8), "14-30 - ");
  EXPECT_FALSE(result.documentFile);
  EXPECT_NE(
      result.warnings.value_or("").find("Transcription skipped: the recording contains no audible audio."),
      std::string::npos);
  const auto names = namesIn(folder);
  EXPECT_EQ(
      std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".wav"); }), 0);
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.ends_with("recording.m4a"); }),
            1);
}

// Digital silence encodes to an M4A too small to check: the warning says the recording is silent and
// its WAV stays, not that a conversion failed and left something unplayable.
TEST_F(ProcessingPipelineTest, ASilentRecordingKeepsItsWavAndTheWarningSaysWhy) {
  downloadModel();
  const auto wav = makeSession(std::vector<float>(16000 * 6, 0.0f));
  const auto result = runRecording(environment(), request(wav, 6));
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.audioFile.extension(), ".wav");
  const std::string warnings = result.warnings.value_or("");
  EXPECT_NE(warnings.find("The recording is silent, so its M4A ("), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("was too small to check; the original WAV was kept"), std::string::npos)
      << warnings;
  EXPECT_EQ(warnings.find("M4A conversion failed"), std::string::npos) << warnings;
  EXPECT_EQ(warnings.find("unplayable"), std::string::npos) << warnings;
}

TEST_F(ProcessingPipelineTest, WarningsOfARunAccumulateAndTheModelMissingTextIsNeverLost) {
  // No model downloaded: Local Transcript runs as Record Only; then the conversion fails too.
  const auto wav = makeSession(speech(3));
  auto env = environment();
  env.convertToM4A = [](const fs::path&, bool, std::stop_token) -> fs::path {
    throw Error("RecorderError", 7, "ffmpeg refused the file");
  };
  const auto result = runRecording(env, request(wav, 3));
  ASSERT_FALSE(result.error);
  EXPECT_EQ(stages_.front(), "Preparing Record Only");
  EXPECT_EQ(std::count(stages_.begin(), stages_.end(), "Checking the recording for audio"), 0);
  ASSERT_TRUE(result.warnings);
  const auto lines = platform::Text::splitLines(*result.warnings);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], ProcessingPipeline::whisperModelMissingMessage(ProcessingMode::whisper));
  EXPECT_EQ(lines[1].rfind("M4A conversion failed — keeping WAV (" +
                               platform::Measures::fileSizeOfBytes(fs::file_size(result.audioFile)) +
                               "). Reason: ffmpeg refused the file",
                           0),
            0u);

  const auto folder = result.audioFile.parent_path();
  EXPECT_EQ(result.audioFile.extension(), ".wav");
  const auto warningFile = sessionFile(folder, SessionFileKind::warning);
  ASSERT_TRUE(warningFile);
  const auto text = readText(*warningFile);
  EXPECT_NE(text.find("] " + lines[0] + "\n"), std::string::npos);
  EXPECT_NE(text.find("] " + lines[1] + "\n"), std::string::npos);
  EXPECT_EQ(metadataIn(folder)["processingMode"], "record-only");
  // The notice says where the models were looked for: a disk that is not connected shows there.
  EXPECT_TRUE(std::count(notifications_.begin(), notifications_.end(),
                         std::pair<std::string, std::string>(
                             "Whisper Model Missing", "No Whisper model is in \u201c" +
                                                          whisperService_->modelsFolder().string() +
                                                          "\u201d. Recording will be saved as audio only.")))
      << ::testing::PrintToString(notifications_);
  EXPECT_EQ(whisperService_->modelsFolder().parent_path(), data_.path());
}

TEST_F(ProcessingPipelineTest, AConversionThatHandsTheWAVBackIsReportedNotSilent) {
  const auto wav = makeSession(speech(3));
  auto env = environment();
  env.convertToM4A = [](const fs::path& source, bool, std::stop_token) { return source; };
  const auto result = runRecording(env, request(wav, 3));
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.audioFile.extension(), ".wav");
  ASSERT_TRUE(result.warnings);
  EXPECT_NE(result.warnings->find("M4A conversion failed — keeping WAV (" +
                                  platform::Measures::fileSizeOfBytes(fs::file_size(result.audioFile)) +
                                  "). Reason: the export did not produce a valid M4A file."),
            std::string::npos)
      << *result.warnings;
}

// A file manager moves the session into the Trash while it is converted, before ffmpeg starts or while
// it runs: the run says the folder was moved, its alert gives the recording's size read where it is
// now (never 0 kB), and nothing of the run's own stays in the trashed folder.
TEST_F(ProcessingPipelineTest, ASessionMovedToTheTrashUnderConversionIsToldWithItsFiguresAndLeftClean) {
  downloadModel();
  for (const bool duringFfmpeg : {false, true}) {
    SCOPED_TRACE(duringFfmpeg ? "while ffmpeg runs" : "before ffmpeg starts");
    alerts_.clear();
    const auto wav = makeSession(speech(3));
    const fs::path folder = wav.parent_path();
    const fs::path trashed = home_.path() / ".local/share/Trash/files" / folder.filename();
    fs::remove_all(trashed);
    fs::create_directories(trashed.parent_path());
    const auto kilobytes = (fs::file_size(wav) + 1023) / 1024;
    auto env = environment();
    env.stageHook = [&](const std::string& stage) {
      if (!duringFfmpeg && stage == "Converting audio to M4A") fs::rename(folder, trashed);
    };
    std::atomic<bool> moved = false;
    if (duringFfmpeg) {
      env.convertToM4A = [&](const fs::path& source, bool deleteSource, std::stop_token stop) {
        // Moved as soon as the converter's hidden file stands, well before ffmpeg is done with 3 s.
        std::thread mover([&] {
          for (int i = 0; i < 20000 && !moved; ++i) {
            std::error_code error;
            for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
              if (SessionLeftovers::isConverterTemporary(it->path().filename().string())) {
                fs::rename(folder, trashed);
                moved = true;
                break;
              }
            }
            if (!moved) std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        });
        struct Join {
          std::thread& thread;
          ~Join() { thread.join(); }
        } join{mover};
        return ProcessingPipeline::convertRecordingToM4A(source, deleteSource, stop);
      };
    }
    const auto result = runRecording(env, request(wav, 3));
    if (duringFfmpeg) {
      ASSERT_TRUE(moved);
    }
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find(
                  ProcessingPipelineError(ProcessingPipelineError::sessionFolderMissing).description()),
              std::string::npos)
        << *result.error;
    EXPECT_EQ(result.error->find("0 bytes"), std::string::npos) << *result.error;
    EXPECT_FALSE(fs::exists(folder)) << "the old folder is not made again";
    ASSERT_TRUE(MainThread::pumpUntil([&] { return !alerts_.empty(); }, 10000));
    EXPECT_EQ(alerts_[0].first, "Processing Failed (" + std::to_string(kilobytes) + " kB, 3s)");
    EXPECT_TRUE(fs::exists(trashed / "recording.wav"));
    for (const auto& entry : fs::directory_iterator(trashed)) {
      const std::string name = entry.path().filename().string();
      EXPECT_NE(name, ".session.hold");
      EXPECT_FALSE(SessionLeftovers::isConverterTemporary(name)) << name;
      EXPECT_FALSE(SessionLeftovers::isConverterOwnerLock(name)) << name;
    }
  }
}

TEST_F(ProcessingPipelineTest, AFailedStageWritesErrorTxtNamesTheStageAndKeepsTheUnreadableMetadata) {
  downloadModel();
  const auto wav = makeSession(speech(3));
  platform::AtomicFile::write(wav.parent_path() / "metadata.json", "{ not json");
  const fs::path sidecar = wav.parent_path() / ".channels" / "channels.wav";
  fs::create_directories(sidecar.parent_path());
  testing::writeWav(sidecar, testing::tone(3, 0.2f), 16000, 2);
  const auto result = runRecording(environment(), request(wav, 3));
  EXPECT_TRUE(fs::exists(sidecar)) << "a later attempt still needs the two channels";

  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->rfind("Saving metadata checkpoint failed: ", 0), 0u) << *result.error;
  EXPECT_EQ(readText(wav.parent_path() / "metadata.json"), "{ not json");
  const auto error = readText(wav.parent_path() / "error.txt");
  EXPECT_EQ(error.rfind("Error: ", 0), 0u);
  EXPECT_NE(error.find("\nFile: recording.wav ("), std::string::npos);
  ASSERT_EQ(diagnosticEvents_.size(), 1u);
  EXPECT_EQ(diagnosticEvents_[0].first, "processing_error");
  EXPECT_EQ(diagnosticEvents_[0].second["mode"], "whisper");
  EXPECT_EQ(diagnosticEvents_[0].second["durationSec"], "3");
  EXPECT_FALSE(SessionOutcomeFiles::isProcessed(wav.parent_path()));
  // The failure comes as the error alert, after the run's end, titled with the audio's size and
  // minutes; its text names the stage as the result does, its detail keeps the error's domain.
  ASSERT_TRUE(MainThread::pumpUntil([&] { return !alerts_.empty(); }, 10000));
  ASSERT_EQ(alerts_.size(), 1u);
  // In the tool's forms: a 3 s recording of some kilobytes is neither "0.0 MB" nor "0 min".
  const auto kilobytes = (fs::file_size(result.audioFile) + 1023) / 1024;
  EXPECT_EQ(alerts_[0].first, "Processing Failed (" + std::to_string(kilobytes) + " kB, 3s)");
  EXPECT_NE(alerts_[0].second.find(*result.error), std::string::npos) << alerts_[0].second;
  for (const auto& [title, body] : notifications_) EXPECT_EQ(title.find("Processing Failed"), std::string::npos);
}

// A run stopped without a discard is the application going away: the session must stay one that
// the next launch recovers, never a failure that recovery passes over.
TEST_F(ProcessingPipelineTest, AStoppedRunIsLeftForRecoveryAndADiscardedOneEndsQuietly) {
  downloadModel();
  {
    const auto wav = makeSession(speech(3), "09-00-00");
    auto env = environment();
    std::atomic<bool> stopNow = false;
    env.stageHook = [&](const std::string& stage) {
      if (stage == "Converting audio to M4A") stopNow = true;
      while (stopNow) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // until the stop is asked
    };
    const auto result = runRecording(env, request(wav, 3), [&](platform::Tasks::Handle& handle) {
      ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return stopNow.load(); }, 60000));
      handle.requestStop();
      stopNow = false;
    });
    ASSERT_TRUE(result.error);
    EXPECT_FALSE(result.discarded);
    EXPECT_FALSE(fs::exists(wav.parent_path() / "error.txt"));
    EXPECT_TRUE(fs::exists(wav));
    EXPECT_FALSE(InterruptedSessionRecovery::hasProcessingCompleteMarker(wav.parent_path()));
    for (const auto& [title, body] : notifications_) EXPECT_NE(title, "Processing Failed");
    MainThread::pump();
    EXPECT_TRUE(alerts_.empty()) << "a stopped run is no failure to alert about";
  }
  {
    const auto wav = makeSession(speech(3), "10-00-00");
    auto env = environment();
    const auto key = wav.parent_path().lexically_normal().string();
    env.stageHook = [&](const std::string& stage) {
      if (stage == "Linking calendar metadata") discarded_->store(true);
    };
    notifications_.clear();
    const auto result = runRecording(env, request(wav, 3));
    EXPECT_TRUE(result.discarded);
    EXPECT_FALSE(result.error);
    EXPECT_FALSE(fs::exists(wav.parent_path() / "error.txt"));
    EXPECT_EQ(cancelledSessions_, std::vector<std::string>{key});
    EXPECT_TRUE(notifications_.empty());
  }
}

// The log of a run stopped at the application's end says the next launch processes the session
// again only where the launch's recovery will: not once the session has its transcript.
TEST_F(ProcessingPipelineTest, AStoppedRunIsSaidToBeProcessedAgainOnlyWhereItWillBe) {
  downloadModel();
  const platform::TempDir logs;
  const fs::path logFile = logs.path() / "app.log";
  platform::Log::setLogFile(logFile);
  const struct {
    const char* folder;
    const char* stage;  // where the run is stopped
    bool again;
  } cases[] = {{"09-00-00", "Converting audio to M4A", true}, {"09-10-00", "Renaming files", false}};
  for (const auto& entry : cases) {
    const auto wav = makeSession(speech(3), entry.folder);
    auto env = environment();
    env.processedAgainAtNextLaunch = &InterruptedSessionRecovery::recoveredAsItStands;
    std::atomic<bool> stopNow = false;
    env.stageHook = [&](const std::string& stage) {
      if (stage == entry.stage) stopNow = true;
      while (stopNow) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    const auto result = runRecording(env, request(wav, 3), [&](platform::Tasks::Handle& handle) {
      ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return stopNow.load(); }, 60000));
      handle.requestStop();
      stopNow = false;
    });
    ASSERT_TRUE(result.error) << entry.stage;
    EXPECT_EQ(InterruptedSessionRecovery::recoveredAsItStands(
                  result.audioFile.parent_path(), result.audioFile, std::chrono::system_clock::now()),
              entry.again)
        << entry.stage;
  }
  platform::Log::setLogFile({});
  const std::string log = readText(logFile);
  EXPECT_NE(
      log.find("Processing of recording.wav stopped before it finished; it is processed again at the next "
               "launch"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("stopped before it finished; what it made so far stays, and the next launch does not "
                     "process it again"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("processed again at the next launch"), log.rfind("processed again at the next launch"))
      << log;
}

// A shell in another process that holds the session's hold (flock(1)), as another program's work
// does; it says "held" once it has it.
std::unique_ptr<testing::BackgroundApp> holdInAnotherProcess(const fs::path& folder) {
  return std::make_unique<testing::BackgroundApp>(
      std::vector<std::string>{"-c", "exec 9>\"$0\"; flock -x 9; echo held >&2; exec sleep 300",
                               (folder / ".session.hold").string()},
      "sh");
}

// A run holds its session from its first stage to its end, as the tool's transcribe does: the tool
// finds it busy at once (and says who has it) rather than failing minutes later on a folder that was
// renamed; a session another process holds is waited for, untouched, and processed once it is free.
TEST_F(ProcessingPipelineTest, ARunHoldsItsSessionAndWaitsForOneAnotherProcessHolds) {
  downloadModel();
  const auto wav = makeSpeechSession("09-30-00");
  const fs::path folder = wav.parent_path();
  // Another process holds it, as a transcribe of the tool would.
  auto holder = holdInAnotherProcess(folder);
  ASSERT_TRUE(holder->waitFor("held")) << holder->standardError();

  auto env = environment();
  std::atomic<bool> paused = false, release = false;
  std::optional<platform::ProcessResult> busy;
  env.stageHook = [&](const std::string& stage) {
    if (stage != "Converting audio to M4A") return;
    paused = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  const auto result = runRecording(env, request(wav, 3), [&](platform::Tasks::Handle&) {
    ASSERT_TRUE(murmelvane::testing::pumpUntil(
        [&] {
          return std::find(stages_.begin(), stages_.end(),
                           "Waiting for another program to finish with this recording") != stages_.end();
        },
        60000));
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{".session.hold", "recording.wav"}))
        << "untouched while it waits";
    holder.reset();
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return paused.load(); }, 60000));
    // The built tool, while the run holds the session.
    busy = testing::runTool({"transcribe", folder.string(), "--json"});
    release = true;
  });
  ASSERT_FALSE(result.error) << *result.error;
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->exitStatus, 1) << busy->standardOutput << busy->standardError;
  EXPECT_EQ(
      platform::JsonFile::parse(busy->standardOutput).value("error", ""),
      "Session " + folder.string() + " is busy: Murmelvane is processing it. Try again once it has finished.")
      << busy->standardOutput;
  EXPECT_TRUE(result.documentFile) << "processed once the other let go";
}

// A run learns that its session was discarded from its own flag, not by asking the main thread: a
// main thread too busy to answer (here one that pumps nothing at all) does not hold the run up.
TEST_F(ProcessingPipelineTest, ADiscardedRunEndsWithoutWaitingForTheMainThread) {
  const auto wav = makeSession(speech(3), "11-00-00");
  auto env = environment();
  // The one other question of the run's start (the provider) goes unasked: Gemini.
  env.selectedAIProvider = {};
  discarded_->store(true);
  std::optional<ProcessingRunResult> ended;
  env.observer.runEnded = [&](const ProcessingRunResult& result) { ended = result; };
  ProcessingPipeline pipeline(env);
  auto handle = pipeline.processRecording(request(wav, 3));
  auto done = std::async(std::launch::async, [&handle] { handle.wait(); });
  const bool endedAlone = done.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
  // Lets a run that waits for the main thread end, so that a failure is reported, not hung.
  MainThread::pumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
  EXPECT_TRUE(endedAlone);
  MainThread::pump();
  ASSERT_TRUE(ended.has_value());
  EXPECT_TRUE(ended->discarded);
  EXPECT_FALSE(ended->error);
  EXPECT_FALSE(fs::exists(wav.parent_path() / "error.txt"));
}

// A session folder planted as a link out of the data folder is refused at the entry of either road:
// nothing where the link leads is held, repaired, converted, written or removed, not even the error
// file a failure leaves, and the run ends with the refusal.
TEST_F(ProcessingPipelineTest, ASessionFolderThatLeadsOutOfTheDataFolderIsRefusedOnEitherRoad) {
  const fs::path target = home_.path() / "elsewhere" / "14-30-05";
  fs::create_directories(target);
  testing::writeWav(target / "recording.wav", speech(4), 16000);
  const auto size = fs::file_size(target / "recording.wav");
  const fs::path link = home_.path() / "Murmelvane" / "2026" / "12" / "14" / "14-30-05";
  fs::create_directories(link.parent_path());
  fs::create_directory_symlink(target, link);
  const std::string refusal = "The folder “" + link.string() + "” is a link to “" + target.string() +
                              "”, which leads outside the data folder “" + (home_.path() / "Murmelvane").string() +
                              "”, so nothing is written there.";
  const auto wav = link / "recording.wav";
  auto env = environment();
  env.dataDirectory = [this] { return home_.path() / "Murmelvane"; };
  const auto recorded = runRecording(env, request(wav, 4));
  ProcessingPipeline::AudioOnlyRequest audioOnly{wav, platform::TimePoint{std::chrono::seconds(1'797'000'000)},
                                                 nullptr, 4};
  const auto saved = runAudioOnly(env, audioOnly);
  for (const auto& result : {recorded, saved}) {
    EXPECT_EQ(result.error, refusal);
    EXPECT_FALSE(result.documentFile);
  }
  EXPECT_EQ(namesIn(target), std::set<std::string>{"recording.wav"});
  EXPECT_EQ(fs::file_size(target / "recording.wav"), size);
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(ProcessingPipelineTest, AShortRecordingIsKeptAsAudioOnlyAndACaptureFailureKeepsItsWAV) {
  downloadModel();
  preferences_.set("processing_mode", "hybrid");
  {
    const auto wav = makeSession(speech(2.5), "11-00-00");
    ProcessingPipeline::AudioOnlyRequest r{wav, platform::TimePoint{std::chrono::seconds(1'797'000'000)},
                                           nullptr, 2.5};
    const auto result = runAudioOnly(environment(), r);
    EXPECT_FALSE(result.error);
    const auto folder = wav.parent_path();
    EXPECT_EQ(namesIn(folder),
              (std::set<std::string>{".processing-complete.json", "metadata.json", "recording.m4a"}));
    EXPECT_EQ(readJson(folder / "metadata.json")["processingMode"], "hybrid");
    ASSERT_FALSE(notifications_.empty());
    EXPECT_EQ(notifications_.back().first, "Recording Saved");
    EXPECT_EQ(notifications_.back().second.rfind("Too short for transcription (2.5s)", 0), 0u);
  }
  {
    notifications_.clear();
    preferences_.set(ProcessingNotices::meetingReadyKey, false);
    const auto wav = makeSession(speech(12), "12-00-00");
    auto failure = std::make_shared<Error>("RecorderError", 9, "No audio was captured from the microphone.");
    ProcessingPipeline::AudioOnlyRequest r{wav, platform::TimePoint{std::chrono::seconds(1'797'000'000)},
                                           failure, 30};
    const auto result = runAudioOnly(environment(), r);
    EXPECT_EQ(result.error, failure->description());
    EXPECT_EQ(result.audioFile, wav);
    EXPECT_TRUE(fs::exists(wav));
    EXPECT_NE(readText(wav.parent_path() / "error.txt").find(failure->description()), std::string::npos);
    ASSERT_EQ(notifications_.size(), 1u);  // a failure is told even with meeting-ready notices off
    EXPECT_EQ(notifications_[0].first, "Recording Failed: No Audio Captured");
  }
}

TEST_F(ProcessingPipelineTest, TranscriptPlusRecapLetsTheAIChooseAmongAmbiguousEventsBeforeTheTranscript) {
  downloadModel();
  preferences_.set("processing_mode", "hybrid");
  const auto wav = makeSpeechSession();
  const CalendarMatchResult ambiguous = ambiguousMatch();
  auto env = environment();
  std::vector<std::string> offered;
  env.matchEvent = [&](platform::TimePoint, platform::TimePoint, const std::optional<std::string>&,
                       const std::optional<CalendarEvent>&, std::stop_token) { return ambiguous; };
  env.linkedEvent = linkedAsChosen;
  std::string askedWith;
  env.disambiguateCalendarMatch = [&](const std::string& transcript,
                                      const std::vector<CalendarEvent>& candidates, AIProvider provider,
                                      const fs::path&, std::stop_token) {
    askedWith = transcript;
    for (const auto& candidate : candidates) offered.push_back(candidate.id);
    EXPECT_EQ(provider, AIProvider::codex);
    EXPECT_FALSE(fs::exists(wav.parent_path() / "transcript.md"))
        << "resolved before transcript.md is written";
    return std::make_tuple(std::optional<std::string>("review"), 0.9, std::string("The agenda matches."));
  };
  const auto result = runRecording(env, request(wav, 3));
  ASSERT_FALSE(result.error) << *result.error;
  EXPECT_EQ(offered, (std::vector<std::string>{"standup", "review"}));
  EXPECT_NE(askedWith.find("WEBVTT"), std::string::npos);
  const auto resolving = std::find(stages_.begin(), stages_.end(), "Resolving calendar match");
  ASSERT_NE(resolving, stages_.end());
  EXPECT_EQ(*(resolving + 1), "Saving transcript.md");

  const auto metadata = metadataIn(result.audioFile.parent_path());
  EXPECT_EQ(metadata["processingMode"], "hybrid");
  EXPECT_EQ(metadata["calendarEvent"]["eventId"], "review");
  EXPECT_EQ(metadata["calendarEvent"]["linkMethod"], "ai_disambiguated");
  EXPECT_EQ(metadata["calendarMatchDiagnostics"]["reason"], "matched_ai_disambiguated");
  EXPECT_EQ(metadata["calendarMatchDiagnostics"]["disambiguation"]["status"], "selected");
  EXPECT_EQ(metadata["calendarMatchDiagnostics"]["disambiguation"]["model"], "codex-default");
  EXPECT_FALSE(result.warnings);
}

TEST_F(ProcessingPipelineTest, AudioRecapWithoutAKeyIsSavedAsAudioOnlyAndSaysWhy) {
  preferences_.set("processing_mode", "gemini");
  const auto wav = makeSession(speech(3));
  auto env = environment();
  env.selectedAIProvider = [] { return AIProvider::gemini; };
  env.validatedGeminiAPIKey = [] { return std::optional<std::string>(); };
  const auto result = runRecording(env, request(wav, 3));
  ASSERT_FALSE(result.error) << *result.error;
  EXPECT_EQ(std::count(stages_.begin(), stages_.end(), "Processing audio with Gemini"), 0);
  ASSERT_TRUE(result.warnings);
  EXPECT_EQ(result.warnings->rfind("Audio Recap needs a Gemini API key", 0), 0u);
  EXPECT_TRUE(std::count(notifications_.begin(), notifications_.end(),
                         std::pair<std::string, std::string>("Saved as Audio Only", *result.warnings)));
  // Agents that need no key are offered as such only when one is installed here.
  if (!AgentSearch::anyAgentInstalled(platform::Process::currentEnvironment(), platform::Paths::home())) {
    EXPECT_EQ(
        *result.warnings,
        "Audio Recap needs a Gemini API key, so this recording was saved as audio only. Paste a Gemini key "
        "in "
        "Settings > AI, or install Codex, Claude Code or Antigravity, sign in to it and switch Settings > "
        "Recording to Transcript + Recap to get recaps without a key.");
    EXPECT_EQ(result.warnings->find("no key needed"), std::string::npos);
  }
  const auto folder = result.audioFile.parent_path();
  EXPECT_EQ(metadataIn(folder)["processingMode"], "gemini");
  EXPECT_EQ(result.audioFile.extension(), ".m4a");
  EXPECT_FALSE(fs::exists(wav)) << "Audio Recap keeps no WAV after a good conversion";

  // With an agent installed, switching to it is the way that needs no key.
  home_.writeFile(".local/bin/claude", "#!/bin/sh\nexit 0\n");
  fs::permissions(home_.path() / ".local/bin/claude", fs::perms::owner_all);
  const auto withAgent = runRecording(env, request(makeSession(speech(3)), 3));
  ASSERT_FALSE(withAgent.error) << *withAgent.error;
  EXPECT_NE(withAgent.warnings.value_or("").find("— no key needed —"), std::string::npos)
      << withAgent.warnings.value_or("");

  // A key that is stored but could not be checked (no network) is not called missing.
  notifications_.clear();
  const auto offline = makeSession(speech(3));
  env.storedGeminiKeyTrouble = [] {
    return std::optional<StoredGeminiKeyTrouble>(StoredGeminiKeyTrouble{
        false, "The server generativelanguage.googleapis.com could not be found, so this computer looks offline."});
  };
  const auto kept = runRecording(env, request(offline, 3));
  ASSERT_FALSE(kept.error) << *kept.error;
  ASSERT_TRUE(kept.warnings);
  EXPECT_EQ(
      *kept.warnings,
      "Audio Recap could not verify the stored Gemini API key (The server generativelanguage.googleapis.com "
      "could not be found, so this computer looks offline), so this recording was saved as audio only. The "
      "key "
      "is kept: once this computer is online, check it again in Settings > AI.");
  EXPECT_EQ(kept.warnings->find("needs a Gemini API key"), std::string::npos);
  EXPECT_TRUE(std::count(notifications_.begin(), notifications_.end(),
                         std::pair<std::string, std::string>("Saved as Audio Only", *kept.warnings)));

  // Nor is a key Gemini refused: the notice says it was refused and that a working one replaces it.
  env.storedGeminiKeyTrouble = [] {
    return std::optional<StoredGeminiKeyTrouble>(StoredGeminiKeyTrouble{true, "API key not valid. Please pass a valid API key."});
  };
  const auto refused = runRecording(env, request(makeSession(speech(3)), 3));
  ASSERT_FALSE(refused.error) << *refused.error;
  ASSERT_TRUE(refused.warnings);
  EXPECT_EQ(*refused.warnings,
            "Gemini refused the stored API key (API key not valid. Please pass a valid API key), so this recording "
            "was saved as audio only. Paste a working Gemini key in Settings > AI, or switch Settings > Recording "
            "to Transcript + Recap to get recaps from the transcript instead.");
}

// A speaker stage as the diarization would plug in: labels from a voice diarization it reports.
class LabellingSpeakers : public SpeakerAttributionStage {
 public:
  std::optional<SpeakerAttributionContext> attributionContext(
      const fs::path&, const std::optional<LinkedCalendarEvent>&,
      const std::optional<VoiceDiarizationFile>& diarization) override {
    if (!diarization) return std::nullopt;
    SpeakerAttributionContext context;
    context.headerMarkdown = "**Voice speaker diarization:** 2 remote voices";
    context.labelForSegment = [](double, double) { return std::optional<std::string>("Remote 2"); };
    return context;
  }
  std::optional<VoiceDiarizationFile> identifyRemoteSpeakers(const RemoteSpeakersRequest& request) override {
    request.showStage("Identifying remote speakers");
    VoiceDiarizationFile file;
    file.containsAudio = false;
    file.speakerCount = 2;
    file.segments = {{0, 3, 1}};
    return file;
  }
  void recordAttributionSummary(const WhisperTranscriptionResult&, const fs::path&,
                                const std::optional<LinkedCalendarEvent>&,
                                const std::optional<SpeakerAttributionContext>& context) override {
    summaryHadContext = context.has_value();
  }
  bool summaryHadContext = false;
};

TEST_F(ProcessingPipelineTest, APluggedSpeakerStageRewritesTheTranscriptWithItsDiarization) {
  downloadModel();
  const auto wav = makeSpeechSession();
  auto env = environment();
  auto speakers = std::make_shared<LabellingSpeakers>();
  env.speakers = speakers;
  const auto result = runRecording(env, request(wav, 3));
  ASSERT_FALSE(result.error) << *result.error;
  const auto saving = std::find(stages_.begin(), stages_.end(), "Saving transcript.md");
  ASSERT_NE(saving, stages_.end());
  EXPECT_EQ(*(saving + 1), "Identifying remote speakers");
  EXPECT_EQ(*(saving + 2), "Updating transcript.md");
  const auto transcript = readText(*result.documentFile);
  EXPECT_NE(transcript.find("**Voice speaker diarization:** 2 remote voices"), std::string::npos)
      << transcript;
  EXPECT_TRUE(speakers->summaryHadContext);
}

// The child's half of the crash test: runs a session and is killed by a signal as a stage begins.
TEST_F(ProcessingPipelineTest, CrashChild) {
  const char* session = std::getenv(childSessionVariable);
  const char* killAt = std::getenv(childKillVariable);
  if (!session || !killAt) GTEST_SKIP() << "runs only as the crash test's child";
  downloadModel();
  auto env = environment();
  // An empty stage: the parent kills the run itself.
  env.stageHook = [stage = std::string(killAt)](const std::string& current) {
    if (!stage.empty() && current == stage) std::raise(SIGKILL);
  };
  runRecording(env, request(session, 3));
  FAIL() << "the run was not killed";
}

// What a session folder holds, without what differs between two runs (times).
struct SessionSnapshot {
  std::set<std::string> names;
  platform::Json metadata;
  std::string transcriptBody;
  bool operator==(const SessionSnapshot&) const = default;

  static SessionSnapshot of(const fs::path& folder) {
    SessionSnapshot snapshot;
    snapshot.names = namesIn(folder);
    snapshot.metadata = metadataIn(folder);
    for (const auto* key : {"processingTimeSeconds", "lastProcessedAt"}) snapshot.metadata.erase(key);
    snapshot.metadata["whisper"].erase("processingTimeSeconds");
    for (const auto& line :
         platform::Text::splitLines(readText(*sessionFile(folder, SessionFileKind::transcript)))) {
      if (line.rfind("**Generated:** ", 0) != 0) {
        snapshot.transcriptBody += line + "\n";
      }
    }
    return snapshot;
  }
};

TEST_F(ProcessingPipelineTest, ARunKilledBetweenStagesIsFinishedByALaterRunWithTheSameResult) {
  downloadModel();
  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  // The same recording twice: one processed without interruption, one whose process is killed as a
  // stage begins, and once in the middle of the conversion, which the next launch then takes up.
  const fs::path referenceFolder =
      home_.path() / "reference" / "Murmelvane" / "2026" / "12" / "14" / "14-30-05";
  fs::create_directories(referenceFolder);
  const auto wav = makeSpeechSession("14-30-05");
  fs::copy_file(wav, referenceFolder / "recording.wav");
  const auto reference = runRecording(environment(), request(referenceFolder / "recording.wav", 3));
  ASSERT_FALSE(reference.error) << *reference.error;

  const auto runChild = [&](const std::string& stage, const std::function<void(pid_t)>& whileRunning) {
    std::vector<std::string> variables;
    for (const auto& [name, value] : platform::Process::currentEnvironment())
      if (name != "PATH") variables.push_back(name + "=" + value);
    variables.push_back("PATH=" + (home_.path() / "bin").string() + ":" + std::getenv("PATH"));
    variables.push_back(std::string(childSessionVariable) + "=" + wav.string());
    variables.push_back(std::string(childKillVariable) + "=" + stage);
    std::vector<std::string> arguments{fs::read_symlink("/proc/self/exe").string(),
                                       "--gtest_filter=ProcessingPipelineTest.CrashChild"};
    std::vector<char*> argv, envp;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    EXPECT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    if (whileRunning) whileRunning(child);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << stage;
  };
  // A converter that starts its output and then takes its time, so the kill falls inside it.
  testing::writeFile(home_.path() / "bin" / "ffmpeg",
                     "#!/bin/sh\ncase \"$*\" in *ipod*) ;; *) exec /usr/bin/ffmpeg \"$@\" ;; esac\n"
                     "for last; do :; done\necho $$ > '" +
                         (home_.path() / "converter.pid").string() +
                         "'\n"
                         "printf 'ftypM4A partial' > \"${last#file:}\"\nsleep 60\n");
  fs::permissions(home_.path() / "bin" / "ffmpeg", fs::perms::owner_all);

  for (const std::string stage : {"Checking the recording for audio", "Saving transcript.md"}) {
    fs::rename(home_.path() / "bin" / "ffmpeg", home_.path() / "bin" / "ffmpeg.slow");
    runChild(stage, {});
    fs::rename(home_.path() / "bin" / "ffmpeg.slow", home_.path() / "bin" / "ffmpeg");
    // Killed in the middle: checkpointed (the second time also converted), not finished.
    EXPECT_TRUE(fs::exists(wav));
    EXPECT_EQ(fs::exists(wav.parent_path() / "recording.m4a"), stage == "Saving transcript.md");
    EXPECT_EQ(readJson(wav.parent_path() / "metadata.json")["processingMode"], "whisper");
    EXPECT_FALSE(SessionOutcomeFiles::isProcessed(wav.parent_path()));
    EXPECT_FALSE(fs::exists(wav.parent_path() / "transcript.md"));
  }
  // Killed at a random instant while converting again.
  runChild("", [&](pid_t child) {
    const fs::path pidFile = home_.path() / "converter.pid";
    for (int i = 0; i < 1200 && testing::readFile(pidFile).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
    ::kill(child, SIGKILL);
    const std::string converter = testing::readFile(pidFile);
    if (!converter.empty()) ::kill(std::stoi(converter), SIGKILL);
  });
  bool temporary = false;
  for (const auto& entry : fs::directory_iterator(wav.parent_path()))
    temporary = temporary || entry.path().filename().string().starts_with(".recording-");
  EXPECT_TRUE(temporary) << "the kill did not fall inside the conversion";

  // The next launch: what the cut runs left goes, and the recovery takes the session up from the
  // audio the sweep picks, with no stop time.
  SessionLeftovers::sweep(home_.path() / "Murmelvane", std::chrono::system_clock::now(), {});
  const auto candidates = InterruptedSessionRecovery::candidates(home_.path() / "Murmelvane", {},
                                                                 std::chrono::system_clock::now());
  ASSERT_EQ(candidates.size(), 1u);
  auto recovery = request(candidates[0].audioURL, 3);
  recovery.endedAt.reset();
  const auto recovered = runRecording(environment(), recovery);
  ASSERT_FALSE(recovered.error) << *recovered.error;
  EXPECT_EQ(recovered.audioFile.parent_path().filename(), reference.audioFile.parent_path().filename());
  const auto got = SessionSnapshot::of(recovered.audioFile.parent_path());
  const auto expected = SessionSnapshot::of(reference.audioFile.parent_path());
  EXPECT_EQ(got.names, expected.names);
  EXPECT_EQ(got.metadata, expected.metadata) << got.metadata.dump(1) << "\n" << expected.metadata.dump(1);
  EXPECT_EQ(got.transcriptBody, expected.transcriptBody);
}

// The real Whisper service on the tiny model, whose random weights hear no words: its result gets
// the words the fixture spoke, so the recap stages have a transcript to work on.
class HearingTranscriber : public PipelineTranscriber {
 public:
  explicit HearingTranscriber(std::shared_ptr<PipelineTranscriber> engine) : engine_(std::move(engine)) {}
  bool hasDownloadedModel() override { return engine_->hasDownloadedModel(); }
  std::string resolvedModelId() override { return engine_->resolvedModelId(); }
  std::optional<std::string> loadedModelId() override { return engine_->loadedModelId(); }
  void loadModel(const std::string& modelId, std::stop_token stop) override {
    engine_->loadModel(modelId, stop);
  }
  WhisperTranscriptionResult transcribe(const WhisperTranscription::Request& request,
                                        std::stop_token stop) override {
    return heard(engine_->transcribe(request, stop));
  }
  WhisperTranscriptionResult transcribeSeparatedChannels(std::vector<float> local, std::vector<float> remote,
                                                         const std::optional<std::string>& language,
                                                         const std::vector<std::string>& participants,
                                                         const std::optional<std::string>& meetingTitle,
                                                         std::stop_token stop) override {
    return heard(engine_->transcribeSeparatedChannels(std::move(local), std::move(remote), language,
                                                      participants, meetingTitle, stop));
  }

 private:
  static WhisperTranscriptionResult heard(WhisperTranscriptionResult result) {
    result.segments = {{0, 3, "Good morning, this is the budget review with Acme.", {}, std::nullopt}};
    return result;
  }
  std::shared_ptr<PipelineTranscriber> engine_;
};

// The whole road of a Transcript + Recap recording with the application's recap and delivery
// stages: a loopback Gemini writes the recap and the title, a script runs as the automation, and
// the Drive upload is a recorder.
class RecapRoadTest : public ProcessingPipelineTest {
 protected:
  static constexpr const char* recapRoute = "/v1beta/models/gemini-flash-latest:generateContent";
  static constexpr const char* titleRoute = "/v1beta/models/gemini-flash-lite-latest:generateContent";

  static std::string geminiAnswer(const std::string& text) {
    return platform::Json{
        {"candidates", platform::Json::array({platform::Json{
                           {"content", {{"parts", platform::Json::array({platform::Json{{"text", text}}})}}},
                           {"finishReason", "STOP"}}})},
        {"usageMetadata",
         {{"promptTokenCount", 100}, {"candidatesTokenCount", 20}, {"totalTokenCount", 120}}}}
        .dump();
  }

  void SetUp() override {
    ProcessingPipelineTest::SetUp();
    preferences_.set("processing_mode", "hybrid");
    preferences_.set("ai_provider", "gemini");
    gemini_.on(
        "POST", recapRoute,
        testing::FakeResponse::json(200, geminiAnswer("## Recap\n### Budget\n- The budget was approved.\n")));
    gemini_.on("POST", titleRoute, testing::FakeResponse::json(200, geminiAnswer("Budget review with Acme")));
    const fs::path script =
        home_.writeFile("scripts/after-recap.sh", "#!/bin/sh\npwd > \"$HOME/automation-ran\"\n");
    fs::permissions(script, fs::perms::owner_all);
    automation_.isEnabled = true;
    automation_.defaultScriptPath = script.string();
    DriveDestination destination;
    destination.id = "drive-1";
    destination.name = "Team Drive";
    destination_ = destination;
  }

  ProcessingPipeline::Environment roadEnvironment() {
    AISummaryEnvironment ai;
    ai.preferences = &preferences_;
    ai.homeDirectory = home_.path();
    ai.print = [](const std::string&) {};
    ai.sleep = [](std::chrono::milliseconds, std::stop_token) {};
    ai.runDetached = [](std::function<void()> work) { work(); };
    ai.catalog = ModelCatalogStore(std::nullopt, home_.path() / "support", &preferences_);
    ai.openAIBaseURL = openAI_.baseURL();
    auto with = RecapAndDeliveryCollaborators::standardParts(preferences_);
    with.ai = std::make_shared<AISummaryService>(gemini_.baseURL() + "/v1beta/models",
                                                 AISummaryService::defaultMaxInMemoryUploadFallbackBytes, ai);
    with.validatedGeminiAPIKey = [] { return std::optional<std::string>("gemini-key"); };
    with.openAIAPIKey = [this] { return openAIKey_; };
    with.selectedAIProvider = [this] { return provider_; };
    with.postNotification = [this](const std::string& title, const std::string& body) {
      completions_.emplace_back(title, body);
    };
    with.automationSettings = [this] { return automation_; };
    with.driveDestination = [this](const fs::path&, const fs::path&) { return destination_; };
    with.uploadSession = [this](const fs::path& folder, std::stop_token) {
      uploaded_.push_back(folder);
      return std::optional<CloudSyncUploadSummary>(CloudSyncUploadSummary{"Team Drive", std::nullopt, {}});
    };
    auto env = environment();
    env.transcriber = std::make_shared<HearingTranscriber>(env.transcriber);
    env.selectedAIProvider = [this] { return provider_; };
    env.validatedGeminiAPIKey = [] { return std::optional<std::string>("gemini-key"); };
    auto stages = std::make_shared<RecapAndDeliveryStages>(with);
    env.recap = stages;
    env.disambiguateCalendarMatch = stages->calendarQuestion();
    return env;
  }

  std::vector<std::string> geminiPrompts(const std::string& route) const {
    std::vector<std::string> prompts;
    for (const auto& request : gemini_.requests()) {
      if (request.path != route) continue;
      prompts.push_back(platform::Json::parse(request.body)["contents"][0]["parts"][0]["text"]);
    }
    return prompts;
  }

  FakeHttpServer gemini_;
  FakeHttpServer openAI_;
  AIProvider provider_ = AIProvider::gemini;
  std::optional<std::string> openAIKey_;
  LocalAutomationSettings automation_;
  std::optional<DriveDestination> destination_;
  std::vector<std::pair<std::string, std::string>> completions_;  // written by the run's worker
  std::vector<fs::path> uploaded_;
};

TEST_F(RecapRoadTest, ARecordingBecomesARecappedTitledDeliveredSession) {
  downloadModel();
  const auto wav = makeSpeechSession();
  const auto result = runRecording(roadEnvironment(), request(wav, 3));
  ASSERT_FALSE(result.error) << *result.error;

  const auto from = std::find(stages_.begin(), stages_.end(), "Generating recap with Gemini");
  ASSERT_NE(from, stages_.end());
  const std::vector<std::string> after(from, stages_.end());
  const std::vector<std::string> expected = {"Generating recap with Gemini",
                                             "Saving recap.md",
                                             "Generating meeting title",
                                             "Renaming files",
                                             "Saving final metadata",
                                             "Running automation",
                                             after.size() > 6 ? after[6] : "",
                                             "Uploading to Google Drive",
                                             "Uploaded to Team Drive",
                                             "Applying storage policy",
                                             "Finishing"};
  EXPECT_EQ(after, expected);
  EXPECT_TRUE(after.size() > 6 && after[6].starts_with("Automation complete ("));

  // The provider read the cue text; the title was asked of the saved recap.
  const auto recapPrompts = geminiPrompts(recapRoute);
  ASSERT_EQ(recapPrompts.size(), 1u);
  EXPECT_NE(recapPrompts[0].find(" --> "), std::string::npos);
  const auto titlePrompts = geminiPrompts(titleRoute);
  ASSERT_EQ(titlePrompts.size(), 1u);
  EXPECT_NE(titlePrompts[0].find("The budget was approved."), std::string::npos);

  const fs::path folder = result.audioFile.parent_path();
  EXPECT_EQ(folder.filename().string(), "14-30 - Budget review with Acme");
  EXPECT_FALSE(fs::exists(wav.parent_path()));
  ASSERT_TRUE(result.documentFile);
  EXPECT_TRUE(SessionFileNaming::matches(result.documentFile->filename().string(), SessionFileKind::summary));
  EXPECT_EQ(result.documentFile->parent_path(), folder);
  const std::string recap = readText(*result.documentFile);
  EXPECT_NE(recap.find("The budget was approved."), std::string::npos);
  EXPECT_EQ(result.audioFile.extension(), ".m4a");
  EXPECT_TRUE(fs::exists(folder / ".recap-input.vtt"));
  EXPECT_TRUE(sessionFile(folder, SessionFileKind::transcript));

  const auto metadata = metadataIn(folder);
  EXPECT_EQ(metadata["processingMode"], "hybrid");
  EXPECT_TRUE(metadata.contains("processingTimeSeconds"));
  EXPECT_TRUE(metadata.contains("ai"));
  ASSERT_TRUE(metadata.contains("automationRuns"));
  EXPECT_EQ(metadata["automationRuns"].size(), 1u);
  EXPECT_EQ(readText(home_.path() / "automation-ran"), folder.string() + "\n");
  EXPECT_EQ(uploaded_, std::vector<fs::path>{folder});

  const auto marker = readJson(folder / ".processing-complete.json");
  EXPECT_EQ(marker["recapFile"], result.documentFile->filename().string());
  ASSERT_EQ(completions_.size(), 1u);
  EXPECT_EQ(completions_[0].first, "Recap Complete (Hybrid)");
  EXPECT_TRUE(completions_[0].second.starts_with("Your recording has been processed successfully"))
      << completions_[0].second;
  EXPECT_FALSE(result.warnings) << *result.warnings;
}

// The notice of a silent recording says what the folder holds: the audio, no transcript.
TEST_F(RecapRoadTest, ASilentRecordingIsAnnouncedAsTheAudioItKept) {
  downloadModel();
  const auto wav = makeSession(quietNoise(20));
  const auto result = runRecording(roadEnvironment(), request(wav, 20));
  ASSERT_FALSE(result.error) << *result.error;
  const fs::path folder = result.audioFile.parent_path();
  EXPECT_FALSE(sessionFile(folder, SessionFileKind::transcript));
  EXPECT_FALSE(sessionFile(folder, SessionFileKind::summary));
  ASSERT_EQ(completions_.size(), 1u);
  EXPECT_EQ(completions_[0].first, "Recording Saved");
  EXPECT_TRUE(completions_[0].second.starts_with(
      "Only the audio was kept: the recording contains no audible audio, so nothing was transcribed."))
      << completions_[0].second;
  EXPECT_EQ(completions_[0].second.find("Transcript saved"), std::string::npos) << completions_[0].second;
}

// Audible speech in which Whisper heard no words (the tiny model's random weights hear none): the
// notice says so and what the folder keeps, never that a transcript was saved or the run succeeded.
TEST_F(RecapRoadTest, ARecordingWithoutSpeechIsAnnouncedAsSuchInBothTranscriptModes) {
  downloadModel();
  const struct {
    const char* mode;
    const char* folder;
    std::string message;
  } cases[] = {
      {"hybrid", "14-30-05",
       "Whisper heard no speech in this recording, so no recap was made. The audio and an empty transcript "
       "were kept."},
      {"whisper", "15-30-05", "Whisper heard no speech in this recording. The audio and an empty transcript were kept."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    preferences_.set("processing_mode", c.mode);
    completions_.clear();
    auto env = roadEnvironment();
    env.transcriber = environment().transcriber;  // the real tiny model, unaided
    const auto result = runRecording(env, request(makeSpeechSession(c.folder), 3));
    ASSERT_FALSE(result.error) << *result.error;
    const fs::path folder = result.audioFile.parent_path();
    EXPECT_TRUE(sessionFile(folder, SessionFileKind::transcript));
    EXPECT_FALSE(sessionFile(folder, SessionFileKind::summary));
    ASSERT_EQ(completions_.size(), 1u);
    EXPECT_EQ(completions_[0].first, "No Speech Heard");
    EXPECT_TRUE(completions_[0].second.starts_with(c.message)) << completions_[0].second;
  }
}

// Another program transcribed the session while the run waited for it (the tool's transcribe, in
// another language): its transcript stays as it wrote it, nothing is transcribed again, and the
// recap the mode asks for is made from that transcript.
TEST_F(RecapRoadTest, ARunThatWaitedForAnotherProgramRecapsTheTranscriptItWrote) {
  downloadModel();
  const auto wav = makeSpeechSession();
  const fs::path folder = wav.parent_path();
  auto holder = holdInAnotherProcess(folder);
  ASSERT_TRUE(holder->waitFor("held")) << holder->standardError();
  const std::string written =
      "# Transcript - 14-30-05\n\n**Model ID:** openai_whisper-tiny\n**Requested Language:** de\n\n---\n\n"
      "[0:01] Das Budget wurde genehmigt.\n";

  const auto result = runRecording(roadEnvironment(), request(wav, 3), [&](platform::Tasks::Handle&) {
    ASSERT_TRUE(murmelvane::testing::pumpUntil(
        [&] {
          return std::find(stages_.begin(), stages_.end(),
                           "Waiting for another program to finish with this recording") != stages_.end();
        },
        60000));
    platform::AtomicFile::write(folder / "transcript.md", written);
    holder.reset();
  });
  ASSERT_FALSE(result.error) << *result.error;

  EXPECT_EQ(std::count(stages_.begin(), stages_.end(), "Transcribing with Whisper"), 0);
  const auto recapPrompts = geminiPrompts(recapRoute);
  ASSERT_EQ(recapPrompts.size(), 1u);
  EXPECT_NE(recapPrompts[0].find("Das Budget wurde genehmigt."), std::string::npos) << recapPrompts[0];
  const fs::path renamed = result.audioFile.parent_path();
  const auto transcript = sessionFile(renamed, SessionFileKind::transcript);
  ASSERT_TRUE(transcript);
  EXPECT_EQ(readText(*transcript), written) << "the other program's transcript is kept as it wrote it";
  ASSERT_TRUE(result.documentFile);
  EXPECT_TRUE(SessionFileNaming::matches(result.documentFile->filename().string(), SessionFileKind::summary));
  EXPECT_TRUE(fs::exists(renamed / ".recap-input.vtt"));
}

TEST_F(RecapRoadTest, AFailingProviderAtEveryStepStillEndsWithATranscriptAndAnHonestNotice) {
  downloadModel();
  const auto wav = makeSpeechSession();
  gemini_.on("POST", recapRoute, testing::FakeResponse::json(400, R"({"error": {"message": "refused"}})"));
  gemini_.on("POST", titleRoute, testing::FakeResponse::json(400, R"({"error": {"message": "refused"}})"));
  auto env = roadEnvironment();
  const CalendarMatchResult ambiguous = ambiguousMatch();
  env.matchEvent = [&](platform::TimePoint, platform::TimePoint, const std::optional<std::string>&,
                       const std::optional<CalendarEvent>&, std::stop_token) { return ambiguous; };
  env.linkedEvent = linkedAsChosen;
  const auto result = runRecording(env, request(wav, 3));
  ASSERT_FALSE(result.error) << *result.error;

  // The calendar question went to Gemini through the stages, and failed there.
  EXPECT_EQ(gemini_.requests().size(), 3u);
  ASSERT_TRUE(result.warnings);
  const auto lines = platform::Text::splitLines(*result.warnings);
  ASSERT_EQ(lines.size(), 2u) << *result.warnings;
  EXPECT_TRUE(lines[0].starts_with("Calendar match was ambiguous and AI resolution failed")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("Gemini recap failed: ")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with(". transcript.md was saved successfully.")) << lines[1];

  const fs::path folder = result.audioFile.parent_path();
  ASSERT_TRUE(result.documentFile);
  EXPECT_TRUE(
      SessionFileNaming::matches(result.documentFile->filename().string(), SessionFileKind::transcript));
  EXPECT_FALSE(sessionFile(folder, SessionFileKind::summary));
  EXPECT_EQ(folder.filename().string().substr(0, 8), "14-30 - ")
      << "named without the AI, from the transcript";
  EXPECT_FALSE(metadataIn(folder).contains("ai"));
  EXPECT_FALSE(fs::exists(home_.path() / "automation-ran"));
  EXPECT_TRUE(uploaded_.empty());
  ASSERT_EQ(completions_.size(), 1u);
  EXPECT_EQ(completions_[0].first, "Transcript Complete (Recap Failed)");
}

TEST_F(RecapRoadTest, ADiscardDuringTheRecapEndsTheRunQuietly) {
  downloadModel();
  const auto wav = makeSpeechSession();
  auto env = roadEnvironment();
  const auto key = wav.parent_path().lexically_normal().string();
  env.stageHook = [&](const std::string& stage) {
    if (stage == "Generating recap with Gemini") discarded_->store(true);
  };
  const auto result = runRecording(env, request(wav, 3));
  EXPECT_TRUE(result.discarded);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(cancelledSessions_, std::vector<std::string>{key});
  EXPECT_FALSE(fs::exists(wav.parent_path() / "recap.md"));
  EXPECT_FALSE(fs::exists(wav.parent_path() / "error.txt"));
  EXPECT_FALSE(SessionOutcomeFiles::isProcessed(wav.parent_path()));
  EXPECT_TRUE(completions_.empty());
  EXPECT_TRUE(geminiPrompts(titleRoute).empty());
}

TEST_F(RecapRoadTest, ASessionRenamedWhileItIsProcessedIsNeverSplitInTwo) {
  downloadModel();
  const auto wav = makeSpeechSession();
  const fs::path moved = wav.parent_path().parent_path() / "14-30 - Renamed by hand";
  auto env = roadEnvironment();
  env.stageHook = [&](const std::string& stage) {
    if (stage == "Generating recap with Gemini") fs::rename(wav.parent_path(), moved);
  };
  const auto result = runRecording(env, request(wav, 3));
  ASSERT_TRUE(result.error);
  EXPECT_NE(result.error->find(
                ProcessingPipelineError(ProcessingPipelineError::sessionFolderMissing).description()),
            std::string::npos)
      << *result.error;
  EXPECT_FALSE(fs::exists(wav.parent_path())) << "the old folder is not made again";
  EXPECT_TRUE(fs::exists(moved / "transcript.md"));
  EXPECT_FALSE(sessionFile(moved, SessionFileKind::summary));
  EXPECT_TRUE(completions_.empty());
}

TEST_F(RecapRoadTest, ALongMultibyteTitleStillFitsAFolderName) {
  downloadModel();
  const auto wav = makeSpeechSession();
  std::string title;
  for (int i = 0; i < 120; ++i) title += "\xF0\xA0\x80\x80";  // U+20000, four bytes each
  gemini_.on("POST", titleRoute, testing::FakeResponse::json(200, geminiAnswer(title)));
  const auto result = runRecording(roadEnvironment(), request(wav, 3));
  ASSERT_FALSE(result.error) << *result.error;
  const auto name = result.audioFile.parent_path().filename().string();
  EXPECT_TRUE(name.starts_with("14-30 - \xF0\xA0\x80\x80")) << name;
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(platform::Text::isValidUtf8(name));
}

// Local Transcript with every key stored and every provider ready: the transcript is made here
// and nothing of the meeting goes to any provider, neither for the title nor for a calendar choice.
// The session is named after its linked event, else the transcript's first meaningful line.
TEST_F(RecapRoadTest, LocalTranscriptAsksNoProviderAndNamesTheSessionItself) {
  downloadModel();
  preferences_.set("processing_mode", "whisper");
  openAIKey_ = "openai-key";
  openAI_.on("POST", "/v1/chat/completions", testing::FakeResponse::json(200, "{}"));
  // Each agent notes that it was started, whatever it was asked.
  for (const auto* name : {"codex", "claude", "agy"}) {
    const auto script = home_.writeFile(".local/bin/" + std::string(name),
                                        "#!/bin/sh\necho \"$0 $*\" >> \"$HOME/agents-started\"\nexit 1\n");
    fs::permissions(script, fs::perms::owner_all);
  }
  enum class Calendar { none, matched, ambiguous };
  struct Case {
    AIProvider provider;
    Calendar calendar;
    std::string folderName;
  };
  // Named by what was said first (whatever the tiny model heard), never by the transcript's own
  // heading, which would name every session alike.
  const std::string fromTranscript = "14-30 - ";
  const std::vector<Case> cases = {
      {AIProvider::gemini, Calendar::none, fromTranscript},
      {AIProvider::openai, Calendar::none, fromTranscript},
      {AIProvider::codex, Calendar::none, fromTranscript},
      {AIProvider::claude, Calendar::none, fromTranscript},
      {AIProvider::antigravity, Calendar::none, fromTranscript},
      {AIProvider::gemini, Calendar::matched, "14-30 - Team standup"},
      {AIProvider::codex, Calendar::ambiguous, fromTranscript},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(AIProviders::rawValue(c.provider)) + " calendar " +
                 std::to_string(static_cast<int>(c.calendar)));
    provider_ = c.provider;
    const std::string name = "14-30-0" + std::to_string(run++);
    const auto wav = makeSpeechSession(name);
    auto env = roadEnvironment();
    CalendarMatchResult match = ambiguousMatch();
    if (c.calendar == Calendar::matched) {
      match.event = match.candidateEvents.front();
      match.candidateEvents.resize(1);
      match.diagnostics.candidates.resize(1);
      match.diagnostics.reason = "matched_time_overlap";
    }
    if (c.calendar != Calendar::none) {
      env.matchEvent = [match](platform::TimePoint, platform::TimePoint, const std::optional<std::string>&,
                               const std::optional<CalendarEvent>&, std::stop_token) { return match; };
      env.linkedEvent = linkedAsChosen;
    }
    const auto result = runRecording(env, request(wav, 3));
    ASSERT_FALSE(result.error) << *result.error;

    EXPECT_TRUE(gemini_.requests().empty()) << gemini_.requests().front().path;
    EXPECT_TRUE(openAI_.requests().empty()) << openAI_.requests().front().path;
    EXPECT_FALSE(fs::exists(home_.path() / "agents-started")) << readText(home_.path() / "agents-started");
    EXPECT_EQ(std::count(stages_.begin(), stages_.end(), "Generating meeting title"), 0);
    EXPECT_EQ(std::count(stages_.begin(), stages_.end(), "Resolving calendar match"), 0);
    const auto folderName = result.audioFile.parent_path().filename().string();
    if (c.folderName == fromTranscript) {
      EXPECT_TRUE(folderName.starts_with(fromTranscript)) << folderName;
      EXPECT_FALSE(folderName.starts_with(fromTranscript + "Transcript")) << folderName;
    } else {
      EXPECT_EQ(folderName, c.folderName);
    }
    ASSERT_TRUE(result.documentFile);
    EXPECT_TRUE(
        SessionFileNaming::matches(result.documentFile->filename().string(), SessionFileKind::transcript));
    EXPECT_EQ(metadataIn(result.audioFile.parent_path())["processingMode"], "whisper");
    // The next case's session is named in a folder of its own.
    fs::remove_all(result.audioFile.parent_path());
    stages_.clear();
  }
}

}  // namespace
}  // namespace murmelvane::app
