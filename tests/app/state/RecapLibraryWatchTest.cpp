// label: integration
// The library of sessions follows the data folder by itself: a session the command-line tool
// transcribes (the built tool on spoken words, with the tiny fixture model) appears in the list and
// its list model without anyone asking for a scan, and a session moved to the Trash leaves it. The
// watch names the folders where a change can alter the list.
#include "app/state/RecapLibrary.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <algorithm>

#include "app/sessions/RecapLibraryScan.h"
#include "app/support/QtTestLoop.h"
#include "platform/Json.h"
#include "platform/Process.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;

void run(const std::string& program, std::vector<std::string> arguments) {
  platform::ProcessOptions options;
  options.executable = program;
  options.arguments = std::move(arguments);
  options.timeout = std::chrono::seconds(300);
  const auto result = platform::Process::run(options);
  ASSERT_TRUE(result.succeeded()) << program << ": " << result.combinedOutput();
}

class RecapLibraryWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApplication();
    fs::create_directories(data());
    home_.writeFile(".config/murmelvane-app/settings.json", Json{{"dataDirectory", data().string()}}.dump());
    const fs::path model = platform::WhisperModelStore::modelFolder(data() / "whisper-models", "openai_whisper-tiny");
    fs::create_directories(model);
    fs::copy_file(testing::tinyWhisperModelPath(), model / "ggml-tiny.bin");
    const auto sha1 = platform::WhisperModelStore::sha1OfFile(testing::tinyWhisperModelPath());
    catalogue_.emplace(platform::WhisperModelCatalogue::overrideVariable,
                       home_.writeFile("catalogue.json", Json{{"files", {{"ggml-tiny.bin", {{"sha1", *sha1}}}}}}.dump())
                           .string());
  }
  fs::path data() const { return home_.path() / "data"; }

  testing::TemporaryHome home_;
  std::optional<testing::ScopedEnvironment> catalogue_;
};

TEST_F(RecapLibraryWatchTest, ASessionTheToolWritesAppearsWithoutAScanBeingAskedFor) {
  // A recording the tool has not transcribed yet: no recap, no transcript, so not listed.
  const fs::path session = data() / "2026/03/18/10-14-43";
  fs::create_directories(session);
  run("espeak-ng", {"-w", (session / "espeak.wav").string(), "Good morning, this is the budget review."});
  run("sox", {(session / "espeak.wav").string(), "-r", "16000", "-c", "1", "-b", "16",
              (session / "recording.wav").string()});
  fs::remove(session / "espeak.wav");
  // A session listed already, in another folder's tree.
  const fs::path older = data() / "team/2025/01/02/09-00 - Kickoff";
  fs::create_directories(older);
  testing::writeFile(older / "recap.md", "# Kickoff\n");

  platform::TaskRoot tasks;
  RecapLibrary library([this]() -> std::optional<fs::path> { return data(); }, tasks);
  QAbstractItemModelTester tester(library.sessionsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  library.watchDataFolder();
  EXPECT_TRUE(library.isWatching());
  ASSERT_TRUE(testing::runUntil([&] { return library.reloadGeneration() >= 1 && !library.isLoading(); }));
  ASSERT_EQ(library.sessions().size(), 1u);
  EXPECT_EQ(library.sessionsModel()->get(0)["title"], "Kickoff");
  // The new recording's folder is watched, with the trees the list comes from (in place before
  // the scan's result is applied).
  const auto watched = library.watchedFolders();
  for (const fs::path& folder : {data(), data() / "team", data() / "2026/03/18", session, older}) {
    EXPECT_NE(std::find(watched.begin(), watched.end(), folder), watched.end()) << folder;
  }

  const int scansBefore = library.scansStarted();
  std::vector<std::string> tool = testing::onOneOfOurCores();
  tool.insert(tool.end(), {MURMELVANE_CLI_PATH, "transcribe", "2026/03/18/10-14-43", "--model", "tiny", "-l", "en"});
  run(tool.front(), {tool.begin() + 1, tool.end()});
  // Nobody reloads: the watch saw the transcript arrive.
  ASSERT_TRUE(testing::runUntil(
      [&] {
        return std::any_of(library.sessions().begin(), library.sessions().end(),
                           [&](const RecapSession& listed) { return listed.transcriptURL.has_value() &&
                                                                    listed.folderURL.parent_path() == session.parent_path(); });
      },
      60000))
      << "the tool's session never appeared";
  EXPECT_GT(library.scansStarted(), scansBefore);
  ASSERT_EQ(library.sessionsModel()->count(), 2);
  EXPECT_TRUE(library.sessionsModel()->get(0)["hasTranscript"].toBool()) << "the newest first";
  EXPECT_FALSE(library.sessionsModel()->get(0)["hasRecap"].toBool());

  // A session that goes leaves the list the same way.
  fs::rename(older, home_.path() / "Kickoff");
  ASSERT_TRUE(testing::runUntil([&] { return library.sessions().size() == 1; }, 60000));
  EXPECT_EQ(library.sessionsModel()->count(), 1);
}

TEST(RecapLibraryWatchRulesTest, TheChangesThatCanAlterTheList) {
  struct Row {
    const char* name;
    bool isFolder;
    bool matters;
  };
  for (const Row& row : {Row{"10-00-00", true, true}, Row{"", true, true}, Row{"recap.md", false, true},
                         Row{"2026-03-18_10-14_standup.transcript.md", false, true},
                         Row{"metadata.json", false, true}, Row{".discarded.json", false, true},
                         Row{"recording.wav", false, false}, Row{"capture-health.json", false, false},
                         Row{".recap.md.tmp-1", false, false}, Row{"capture-events.jsonl", false, false}}) {
    EXPECT_EQ(RecapLibraryScan::changeMatters(row.name, row.isFolder), row.matters) << row.name;
  }
}

}  // namespace
}  // namespace murmelvane::app
