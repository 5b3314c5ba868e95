// Regenerating a stale recap through the tool's "recap --if-stale --json": the probe, the
// provider on the command line, and the answer read from standard output alone.
// label: integration
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/people/SessionPeopleService.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

const std::string recapHelp =
    "USAGE: murmelvane recap <session> [--provider <provider>] [--if-stale] [--json]\n"
    "  --provider <provider>   Recap provider: auto, codex, claude, antigravity, or gemini. Default: auto "
    "uses "
    "Codex when ready (recommended) and falls back to Gemini.\n"
    "  --if-stale              Only regenerate if the people attached to the session changed since the "
    "current recap";

class SessionRecapRegenerationTest : public ::testing::Test {
 protected:
  fs::path tool(const std::string& name, const std::string& help, const std::string& body) {
    const fs::path path = folder_.path() / name;
    writeFile(path, "#!/bin/sh\nif [ \"$1\" = recap ] && [ \"$2\" = --help ]; then\n  cat <<'HELP'\n" + help +
                        "\nHELP\n  exit 0\nfi\nprintf '%s\\n' \"$@\" > '" + argumentsFile().string() + "'\n" +
                        body);
    ::chmod(path.c_str(), 0755);
    return path;
  }
  fs::path argumentsFile() const { return folder_.path() / "arguments.txt"; }
  fs::path session() const { return folder_.path() / "2025/03/04/09-15 - Weekly sync"; }

  platform::TempDir folder_;
};

TEST_F(SessionRecapRegenerationTest, CommandLineCarriesOnlyProvidersTheToolKnows) {
  const fs::path recap =
      tool("murmelvane", recapHelp, "echo '{\"path\":\"x\",\"provider\":\"codex\",\"regenerated\":true}'\n");
  struct Case {
    std::optional<std::string> provider;
    std::string tail;
  };
  for (const Case& c :
       {Case{std::nullopt, ""}, Case{"openai", ""}, Case{"Codex", ""}, Case{"codex", "--provider\ncodex\n"},
        Case{"gemini", "--provider\ngemini\n"}, Case{"antigravity", "--provider\nantigravity\n"}}) {
    SCOPED_TRACE(c.provider.value_or("(none)"));
    EXPECT_TRUE(SessionPeopleService::regenerateRecap(session(), c.provider, {recap}));
    EXPECT_EQ(readFile(argumentsFile()), "recap\n" + session().string() + "\n--if-stale\n--json\n" + c.tail);
  }
}

TEST_F(SessionRecapRegenerationTest, AntigravityNeedsAToolThatOffersIt) {
  const fs::path older = tool("older", "USAGE: murmelvane recap <session> [--if-stale] [--json]",
                              "echo '{\"regenerated\": false}'\n");
  const fs::path current = tool("current", recapHelp, "echo '{\"path\":\"x\",\"regenerated\":true}'\n");
  const fs::path noIfStale = tool("no-if-stale", "USAGE: murmelvane recap <session> antigravity", "exit 9\n");

  // The older copy serves other providers…
  EXPECT_FALSE(SessionPeopleService::regenerateRecap(session(), "codex", {noIfStale, older, current}));
  // …but is passed over for Antigravity.
  EXPECT_TRUE(SessionPeopleService::regenerateRecap(session(), "antigravity", {noIfStale, older, current}));

  try {
    SessionPeopleService::regenerateRecap(session(), "antigravity", {noIfStale, older});
    FAIL() << "expected cliUnavailable";
  } catch (const SessionPeopleError& error) {
    EXPECT_EQ(error.code(), SessionPeopleError::cliUnavailable);
    EXPECT_EQ(error.description(),
              "This app build does not include a Murmelvane CLI that supports people. Reinstall the CLI from "
              "Settings → Advanced.");
  }
}

TEST_F(SessionRecapRegenerationTest, TheAnswerIsReadFromStandardOutputAlone) {
  const std::string noAnswer = "The recap command did not say whether it wrote a new recap.";
  struct Case {
    std::string name;
    std::string body;
    std::optional<bool> regenerated;  // none: the run fails with the message above
  };
  const std::vector<Case> cases = {
      // Progress on standard error no longer turns "up to date" into a regeneration.
      {"up-to-date-with-progress",
       "echo 'Checking people…' >&2\n"
       "echo '{\"path\":\"x\",\"reason\":\"recap_up_to_date\",\"regenerated\":false}'\necho 'done' >&2\n",
       false},
      {"regenerated", "echo '{\"regenerated\": true}'\n", true},
      // Without the tool's own answer, success is not guessed.
      {"no-regenerated-key", "echo '{\"path\":\"x\",\"provider\":\"codex\"}'\n", std::nullopt},
      {"regenerated-not-boolean", "echo '{\"regenerated\": \"true\"}'\n", std::nullopt},
      {"not-json", "echo 'Recap written.'\n", std::nullopt},
      {"answer-on-standard-error-only", "echo '{\"regenerated\": true}' >&2\n", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const bool regenerated =
          SessionPeopleService::regenerateRecap(session(), std::nullopt, {tool(c.name, recapHelp, c.body)});
      EXPECT_EQ(std::optional<bool>(regenerated), c.regenerated);
    } catch (const SessionPeopleError& error) {
      EXPECT_EQ(c.regenerated, std::nullopt) << error.description();
      EXPECT_EQ(error.code(), SessionPeopleError::commandFailed);
      EXPECT_EQ(error.description(), noAnswer);
    }
  }
}

TEST_F(SessionRecapRegenerationTest, AToolThatOutlivesTheTimeLimitIsStopped) {
  const fs::path hung = tool("hung", recapHelp, "exec sleep 60\n");
  try {
    SessionPeopleService::regenerateRecap(session(), std::nullopt, {hung}, std::chrono::milliseconds(300));
    FAIL() << "expected commandFailed";
  } catch (const SessionPeopleError& error) {
    EXPECT_EQ(error.code(), SessionPeopleError::commandFailed);
    EXPECT_EQ(error.description(), "The recap regeneration timed out and was stopped.");
  }
  EXPECT_EQ(SessionPeopleService::regenerationTimeLimit, std::chrono::minutes(30));
}

TEST_F(SessionRecapRegenerationTest, FailuresCarryTheToolsMessage) {
  struct Case {
    std::string name;
    std::string body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"json-error-with-noise",
       "echo 'Generating recap with Codex…' >&2\necho '{\"error\":\"Codex is not logged in\"}'\nexit 1\n",
       "Codex is not logged in"},
      {"coloured", "printf '\\033[1;31mError:\\033[0m no transcript\\n' >&2\nexit 1\n",
       "Error: no transcript"},
      {"silent", "exit 1\n", "The command failed."},
      // A failure must not pass as success just because the status says 0.
      {"error-with-status-0", "echo '{\"error\":\"Session not found: x\"}'\n", "Session not found: x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      SessionPeopleService::regenerateRecap(session(), "codex", {tool(c.name, recapHelp, c.body)});
      ADD_FAILURE() << "expected commandFailed";
    } catch (const SessionPeopleError& error) {
      EXPECT_EQ(error.code(), SessionPeopleError::commandFailed);
      EXPECT_EQ(error.description(), c.message);
    }
  }
}

}  // namespace
}  // namespace murmelvane::app
