// The live command run as the built tool on a private PulseAudio server with the tiny fixture model:
// spoken words played into the output while it records, stopped by SIGINT, by --duration and by
// kill -9; the files, the JSON events and answers, the live transcript's layout and the refusals.
// label: integration
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/record/RecordingToolFixture.h"
#include "platform/Json.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "platform/audio/WavRepair.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using platform::WhisperModelStore;

class LiveCommandTest : public testsupport::RecordingToolFixture {
 protected:
  void SetUp() override {
    RecordingToolFixture::SetUp();
    if (IsSkipped()) return;
    const fs::path model = WhisperModelStore::modelFolder(data() / "whisper-models", "openai_whisper-tiny");
    fs::create_directories(model);
    fs::copy_file(testing::tinyWhisperModelPath(), model / "ggml-tiny.bin");
    const auto sha1 = WhisperModelStore::sha1OfFile(testing::tinyWhisperModelPath());
    const Json catalogue = {{"files", {{"ggml-tiny.bin", {{"sha1", *sha1}}}}}};
    catalogue_.emplace(platform::WhisperModelCatalogue::overrideVariable,
                       home_.writeFile("catalogue.json", catalogue.dump()).string());
  }

  // Spoken words at 16 kHz mono.
  fs::path speech() const {
    const fs::path raw = home_.path() / "espeak.wav";
    const fs::path wav = home_.path() / "speech.wav";
    make("espeak-ng",
         {"-w", raw.string(), "Good morning, this is the budget review. We start with the numbers."});
    make("sox", {raw.string(), "-r", "16000", "-c", "1", "-b", "16", wav.string()});
    return wav;
  }

  // The live transcript holds "[MM:SS] text" entries, each followed by an empty line; their number.
  static std::size_t entries(const std::string& transcript) {
    static const std::regex layout(R"((\[\d\d:\d\d\] [^\n]+\n\n)*)");
    EXPECT_TRUE(std::regex_match(transcript, layout)) << transcript;
    std::size_t count = 0;
    for (std::size_t at = transcript.find("\n\n"); at != std::string::npos;
         at = transcript.find("\n\n", at + 2))
      ++count;
    return count;
  }

  std::optional<testing::ScopedEnvironment> catalogue_;
};

TEST_F(LiveCommandTest, TranscribesWhileRecordingUntilInterrupted) {
  const fs::path words = speech();
  const auto running =
      spawnTool({"live", "--json", "--model", "tiny", "--language", "en", "--interval", "1"}, "live", true);
  const Json started = waitForStart(running);
  ASSERT_EQ(started["event"], "live_recording_started") << started.dump();
  const fs::path folder = started["fullPath"].get<std::string>();
  EXPECT_EQ(started["audioFile"], (folder / "recording.wav").string());
  EXPECT_EQ(started["liveTranscript"], (folder / "live-transcript.md").string());
  EXPECT_EQ(started["recordingHealthFile"], (folder / ".recording-health.json").string());
  EXPECT_EQ(started["systemAudioRequested"], true);
  EXPECT_EQ(started["systemAudioActive"], true);
  EXPECT_EQ(started["pid"], running.pid);
  pulse_.play(words);
  pulse_.play(words);
  ::kill(running.pid, SIGINT);
  ASSERT_EQ(wait(running), 0) << testing::readFile(running.out) << testing::readFile(running.err);

  const Json result = platform::JsonFile::parse(testing::readFile(running.out));
  ASSERT_TRUE(result.is_object()) << testing::readFile(running.out);
  EXPECT_EQ(result["fullPath"], folder.string());
  EXPECT_EQ(result["path"], started["path"]);
  EXPECT_EQ(result["audioFile"], "recording.m4a");
  EXPECT_EQ(result["systemAudio"], true);
  EXPECT_EQ(result["localRemoteDiarization"], true);
  EXPECT_EQ(result["liveTranscript"], (folder / "live-transcript.md").string());
  EXPECT_GT(result["durationSeconds"].get<double>(), 2);
  EXPECT_GT(result["fileSizeMB"].get<double>(), 0);
  EXPECT_TRUE(result["endedAt"].is_string());
  ASSERT_TRUE(result["segments"].is_number_integer());
  EXPECT_TRUE(fs::exists(folder / "recording.m4a"));
  EXPECT_FALSE(fs::exists(folder / "recording.wav"));
  EXPECT_EQ(testing::readFile(folder / "tags.txt"), "");
  EXPECT_EQ(readJson(folder / ".recording-health.json")["status"], "stopped");
  EXPECT_TRUE(fs::exists(folder / ".channels/activity.json"));

  // The file holds what the count says, in the tool's layout.
  const std::string transcript = testing::readFile(folder / "live-transcript.md");
  EXPECT_EQ(entries(transcript), result["segments"].get<std::size_t>());

  // Standard error carries one JSON event a line: the start, then passes and status.
  std::istringstream lines(testing::readFile(running.err));
  std::string line;
  std::vector<Json> events;
  while (std::getline(lines, line)) {
    const Json event = platform::JsonFile::parse(line);
    ASSERT_TRUE(event.is_object()) << line;
    events.push_back(event);
  }
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["event"], "live_recording_started");
  for (const auto& event : events) {
    EXPECT_EQ(event["pid"], running.pid);
    if (event["event"] != "transcript") continue;
    EXPECT_TRUE(std::regex_match(event["time"].get<std::string>(), std::regex(R"(\d\d:\d\d)")));
    EXPECT_FALSE(event["text"].get<std::string>().empty());
    EXPECT_TRUE(event["elapsedSeconds"].is_number_integer());
    EXPECT_EQ(event["liveTranscript"], (folder / "live-transcript.md").string());
  }
}

TEST_F(LiveCommandTest, StopsAtTheTimeLimitWithTheHumanReport) {
  // Waited for without a limit of its own: on a busy machine the final pass and the conversion take a while.
  const auto running = spawnTool({"live", "--duration", "3s", "--model", "tiny", "--language", "en",
                                  "--interval", "2", "--no-system-audio", "--no-local-remote-diarization"},
                                 "human", true);
  ASSERT_EQ(wait(running), 0) << testing::readFile(running.out) << testing::readFile(running.err);
  const std::string out = testing::readFile(running.out);
  EXPECT_NE(out.find("\n  Live Recording + Transcription\n\n  Session:    "), std::string::npos) << out;
  EXPECT_NE(out.find("\n  Model:      tiny (openai_whisper-tiny)\n  Language:    en\n  Interval:   2s\n"
                     "  Max:        00:03\n  Transcript: "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Press Ctrl+C to stop"), std::string::npos);
  EXPECT_NE(out.find("● Recording..."), std::string::npos);
  EXPECT_NE(out.find("Final transcription pass..."), std::string::npos);
  EXPECT_NE(out.find("Converting to M4A..."), std::string::npos);
  EXPECT_EQ(out.find("M4A conversion failed"), std::string::npos) << out;
  // A file gets no frame of the live status line, and nothing that would wipe one.
  EXPECT_EQ(out.find('\r'), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[2K"), std::string::npos) << out;
  const auto transcriptLine = out.find("  Transcript:  ");
  ASSERT_NE(transcriptLine, std::string::npos) << out;
  const fs::path transcript =
      out.substr(transcriptLine + 15, out.find('\n', transcriptLine) - transcriptLine - 15);
  // The limit is on wall time from the start; the length reported is that of the audio written,
  // which a source that delivers late or in bursts leaves shorter.
  std::smatch duration;
  ASSERT_TRUE(std::regex_search(out, duration,
                                std::regex("■ Stopped\n\n  Duration:    (\\d\\d):(\\d\\d)\n  Size:        ")))
      << out;
  const double written =
      readJson(transcript.parent_path() / ".recording-health.json")["totalFramesWritten"].get<double>() / 16000;
  EXPECT_EQ(std::stoi(duration[1]) * 60 + std::stoi(duration[2]), static_cast<int>(written)) << out;
  EXPECT_EQ(transcript.filename(), "live-transcript.md");
  const auto segmentsLine = out.find("  Segments:    ");
  ASSERT_NE(segmentsLine, std::string::npos);
  EXPECT_EQ(std::stoul(out.substr(segmentsLine + 15)), entries(testing::readFile(transcript)));
  EXPECT_TRUE(fs::exists(transcript.parent_path() / "recording.m4a"));
  EXPECT_FALSE(fs::exists(transcript.parent_path() / ".channels"));
}

TEST_F(LiveCommandTest, AStopDuringTheFinalPassEndsThePassAndKeepsTheRecording) {
  const fs::path words = speech();
  // No live pass runs in the meantime: the final pass is the only decode.
  const auto running = spawnTool({"live", "--model", "tiny", "--language", "en", "--interval", "3600",
                                  "--no-system-audio", "--no-local-remote-diarization"},
                                 "final", true);
  const auto waitForOutput = [&](const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (testing::readFile(running.out).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  ASSERT_TRUE(waitForOutput("● Recording...")) << testing::readFile(running.out);
  pulse_.play(words);
  pulse_.play(words);
  ::kill(running.pid, SIGINT);
  ASSERT_TRUE(waitForOutput("Final transcription pass...")) << testing::readFile(running.out);
  // A second stop: the pass is given up, the recording is still converted and reported.
  ::kill(running.pid, SIGINT);
  ASSERT_EQ(wait(running), 0) << testing::readFile(running.out) << testing::readFile(running.err);
  const std::string out = testing::readFile(running.out);
  EXPECT_NE(out.find("Converting to M4A..."), std::string::npos) << out;
  EXPECT_EQ(out.find("M4A conversion failed"), std::string::npos) << out;
  EXPECT_NE(out.find("■ Stopped"), std::string::npos) << out;
  const auto transcriptLine = out.find("  Transcript:  ");
  ASSERT_NE(transcriptLine, std::string::npos) << out;
  const fs::path folder =
      fs::path(out.substr(transcriptLine + 15, out.find('\n', transcriptLine) - transcriptLine - 15)).parent_path();
  EXPECT_TRUE(fs::exists(folder / "recording.m4a"));
  EXPECT_FALSE(fs::exists(folder / "recording.wav"));
  EXPECT_EQ(readJson(folder / ".recording-health.json")["status"], "stopped");
}

TEST_F(LiveCommandTest, RefusedOptionsCreateNothing) {
  // The name goes into the JSON answer escaped.
  const auto model = runTool({"live", "--model", "huge\"one", "--json"});
  EXPECT_EQ(model.exitStatus, 1);
  EXPECT_EQ(
      model.standardOutput,
      "{\"error\": \"Unknown model: huge\\\"one\", \"available\": \"base, large-v3, large-v3-turbo, small, "
      "tiny\"}\n");
  const auto human = runTool({"live", "--model", "medium"});
  EXPECT_EQ(human.exitStatus, 1);
  EXPECT_EQ(human.standardOutput,
            "  Unknown model: medium\n  Available: base, large-v3, large-v3-turbo, small, tiny\n");
  // A limit that does not parse is refused instead of recording without one; so is a pass period of 0.
  const auto duration = runTool({"live", "--model", "tiny", "--duration", "1h30m", "--json"});
  EXPECT_NE(duration.exitStatus, 0);
  EXPECT_NE((duration.standardOutput + duration.standardError).find("duration"), std::string::npos);
  const auto interval = runTool({"live", "--model", "tiny", "--interval", "0", "--json"});
  EXPECT_NE(interval.exitStatus, 0);
  EXPECT_NE((interval.standardOutput + interval.standardError).find("interval"), std::string::npos);
  const auto folder = runTool({"live", "--model", "tiny", "--folder", "no-such-folder", "--json"});
  EXPECT_EQ(folder.exitStatus, 1);
  EXPECT_EQ(
      folder.standardOutput,
      "Invalid recording folder. Use a configured folder slug from Settings → Storage, or omit --folder to "
      "use the main folder.\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"whisper-models"});
}

// A model that cannot be downloaded stops live before a session exists, with the model's lead in the
// human line and in the JSON answer.
TEST_F(LiveCommandTest, AModelThatCannotBeDownloadedIsReportedBeforeAnySession) {
  std::string hubURL;
  {
    testing::FakeHttpServer hub;
    hubURL = hub.baseURL();
  }
  testing::ScopedEnvironment hubVariable(WhisperModelStore::hubURLVariable, hubURL);
  const auto sha1 = WhisperModelStore::sha1OfFile(testing::tinyWhisperModelPath());
  const Json catalogue = {{"files", {{"ggml-tiny.bin", {{"sha1", *sha1}}}, {"ggml-base.bin", {{"sha1", *sha1}}}}}};
  testing::ScopedEnvironment pinned(platform::WhisperModelCatalogue::overrideVariable,
                                    home_.writeFile("catalogue-base.json", catalogue.dump()).string());
  const std::string report = "Could not prepare Whisper model: The Whisper model Base (openai_whisper-base) could "
                             "not be downloaded from " +
                             hubURL.substr(hubURL.find("://") + 3) + ": ";

  const auto human = runTool({"live", "--model", "base", "--language", "en"});
  EXPECT_EQ(human.exitStatus, 1);
  EXPECT_NE(human.standardOutput.find("\n  " + report), std::string::npos) << human.standardOutput;
  const auto json = runTool({"live", "--model", "base", "--language", "en", "--json"});
  EXPECT_EQ(json.exitStatus, 1);
  const Json answer = Json::parse(json.standardOutput.substr(json.standardOutput.find('{')));
  EXPECT_TRUE(answer.value("error", "").starts_with(report)) << json.standardOutput;
  EXPECT_EQ(answer.value("stage", ""), "model_preparation");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"whisper-models"});
}

TEST_F(LiveCommandTest, AKilledLiveRecordingReadsAsInterrupted) {
  const auto running = spawnTool({"live", "--json", "--model", "tiny", "--interval", "1"}, "killed", true);
  const Json started = waitForStart(running);
  const fs::path wav = started["audioFile"].get<std::string>();
  for (int i = 0; i < 400 && (!fs::exists(wav) || fs::file_size(wav) <= 16044); ++i)
    std::this_thread::sleep_for(25ms);
  ::kill(running.pid, SIGKILL);
  wait(running);

  const Json health = readJson(wav.parent_path() / ".recording-health.json");
  EXPECT_NE(health["status"], "stopped");
  const auto writer = platform::RecordingWriterIdentity::from(health);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->pid, running.pid);
  EXPECT_FALSE(writer->isAlive());
  EXPECT_GT(platform::WavRepair::repair(wav).durationSeconds, 0.4);
}

}  // namespace
}  // namespace murmelvane::cli
