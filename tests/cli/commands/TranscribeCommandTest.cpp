// The transcribe command end to end: the built tool on generated speech, with the tiny fixture model
// installed in a temporary home's models folder; its answers, transcript, metadata and failures.
// label: integration
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/Json.h"
#include "platform/Process.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "platform/audio/WavFile.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/BackgroundApp.h"
#include "support/FakeHttpServer.h"
#include "support/FakeModelHub.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::WhisperModelStore;

class TranscribeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data());
    home_.writeFile(".config/murmelvane-app/settings.json",
                    Json{{"dataDirectory", data().string()},
                         {"categories", Json::array({{{"slug", "client-work"}, {"name", "Client Work"}}})}}
                        .dump());
    const fs::path model = WhisperModelStore::modelFolder(data() / "whisper-models", "openai_whisper-tiny");
    fs::create_directories(model);
    fs::copy_file(testing::tinyWhisperModelPath(), model / "ggml-tiny.bin");
    const auto sha1 = WhisperModelStore::sha1OfFile(testing::tinyWhisperModelPath());
    const Json catalogue = {{"files", {{"ggml-tiny.bin", {{"sha1", *sha1}}}}}};
    catalogueVariable_.emplace(platform::WhisperModelCatalogue::overrideVariable,
                               home_.writeFile("catalogue.json", catalogue.dump()).string());
  }

  fs::path data() const { return home_.path() / "data"; }

  // Spoken words at 16 kHz mono, as the recorder writes them.
  static void speech(const fs::path& wav) {
    fs::create_directories(wav.parent_path());
    const fs::path raw = wav.parent_path() / "espeak.wav";
    run("espeak-ng", {"-w", raw.string(), "Good morning, this is the budget review with Acme."});
    run("sox", {raw.string(), "-r", "16000", "-c", "1", "-b", "16", wav.string()});
    fs::remove(raw);
  }

  static void run(const std::string& program, std::vector<std::string> arguments) {
    platform::ProcessOptions options;
    options.executable = program;
    options.arguments = std::move(arguments);
    options.timeout = std::chrono::seconds(60);
    const auto result = platform::Process::run(options);
    ASSERT_TRUE(result.succeeded()) << program << ": " << result.standardError;
  }

  // On one core: the tool then decodes with one thread, which a busy test machine needs.
  static platform::ProcessResult transcribe(std::vector<std::string> arguments) {
    std::vector<std::string> launcher = testing::onOneOfOurCores();
    platform::ProcessOptions options;
    options.executable = launcher.front();
    options.arguments.assign(launcher.begin() + 1, launcher.end());
    options.arguments.insert(options.arguments.end(), {MURMELVANE_CLI_PATH, "transcribe"});
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.timeout = std::chrono::seconds(300);
    return platform::Process::run(options);
  }

  static Json parse(const std::string& text) { return platform::JsonFile::parse(text); }

  testing::TemporaryHome home_;
  std::optional<testing::ScopedEnvironment> catalogueVariable_;
};

TEST_F(TranscribeCommandTest, JsonRunWritesTranscriptAndMetadataAndAnswers) {
  const fs::path session = data() / "client-work/2026/03/18/10-14-43";
  speech(session / "recording.wav");
  testing::writeFile(session / "metadata.json",
                     Json{{"category", "old"},
                          {"custom", 7},
                          {"meetingContext",
                           {{"title", "Budget review"},
                            {"accountEmail", "ana@example.com"},
                            {"participants", Json::array({{{"name", "Ana Lopez"},
                                                           {"email", "ana@example.com"},
                                                           {"affiliation", "internal"},
                                                           {"source", "manual"}}})}}}}
                         .dump());
  testing::writeFile(session / "error.txt", "earlier failure");
  testing::writeFile(session / "warning.txt", "a warning");
  testing::writeFile(session / ".channels/activity.json",
                     R"({"containsAudio": false, "bins": [{"start": 0, "end": 60, "local": {"active": true},
                        "remote": {"active": false}}]})");

  const auto result =
      transcribe({"client-work/2026/03/18/10-14-43", "--model", "tiny", "-l", "en", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;

  // The start event, one line on standard error.
  const auto event = parse(result.standardError.substr(0, result.standardError.find('\n')));
  EXPECT_EQ(event.value("event", ""), "transcribe_start");
  EXPECT_EQ(event.value("session", ""), "client-work/2026/03/18/10-14-43");
  EXPECT_EQ(event.value("needsModelDownload", true), false);
  EXPECT_EQ(event.value("etaScope", ""), "transcription_command");
  EXPECT_TRUE(event.contains("audioDurationSeconds"));
  EXPECT_FALSE(event.contains("eta"));  // no history yet

  // The answer: one object, written like every other command's ("/" in strings as "\/").
  EXPECT_NE(result.standardOutput.find(R"("path": "client-work\/2026\/03\/18\/10-14-43")"), std::string::npos)
      << result.standardOutput;
  const auto answer = parse(result.standardOutput);
  ASSERT_TRUE(answer.is_object()) << result.standardOutput;
  EXPECT_EQ(answer.value("model", ""), "openai_whisper-tiny");
  EXPECT_EQ(answer.value("modelDisplayName", ""), "Tiny");
  EXPECT_EQ(answer.value("requestedLanguage", ""), "en");
  EXPECT_EQ(answer.value("localRemoteDiarization", false), true);
  EXPECT_EQ(answer.value("transcriptFile", ""), "transcript.md");
  EXPECT_TRUE(answer.at("segments").is_number_integer());
  ASSERT_TRUE(answer.contains("glossaryPrompt"));
  EXPECT_EQ(answer["glossaryPrompt"].value("totalTerms", 0), 2);  // the name and "Budget"
  EXPECT_EQ(answer["glossaryPrompt"].value("totalChunks", 0), 1);
  for (const char* key :
       {"processingTimeSeconds", "transcriptionTimeSeconds", "modelPreparationTimeSeconds"}) {
    EXPECT_TRUE(answer.at(key).is_number()) << key;
  }

  const std::string transcript = testing::readFile(session / "transcript.md");
  EXPECT_TRUE(transcript.starts_with("# Transcript - 10-14-43\n\n**Generated:** ")) << transcript;
  EXPECT_NE(
      transcript.find("**Model:** Whisper Tiny (local, whisper.cpp)\n**Model ID:** openai_whisper-tiny\n"),
      std::string::npos);
  EXPECT_NE(transcript.find("\n---\n## Speaker Attribution Hints\n"), std::string::npos);

  const auto metadata = parse(testing::readFile(session / "metadata.json"));
  EXPECT_EQ(metadata.value("custom", 0), 7);
  EXPECT_EQ(metadata.value("processingMode", ""), "whisper");
  EXPECT_EQ(metadata.value("category", ""), "client-work");
  EXPECT_EQ(metadata.value("categoryName", ""), "Client Work");
  EXPECT_TRUE(metadata.contains("meetingContext"));
  const auto& whisper = metadata.at("whisper");
  EXPECT_EQ(whisper.value("model", ""), "openai_whisper-tiny");
  EXPECT_EQ(whisper.at("glossaryPrompt"), answer.at("glossaryPrompt"));
  EXPECT_EQ(metadata.at("processingTimeSeconds"), whisper.at("commandProcessingTimeSeconds"));
  EXPECT_TRUE(metadata.value("lastProcessedAt", "").ends_with("Z"));
  EXPECT_FALSE(metadata.value("timezone", "").empty());
  EXPECT_FALSE(fs::exists(session / "error.txt"));
  EXPECT_TRUE(fs::exists(session / "warning.txt"));
}

TEST_F(TranscribeCommandTest, HumanRunOnATitledMainFolderSession) {
  const fs::path session = data() / "2026/04/02/16-00-05 - Weekly sync";
  speech(session / "2026-04-02_16-00_weekly-sync.recording.wav");
  testing::writeFile(session / "2026-04-02_16-00_weekly-sync.metadata.json",
                     R"({"category": "client-work", "categoryName": "Client Work"})");
  testing::writeFile(session / ".channels/activity.json",
                     R"({"containsAudio": false, "bins": [{"start": 0, "end": 60, "dominant": "local"}]})");

  const auto result = transcribe(
      {"latest", "--folder", "legacy", "--model", "tiny", "-l", "en", "--no-local-remote-diarization"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  const std::string& out = result.standardOutput;
  EXPECT_TRUE(
      out.starts_with("\n  Transcribing\n\n  Session:  2026/04/02/16-00-05 - Weekly sync\n"
                      "  Audio:    2026-04-02_16-00_weekly-sync.recording.wav ("))
      << out;
  EXPECT_NE(out.find("  Model:    Tiny (openai_whisper-tiny)\n  Language:  en\n\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\n  Transcribing...\n\n  Done in "), std::string::npos) << out;
  const fs::path transcript = session / "2026-04-02_16-00_weekly-sync.transcript.md";
  EXPECT_NE(out.find("  Saved to:  " + transcript.string() + "\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Labels:"), std::string::npos);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);  // not a terminal: no colour
  EXPECT_EQ(testing::readFile(transcript).find("Speaker Attribution"), std::string::npos);

  const auto metadata = parse(testing::readFile(session / "2026-04-02_16-00_weekly-sync.metadata.json"));
  EXPECT_FALSE(metadata.contains("category"));
  EXPECT_FALSE(metadata.contains("categoryName"));
  EXPECT_FALSE(fs::exists(session / "metadata.json"));
}

TEST_F(TranscribeCommandTest, OverlongPromptTextAndADamagedActivityFileDoNotStopTheRun) {
  // A 30,000-letter glossary term and a pasted 60,000-character name and title once crashed the
  // decoder's tokenizer; a damaged optional channel file was dropped without a word.
  const fs::path session = data() / "2026/05/01/09-30-00";
  speech(session / "recording.wav");
  testing::writeFile(session / "metadata.json",
                     Json{{"meetingContext",
                           {{"title", std::string(60000, 't')},
                            {"participants", Json::array({{{"name", std::string(60000, 'n')},
                                                           {"affiliation", "external"},
                                                           {"source", "manual"}}})}}}}
                         .dump());
  testing::writeFile(session / ".channels/activity.json",
                     R"({"containsAudio": false, "bins": [{"start": 0,)");
  const auto glossary = home_.writeFile("glossary.txt", std::string(30000, 'g') + "\nAcme\n");
  testing::ScopedEnvironment glossaryFile("MURMELVANE_GLOSSARY_FILE", glossary.string());

  const auto result = transcribe({"2026/05/01/09-30-00", "--model", "tiny", "-l", "en"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  EXPECT_NE(result.standardError.find("Warning: ignoring .channels/activity.json: "), std::string::npos)
      << result.standardError;
  EXPECT_EQ(result.standardOutput.find("Labels:"), std::string::npos);
  EXPECT_TRUE(fs::exists(session / "transcript.md"));

  const auto json = transcribe({"2026/05/01/09-30-00", "--model", "tiny", "-l", "en", "--json"});
  ASSERT_EQ(json.exitStatus, 0) << json.standardOutput << json.standardError;
  bool named = false;
  std::istringstream lines(json.standardError);
  for (std::string line; std::getline(lines, line);) {
    const auto event = parse(line);
    if (event.is_object() && event.value("event", "") == "channel_file_ignored") {
      named = event.value("message", "").starts_with(".channels/activity.json: ");
    }
  }
  EXPECT_TRUE(named) << json.standardError;
}

TEST_F(TranscribeCommandTest, AModelNotYetOnDiskIsDownloadedWithProgressThenUsed) {
  fs::remove_all(data() / "whisper-models");
  testing::FakeHttpServer hub;
  testing::FakeModelHub::serve(hub, "ggml-tiny.bin", testing::readFile(testing::tinyWhisperModelPath()));
  testing::ScopedEnvironment hubVariable(WhisperModelStore::hubURLVariable, hub.baseURL());
  speech(data() / "2026/05/01/09-30-00/recording.wav");

  const auto result = transcribe({"2026/05/01/09-30-00", "--model", "tiny", "-l", "en", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  std::vector<Json> progress;
  std::istringstream lines(result.standardError);
  for (std::string line; std::getline(lines, line);) {
    const auto event = parse(line);
    if (event.is_object() && event.value("event", "") == "model_download_progress") progress.push_back(event);
  }
  ASSERT_FALSE(progress.empty()) << result.standardError;
  EXPECT_EQ(progress.back().value("finished", false), true);
  EXPECT_EQ(progress.back().value("receivedBytes", 0u), testing::tinyWhisperModelSize());
  EXPECT_EQ(progress.back().value("totalBytes", 0u), testing::tinyWhisperModelSize());
  EXPECT_EQ(progress.back().value("model", ""), "openai_whisper-tiny");
  EXPECT_EQ(parse(result.standardOutput).value("model", ""), "openai_whisper-tiny");
  const fs::path folder = WhisperModelStore::modelFolder(data() / "whisper-models", "openai_whisper-tiny");
  EXPECT_TRUE(fs::exists(folder / "ggml-tiny.bin.sha256"));

  // Human output names the download's bytes; the second run finds the model in place.
  fs::remove_all(data() / "whisper-models");
  auto human = transcribe({"2026/05/01/09-30-00", "--model", "tiny", "-l", "en"});
  ASSERT_EQ(human.exitStatus, 0) << human.standardOutput << human.standardError;
  const std::string& out = human.standardOutput;
  const auto downloadedAt = out.find("  Downloaded 7.8 of 7.8 MB (done)\n");
  ASSERT_NE(downloadedAt, std::string::npos) << out;
  // Where the model went is said once it is there, before the transcribing starts.
  const auto savedAt = out.find("  Saved under " + (data() / "whisper-models").string() + ", so the app and CLI reuse it.\n");
  EXPECT_GT(savedAt, downloadedAt) << out;
  EXPECT_NE(savedAt, std::string::npos) << out;
  EXPECT_GT(out.find("Transcribing..."), savedAt) << out;
  human = transcribe({"2026/05/01/09-30-00", "--model", "tiny", "-l", "en"});
  EXPECT_EQ(human.standardOutput.find("Downloaded"), std::string::npos);
  EXPECT_EQ(human.standardOutput.find("Saved under"), std::string::npos);

  // A copy that fails its check is set aside, and its replacement told once it was downloaded.
  std::string wrong = testing::readFile(folder / "ggml-tiny.bin");
  wrong.back() ^= 0x5a;
  testing::writeFile(folder / "ggml-tiny.bin", wrong);
  human = transcribe({"2026/05/01/09-30-00", "--model", "tiny", "-l", "en"});
  ASSERT_EQ(human.exitStatus, 0) << human.standardOutput << human.standardError;
  const auto asideAt = human.standardError.find("; it was set aside as ggml-tiny.bin.checksum-mismatch, not deleted.\n");
  EXPECT_NE(asideAt, std::string::npos) << human.standardError;
  EXPECT_GT(human.standardError.find("A verified copy was downloaded in its place.\n"), asideAt) << human.standardError;
  EXPECT_NE(human.standardError.find("A verified copy was downloaded in its place.\n"), std::string::npos);
  EXPECT_EQ(testing::readFile(folder / "ggml-tiny.bin.checksum-mismatch"), wrong);
}

// A session that the application processes (or renames, or moves), or that another transcribe
// works on, is busy: the command says so at once in its own forms, and leaves the session as it
// was; the run that holds it goes on and writes its transcript.
TEST_F(TranscribeCommandTest, ABusySessionIsToldAtOnce) {
  const fs::path folder = data() / "2026/05/01/09-30-00";
  speech(folder / "recording.wav");
  const std::vector<std::string> arguments = {"2026/05/01/09-30-00", "--model", "tiny", "-l", "en"};
  const auto withJson = [&] {
    auto all = arguments;
    all.push_back("--json");
    return all;
  };
  {
    // A second process holds it as the application does while it processes: a shell that locks its
    // hold with flock(1).
    testing::BackgroundApp holder({"-c", "exec 9>\"$0\"; flock -x 9; echo held >&2; exec sleep 300",
                                   (folder / ".session.hold").string()},
                                  "sh");
    ASSERT_TRUE(holder.waitFor("held")) << holder.standardError();
    const auto start = std::chrono::steady_clock::now();
    const auto json = transcribe(withJson());
    EXPECT_EQ(json.exitStatus, 1) << json.standardOutput << json.standardError;
    EXPECT_EQ(
        parse(json.standardOutput),
        (Json{{"error",
               "Session 2026/05/01/09-30-00 is busy: another program is working on it. Try again once it "
               "has finished."}}))
        << json.standardOutput;
    EXPECT_EQ(json.standardError.find("transcribe_start"), std::string::npos) << "nothing started";
    const auto human = transcribe(arguments);
    EXPECT_EQ(human.exitStatus, 1);
    EXPECT_NE(human.standardOutput.find("Session 2026/05/01/09-30-00 is busy"), std::string::npos)
        << human.standardOutput;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "told at once";
    EXPECT_FALSE(fs::exists(folder / "transcript.md"));
    EXPECT_FALSE(fs::exists(folder / "metadata.json"));
  }

  // Another transcribe holds it (stopped mid-way, it still does): the second is told who.
  auto first = withJson();
  first.insert(first.begin(), "transcribe");
  testing::BackgroundApp running(first, MURMELVANE_CLI_PATH);
  ASSERT_TRUE(running.waitFor("transcribe_start")) << running.standardError();
  const pid_t pid = running.pid();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGSTOP);
  const auto second = transcribe(withJson());
  ::kill(pid, SIGCONT);
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_EQ(
      parse(second.standardOutput).value("error", ""),
      "Session 2026/05/01/09-30-00 is busy: murmelvane transcribe is transcribing it. Try again once it has "
      "finished.")
      << second.standardOutput;
  ASSERT_TRUE(running.waitForExit(std::chrono::seconds(240)));
  EXPECT_EQ(running.result().exitStatus, 0) << running.standardError();
  EXPECT_TRUE(fs::exists(folder / "transcript.md"));
  // Once it is done the session is free again.
  EXPECT_EQ(transcribe(withJson()).exitStatus, 0);
}

// A FIFO where a lock file belongs (held locked, as a trap would be) never holds the command: at
// the session's hold it is refused and said, and the session is transcribed all the same; at the
// session's lock the command ends at once, saying why.
TEST_F(TranscribeCommandTest, AFifoAtALockPathIsRefusedAtOnceAndSaid) {
  const struct {
    const char* lockFile;
    int exitStatus;
  } cases[] = {{".session.hold", 0}, {".session.lock", 1}};
  for (const auto& entry : cases) {
    const fs::path folder = data() / "2026/05/01/09-30-00";
    fs::remove_all(folder);
    speech(folder / "recording.wav");
    const fs::path fifo = folder / entry.lockFile;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int trap = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(trap, 0);
    ASSERT_EQ(::flock(trap, LOCK_EX), 0);

    const auto result = transcribe({"2026/05/01/09-30-00", "--model", "tiny", "-l", "en", "--json"});
    ::close(trap);
    EXPECT_FALSE(result.timedOut) << entry.lockFile;
    EXPECT_EQ(result.exitStatus, entry.exitStatus) << entry.lockFile << "\n"
                                                   << result.standardOutput << result.standardError;
    const std::string said = result.standardOutput + result.standardError;
    EXPECT_NE(said.find("not a regular file"), std::string::npos) << entry.lockFile << "\n" << said;
    if (entry.exitStatus == 0) {
      EXPECT_NE(result.standardError.find("\"event\":\"session_not_held\""), std::string::npos)
          << result.standardError;
      EXPECT_TRUE(fs::exists(folder / "transcript.md"));
    }
    EXPECT_TRUE(fs::exists(fifo)) << "what stands in the lock's place is left as it is";
  }
}

TEST_F(TranscribeCommandTest, FailuresAreReportedInTheCommandsOwnForms) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;
  };
  fs::create_directories(data() / "2026/05/01/09-30-00");  // a session without audio
  const std::vector<Case> cases = {
      {"no sessions in the folder", {"latest", "--folder", "client-work", "--json"}, "No sessions found\n"},
      {"unknown session", {"2026/01/01/00-00-00", "--json"}, "Session not found: 2026/01/01/00-00-00\n"},
      {"no audio, json",
       {"2026/05/01/09-30-00", "--json"},
       "{\"error\": \"No audio file found in session\"}\n"},
      {"no audio", {"2026/05/01/09-30-00"}, "  No audio file found in 2026/05/01/09-30-00\n"},
  };
  for (const auto& c : cases) {
    const auto result = transcribe(c.arguments);
    EXPECT_EQ(result.exitStatus, 1) << c.name;
    EXPECT_EQ(result.standardOutput, c.output) << c.name;
  }

  speech(data() / "2026/05/01/09-30-00/recording.wav");
  auto result = transcribe({"2026/05/01/09-30-00", "--model", "Tiny", "--json"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(parse(result.standardOutput).value("error", ""),
            "Unknown Whisper model: Tiny. Use tiny, base, small, large-v2, large-v3-turbo, large-v3, or a "
            "whisper.cpp "
            "model id.");
  // A model whose file nobody can verify is not fetched.
  result = transcribe({"2026/05/01/09-30-00", "--model", "base"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.standardOutput.find(
                "\n  Could not prepare Whisper model: There is no pinned SHA-1 checksum for ggml-base.bin"),
            std::string::npos)
      << result.standardOutput;
  EXPECT_NE(result.standardOutput.find("Downloading shared app model Base (~150 MB)..."), std::string::npos);
  EXPECT_FALSE(fs::exists(data() / "2026/05/01/09-30-00/transcript.md"));
}

TEST_F(TranscribeCommandTest, AModelThatCannotBeDownloadedSaysWhatToDoBeforeAnyTranscribing) {
  // A hub that is gone: its port no longer answers.
  std::string hubURL;
  {
    testing::FakeHttpServer hub;
    hubURL = hub.baseURL();
  }
  testing::ScopedEnvironment hubVariable(WhisperModelStore::hubURLVariable, hubURL);
  const std::string host = hubURL.substr(hubURL.find("://") + 3);
  // Base is pinned too, so that a download of it is tried.
  const auto sha1 = WhisperModelStore::sha1OfFile(testing::tinyWhisperModelPath());
  const Json catalogue = {{"files", {{"ggml-tiny.bin", {{"sha1", *sha1}}}, {"ggml-base.bin", {{"sha1", *sha1}}}}}};
  home_.writeFile("catalogue.json", catalogue.dump());
  speech(data() / "2026/05/01/09-30-00/recording.wav");
  const fs::path baseFolder = WhisperModelStore::modelFolder(data() / "whisper-models", "openai_whisper-base");

  auto human = transcribe({"2026/05/01/09-30-00", "--model", "base"});
  EXPECT_EQ(human.exitStatus, 1);
  const std::string& out = human.standardOutput;
  EXPECT_NE(out.find("Downloading shared app model Base (~150 MB)..."), std::string::npos) << out;
  // Nothing claims a download that did not happen.
  EXPECT_EQ(out.find("Saved under"), std::string::npos) << out;
  EXPECT_EQ(out.find("Transcribing..."), std::string::npos) << out;
  EXPECT_NE(out.find("\n  Could not prepare Whisper model: The Whisper model Base (openai_whisper-base) could "
                     "not be downloaded from " +
                     host + ": "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("get ggml-base.bin on a computer that is online (" + hubURL +
                     "/ggerganov/whisper.cpp/resolve/main/ggml-base.bin) and put it into " + baseFolder.string() +
                     ", or pick a model that is already on this computer with --model openai_whisper-tiny."),
            std::string::npos)
      << out;

  fs::remove_all(data() / "whisper-models");
  const auto json = transcribe({"2026/05/01/09-30-00", "--model", "tiny", "--json"});
  EXPECT_EQ(json.exitStatus, 1);
  const std::string error = parse(json.standardOutput).value("error", "");
  EXPECT_TRUE(error.starts_with("Could not prepare Whisper model: The Whisper model Tiny (openai_whisper-tiny) could "
                                "not be downloaded from " +
                                host))
      << json.standardOutput;
  EXPECT_TRUE(error.ends_with("or pick a model that is already on this computer (there is none yet).")) << error;
  EXPECT_FALSE(fs::exists(data() / "2026/05/01/09-30-00/transcript.md"));

  // Following that advice with a copy that is not the pinned file: the copy is set aside, not deleted,
  // and both what was wrong with it and what the file must match are said.
  const fs::path tinyFolder = WhisperModelStore::modelFolder(data() / "whisper-models", "openai_whisper-tiny");
  fs::create_directories(tinyFolder);
  std::string wrong = testing::readFile(testing::tinyWhisperModelPath());
  wrong.back() ^= 0x5a;
  testing::writeFile(tinyFolder / "ggml-tiny.bin", wrong);
  const auto wrongSha1 = *WhisperModelStore::sha1OfFile(tinyFolder / "ggml-tiny.bin");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const auto copied = transcribe({"2026/05/01/09-30-00", "--model", "tiny"});
    EXPECT_EQ(copied.exitStatus, 1);
    const std::string aside = attempt == 1 ? "ggml-tiny.bin.checksum-mismatch" : "ggml-tiny.bin.checksum-mismatch.2";
    ASSERT_TRUE(fs::exists(tinyFolder / aside)) << copied.standardOutput << copied.standardError;
    EXPECT_EQ(testing::readFile(tinyFolder / aside), wrong);
    EXPECT_FALSE(fs::exists(tinyFolder / "ggml-tiny.bin"));
    if (attempt == 1) {
      EXPECT_NE(copied.standardError.find("Warning: ggml-tiny.bin in " + tinyFolder.string() + " (" +
                                          std::to_string(wrong.size()) + " bytes, SHA-1 " + wrongSha1 +
                                          ") does not match the pinned SHA-1 " + *sha1 +
                                          "; it was set aside as ggml-tiny.bin.checksum-mismatch, not deleted."),
                std::string::npos)
          << copied.standardError;
    }
    EXPECT_EQ(copied.standardError.find("in its place"), std::string::npos) << copied.standardError;
    EXPECT_NE(copied.standardOutput.find("and put it into " + tinyFolder.string() + " (it must match the pinned SHA-1 " +
                                         *sha1 + ", which the copy set aside there as " + aside + " does not)"),
              std::string::npos)
        << copied.standardOutput;
    // The same copy put back once more is set aside beside the first.
    testing::writeFile(tinyFolder / "ggml-tiny.bin", wrong);
  }
}

// The shared models lie in the data folder: one used before that is gone (its disk unplugged, the
// folder moved away) is not made again for a model download, even for a session kept elsewhere; the
// command fails naming the folder, and the session is left as it was.
TEST_F(TranscribeCommandTest, AModelDownloadIntoADataFolderThatWentAwayMakesNothing) {
  testing::FakeHttpServer hub;
  testing::FakeModelHub::serve(hub, "ggml-tiny.bin", testing::readFile(testing::tinyWhisperModelPath()));
  testing::ScopedEnvironment hubVariable(WhisperModelStore::hubURLVariable, hub.baseURL());
  const fs::path outside = home_.path() / "elsewhere/2026/07/02/10-00-00";
  speech(outside / "recording.wav");
  const auto first = transcribe({outside.string(), "--model", "tiny", "-l", "en", "--json"});
  ASSERT_EQ(first.exitStatus, 0) << first.standardOutput << first.standardError;
  fs::remove(outside / "transcript.md");

  fs::rename(data(), home_.path() / "moved-away");
  const std::string words =
      "Error: The data folder \u201c" + data().string() +
      "\u201d is missing, so no Whisper model was downloaded: its disk may not be "
      "connected. Connect the disk and download the model again, or choose another data "
      "folder.\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{outside.string(), "--model", "tiny", "-l", "en", "--json"},
        std::vector<std::string>{outside.string(), "--model", "tiny", "-l", "en"}}) {
    const auto refused = transcribe(arguments);
    EXPECT_EQ(refused.exitStatus, 1) << refused.standardOutput;
    EXPECT_TRUE(refused.standardError.ends_with(words)) << refused.standardError;
    EXPECT_EQ(refused.standardOutput.find("Transcribing..."), std::string::npos) << refused.standardOutput;
    EXPECT_FALSE(fs::exists(data()));
    EXPECT_FALSE(fs::exists(outside / "transcript.md"));
  }
}

TEST_F(TranscribeCommandTest, AMetadataFileThatDoesNotParseIsLeftAlone) {
  const fs::path session = data() / "client-work/2026/06/01/08-00-00";
  speech(session / "recording.wav");
  const std::string damaged = "{\"recordedAt\": \"2026-06-01T08:00:00Z\", \"ai\": {";
  testing::writeFile(session / "metadata.json", damaged);
  testing::writeFile(session / "error.txt", "earlier failure");
  const auto result =
      transcribe({"client-work/2026/06/01/08-00-00", "--model", "tiny", "-l", "en", "--json"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(parse(result.standardOutput).value("error", "").find("metadata.json could not be read"),
            std::string::npos)
      << result.standardOutput;
  EXPECT_EQ(testing::readFile(session / "metadata.json"), damaged);
  EXPECT_TRUE(fs::exists(session / "transcript.md"));
  EXPECT_TRUE(fs::exists(session / "error.txt"));
}

TEST_F(TranscribeCommandTest, ASessionOutsideTheDataDirectoryGetsNoFolderKeys) {
  // An absolute path elsewhere, shaped like a recording folder's (the same folder reached through a
  // link from inside the data directory is refused, as every writer refuses it).
  const fs::path outside = home_.path() / "elsewhere/client-work/2026/07/01/10-00-00";
  speech(outside / "recording.wav");
  const auto result = transcribe({outside.string(), "--model", "tiny", "-l", "en", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  const auto metadata = parse(testing::readFile(outside / "metadata.json"));
  EXPECT_FALSE(metadata.contains("category"));
  EXPECT_EQ(metadata.value("processingMode", ""), "whisper");
}

TEST_F(TranscribeCommandTest, ACutRecordingIsRepairedBeforeItIsReadUnlessItsRecorderStillRuns) {
  // A recorder killed between two header refreshes leaves audio after the declared data (up to
  // half a second): it belongs to the meeting.
  const auto cut = [](const fs::path& wav) {
    speech(wav);
    const auto declared = platform::WavFile::readHeader(wav);
    std::ofstream(wav, std::ios::binary | std::ios::app) << std::string(16000 * 2 * 4 / 10, '\x01');
    fs::last_write_time(wav, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    return declared;
  };
  const fs::path killed = data() / "2026/08/01/09-00-00";
  const auto declared = cut(killed / "recording.wav");
  auto gone = platform::RecordingWriterIdentity::current();
  gone.startTicks += 1;  // the same id, a later process: the writer is gone
  Json health{{"status", "recording"}, {"isRecording", true}};
  gone.addTo(health, "command-line", 1);
  testing::writeFile(killed / ".recording-health.json", health.dump());
  testing::writeFile(killed / ".recording-health.json.owner", "4242\n");  // the lock it held, free now

  const auto result = transcribe({"2026/08/01/09-00-00", "--model", "tiny", "-l", "en", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  const auto repaired = platform::WavFile::readHeader(killed / "recording.wav");
  EXPECT_EQ(repaired.dataSize, declared.dataSize + 12800u);
  const Json start = parse(result.standardError.substr(0, result.standardError.find('\n')));
  // Rounded to a tenth of a second.
  EXPECT_NEAR(start.value("audioDurationSeconds", 0.0), declared.durationSeconds() + 0.4, 0.051)
      << start.dump();

  // A recording whose recorder still runs (this test, for the tool) is read as its header says.
  const fs::path live = data() / "2026/08/01/10-00-00";
  const auto liveHeader = cut(live / "recording.wav");
  Json running{{"status", "recording"}, {"isRecording", true}};
  platform::RecordingWriterIdentity::current().addTo(running, "application", 1);
  testing::writeFile(live / ".recording-health.json", running.dump());
  const auto second = transcribe({"2026/08/01/10-00-00", "--model", "tiny", "-l", "en", "--json"});
  ASSERT_EQ(second.exitStatus, 0) << second.standardOutput << second.standardError;
  EXPECT_EQ(platform::WavFile::readHeader(live / "recording.wav").dataSize, liveHeader.dataSize);

  // So is one whose recorder holds its lock from another process-id namespace, where the process it
  // names is none here.
  const fs::path elsewhere = data() / "2026/08/01/11-00-00";
  const auto elsewhereHeader = cut(elsewhere / "recording.wav");
  auto lock = platform::RecordingWriterIdentity::holdWhileWriting(elsewhere / ".recording-health.json");
  ASSERT_TRUE(lock);
  testing::writeFile(elsewhere / ".recording-health.json", health.dump());
  const auto third = transcribe({"2026/08/01/11-00-00", "--model", "tiny", "-l", "en", "--json"});
  ASSERT_EQ(third.exitStatus, 0) << third.standardOutput << third.standardError;
  EXPECT_EQ(platform::WavFile::readHeader(elsewhere / "recording.wav").dataSize, elsewhereHeader.dataSize);
}

TEST_F(TranscribeCommandTest, OnlyACutRecordingIsRepairedOnlyOnceTheModelIsReadyAndNeverByAFrameItDoesNotHave) {
  // Audio after the declared data; with a health file that says it records, the recording was cut.
  const auto appendAudio = [](const fs::path& wav) {
    std::ofstream(wav, std::ios::binary | std::ios::app) << std::string(12800, '\x01');
    fs::last_write_time(wav, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  };
  const auto cutHealth = [](const fs::path& folder) {
    auto gone = platform::RecordingWriterIdentity::current();
    gone.startTicks += 1;
    Json health{{"status", "recording"}, {"isRecording", true}};
    gone.addTo(health, "command-line", 1);
    testing::writeFile(folder / ".recording-health.json", health.dump());
    testing::writeFile(folder / ".recording-health.json.owner", "4242\n");  // the lock it held, free now
  };
  const auto setBlockAlign = [](const fs::path& wav, std::uint16_t align) {
    std::fstream file(wav, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(32);
    file.put(static_cast<char>(align & 0xFF)).put(static_cast<char>(align >> 8));
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> damage;
    std::vector<std::string> options;
    int exitStatus;
    const char* warning;  // in standard error, when the file is left as it is
  };
  const Case cases[] = {
      // Bytes after the data of a file nobody cut may be a chunk of its own: not ours to fold in.
      {"never cut, something after the data", [&](const fs::path& folder) { appendAudio(folder / "recording.wav"); },
       {"--model", "tiny", "-l", "en"}, 0, nullptr},
      // A cut recording stays as it is while no model can transcribe it.
      {"cut, the model is unknown",
       [&](const fs::path& folder) {
         appendAudio(folder / "recording.wav");
         cutHealth(folder);
       },
       {"--model", "nonexistent"}, 1, nullptr},
      {"cut, the model cannot be verified",
       [&](const fs::path& folder) {
         appendAudio(folder / "recording.wav");
         cutHealth(folder);
       },
       {"--model", "base"}, 1, nullptr},
      // Cutting by a frame of 65,535 bytes would leave the bare header: the file stays whole, the
      // user is told, and the transcription that cannot read it says so too.
      {"cut, a block align the format does not have",
       [&](const fs::path& folder) {
         appendAudio(folder / "recording.wav");
         cutHealth(folder);
         setBlockAlign(folder / "recording.wav", 65535);
       },
       {"--model", "tiny", "-l", "en"}, 1, "block align of 65535 bytes does not fit"},
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::string relative = "2026/09/01/10-00-0" + std::to_string(index++);
    const fs::path folder = data() / relative;
    speech(folder / "recording.wav");
    c.damage(folder);
    const std::string before = testing::readFile(folder / "recording.wav");
    std::vector<std::string> arguments{relative};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto result = transcribe(arguments);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.name << result.standardOutput << result.standardError;
    EXPECT_EQ(testing::readFile(folder / "recording.wav"), before) << c.name;
    if (c.warning) {
      EXPECT_NE(result.standardError.find(std::string("Warning: The WAV header was left as it is because its ") +
                                          c.warning),
                std::string::npos)
          << c.name << result.standardError;
    }
  }
}

}  // namespace
}  // namespace murmelvane::cli
