// Tests of the Antigravity runner's rules: executable candidates, readiness, models, the command
// line and input, stream-json reading, outcomes, failure messages and the conversation clean-up.
#include "core/agents/AntigravityExec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

#include "core/agents/AgentSearch.h"
#include "platform/Json.h"
#include "platform/Process.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {
namespace fs = std::filesystem;
using platform::Json;
using Strings = std::vector<std::string>;
using Model = AntigravityExec::Model;
using Options = AntigravityExec::Options;

const std::string kNotFound =
    "Antigravity CLI (agy) was not found. Install it from https://antigravity.google, or set its path, then "
    "press "
    "Verify.";
const std::string kNotSignedIn =
    "Antigravity is installed but not signed in. Open Terminal, run agy once and sign in with Google, then "
    "press "
    "Verify.";

// MARK: Constants and value types

TEST(AntigravityExecValues, Constants) {
  EXPECT_EQ(AntigravityExec::customPathDefaultsKey, "antigravity_cli_path");
  EXPECT_EQ(AntigravityExec::modelDefaultsKey, "antigravity_model");
  EXPECT_EQ(AntigravityExec::pathEnvironmentKey, "ANTIGRAVITY_CLI_PATH");
  EXPECT_EQ(AntigravityExec::defaultPrintTimeout, "30m");
  EXPECT_EQ(AntigravityExec::defaultModelLabel, "antigravity-default");
}

TEST(AntigravityExecValues, OptionsTrimTheModelOnly) {
  const Options blank(" \n\t", " 5m ");
  EXPECT_EQ(blank.model(), std::nullopt);
  EXPECT_EQ(blank.printTimeout(), " 5m ");
  EXPECT_EQ(Options(" gemini-x\n", "30m").model(), "gemini-x");
  EXPECT_EQ(Options(" gemini-x\n", "30m"), Options("gemini-x", "30m"));
  EXPECT_NE(Options("gemini-x", "30m"), Options("gemini-x", "1h"));
}

TEST(AntigravityExecValues, ModelJSONHasExactlyTwoStringKeys) {
  const Model model{"gemini-3-pro", "Gemini 3 Pro"};
  const Json json = model;
  EXPECT_EQ(json, Json::parse(R"({"displayName":"Gemini 3 Pro","id":"gemini-3-pro"})"));
  EXPECT_EQ(json.get<Model>(), model);
  EXPECT_THROW(Json::parse(R"({"id":"x"})").get<Model>(), std::exception);
  EXPECT_THROW(Json::parse(R"({"id":"x","displayName":3})").get<Model>(), std::exception);
  EXPECT_THROW(Json::parse(R"({"id":null,"displayName":"x"})").get<Model>(), std::exception);
  EXPECT_THROW(Json::parse(R"(["x","y"])").get<Model>(), std::exception);
}

TEST(AntigravityExecValues, UsageTotals) {
  const AntigravityExec::Usage usage{10, 20, 5, 7};
  EXPECT_EQ(usage.promptTokens(), 17);
  EXPECT_EQ(usage.responseTokens(), 25);
  EXPECT_EQ(usage.totalTokens(), 42);
}

// MARK: Executable

TEST(AntigravityExecExecutable, CandidatesInOrder) {
  testing::TemporaryHome home;
  const std::map<std::string, std::string> environment{{"ANTIGRAVITY_CLI_PATH", "\t/opt/agy/bin/agy \n"}};
  EXPECT_EQ(AntigravityExec::executableCandidates("  /custom/agy  ", environment, home.path()),
            (Strings{"/custom/agy", "/opt/agy/bin/agy", (home.path() / ".local/bin/agy").string(),
                     "/usr/local/bin/agy", "/usr/bin/agy"}));
  // Blank settings count as absent; duplicates are kept and nothing is expanded.
  EXPECT_EQ(
      AntigravityExec::executableCandidates(" ", {{"ANTIGRAVITY_CLI_PATH", "~/agy"}}, home.path()),
      (Strings{"~/agy", (home.path() / ".local/bin/agy").string(), "/usr/local/bin/agy", "/usr/bin/agy"}));
  EXPECT_EQ(AntigravityExec::executableCandidates("/usr/bin/agy", {}, home.path()).front(), "/usr/bin/agy");
  EXPECT_EQ(AntigravityExec::executableCandidates("/usr/bin/agy", {}, home.path()).back(), "/usr/bin/agy");
}

TEST(AntigravityExecExecutable, TheAgentsSearchPlacesFollowTheCustomOnes) {
  testing::TemporaryHome home;
  home.writeFile(".npmrc", "prefix = \"~/.npm-global\"\n");
  EXPECT_EQ(AntigravityExec::executableCandidates(std::nullopt, {}, home.path()),
            AgentSearch::candidates("agy", {}, {}, home.path()));
  EXPECT_EQ(AntigravityExec::searchPath(home.path()),
            AgentSearch::searchPathPrefix(home.path(), platform::Process::currentEnvironment()));
}

TEST(AntigravityExecExecutable, ResolvesTheFirstExecutableFile) {
  testing::TemporaryHome home;
  const fs::path notExecutable = home.writeFile("tools/agy-plain", "#!/bin/sh\n");
  const fs::path custom = home.writeFile("tools/agy-custom", "#!/bin/sh\n");
  const fs::path local = home.writeFile(".local/bin/agy", "#!/bin/sh\n");
  ::chmod(custom.c_str(), 0755);
  ::chmod(local.c_str(), 0755);
  const std::map<std::string, std::string> environment{{"ANTIGRAVITY_CLI_PATH", notExecutable.string()}};

  EXPECT_EQ(AntigravityExec::resolveExecutable(" " + custom.string() + " ", environment, home.path()),
            (AntigravityExec::Executable{custom, {}}));
  EXPECT_EQ(AntigravityExec::resolveExecutable(std::nullopt, environment, home.path()),
            (AntigravityExec::Executable{local, {}}));
  // A folder is no executable file.
  EXPECT_EQ(AntigravityExec::resolveExecutable(home.path().string(), {}, home.path()),
            (AntigravityExec::Executable{local, {}}));
}

TEST(AntigravityExecExecutable, FallsBackToEnv) {
  testing::TemporaryHome home;
  // The system's folders hold no agy: one installed on this machine does not answer.
  const std::vector<fs::path> systemFolders{home.path() / "usr/local/bin", home.path() / "usr/bin"};
  EXPECT_EQ(AntigravityExec::resolveExecutable("/nowhere/agy", {{"ANTIGRAVITY_CLI_PATH", ""}}, home.path(),
                                               systemFolders),
            (AntigravityExec::Executable{"/usr/bin/env", {"agy"}}));
  // One put there is found after the user's own places.
  const fs::path installed = home.path() / "usr/bin/agy";
  testing::writeFile(installed, "#!/bin/sh\n");
  fs::permissions(installed, fs::perms::owner_all);
  EXPECT_EQ(AntigravityExec::resolveExecutable("/nowhere/agy", {}, home.path(), systemFolders),
            (AntigravityExec::Executable{installed, {}}));
}

// MARK: Models and readiness

TEST(AntigravityExecModels, ParseTable) {
  struct Case {
    const char* name;
    std::string output;
    std::vector<Model> expected;
  };
  const std::vector<Case> cases{
      {"one valid line and one without a tab",
       "gemini-3-pro\tGemini 3 Pro\nHeader without tab\n",
       {{"gemini-3-pro", "Gemini 3 Pro"}}},
      {"refused ids", "-flag\tX\nhas space\tY\n\tEmpty\nok\tFirst\nok\tSecond\n", {{"ok", "First"}}},
      {"all six marks, trimmed name", "a.b_c-d:e/f@G9\t  Name  \t\n", {{"a.b_c-d:e/f@G9", "Name"}}},
      {"empty display name becomes the id",
       "solo\t\nsolo2\t \u00a0\n",
       {{"solo", "solo"}, {"solo2", "solo2"}}},
      {"padded id", "  \u2003padded\tP\n", {{"padded", "P"}}},
      {"non-ASCII id refused", "mod\u00e8le\tM\n", {}},
      {"CR LF lines", "a\tA\r\nb\tB\r\n", {{"a", "A"}, {"b", "B"}}},
      {"nothing", "", {}},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(AntigravityExec::parseModels(item.output), item.expected) << item.name;
  }
}

TEST(AntigravityExecModels, SecondTabStaysInTheName) {
  // Only the first TAB splits; the name is then trimmed of white space, which includes the tab.
  EXPECT_EQ(AntigravityExec::parseModels("m\tName\twith tab\n"),
            (std::vector<Model>{{"m", "Name\twith tab"}}));
}

TEST(AntigravityExecReadiness, Table) {
  using Readiness = AntigravityExec::Readiness;
  const std::string models = "gemini-x\tGemini X\ngemini-y\tGemini Y\n";
  const std::vector<Model> parsed{{"gemini-x", "Gemini X"}, {"gemini-y", "Gemini Y"}};
  struct Case {
    const char* name;
    int32_t versionStatus;
    std::string versionOutput;
    std::optional<int32_t> modelsStatus;
    std::string modelsOutput;
    std::optional<std::string> selection;
    Readiness expected;
  };
  const std::vector<Case> cases{
      {"not started", 127, "", std::nullopt, "", std::nullopt, {false, std::nullopt, {}, kNotFound}},
      {"127 with output", 127, "agy 1.0", 0, models, std::nullopt, {false, std::nullopt, {}, kNotFound}},
      {"no such file",
       1,
       "env: 'agy': No such file or directory",
       std::nullopt,
       "",
       std::nullopt,
       {false, std::nullopt, {}, kNotFound}},
      {"blank output", 2, " \n\t\n", std::nullopt, "", std::nullopt, {false, std::nullopt, {}, kNotFound}},
      {"could not run",
       3,
       "\n   broken   \nsecond line",
       std::nullopt,
       "",
       std::nullopt,
       {false, std::nullopt, {}, "Antigravity CLI could not run: broken"}},
      {"no models probe",
       0,
       "agy 1.4.2\n",
       std::nullopt,
       "",
       std::nullopt,
       {false, "agy 1.4.2", {}, kNotSignedIn}},
      {"models probe failed with lines",
       0,
       "agy 1.4.2\n",
       1,
       models,
       std::nullopt,
       {false, "agy 1.4.2", {}, kNotSignedIn}},
      {"models probe printed nothing valid",
       0,
       "agy 1.4.2\n",
       0,
       "Please sign in\n",
       std::nullopt,
       {false, "agy 1.4.2", {}, kNotSignedIn}},
      {"ready without version",
       0,
       "",
       0,
       models,
       std::nullopt,
       {true, std::nullopt, parsed, "Antigravity is ready with its default model."}},
      {"ready with default",
       0,
       "  agy 1.4.2  \nbuild 7",
       0,
       models,
       std::string(" \n "),
       {true, "agy 1.4.2", parsed, "Antigravity is ready with its default model."}},
      {"ready with selection",
       0,
       "agy 1.4.2",
       0,
       models,
       std::string("  gemini-y\n"),
       {true, "agy 1.4.2", parsed, "Antigravity is ready with Gemini Y."}},
      {"selection differs in case",
       0,
       "agy 1.4.2",
       0,
       models,
       std::string(" Gemini-X "),
       {false, "agy 1.4.2", parsed,
        "Antigravity does not offer the selected model Gemini-X. Pick another model."}},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(AntigravityExec::readiness(item.versionStatus, item.versionOutput, item.modelsStatus,
                                         item.modelsOutput, item.selection),
              item.expected)
        << item.name;
  }
}

// MARK: Command line and input

TEST(AntigravityExecCommand, ArgumentsAndSettings) {
  const Strings args =
      AntigravityExec::arguments(Options(std::nullopt, std::string(AntigravityExec::defaultPrintTimeout)));
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0], "--input-format=stream-json");
  EXPECT_EQ(args[1], "--output-format=stream-json");
  EXPECT_EQ(args[2], "--disable-slash-commands");
  EXPECT_EQ(args[3], "--sandbox");
  EXPECT_EQ(args[4], "--settings=" + AntigravityExec::settingsJSON());
  EXPECT_EQ(args[5], "--print-timeout=30m");

  const Strings withModel = AntigravityExec::arguments(Options(" gemini-x ", "10m"));
  ASSERT_EQ(withModel.size(), 7u);
  EXPECT_EQ(withModel[5], "--print-timeout=10m");
  EXPECT_EQ(withModel[6], "--model=gemini-x");

  EXPECT_EQ(
      AntigravityExec::settingsJSON(),
      R"J({"agentMode":"","allowNonWorkspaceAccess":false,"disableSlashCommands":true,)J"
      R"J("enableTerminalSandbox":true,"permissions":{"allow":[],"ask":[],"deny":["command(*)","read_file(*)",)J"
      R"J("write_file(*)","read_url(*)","execute_url(*)","mcp(*)"]},"toolPermission":"strict"})J");
}

TEST(AntigravityExecCommand, StreamInputCarriesThePromptIntact) {
  const std::string prompt = "Line one\nLine \"two\"\twith \\ backslash\r\nand \u00e9mojis \U0001F600";
  const std::string input = AntigravityExec::streamInput(prompt);
  ASSERT_TRUE(input.ends_with("}\n"));
  EXPECT_EQ(input.find('\n'), input.size() - 1) << "one line only";
  const Json event = Json::parse(input);
  EXPECT_EQ(event.size(), 2u);
  EXPECT_EQ(event["event"], "user");
  EXPECT_EQ(event["message"].size(), 1u);
  const std::string content = event["message"]["content"];
  EXPECT_EQ(content, std::string(AntigravityExec::preamble) + "\n\n" + prompt);
  EXPECT_EQ(content, AntigravityExec::fullPrompt(prompt));
  EXPECT_TRUE(input.starts_with(R"({"event":"user","message":{"content":"You are being used)"));
}

TEST(AntigravityExecCommand, StreamInputSurvivesInvalidUtf8) {
  const std::string input = AntigravityExec::streamInput("before \xff after");
  ASSERT_FALSE(input.empty());
  const std::string content = Json::parse(input)["message"]["content"];
  EXPECT_TRUE(content.ends_with("before \uFFFD after"));
}

// MARK: Stream output

TEST(AntigravityExecStream, ReadsConversationsModelAndResult) {
  const std::string output =
      "Loading...\n"
      "  {\"event\":\"init\",\"conversation_id\":\" c-1 \",\"init\":{\"model\":\"  gemini-x \"}}\n"
      "[\"not\",\"an object\"]\n"
      "{broken json\n"
      "{\"event\":\"step_update\",\"step_update\":{\"conversation_id\":\"c-2\"}}\n"
      "{\"event\":\"step_update\",\"conversation_id\":\"c-1\",\"step_update\":{\"conversation_id\":\"c-1\"}}"
      "\n"
      "{\"event\":42,\"conversation_id\":\"c-3\",\"status\":\"SUCCESS\"}\n"
      "{\"event\":\"other\",\"conversation_id\":\"c-4\",\"result\":{\"status\":\"SUCCESS\"}}\n"
      "{\"event\":\"init\",\"init\":{\"model\":\" \"}}\n"
      "{\"event\":\"result\",\"result\":{\"status\":\"ERROR\",\"response\":\"first\"}}\n"
      "{\"event\":\"result\",\"result\":{\"conversation_id\":\"c-5\",\"status\":\"SUCCESS\",\"response\":\" "
      "Hi \"}}\n";
  const AntigravityExec::StreamOutput parsed = AntigravityExec::parseStreamOutput(output);
  EXPECT_EQ(parsed.conversationIDs, (Strings{"c-1", "c-2", "c-3", "c-4", "c-5"}));
  EXPECT_EQ(parsed.model, "gemini-x");
  ASSERT_TRUE(parsed.envelope);
  EXPECT_EQ(parsed.envelope->status, "SUCCESS");
  EXPECT_EQ(parsed.envelope->response, " Hi ");
  EXPECT_EQ(parsed.envelope->conversationID, "c-5");
}

TEST(AntigravityExecStream, LineWithoutEventButWithStatusIsTheEnvelope) {
  const auto parsed = AntigravityExec::parseStreamOutput(
      "{\"event\":\"result\",\"result\":{\"status\":\"ERROR\"}}\n"
      "{\"status\":\"SUCCESS\",\"response\":\"plain\",\"conversation_id\":\"x\",\"error\":\" "
      "\",\"finished_reason\":5}\n"
      "{\"no_status\":true}\n");
  ASSERT_TRUE(parsed.envelope);
  EXPECT_EQ(parsed.envelope->status, "SUCCESS");
  EXPECT_EQ(parsed.envelope->response, "plain");
  EXPECT_EQ(parsed.envelope->error, std::nullopt);
  EXPECT_EQ(parsed.envelope->finishedReason, std::nullopt);
  EXPECT_EQ(parsed.conversationIDs, Strings{"x"});
  EXPECT_EQ(AntigravityExec::parseStreamOutput("plain text\n").envelope, std::nullopt);
}

TEST(AntigravityExecStream, DeniedActionsAndUsage) {
  const auto parsed = AntigravityExec::parseStreamOutput(
      R"({"event":"result","result":{"status":"SUCCESS","denied_actions":[{"display_name":" Run command ","action":"command"},)"
      R"({"action":"read_file"},{"display_name":" ","action":" "},{"action":"read_file"}],)"
      R"("usage":{"input_tokens":"1200","output_tokens":34.9,"thinking_tokens":-2.7,"cache_read_tokens":null}}})");
  ASSERT_TRUE(parsed.envelope);
  EXPECT_EQ(parsed.envelope->deniedActions, (Strings{"Run command", "read_file", "read_file"}));
  EXPECT_EQ(parsed.envelope->usage, (AntigravityExec::Usage{1200, 34, -2, 0}));

  const auto mixed = AntigravityExec::parseStreamOutput(
      R"({"status":"SUCCESS","denied_actions":[{"action":"x"},"y"],"usage":[1,2]})");
  ASSERT_TRUE(mixed.envelope);
  EXPECT_TRUE(mixed.envelope->deniedActions.empty());
  EXPECT_EQ(mixed.envelope->usage, AntigravityExec::Usage{});
}

TEST(AntigravityExecStream, TokenCountTable) {
  struct Case {
    std::string json;
    int64_t expected;
  };
  const std::vector<Case> cases{
      {"12", 12},
      {"-5", -5},
      {"7.99", 7},
      {"-7.99", -7},
      {"\"+42\"", 42},
      {"\"-42\"", -42},
      {"\"4 2\"", 0},
      {"\"4.2\"", 0},
      {"\"\"", 0},
      {"\"+\"", 0},
      {"\"0x10\"", 0},
      {"true", 0},
      {"null", 0},
      {"{}", 0},
      {"[1]", 0},
      {"\"9223372036854775807\"", 9223372036854775807LL},
      {"\"-9223372036854775808\"", INT64_MIN},
      {"\"9223372036854775808\"", 0},
  };
  for (const Case& item : cases) {
    const auto parsed =
        AntigravityExec::parseStreamOutput(R"({"status":"S","usage":{"input_tokens":)" + item.json + "}}");
    ASSERT_TRUE(parsed.envelope) << item.json;
    EXPECT_EQ(parsed.envelope->usage.inputTokens, item.expected) << item.json;
  }
}

// MARK: Outcomes

std::string resultLine(const std::string& members) {
  return "{\"event\":\"result\",\"result\":{" + members + "}}\n";
}

TEST(AntigravityExecOutcome, Table) {
  struct Case {
    const char* name;
    int32_t status;
    std::string stdoutText;
    std::string stderrText;
    std::optional<std::string> requestedModel;
    std::string expectedError;  // empty for a success
  };
  const std::string tooLong(301, 'e');
  const std::vector<Case> cases{
      {"no result", 3, "plain text", "", std::nullopt, "Antigravity exited with status 3 without a result."},
      {"no result, stderr error", 1, "", "Fetching models\nError: quota exceeded\n", std::nullopt,
       "quota exceeded"},
      {"time limit wins over success", 0,
       resultLine(R"("status":"SUCCESS","response":"text","finished_reason":"print_timeout")"), "",
       std::nullopt, "Antigravity ran out of time (30m) before finishing."},
      {"status in other case", 0, resultLine(R"("status":"success","response":"text")"), "", std::nullopt,
       "Antigravity ended with status success."},
      {"other finished reason", 0,
       resultLine(R"("status":"SUCCESS","response":"text","finished_reason":"max_tokens")"), "", std::nullopt,
       "Antigravity ended with status SUCCESS."},
      {"missing status", 0, resultLine(R"("response":"text")"), "", std::nullopt,
       "Antigravity ended with status unknown."},
      {"error text first line", 1, resultLine(R"("status":"ERROR","error":"\n  Quota hit  \nsecond line")"),
       "Error: from stderr", std::nullopt, "Quota hit"},
      {"error from stderr", 1, resultLine(R"("status":"ERROR")"), "AGY_ERROR: {\"message\":\"Backend down\"}",
       std::nullopt, "Backend down"},
      {"signed out", 1, resultLine(R"("status":"ERROR","error":"Authentication Required: please log in")"),
       "", std::nullopt,
       "Antigravity is not signed in. Open Terminal, run agy once and sign in with Google."},
      {"long error", 1, resultLine(R"("status":"ERROR","error":")" + tooLong + "\""), "", std::nullopt,
       std::string(299, 'e') + "\u2026"},
      {"denied tools", 0,
       resultLine(
           R"("status":"SUCCESS","response":" \n ","denied_actions":[{"display_name":"Run command"},{"action":"read_file"}])"),
       "", std::nullopt,
       "Antigravity tried to use tools Murmelvane blocks (Run command, read_file) and returned no text."},
      {"empty", 0, resultLine(R"("status":"SUCCESS","response":"")"), "", std::nullopt,
       "Antigravity returned an empty response."},
  };
  for (const Case& item : cases) {
    const auto result =
        AntigravityExec::outcome(item.status, item.stdoutText, item.stderrText, item.requestedModel);
    const auto* error = std::get_if<AntigravityExec::RunError>(&result);
    ASSERT_NE(error, nullptr) << item.name;
    EXPECT_EQ(error->message(), item.expectedError) << item.name;
  }
}

TEST(AntigravityExecOutcome, SuccessNamesTheModelAndConversation) {
  const std::string result = resultLine(
      R"("status":"SUCCESS","response":"\n  The recap.  \n","usage":{"input_tokens":3,"output_tokens":4})");
  const std::string init = R"({"event":"init","conversation_id":"conv-a","init":{"model":"gemini-reported"}})"
                           "\n";

  // A successful result wins over a non-zero exit status.
  auto outcome =
      AntigravityExec::outcome(9, init + result, "Error: ignored", std::string("gemini-requested"));
  ASSERT_TRUE(std::holds_alternative<AntigravityExec::Response>(outcome));
  const auto& response = std::get<AntigravityExec::Response>(outcome);
  EXPECT_EQ(response, (AntigravityExec::Response{
                          "The recap.", "gemini-reported", {3, 4, 0, 0}, "conv-a", std::nullopt}));

  outcome = AntigravityExec::outcome(0, result, "", std::string("  gemini-requested "));
  EXPECT_EQ(std::get<AntigravityExec::Response>(outcome).model, "gemini-requested");
  EXPECT_EQ(std::get<AntigravityExec::Response>(outcome).conversationID, std::nullopt);

  outcome = AntigravityExec::outcome(0, result, "", std::string(" "));
  EXPECT_EQ(std::get<AntigravityExec::Response>(outcome).model, "antigravity-default");

  const std::string withOwnID = resultLine(R"("status":"SUCCESS","response":"x","conversation_id":"conv-b")");
  outcome = AntigravityExec::outcome(0, init + withOwnID, "", std::nullopt);
  EXPECT_EQ(std::get<AntigravityExec::Response>(outcome).conversationID, "conv-b");
}

// MARK: Failure messages

TEST(AntigravityExecMessages, ConciseErrorFromStderrTable) {
  struct Case {
    const char* name;
    std::string stderrText;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {"empty", " \n\t\n", std::nullopt},
      {"short error wins within the object",
       "AGY_ERROR: {\"message\":\"long message\",\"short_error\":\" Short \"}", "Short"},
      {"later structured line wins",
       "AGY_ERROR: {\"message\":\"first\"}\nAGY_ERROR: {\"error\":\"second\"}\n", "second"},
      {"broken later line falls back", "AGY_ERROR: {\"message\":\"first\"}\nAGY_ERROR: {broken\n", "first"},
      {"blank members pass the line over",
       "AGY_ERROR: {\"message\":\"kept\"}\nAGY_ERROR: {\"short_error\":\" \",\"message\":3}", "kept"},
      {"structured error beats error lines", "Error: plain\nAGY_ERROR: {\"message\":\"structured\"}",
       "structured"},
      {"prefix is case-sensitive", "agy_error: {\"message\":\"x\"}", "agy_error: {\"message\":\"x\"}"},
      {"upper-case ERROR line", "Fetching\nwarning: w\nERROR:   spaced out  \nError: later", "spaced out"},
      {"first plain line", "Fetching models\nwarning: slow\nSomething broke\nAnother\n", "Something broke"},
      {"only noise", "Fetching models\nwarning: slow\n", std::nullopt},
      {"lower-case fetching is no noise", "fetching models\n", "fetching models"},
      {"not signed in", "Error: User is NOT SIGNED IN",
       "Antigravity is not signed in. Open Terminal, run agy once and sign in with Google."},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(AntigravityExec::conciseError(item.stderrText), item.expected) << item.name;
  }
}

TEST(AntigravityExecMessages, ConciseMessageCutsAtThreeHundredCharacters) {
  EXPECT_EQ(AntigravityExec::conciseMessage(std::string(300, 'a')), std::string(300, 'a'));
  EXPECT_EQ(AntigravityExec::conciseMessage(std::string(301, 'a')), std::string(299, 'a') + "\u2026");
  // Characters, not bytes: 301 accented letters in decomposed form.
  std::string accented;
  for (int i = 0; i < 301; ++i) accented += "e\u0301";
  std::string expected;
  for (int i = 0; i < 299; ++i) expected += "e\u0301";
  EXPECT_EQ(AntigravityExec::conciseMessage(accented), expected + "\u2026");
  EXPECT_EQ(AntigravityExec::conciseMessage(" \n "), "");
}

// MARK: Conversation clean-up

TEST(AntigravityExecCleanup, ConversationIDsAndTheirFolders) {
  EXPECT_TRUE(AntigravityExec::isConversationID("0f8fad5b-d9cb-469f-a165-70867728950e"));
  EXPECT_TRUE(AntigravityExec::isConversationID("0F8FAD5B-D9CB-469F-A165-70867728950E"));
  EXPECT_TRUE(AntigravityExec::isConversationID("0F8fad5b-D9cb-469f-a165-70867728950e"));
  EXPECT_FALSE(AntigravityExec::isConversationID("0f8fad5bd9cb469fa16570867728950e"));
  EXPECT_FALSE(AntigravityExec::isConversationID("0f8fad5b-d9cb-469f-a165-70867728950g"));
  EXPECT_FALSE(AntigravityExec::isConversationID("../../../../etc/passwd-0000-0000-000000"));
  EXPECT_FALSE(AntigravityExec::isConversationID("conv-1"));

  EXPECT_EQ(AntigravityExec::cleanArguments("ID"), (Strings{"conversations", "clean", "--yes", "ID"}));
  EXPECT_EQ(AntigravityExec::conversationArtifactsURL("0F8FAD5B-D9CB-469F-A165-70867728950E", "/home/u"),
            fs::path("/home/u/.gemini/antigravity-cli/brain/0f8fad5b-d9cb-469f-a165-70867728950e"));
  EXPECT_EQ(AntigravityExec::conversationArtifactsURL("conv-1", "/home/u"), std::nullopt);

  EXPECT_TRUE(AntigravityExec::cleanSucceeded(0, ""));
  EXPECT_TRUE(AntigravityExec::cleanSucceeded(1, "Conversation NOT Found"));
  EXPECT_FALSE(AntigravityExec::cleanSucceeded(1, "permission denied"));
}

struct CleanCall {
  Strings arguments;
  std::optional<std::string> standardInput;
  std::optional<fs::path> workingDirectory;
};

TEST(AntigravityExecCleanup, ForgetsEveryUUIDAndNamesTheFailures) {
  testing::TemporaryHome home;
  const std::string done = "11111111-2222-4333-8444-555555555555";
  const std::string missing = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
  const std::string failing = "99999999-8888-4777-8666-555555555555";
  const std::string throwing = "12345678-1234-4234-8234-123456789012";
  const fs::path doneFolder =
      home.writeFile(".gemini/antigravity-cli/brain/" + done + "/notes.md", "x").parent_path();
  const fs::path missingFolder =
      home.writeFile(".gemini/antigravity-cli/brain/aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee/a.json", "{}")
          .parent_path();

  std::vector<CleanCall> calls;
  const AntigravityExec::RunCallback callback =
      [&](const Strings& args, const std::optional<std::string>& input, const std::optional<fs::path>& cwd,
          std::stop_token stop) {
        EXPECT_FALSE(stop.stop_possible()) << "clean-up runs must not be cancellable";
        calls.push_back({args, input, cwd});
        const std::string& id = args.back();
        if (id == done) return AntigravityExec::ProcessOutput{0, "", ""};
        if (id == missing) return AntigravityExec::ProcessOutput{1, "", "Error: conversation Not Found"};
        if (id == throwing) throw Error("test", 1, "could not launch");
        return AntigravityExec::ProcessOutput{1, "", ""};
      };

  const auto notice = AntigravityExec::forgetConversations(
      {done, "not-a-uuid", missing, failing, throwing, "x"}, home.path(), callback);

  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].arguments, AntigravityExec::cleanArguments(done));
  EXPECT_EQ(calls[0].standardInput, std::nullopt);
  EXPECT_EQ(calls[0].workingDirectory, std::nullopt);
  EXPECT_EQ(calls[1].arguments.back(), missing);
  EXPECT_FALSE(fs::exists(doneFolder));
  EXPECT_FALSE(fs::exists(missingFolder));
  EXPECT_EQ(notice, "Antigravity kept a copy of this run in its history (conversation " + failing + ", " +
                        throwing + "). Delete it with: agy conversations clean --yes " + failing + " " +
                        throwing);
}

TEST(AntigravityExecCleanup, OneFailedIdIsNamedOnceInEachList) {
  testing::TemporaryHome home;
  const std::string id = "99999999-8888-4777-8666-555555555555";
  const auto notice = AntigravityExec::forgetConversations(
      {id}, home.path(),
      [](const Strings&, const std::optional<std::string>&, const std::optional<fs::path>&, std::stop_token) {
        return AntigravityExec::ProcessOutput{1, "", ""};
      });
  EXPECT_EQ(notice, "Antigravity kept a copy of this run in its history (conversation " + id +
                        "). Delete it with: agy conversations clean --yes " + id);
  EXPECT_EQ(AntigravityExec::forgetConversations({"conv-1"}, home.path(), nullptr), std::nullopt);
}

}  // namespace
}  // namespace murmelvane
