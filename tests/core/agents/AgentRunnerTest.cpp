// label: integration
// The one runner of every agent child, with real children: what the child is given (arguments,
// standard input, reduced environment, search path, an empty private working folder), how its
// outputs come back, that nothing is left in the temporary folder, and cancellation.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/agents/AgentEnvironment.h"
#include "core/agents/AgentRunner.h"
#include "core/agents/AgentSearch.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {
namespace fs = std::filesystem;
using testing::readFile;
using Strings = std::vector<std::string>;
using Environment = std::map<std::string, std::string>;

// MARK: Search

TEST(AgentSearch, CandidatesAndChildSearchPath) {
  const fs::path home = "/home/ana";
  const Environment environment{{"PATH", "/x/bin"}};
  EXPECT_EQ(
      AgentSearch::candidates(
          "codex", {std::string("  "), std::string(" /opt/codex "), std::nullopt, std::string("/pref/codex")},
          environment, home),
      (Strings{"/opt/codex", "/pref/codex", "/home/ana/.local/bin/codex", "/usr/local/bin/codex",
               "/usr/bin/codex"}));
  const std::string prefix = AgentSearch::searchPathPrefix(home, environment);
  EXPECT_EQ(prefix, "/home/ana/.local/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
  EXPECT_EQ(AgentSearch::childSearchPath(prefix, environment), prefix + ":/x/bin");
  EXPECT_EQ(AgentSearch::childSearchPath(prefix, {}), prefix);
  EXPECT_EQ(AgentSearch::childSearchPath(prefix, {{"PATH", ""}}), prefix) << "no trailing colon";
}

TEST(AgentSearch, NpmGlobalPrefixFromTheEnvironmentOrNpmrc) {
  testing::TemporaryHome home;
  EXPECT_EQ(AgentSearch::npmGlobalBin({}, home.path()), std::nullopt);

  home.writeFile(".npmrc", "; comment\nregistry=https://registry.npmjs.org/\nprefix = \"~/.npm-global\"\n");
  EXPECT_EQ(AgentSearch::npmGlobalBin({}, home.path()), home.path() / ".npm-global/bin");
  EXPECT_EQ(AgentSearch::npmGlobalBin({{"NPM_CONFIG_PREFIX", " /opt/npm "}}, home.path()),
            fs::path("/opt/npm/bin"));
  EXPECT_EQ(AgentSearch::npmGlobalBin({{"NPM_CONFIG_PREFIX", "  "}}, home.path()),
            home.path() / ".npm-global/bin");
  EXPECT_EQ(AgentSearch::candidates("claude", {}, {}, home.path()),
            (Strings{(home.path() / ".local/bin/claude").string(),
                     (home.path() / ".npm-global/bin/claude").string(), "/usr/local/bin/claude",
                     "/usr/bin/claude"}));
  EXPECT_EQ(AgentSearch::searchPathPrefix(home.path(), {}),
            home.path().string() + "/.local/bin:" + home.path().string() +
                "/.npm-global/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");

  home.writeFile(".npmrc", "prefix=relative/folder\n");
  EXPECT_EQ(AgentSearch::npmGlobalBin({}, home.path()), std::nullopt);
}

TEST(AgentSearch, ResolvesTheFirstExecutableFileElseTheSearchPath) {
  testing::TemporaryHome home;
  const fs::path plain = home.writeFile("tools/plain", "#!/bin/sh\n");
  const fs::path runnable = home.writeFile("tools/codex", "#!/bin/sh\n");
  fs::permissions(runnable, fs::perms::owner_all);
  EXPECT_EQ(AgentSearch::resolve("codex", {plain.string(), "/missing/codex", runnable.string()}),
            (AgentInvocation{runnable, {}}));
  const AgentInvocation fallback = AgentSearch::resolve("claude", {plain.string()});
  EXPECT_EQ(fallback, (AgentInvocation{"/usr/bin/env", {"claude"}}));
  EXPECT_EQ(fallback.displayPath(), "claude from PATH");
  EXPECT_EQ((AgentInvocation{runnable, {}}).displayPath(), runnable.string());
}

// MARK: Environment

TEST(AgentEnvironment, DropsCredentialsTheAgentDoesNotNeed) {
  const Environment environment{{"GEMINI_API_KEY", "g"},
                                {"ANTHROPIC_API_KEY", "a"},
                                {"OPENAI_API_KEY", "o"},
                                {"CODEX_API_KEY", "c"},
                                {"GITHUB_TOKEN", "t"},
                                {"AWS_SECRET_ACCESS_KEY", "s"},
                                {"db_password", "p"},
                                {"CLAUDE_CODE_OAUTH_TOKEN", "oauth"},
                                {"HOME", "/home/ana"},
                                {"LANG", "de_DE.UTF-8"},
                                {"LC_TIME", "C"},
                                {"CODEX_HOME", "/c"},
                                {"CLAUDE_CONFIG_DIR", "/cl"},
                                {"HTTPS_PROXY", "http://proxy:3128"},
                                {"XDG_CONFIG_HOME", "/cfg"},
                                {"PATH", "/usr/bin"}};
  const Strings kept{
      "HOME", "LANG", "LC_TIME", "CODEX_HOME", "CLAUDE_CONFIG_DIR", "HTTPS_PROXY", "XDG_CONFIG_HOME", "PATH"};
  struct Case {
    AgentKind kind;
    Strings own;
  };
  for (const Case& c :
       {Case{AgentKind::codex, {"OPENAI_API_KEY", "CODEX_API_KEY"}},
        Case{AgentKind::claude, {"CLAUDE_CODE_OAUTH_TOKEN"}}, Case{AgentKind::antigravity, {}}}) {
    Environment expected;
    for (const auto& name : kept) expected[name] = environment.at(name);
    for (const auto& name : c.own) expected[name] = environment.at(name);
    EXPECT_EQ(AgentEnvironment::reduced(c.kind, environment), expected) << AgentKinds::commandName(c.kind);
  }
}

// MARK: Runs

class AgentRunnerTest : public ::testing::Test {
 protected:
  AgentRunRequest request(const std::string& script) {
    AgentRunRequest request;
    request.kind = AgentKind::codex;
    request.invocation = {scripts_.add("fake-agent", script), {}};
    request.environment = platform::Process::currentEnvironment();
    request.homeDirectory = home_.path();
    return request;
  }

  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp_)) {
      std::string name = entry.path().filename().string();
      if (!name.starts_with("murmelvane-test-")) names.push_back(std::move(name));
    }
    return names;
  }

  static fs::path madeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    return folder;
  }

  testing::TemporaryHome home_;
  // Made before TMPDIR points there, since the scripts folder below is made in it too.
  fs::path tmp_ = madeFolder(home_.path() / "tmp");
  testing::ScopedEnvironment tmpdir_{"TMPDIR", tmp_.string()};
  testing::ScopedEnvironment gemini_{"GEMINI_API_KEY", "gemini-secret"};
  testing::ScopedEnvironment openAI_{"OPENAI_API_KEY", "openai-own"};
  testing::ScriptsOnPath scripts_;
};

TEST_F(AgentRunnerTest, GivesTheChildItsInputEnvironmentAndAnEmptyPrivateFolder) {
  const fs::path record = home_.path() / "record";
  auto run = request(
      "#!/bin/sh\n"
      "d='" +
      record.string() +
      "'\n"
      "mkdir -p \"$d\"\n"
      "printf '%s\\n' \"$@\" > \"$d/args\"\n"
      "cat > \"$d/stdin\"\n"
      "pwd > \"$d/cwd\"\n"
      "ls -A > \"$d/listing\"\n"
      "stat -c %a . > \"$d/mode\"\n"
      "printf '%s' \"${GEMINI_API_KEY-unset}|${OPENAI_API_KEY-unset}\" > \"$d/keys\"\n"
      "printf '%s' \"$PATH\" > \"$d/path\"\n"
      "echo 'the answer'\n"
      "echo 'some trouble' >&2\n"
      "exit 3\n");
  run.invocation.prefixArguments = {"exec"};
  run.arguments = {"--flag", "two words"};
  run.standardInput = "the prompt";
  const CodexProcessResult result = AgentRunner::run(run);

  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.standardOutput, "the answer\n");
  EXPECT_EQ(result.standardError, "some trouble\n");
  EXPECT_EQ(result.combinedOutput(), "the answer\nsome trouble");
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(readFile(record / "args"), "exec\n--flag\ntwo words\n");
  EXPECT_EQ(readFile(record / "stdin"), "the prompt");
  EXPECT_EQ(readFile(record / "listing"), "") << "the working folder is empty";
  EXPECT_EQ(readFile(record / "mode"), "700\n");
  EXPECT_TRUE(readFile(record / "cwd").starts_with((tmp_ / "murmelvane-codex-").string()));
  EXPECT_EQ(readFile(record / "keys"), "unset|openai-own") << "Codex keeps only its own key";
  EXPECT_TRUE(
      readFile(record / "path")
          .starts_with(AgentSearch::searchPathPrefix(home_.path(), platform::Process::currentEnvironment()) +
                       ":"));
  EXPECT_EQ(leftovers(), Strings{}) << "outputs and working folder are removed";
}

TEST_F(AgentRunnerTest, NamedWorkingFolderAbsentInputAndOutputThatIsNotText) {
  const fs::path work = home_.path() / "work";
  fs::create_directories(work);
  auto run = request("#!/bin/sh\npwd\nprintf '\\377\\376' >&2\ncat\n");
  run.workingDirectory = work;
  const CodexProcessResult result = AgentRunner::run(run);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.standardOutput, work.string() + "\n") << "standard input is empty, not the terminal";
  EXPECT_EQ(result.standardError, "") << "bytes that are not UTF-8 read as nothing";
  EXPECT_EQ(leftovers(), Strings{});
}

TEST_F(AgentRunnerTest, EmptyInputIsStillAnEndOfInput) {
  auto run = request("#!/bin/sh\nwc -c\n");
  run.standardInput = "";
  EXPECT_EQ(platform::Text::trim(AgentRunner::run(run).standardOutput), "0");
}

TEST_F(AgentRunnerTest, StartFailureAndCancellationBeforeTheStart) {
  auto run = request("#!/bin/sh\nexit 0\n");
  run.invocation.executable = home_.path() / "missing-agent";
  EXPECT_THROW(AgentRunner::run(run), platform::ProcessError);
  EXPECT_EQ(leftovers(), Strings{});

  std::stop_source stop;
  stop.request_stop();
  auto cancelled = request("#!/bin/sh\ntouch '" + (home_.path() / "started").string() + "'\n");
  try {
    AgentRunner::run(cancelled, stop.get_token());
    FAIL() << "a cancelled run starts nothing";
  } catch (const AgentRunnerError& error) {
    EXPECT_EQ(error.code(), AgentRunnerError::cancelled);
  }
  EXPECT_FALSE(fs::exists(home_.path() / "started"));
}

TEST_F(AgentRunnerTest, CancellationStopsARunningChildAndIsReported) {
  const fs::path started = home_.path() / "started";
  auto run = request("#!/bin/sh\necho partial\ntouch '" + started.string() + "'\nexec sleep 600\n");
  std::stop_source stop;
  std::thread canceller([&] {
    while (!fs::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.request_stop();
  });
  const CodexProcessResult result = AgentRunner::run(run, stop.get_token());
  canceller.join();
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.status, 15);
  EXPECT_EQ(result.standardOutput, "partial\n");
  EXPECT_THROW(AgentRunner::requireNotCancelled(result, AgentKind::claude), AgentRunnerError);
  EXPECT_EQ(leftovers(), Strings{});
}

}  // namespace
}  // namespace murmelvane
