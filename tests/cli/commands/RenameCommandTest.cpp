// The rename command run as the built tool with a fake Codex agent on PATH and a loopback Gemini:
// dry runs and --apply, the three title sources, "all" with --force and --files-only, the timing
// keys written into metadata.json, and the folder-safe title rules.
// label: integration
// shares: gemini-key
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/KeychainReader.h"
#include "cli/SessionToolFixture.h"
#include "core/session/KeyringNames.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/TestKeyring.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testsupport::SessionToolFixture;

class RenameCommandTest : public SessionToolFixture {
 protected:
  RenameCommandTest() {
    fs::create_directories(agent());
    scripts_.add("codex",
                 "#!/bin/sh\n"
                 "out=''\n"
                 "while [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then out=\"$2\"; shift; fi; shift; done\n"
                 "cat > \"$FAKE_CODEX_DIR/prompt.txt\"\n"
                 "printf '%s' \"$out\" > \"$FAKE_CODEX_DIR/output-path.txt\"\n"
                 "pwd > \"$FAKE_CODEX_DIR/cwd.txt\"\n"
                 "[ -f \"$FAKE_CODEX_DIR/reply.txt\" ] || exit 3\n"
                 "cat \"$FAKE_CODEX_DIR/reply.txt\" > \"$out\"\n");
  }

  fs::path agent() const { return home_.path() / "agent"; }
  void codexReplies(const std::string& reply) const { testing::writeFile(agent() / "reply.txt", reply); }

  testing::ScriptsOnPath scripts_;
  testing::ScopedEnvironment agentDir_{"FAKE_CODEX_DIR", (home_.path() / "agent").string()};
  testing::ScopedEnvironment noKey_{"GEMINI_API_KEY", std::nullopt};
};

TEST_F(RenameCommandTest, DryRunShowsThePlanAndChangesNothing) {
  const fs::path folder = session(
      "2026/03/18/10-14-43",
      {{"recap.md", "# Recap\n\nBudget talk\n"}, {"transcript.md", "words"}, {"recording.wav", "RIFF"}});
  codexReplies("\"Team Kickoff + Budget\"\nsecond line\n");
  const auto result = runTool({"rename"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardOutput,
            "DRY RUN: RENAME for 1 session(s)\n\n"
            "  [summary] 10-14-43\n"
            "       → 10-14 - Team Kickoff + Budget\n\n");
  EXPECT_TRUE(fs::exists(folder / "recap.md"));
  EXPECT_FALSE(fs::exists(folder / "metadata.json"));
  // The agent ran in an empty private folder, read the prompt with the recap, and its file is gone.
  const std::string workFolder = testing::readFile(agent() / "cwd.txt");
  EXPECT_NE(workFolder.find("/murmelvane-codex-"), std::string::npos) << workFolder;
  EXPECT_TRUE(workFolder.ends_with("/work\n")) << workFolder;
  const std::string prompt = testing::readFile(agent() / "prompt.txt");
  EXPECT_TRUE(prompt.starts_with("Generate a short, descriptive folder name for this meeting recording.\n"));
  EXPECT_NE(prompt.find("Here is the meeting content:\n\n# Recap\n\nBudget talk\n"), std::string::npos);
  EXPECT_TRUE(prompt.ends_with("\n\nReply with ONLY the title, nothing else."));
  const std::string output = testing::readFile(agent() / "output-path.txt");
  EXPECT_NE(output.find("murmelvane-cli-codex-title-"), std::string::npos);
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(RenameCommandTest, ApplyMovesTheFolderRenamesFilesAndRecordsTiming) {
  session("2026/03/18/10-14-43",
          {{"transcript.md", "Kickoff words"},
           {"metadata.json", R"({"keep": 1, "transcriptionProcessingTimeSeconds": 2})"}});
  codexReplies("Team: Kickoff?\n");
  const Json answer = runJson({"rename", "2026/03/18/10-14-43", "--apply", "--json"});
  EXPECT_EQ(answer, (Json{{"dryRun", false},
                          {"count", 1},
                          {"renames", Json::array({Json{{"old", "10-14-43"},
                                                        {"applied", true},
                                                        {"new", "10-14 - Team- Kickoff"},
                                                        {"source", "transcript"},
                                                        {"titleSource", "codex"}}})}}));
  const fs::path moved = data() / "2026/03/18/10-14 - Team- Kickoff";
  ASSERT_TRUE(fs::is_directory(moved));
  EXPECT_FALSE(fs::exists(data() / "2026/03/18/10-14-43"));
  EXPECT_TRUE(fs::exists(moved / "2026-03-18_10-14_team-kickoff.transcript.md"));
  const Json metadata = readJson(moved / "2026-03-18_10-14_team-kickoff.metadata.json");
  EXPECT_EQ(metadata.value("keep", 0), 1);
  EXPECT_TRUE(metadata["fileNamingProcessingTimeSeconds"].is_number());
  EXPECT_TRUE(metadata["processingTimeSeconds"].is_number());
  EXPECT_TRUE(metadata.value("lastProcessedAt", "").ends_with("Z"));
  EXPECT_FALSE(metadata.value("timezone", "").empty());
}

// A FIFO where a lock file belongs (held locked, as a trap would be) never holds the rename: one at
// the session's hold is refused and said, and the rename goes on; one at the session's lock fails
// that session at once, in words that say why.
TEST_F(RenameCommandTest, AFifoAtALockPathIsRefusedAtOnceAndSaid) {
  const struct {
    const char* lockFile;
    bool applied;
    const char* said;
  } cases[] = {{".session.hold", true, "WARNING: renamed without holding the session."},
               {".session.lock", false, "ERROR: "}};
  for (const auto& entry : cases) {
    const fs::path folder = session("2026/03/18/10-14-43", {{"transcript.md", "Kickoff words"}});
    const fs::path fifo = folder / entry.lockFile;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int trap = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(trap, 0);
    ASSERT_EQ(::flock(trap, LOCK_EX), 0);
    codexReplies("Team Kickoff\n");

    const auto start = std::chrono::steady_clock::now();
    const auto result = runTool({"rename", "2026/03/18/10-14-43", "--apply"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, testing::patience(std::chrono::milliseconds(30'000)))
        << entry.lockFile;
    EXPECT_NE(result.standardOutput.find(entry.said), std::string::npos)
        << entry.lockFile << "\n"
        << result.standardOutput << result.standardError;
    EXPECT_NE(result.standardOutput.find("not a regular file"), std::string::npos) << entry.lockFile << "\n"
                                                                                   << result.standardOutput;
    const fs::path moved = data() / "2026/03/18/10-14 - Team Kickoff";
    EXPECT_EQ(fs::is_directory(moved), entry.applied) << entry.lockFile << "\n" << result.standardOutput;
    EXPECT_EQ(fs::is_directory(folder), !entry.applied) << entry.lockFile;
    ::close(trap);
    fs::remove_all(moved);
    fs::remove_all(folder);
  }
}

TEST_F(RenameCommandTest, GeminiGetsTheKeyInAHeaderWhenCodexFails) {
  session("2026/03/18/10-14-43", {{"recap.md", "Some recap"}, {"recording.wav", "RIFF"}});
  testing::FakeHttpServer gemini;
  const std::string path = "/v1beta/models/gemini-flash-lite-latest:generateContent";
  gemini.on("POST", path,
            testing::FakeResponse::json(
                200, R"({"candidates":[{"content":{"parts":[{"text":"'Orchard Health - Demo'\n"}]}}]})"));
  testing::ScopedEnvironment base{"MURMELVANE_GEMINI_BASE_URL", gemini.baseURL()};
  testing::ScopedEnvironment key{"GEMINI_API_KEY", "secret-key-123"};
  const Json answer = runJson({"rename", "latest", "--json"});
  ASSERT_EQ(answer["renames"].size(), 1u);
  EXPECT_EQ(answer["renames"][0]["new"], "10-14 - Orchard Health - Demo");
  EXPECT_EQ(answer["renames"][0]["titleSource"], "gemini");

  const auto requests = gemini.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, path);
  EXPECT_EQ(requests[0].query, "");
  EXPECT_EQ(requests[0].target.find("secret-key-123"), std::string::npos);
  EXPECT_EQ(requests[0].header("x-goog-api-key"), "secret-key-123");
  const Json body = platform::JsonFile::parse(requests[0].body);
  EXPECT_EQ(body["generationConfig"], (Json{{"temperature", 0.3}, {"maxOutputTokens", 100}}));
  EXPECT_NE(body["contents"][0]["parts"][0]["text"].get<std::string>().find("Some recap"), std::string::npos);

  // A failing service falls through to the local title.
  gemini.on("POST", path, testing::FakeResponse::json(500, "{}"));
  const Json fallback = runJson({"rename", "latest", "--json"});
  EXPECT_EQ(fallback["renames"][0]["titleSource"], "fallback");
  EXPECT_EQ(fallback["renames"][0]["new"], "10-14 - Some recap");
}

TEST_F(RenameCommandTest, AnEmptyEnvironmentKeyFallsThroughToTheKeyring) {
  if (!testing::inTestKeyringSession()) {
    GTEST_SKIP() << "writes the real Gemini item: runs only in the private test session (scripts/test)";
  }
  auto& keychain = platform::Keychain::system();
  MURMELVANE_NEEDS_SESSION_SERVICE(keychain.read(KeyringNames::currentService, KeyringNames::geminiAPIKey).status !=
                                       platform::KeychainStatus::noService,
                                   "the Secret Service");
  ASSERT_TRUE(
      keychain
          .write(KeyringNames::currentService, KeyringNames::geminiAPIKey, "keyring-key", "Murmelvane test")
          .ok());
  session("2026/03/18/10-14-43", {{"recap.md", "Some recap"}, {"recording.wav", "RIFF"}});
  testing::FakeHttpServer gemini;
  gemini.on("POST", "/v1beta/models/gemini-flash-lite-latest:generateContent",
            testing::FakeResponse::json(
                200, R"({"candidates":[{"content":{"parts":[{"text":"From Keyring"}]}}]})"));
  testing::ScopedEnvironment base{"MURMELVANE_GEMINI_BASE_URL", gemini.baseURL()};
  testing::ScopedEnvironment key{"GEMINI_API_KEY", ""};
  const Json answer = runJson({"rename", "latest", "--json"});
  keychain.remove(KeyringNames::currentService, KeyringNames::geminiAPIKey);
  ASSERT_EQ(gemini.requests().size(), 1u);
  EXPECT_EQ(gemini.requests()[0].header("x-goog-api-key"), "keyring-key");
  EXPECT_EQ(answer["renames"][0]["new"], "10-14 - From Keyring");
}

TEST_F(RenameCommandTest, FallbackTitlesFromTheContent) {
  struct Case {
    std::string content;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"## Calendar EVENT title: Quarterly Review\nother", "Quarterly Review"},
      {"# Recap\n## Topics\nab\nSummary\nAction items\nReal line here", "Real line here"},
      {"ab\nTOPICS\n#\n", "Recording"},
      {"\n\n", "Recording"},
  };
  const fs::path folder = session("2026/03/18/10-14-43");
  for (const auto& c : cases) {
    testing::writeFile(folder / "transcript.md", c.content);
    const Json answer = runJson({"rename", "latest", "--json"});
    EXPECT_EQ(answer["renames"][0]["new"], "10-14 - " + c.title) << c.content;
    EXPECT_EQ(answer["renames"][0]["titleSource"], "fallback");
  }
}

TEST_F(RenameCommandTest, AgentTitlesAreMadeFolderSafe) {
  struct Case {
    std::string reply;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"a/b:c|d", "a-b-c-d"},         {"What?  Now*<>", "What Now"},
      {"...--- . -", "Recording"},    {std::string("Tab\there\x01\x7f nul"), "Tab here nul"},
      {"back\\slash", "back\\slash"}, {std::string(100, 'x'), std::string(80, 'x')},
      {"\"  ''  \"", "Recording"},  // only quotes: no agent title, the fallback of "Recording" content
  };
  session("2026/03/18/10-14-43", {{"transcript.md", "ab"}, {"recording.wav", "RIFF"}});
  for (const auto& c : cases) {
    codexReplies(c.reply + "\n");
    const Json answer = runJson({"rename", "latest", "--json"});
    EXPECT_EQ(answer["renames"][0]["new"], "10-14 - " + c.name) << c.reply;
  }
  // Long multi-byte titles stay within a file name's 255 bytes, cut between characters.
  std::string wide;
  for (int i = 0; i < 80; ++i) wide += "\xF0\x9F\x98\x80";  // U+1F600, four bytes each
  codexReplies(wide + "\n");
  const Json answer = runJson({"rename", "latest", "--apply", "--json"});
  const std::string name = answer["renames"][0]["new"].get<std::string>();
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ(name.size() % 4, 0u);  // "10-14 - " is 8 bytes, then whole characters
  EXPECT_TRUE(fs::is_directory(data() / "2026/03/18" / name));
}

TEST_F(RenameCommandTest, AllForceAndFilesOnly) {
  session("2026/03/18/10-14-43", {{"transcript.md", "First meeting"}, {"metadata.json", "{}"}});
  session("2026/03/19/09-00 - Named Already", {{"transcript.md", "Second meeting"}, {"metadata.json", "{}"}});
  session("2026/03/20/11-00-00", {{"transcript.md", "No metadata"}});

  const Json unnamed = runJson({"rename", "all", "--json"});
  ASSERT_EQ(unnamed["count"], 1);
  EXPECT_EQ(unnamed["renames"][0]["old"], "10-14-43");
  EXPECT_EQ(unnamed["dryRun"], true);

  const Json forced = runJson({"rename", "all", "--force", "--json"});
  EXPECT_EQ(forced["count"], 2);

  fs::remove(agent() / "prompt.txt");
  const auto text = runTool({"rename", "all", "--files-only", "--apply"});
  ASSERT_EQ(text.exitStatus, 0) << text.standardError;
  EXPECT_NE(text.standardOutput.find("APPLYING: FILE BACKFILL for 2 session(s)\n\n"), std::string::npos);
  EXPECT_NE(text.standardOutput.find("  SKIP (folder is not named): 10-14-43\n"), std::string::npos);
  EXPECT_NE(text.standardOutput.find("  FILES: 09-00 - Named Already → 2026-03-19_09-00_named-already.*\n"),
            std::string::npos);
  const fs::path named = data() / "2026/03/19/09-00 - Named Already";
  EXPECT_TRUE(fs::exists(named / "2026-03-19_09-00_named-already.transcript.md"));
  EXPECT_TRUE(readJson(named / "2026-03-19_09-00_named-already.metadata.json")
                  .contains("fileNamingProcessingTimeSeconds"));
  // Files-only never calls the agent.
  EXPECT_FALSE(fs::exists(agent() / "prompt.txt"));
}

TEST_F(RenameCommandTest, AllCutsTheDataDirectoryOnlyAsALeadingPrefix) {
  // The data directory's own path repeated deeper down must stay part of the session's path, so
  // the folder filter still sees "sub" as the session's first component.
  const std::string nested = "sub/" + data().relative_path().string() + "/2026/03/18/10-14-43";
  session(nested, {{"transcript.md", "Nested words"}, {"metadata.json", "{}"}});
  session("2026/03/19/10-00-00", {{"transcript.md", "Main words"}, {"metadata.json", "{}"}});

  const Json sub = runJson({"rename", "all", "--folder", "sub", "--json"});
  ASSERT_EQ(sub["count"], 1);
  EXPECT_EQ(sub["renames"][0]["old"], "10-14-43");
  const Json legacy = runJson({"rename", "all", "--folder", "legacy", "--json"});
  ASSERT_EQ(legacy["count"], 1);
  EXPECT_EQ(legacy["renames"][0]["old"], "10-00-00");
}

TEST_F(RenameCommandTest, ExistingTargetIsSkippedAndLookupFailuresArePlainText) {
  session("2026/03/18/10-14-43", {{"transcript.md", "Clash"}});
  session("2026/03/18/10-14 - Taken", {{"transcript.md", "x"}});
  codexReplies("Taken\n");
  const auto result = runTool({"rename", "2026/03/18/10-14-43", "--apply"});
  ASSERT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.standardOutput.find("  SKIP (exists): 10-14 - Taken\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(data() / "2026/03/18/10-14-43/transcript.md"));
  // Under --json the skipped name is listed as not applied, so no caller takes the other session.
  const Json skipped = runJson({"rename", "2026/03/18/10-14-43", "--apply", "--json"});
  ASSERT_EQ(skipped["renames"].size(), 1u);
  EXPECT_EQ(skipped["renames"][0]["new"], "10-14 - Taken");
  EXPECT_EQ(skipped["renames"][0]["applied"], false);

  const auto missing = runTool({"rename", "2026/01/01/00-00-00", "--json"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.standardOutput, "Session not found: 2026/01/01/00-00-00\n");

  const auto empty = runTool({"rename", "all", "--folder", "nothing-here", "--json"});
  EXPECT_EQ(empty.exitStatus, 0);
  EXPECT_EQ(empty.standardOutput, "");
}

// A metadata.json that does not parse cannot take the naming time. The folder and files are
// renamed by then: the rename counts as applied (watch follows it), the metadata stays as it was,
// and a warning says so.
TEST_F(RenameCommandTest, AnUnreadableMetadataFileIsLeftAloneAndTheRenameStillApplies) {
  session("2026/03/18/10-14-43",
          {{"transcript.md", "Words"}, {"metadata.json", "{not json"}, {"recording.wav", "RIFF"}});
  session("2026/03/19/09-00-00", {{"transcript.md", "Other words"}, {"metadata.json", "{}"}});
  codexReplies("Broken Meta\n");
  const auto result = runTool({"rename", "2026/03/18/10-14-43", "--apply"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  EXPECT_NE(result.standardOutput.find("  RENAMED: 10-14 - Broken Meta\n  WARNING: Renamed, but the session's "
                                       "metadata was left as it was: "),
            std::string::npos)
      << result.standardOutput;
  EXPECT_EQ(result.standardOutput.find("ERROR"), std::string::npos) << result.standardOutput;
  EXPECT_EQ(result.standardError, "");
  const fs::path moved = data() / "2026/03/18/10-14 - Broken Meta";
  EXPECT_EQ(testing::readFile(moved / "2026-03-18_10-14_broken-meta.metadata.json"), "{not json");
  EXPECT_FALSE(fs::exists(data() / "2026/03/18/10-14-43"));

  // Under --json the entry is applied with its warning, the others go on, and the run succeeds.
  codexReplies("Second Title\n");
  const auto json = runTool({"rename", "all", "--force", "--apply", "--json"});
  EXPECT_EQ(json.exitStatus, 0) << json.standardError;
  const Json answer = platform::JsonFile::parse(json.standardOutput);
  ASSERT_EQ(answer["count"], 2) << json.standardOutput;
  int warned = 0;
  for (const auto& entry : answer["renames"]) {
    EXPECT_EQ(entry["applied"], true) << entry.dump();
    EXPECT_FALSE(entry.contains("error")) << entry.dump();
    if (entry.contains("warning")) {
      ++warned;
      EXPECT_EQ(entry["old"], "10-14 - Broken Meta");
      EXPECT_NE(entry["warning"].get<std::string>().find("metadata.json"), std::string::npos);
    }
  }
  EXPECT_EQ(warned, 1);
  EXPECT_TRUE(fs::is_directory(data() / "2026/03/19/09-00 - Second Title"));
  EXPECT_EQ(testing::readFile(data() / "2026/03/18/10-14 - Second Title/2026-03-18_10-14_second-title.metadata.json"),
            "{not json");
  EXPECT_EQ(json.standardError, "");
}

TEST_F(RenameCommandTest, TheFallbackTitleNeverComesFromTheToolsOwnLines) {
  const Json context{{"meetingContext",
                      {{"title", ""},
                       {"revision", 1},
                       {"participants", Json::array({Json{{"name", "Dana"},
                                                          {"email", "dana@orchard.example"},
                                                          {"affiliation", "external"},
                                                          {"source", "calendar"}}})},
                       {"sources", Json::array()}}}};
  const std::string metadata = context.dump();
  session("2026/03/18/10-14-43", {{"transcript.md", "Budget planning for spring"},
                                  {"metadata.json", metadata.c_str()},
                                  {"recording.wav", "RIFF"}});
  const Json answer = runJson({"rename", "latest", "--json"});
  EXPECT_EQ(answer["renames"][0]["titleSource"], "fallback");
  EXPECT_EQ(answer["renames"][0]["new"], "10-14 - Budget planning for spring");
  // The agent still saw the domains as evidence.
  EXPECT_NE(testing::readFile(agent() / "prompt.txt").find("Other attendee email domains: orchard.example\n"),
            std::string::npos);
}

}  // namespace
}  // namespace murmelvane::cli
