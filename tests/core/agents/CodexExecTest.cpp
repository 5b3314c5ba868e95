// Tests of the Codex runner's rules: command line, configuration scan, login and tier parsing,
// concise errors, prompt redaction and the failure log.
#include "core/agents/CodexExec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryHome;
using LoginKind = CodexExec::LoginKind;
using CodexOptions = CodexExec::Options;
using Strings = std::vector<std::string>;

const Strings kPrefix{"--ask-for-approval",    "never",     "exec",     "--ephemeral",
                      "--skip-git-repo-check", "--sandbox", "read-only"};
const Strings kBaseIsolation{"-c", "features.plugins=false", "-c", "features.hooks=false",
                             "-c", "features.apps=false",    "-c", "notify=[]"};

Strings concat(std::initializer_list<Strings> parts) {
  Strings all;
  for (const Strings& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// MARK: Login kind and options

TEST(CodexExecLoginKind, RawValuesMatchExactly) {
  EXPECT_EQ(CodexExec::rawValue(LoginKind::chatGPT), "chatGPT");
  EXPECT_EQ(CodexExec::rawValue(LoginKind::apiKey), "apiKey");
  EXPECT_EQ(CodexExec::rawValue(LoginKind::unknown), "unknown");
  EXPECT_EQ(CodexExec::loginKindFromRawValue("apiKey"), LoginKind::apiKey);
  EXPECT_EQ(CodexExec::loginKindFromRawValue("chatgpt"), std::nullopt);
  EXPECT_EQ(CodexExec::loginKindFromRawValue("APIKEY"), std::nullopt);

  platform::Json json = LoginKind::chatGPT;
  EXPECT_EQ(json, "chatGPT");
  EXPECT_EQ(platform::Json("unknown").get<LoginKind>(), LoginKind::unknown);
  EXPECT_THROW(platform::Json("ChatGPT").get<LoginKind>(), std::exception);
}

TEST(CodexExecOptions, TrimsValuesAndDropsBlankOnes) {
  const CodexOptions options(" gpt-5 \n", "\t", std::nullopt, " /tmp/out.txt ");
  EXPECT_EQ(options.model(), "gpt-5");
  EXPECT_EQ(options.reasoningEffort(), std::nullopt);
  EXPECT_EQ(options.serviceTier(), std::nullopt);
  EXPECT_EQ(options.outputPath(), "/tmp/out.txt");
  EXPECT_EQ(options, CodexOptions("gpt-5", std::nullopt, "  ", "/tmp/out.txt"));
  EXPECT_NE(options, CodexOptions("gpt-5"));
}

TEST(CodexExecOptions, WithoutServiceTierDropsOursOrOverridesTheUsersOwn) {
  const CodexOptions withTier("m", "high", "fast", "/o");
  EXPECT_EQ(withTier.withoutServiceTier(), CodexOptions("m", "high", std::nullopt, "/o"));
  const CodexOptions withoutTier("m", "high", std::nullopt, "/o");
  EXPECT_EQ(withoutTier.withoutServiceTier(), CodexOptions("m", "high", "default", "/o"));
}

// MARK: Command line

TEST(CodexExecArguments, BlankOptionsGiveThePrefixTheBaseIsolationAndTheDash) {
  const Strings args =
      CodexExec::arguments(CodexOptions(" ", "", "\n"), CodexExec::isolationArguments(std::nullopt));
  EXPECT_EQ(args.size(), 16u);
  EXPECT_EQ(args, concat({kPrefix, kBaseIsolation, {"-"}}));
}

TEST(CodexExecArguments, EveryOptionInItsPlace) {
  const Strings isolation = CodexExec::isolationArguments("[mcp_servers.docs]\ncommand = \"x\"\n");
  const Strings args =
      CodexExec::arguments(CodexOptions("gpt-5.1-codex", "high", "fast", "/tmp/answer.txt"), isolation);
  EXPECT_EQ(args,
            concat({kPrefix,
                    kBaseIsolation,
                    {"-c", "mcp_servers.docs.enabled=false", "-o", "/tmp/answer.txt", "-m", "gpt-5.1-codex",
                     "-c", "model_reasoning_effort=\"high\"", "-c", "service_tier=\"fast\"", "-"}}));
}

TEST(CodexExecArguments, RefusesValuesThatCouldRewriteTheConfiguration) {
  struct Case {
    CodexOptions options;
    std::string expectedWord;
  };
  const std::vector<Case> refused{
      {CodexOptions(std::nullopt, "high\"\nsandbox_mode=\"danger-full-access"), "reasoning effort"},
      {CodexOptions(std::nullopt, std::nullopt, "fast\" , notify=[\"x\"]"), "service tier"},
      {CodexOptions(std::nullopt, std::nullopt, "fa st"), "service tier"},
      {CodexOptions("gpt 5"), "model"},
      {CodexOptions("mod\u00e9le"), "model"},
      {CodexOptions(std::nullopt, "hi'gh"), "reasoning effort"},
      {CodexOptions(std::nullopt, "x=y"), "reasoning effort"},
  };
  for (const Case& item : refused) {
    try {
      CodexExec::arguments(item.options, {});
      ADD_FAILURE() << "accepted " << item.expectedWord;
    } catch (const CodexExec::UnsafeOptionError& error) {
      EXPECT_NE(error.description().find(item.expectedWord), std::string::npos) << error.description();
      EXPECT_NE(error.description().find("letters, digits"), std::string::npos);
    }
  }
  // The output path is an argument of its own, not part of an override, and stays free.
  EXPECT_NO_THROW(
      CodexExec::arguments(CodexOptions("openai/gpt-5@2025:mini_x", "x-high", "flex", "/tmp/a b\"c"), {}));
  EXPECT_TRUE(CodexExec::isSafeOptionValue("a.b_c:d/e@f-g"));
  EXPECT_FALSE(CodexExec::isSafeOptionValue(""));
}

// MARK: Configuration

TEST(CodexExecConfig, FindsEveryWayOfDeclaringAServerOnceInOrder) {
  const std::string config =
      "model = \"o3\"\n"
      "[mcp_servers.a]\n"
      "command = \"a\"\n"
      "[mcp_servers.b.env]\n"
      "KEY = \"v\"\n"
      "[mcp_servers.a.env]\n"
      "X = 1\n";
  const std::string topLevel = "mcp_servers.c.command = \"c\"\n";
  const std::string underHeader = "[mcp_servers]\nd = { command = \"d\" }\nd.args = []\n";
  EXPECT_EQ(CodexExec::mcpServerNames(topLevel + config + underHeader), (Strings{"c", "a", "b", "d"}));

  const Strings isolation = CodexExec::isolationArguments(topLevel + config + underHeader);
  EXPECT_EQ(isolation, concat({kBaseIsolation,
                               {"-c", "mcp_servers.c.enabled=false", "-c", "mcp_servers.a.enabled=false",
                                "-c", "mcp_servers.b.enabled=false", "-c", "mcp_servers.d.enabled=false"}}));
}

TEST(CodexExecConfig, ServerNameTable) {
  struct Case {
    const char* name;
    std::string config;
    Strings expected;
  };
  const std::vector<Case> cases{
      {"empty text", "", {}},
      {"quoted plain name counts", "[mcp_servers.\"docs-2_x\"]\n", {"docs-2_x"}},
      {"single-quoted plain name counts", "[mcp_servers.'docs']\n", {"docs"}},
      {"quoted name with a space is skipped", "[mcp_servers.\"my docs\"]\n", {}},
      {"quoted name with a dot is skipped", "[mcp_servers.\"my.docs\"]\n", {}},
      {"quoted empty name is skipped", "[mcp_servers.\"\"]\n", {}},
      {"quoted name that tries to inject an override is skipped",
       "[mcp_servers.\"x.enabled=true,notify=[1]\"]\nmcp_servers.\"a\\\" b\".command = 1\n",
       {}},
      {"bare name with a foreign character is skipped",
       "[mcp_servers.d\u00f6cs]\nmcp_servers.a=b.c = 1\n",
       {}},
      {"quoted table key with a space or a dot never matches",
       "[\"mcp servers\".y]\n[\"mcp_servers.x\"].z\n",
       {}},
      {"quoted table key that is plain does match", "[\"mcp_servers\".z]\n", {"z"}},
      {"header behind a comment", "# [mcp_servers.hidden]\n  #mcp_servers.h2.x = 1\n", {}},
      {"array of tables hides its keys",
       "[[mcp_servers]]\nhidden = 1\n[mcp_servers]\nshown = 1\n",
       {"shown"}},
      {"array of tables under another name", "[mcp_servers]\n[[profiles]]\nname = 1\n", {}},
      {"top-level key of another table", "model = \"x\"\nmcp_servers = {}\nprofiles.mcp_servers.x = 1\n", {}},
      {"dotted key under another header", "[profiles.work]\nmcp_servers.x.command = \"y\"\n", {}},
      {"keys under a server's own header add nothing", "[mcp_servers.docs]\nother = 1\n", {"docs"}},
      {"key line without equals is skipped", "[mcp_servers]\njustaword\n", {}},
      {"white space around names and lines",
       "  [ mcp_servers . docs ]  \r\n\t[mcp_servers]\r\n  \u00a0more = 1\n",
       {"docs", "more"}},
      {"a server in several headers once",
       "[mcp_servers.a]\n[mcp_servers.a.env]\n[mcp_servers]\na.x = 1\n",
       {"a"}},
      {"header path of one component is no server", "[mcp_servers]\n", {}},
      {"unclosed bracket is a key line", "[mcp_servers.x\n", {}},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(CodexExec::mcpServerNames(item.config), item.expected) << item.name;
  }
}

TEST(CodexExecConfig, UserConfigLocation) {
  const fs::path home = "/home/someone";
  EXPECT_EQ(CodexExec::userConfigURL({}, home), fs::path("/home/someone/.codex/config.toml"));
  EXPECT_EQ(CodexExec::userConfigURL({{"CODEX_HOME", " \t\n"}}, home),
            fs::path("/home/someone/.codex/config.toml"));
  EXPECT_EQ(CodexExec::userConfigURL({{"CODEX_HOME", " /srv/codex \n"}}, home),
            fs::path("/srv/codex/config.toml"));
  EXPECT_EQ(CodexExec::userConfigURL({{"CODEX_HOME", "~/x"}}, home), fs::path("~/x/config.toml"));
}

// MARK: Login status

TEST(CodexExecLogin, LoggedInTable) {
  struct Case {
    int32_t status;
    std::string output;
    bool expected;
  };
  const std::vector<Case> cases{
      {0, "Logged in using ChatGPT", true},
      {0, "NOT LOGGED IN (you were logged in before)", false},
      {0, "API key configured", true},
      {0, "Using an API key", false},
      {0, "", false},
      {1, "Logged in using ChatGPT", false},
      {2, "api key configured", false},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(CodexExec::isLoggedIn(item.status, item.output), item.expected)
        << item.status << " " << item.output;
  }
}

TEST(CodexExecLogin, LoginKindTable) {
  EXPECT_EQ(CodexExec::loginKind("Logged in using CHATGPT"), LoginKind::chatGPT);
  EXPECT_EQ(CodexExec::loginKind("ChatGPT login, API key also set"), LoginKind::chatGPT);
  EXPECT_EQ(CodexExec::loginKind("Logged in using an API Key - sk-***"), LoginKind::apiKey);
  EXPECT_EQ(CodexExec::loginKind("Logged in"), LoginKind::unknown);
  EXPECT_EQ(CodexExec::loginKind(""), LoginKind::unknown);
}

// MARK: Speed tiers

TEST(CodexExecTiers, SelectableTiersAndNames) {
  ASSERT_EQ(CodexExec::selectableServiceTiers().size(), 2u);
  EXPECT_EQ(CodexExec::selectableServiceTiers()[0].id, "fast");
  EXPECT_EQ(CodexExec::selectableServiceTiers()[0].label, "Fast");
  EXPECT_EQ(CodexExec::selectableServiceTiers()[1].id, "flex");
  EXPECT_EQ(CodexExec::selectableServiceTiers()[1].label, "Flex");

  EXPECT_EQ(CodexExec::displayName("  FAST \n"), "Fast");
  EXPECT_EQ(CodexExec::displayName("flex"), "Flex");
  EXPECT_EQ(CodexExec::displayName("priority"), "Priority");
  EXPECT_EQ(CodexExec::displayName(" pRIORITY "), "PRIORITY");
  EXPECT_EQ(CodexExec::displayName("\u00e9lan"), "\u00c9lan");
  EXPECT_EQ(CodexExec::displayName("  \n"), "  \n");
}

TEST(CodexExecTiers, AvailabilityByLogin) {
  EXPECT_FALSE(CodexExec::isServiceTier(" FLEX\n", LoginKind::chatGPT));
  EXPECT_TRUE(CodexExec::isServiceTier("fast", LoginKind::chatGPT));
  EXPECT_TRUE(CodexExec::isServiceTier("priority", LoginKind::chatGPT));
  for (const LoginKind kind : {LoginKind::apiKey, LoginKind::unknown}) {
    EXPECT_TRUE(CodexExec::isServiceTier("flex", kind));
    EXPECT_TRUE(CodexExec::isServiceTier("fast", kind));
  }
}

TEST(CodexExecTiers, RejectedTierTable) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {"ERROR: unsupported service_tier: flex", "flex"},
      {"error: Unsupported SERVICE_TIER \"Fast\" for this model", "Fast"},
      {"unsupported service_tier:\n\t 'priority-2_x'.", "priority-2_x"},
      {"unsupported service_tier:\u2028\u00a0flex", "flex"},
      {"{\"error\":{\"message\":\"unsupported service_tier: flex\"}}", "flex"},
      {"unsupported service_tierfast", "fast"},
      {"first unsupported service_tier: one, then unsupported service_tier: two", "one"},
      {"unsupported service_tier: \"\" then unsupported service_tier: later", "later"},
      {"unsupported service_tier:", std::nullopt},
      {"unsupported service tier: flex", std::nullopt},
      {"service_tier: flex", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(CodexExec::rejectedServiceTier(item.text), item.expected) << item.text;
  }
}

TEST(CodexExecTiers, FallbackNotices) {
  EXPECT_EQ(CodexExec::serviceTierFallbackNotice("flex", LoginKind::chatGPT),
            "Flex isn't available with your ChatGPT login; using the default speed.");
  EXPECT_EQ(CodexExec::serviceTierFallbackNotice("FAST", LoginKind::apiKey),
            "Codex rejected the Fast speed; using the default speed.");
  EXPECT_EQ(CodexExec::serviceTierFallbackNotice("priority", LoginKind::unknown),
            "Codex rejected the Priority speed; using the default speed.");
}

// MARK: Prompt redaction and concise errors

TEST(CodexExecRedaction, RedactsOnlyPromptsLongerThanFortyCharacters) {
  const std::string forty(40, 'p');
  const std::string fortyOne(41, 'q');
  EXPECT_EQ(CodexExec::redactingPrompt(forty, "echo " + forty), "echo " + forty);
  EXPECT_EQ(CodexExec::redactingPrompt("  " + fortyOne + "\n", "a " + fortyOne + " b " + fortyOne),
            "a [prompt omitted: 41 characters] b [prompt omitted: 41 characters]");
  EXPECT_EQ(CodexExec::redactingPrompt(std::nullopt, "text"), "text");
  EXPECT_EQ(CodexExec::redactingPrompt("   ", "text"), "text");

  // Lengths are user-perceived characters: 40 accented letters in decomposed form stay.
  std::string decomposed;
  for (int i = 0; i < 40; ++i) decomposed += "e\u0301";
  EXPECT_EQ(CodexExec::redactingPrompt(decomposed, decomposed), decomposed);
  EXPECT_EQ(CodexExec::redactingPrompt(decomposed + "!", "<" + decomposed + "!>"),
            "<[prompt omitted: 41 characters]>");
}

TEST(CodexExecConciseError, Table) {
  struct Case {
    const char* name;
    std::string output;
    std::optional<std::string> expected;
  };
  const std::string longLine = "ERROR: " + std::string(301, 'x');
  const std::vector<Case> cases{
      {"nothing", " \n\t\n", std::nullopt},
      {"service error beats a later plain error",
       "ERROR: {\"error\":{\"message\":\"Model not found\",\"status\":404}}\nERROR: stream closed\n",
       "Model not found (HTTP 404)"},
      {"top-level message and status", "ERROR: {\"message\":\" Quota exceeded \",\"status\":429}",
       "Quota exceeded (HTTP 429)"},
      {"top-level status wins over nested",
       "ERROR: {\"status\":500,\"error\":{\"message\":\"m\",\"status\":404}}", "m (HTTP 500)"},
      {"message without status", "ERROR: {\"error\":{\"message\":\"Bad request\"}}", "Bad request"},
      {"blank nested message does not fall back",
       "ERROR: {\"message\":\"top\",\"error\":{\"message\":\"  \"}}",
       "{\"message\":\"top\",\"error\":{\"message\":\"  \"}}"},
      {"nested error without message falls back to top",
       "ERROR: {\"message\":\"top\",\"error\":{\"code\":1}}", "top"},
      {"broken JSON falls through to the plain pass", "ERROR: {\"message\": oops", "{\"message\": oops"},
      {"last plain error line", "ERROR: first\nsome noise\nERROR:   second  \n", "second"},
      {"empty ERROR line skipped for an earlier Error line", "Error: config broken\nERROR:\n",
       "Error: config broken"},
      {"Error loading stays whole", "Error loading config.toml: bad key\n",
       "Error loading config.toml: bad key"},
      {"newer version, first from the top",
       "x\nThis model requires a newer version of Codex\nunknown variant `y`\n",
       "This model requires a newer version of Codex"},
      {"unknown variant in any case", "Unknown Variant `fast`, expected one of",
       "Unknown Variant `fast`, expected one of"},
      {"log line", "2025-01-01T00:00:00Z ERROR codex_core::client: stream disconnected\n",
       "stream disconnected"},
      {"rmcp log line skipped", "2025-01-01T00:00:00Z ERROR rmcp::service: failed to start\n", std::nullopt},
      {"rmcp skipped for an earlier log line",
       "t ERROR codex_core: real failure\nt ERROR rmcp::transport: mcp noise\n", "real failure"},
      {"hook and warning lines skipped", "t ERROR a: kept\nhook: t ERROR b: hook\nwarning: t ERROR c: warn\n",
       "kept"},
      {"log line without separator ends the search", "t ERROR a: earlier\nt ERROR nothing here\n",
       std::nullopt},
      {"lower-case error is no log line", "t error a: b\n", std::nullopt},
      {"long line cut", longLine, std::string(299, 'x') + "\u2026"},
      {"300 characters kept", "ERROR: " + std::string(300, 'y'), std::string(300, 'y')},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(CodexExec::conciseError(item.output, std::nullopt), item.expected) << item.name;
  }
}

TEST(CodexExecConciseError, NeverShowsThePrompt) {
  const std::string prompt = "Summarise this confidential meeting between Alice and Bob please";
  const auto error = CodexExec::conciseError("ERROR: cannot handle " + prompt + "\n", prompt);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "cannot handle [prompt omitted: 64 characters]");
}

// MARK: Failure log

class CodexExecFailureLog : public ::testing::Test {
 protected:
  TemporaryHome home_;
  fs::path log_ = home_.path() / "state/logs/Murmelvane/codex.log";
  std::chrono::system_clock::time_point now_ =
      std::chrono::system_clock::from_time_t(1765701881);  // 2025-12-14
};

TEST_F(CodexExecFailureLog, WritesPrivateBlocksWithThePromptRedacted) {
  const std::string prompt(50, 'z');
  const Strings args{"exec", "-m", "o3", "-"};
  const auto written =
      CodexExec::appendFailureLog("\n  boom " + prompt + " end \n", args, prompt, log_, now_);
  ASSERT_EQ(written, log_);
  EXPECT_EQ(testing::readFile(log_),
            "=== 2025-12-14T08:44:41Z codex exec -m o3 -\nboom [prompt omitted: 50 characters] end\n");
  EXPECT_EQ(modeOf(log_), 0600u);
  EXPECT_EQ(modeOf(log_.parent_path()), 0700u);
  EXPECT_EQ(modeOf(log_.parent_path().parent_path()), 0700u);

  ASSERT_TRUE(CodexExec::appendFailureLog("second", {}, std::nullopt, log_, now_ + std::chrono::seconds(1)));
  EXPECT_EQ(testing::readFile(log_),
            "=== 2025-12-14T08:44:41Z codex exec -m o3 -\nboom [prompt omitted: 50 characters] end\n"
            "=== 2025-12-14T08:44:42Z codex \nsecond\n");
}

TEST_F(CodexExecFailureLog, KeepsALogAtTheLimitAndDeletesOneAbove) {
  testing::writeFile(log_, std::string(CodexExec::failureLogSizeLimit, 'a'));
  ASSERT_TRUE(CodexExec::appendFailureLog("kept", {"x"}, std::nullopt, log_, now_));
  const std::string block = "=== 2025-12-14T08:44:41Z codex x\nkept\n";
  EXPECT_EQ(fs::file_size(log_), CodexExec::failureLogSizeLimit + block.size());

  testing::writeFile(log_, std::string(CodexExec::failureLogSizeLimit + 1, 'a'));
  ASSERT_TRUE(CodexExec::appendFailureLog("kept", {"x"}, std::nullopt, log_, now_));
  EXPECT_EQ(testing::readFile(log_), block);
  EXPECT_EQ(modeOf(log_), 0600u);
}

TEST_F(CodexExecFailureLog, ReportsAFolderThatCannotBeMade) {
  testing::writeFile(home_.path() / "blocker", "a file where the folder should be");
  EXPECT_EQ(CodexExec::appendFailureLog("x", {}, std::nullopt, home_.path() / "blocker/logs/codex.log", now_),
            std::nullopt);
}

TEST_F(CodexExecFailureLog, DefaultsToTheLogFolder) {
  EXPECT_EQ(CodexExec::defaultFailureLogURL(), home_.path() / ".local/state/Murmelvane/codex.log");
}

}  // namespace
}  // namespace murmelvane
