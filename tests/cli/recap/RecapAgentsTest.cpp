// label: integration
// The real recap command with fake codex, claude and agy scripts that record their argv, standard
// input, working folder and output files: readiness, settings, the refused speed tier, failures,
// the billing guard, the Antigravity clean-up notice, the saved recap and metadata.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <set>

#include "cli/recap/RecapSession.h"
#include "cli/recap/RecapToolSupport.h"
#include "core/agents/CodexExec.h"
#include "core/recap/RecapPrompt.h"
#include "core/recap/SpeakerAttribution.h"
#include "platform/Text.h"
#include "support/PlantedSecrets.h"

namespace murmelvane::cli::recaptest {
namespace {

using platform::Text;
using Strings = std::vector<std::string>;

// Records each call as call-N.args (one argument a line), call-N.stdin and call-N.cwd in
// $FAKE_DIR; answers the probes from files there and writes answer.md to the -o file.
const char* const kFakeCodex = R"SH(#!/bin/sh
dir="$FAKE_DIR"
n=$(( $(cat "$dir/count" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$dir/count"
printf '%s\n' "$@" > "$dir/call-$n.args"
cat > "$dir/call-$n.stdin"
pwd > "$dir/call-$n.cwd"
case "$1" in
  --version) echo "codex-cli 0.99.0"; exit 0 ;;
  login) cat "$dir/login"; exit "$(cat "$dir/login-status" 2>/dev/null || echo 0)" ;;
esac
out=""; prev=""; tier=""
for a in "$@"; do
  [ "$prev" = "-o" ] && out="$a"
  case "$a" in service_tier=*) tier="$a" ;; esac
  prev="$a"
done
stat -c %a "$(dirname "$out")" > "$dir/call-$n.outdir-mode"
f="$(readlink /proc/$$/fd/1)"
printf '%s %s\n' "$(stat -c %a "$f")" "$(stat -c %a "$(dirname "$f")")" > "$dir/call-$n.stdout-mode"
# Without a tier argument, Codex uses the one of the user's configuration.
[ -z "$tier" ] && [ -f "$dir/config-tier" ] && tier="$(cat "$dir/config-tier")"
# Stands for an edit the application makes while the agent runs (the agent itself sees no session).
[ -f "$dir/during-run-metadata.json" ] && cp "$dir/during-run-metadata.json" "$(cat "$dir/session-folder")/metadata.json"
if [ -n "$tier" ] && grep -qxF "$tier" "$dir/refuse-tier" 2>/dev/null; then
  echo "ERROR: unsupported service_tier: ${tier#service_tier=}" >&2; exit 1
fi
if [ -f "$dir/fail" ]; then echo "warning: noisy start"; echo "warning: still noisy" >&2; exit 2; fi
cp "$dir/answer.md" "$out"
)SH";

const char* const kFakeClaude = R"SH(#!/bin/sh
dir="$FAKE_DIR"
n=$(( $(cat "$dir/count" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$dir/count"
printf '%s\n' "$@" > "$dir/call-$n.args"
cat > "$dir/call-$n.stdin"
pwd > "$dir/call-$n.cwd"
case "$1" in
  --version) echo "2.1.0 (Claude Code)"; exit 0 ;;
  auth) cat "$dir/auth"; exit 0 ;;
esac
cat "$dir/reply.json"
)SH";

const char* const kFakeAgy = R"SH(#!/bin/sh
dir="$FAKE_DIR"
case "$1" in
  --version) echo "agy 1.4.2"; exit 0 ;;
  models) printf 'gemini-x\tGemini X\n'; exit 0 ;;
  conversations) echo "$4" >> "$dir/clean-calls"; echo "cannot clean" >&2; exit 3 ;;
esac
printf '%s\n' "$@" > "$dir/run-args"
cat > "$dir/run-stdin"
id="0F8FAD5B-D9CB-469F-A165-70867728950E"
echo "{\"event\":\"init\",\"conversation_id\":\"$id\",\"init\":{\"model\":\"gemini-x\"}}"
printf '%s\n' "{\"event\":\"result\",\"result\":{\"conversation_id\":\"$id\",\"status\":\"SUCCESS\",\"response\":\"## Recap\\n### A\\n- done\",\"usage\":{\"input_tokens\":100,\"output_tokens\":30,\"thinking_tokens\":5,\"cache_read_tokens\":20}}}"
)SH";

class RecapAgentsTest : public RecapToolTest {
 protected:
  RecapAgentsTest() {
    fs::create_directories(fake_);
    scripts_.add("codex", kFakeCodex);
    scripts_.add("claude", kFakeClaude);
    fake("login", "Logged in using ChatGPT\n");
    fake("answer.md", fixture("recap-answer.md"));
  }
  void fake(const std::string& name, const std::string& contents) {
    testing::writeFile(fake_ / name, contents);
  }
  std::string recorded(const std::string& name) const { return testing::readFile(fake_ / name); }
  int calls() const { return std::stoi("0" + Text::trim(recorded("count"))); }
  Strings args(int call) const { return lines(recorded("call-" + std::to_string(call) + ".args")); }
  std::string input(int call) const { return recorded("call-" + std::to_string(call) + ".stdin"); }

  ToolRun recap(Strings arguments, std::map<std::string, std::string> extra = {}) {
    arguments.insert(arguments.begin(), "recap");
    extra["FAKE_DIR"] = fake_.string();
    return run(arguments, extra);
  }

  // A session without meeting context: its printed prompt is what the agent must receive.
  fs::path plainSession() {
    return session("2026/03/18/09-00-00",
                   {{"transcript.md", fixture("transcript.md")}, {"recording.m4a", "m"}});
  }
  std::string printedPrompt(const std::string& path) {
    const auto printed = run({"recap", path, "--print-prompt"});
    return printed.out.substr(0, printed.out.size() - 1);
  }

  static Strings codexArguments(const Strings& middle, const std::string& output, const Strings& settings) {
    Strings expected{"--ask-for-approval",
                     "never",
                     "exec",
                     "--ephemeral",
                     "--skip-git-repo-check",
                     "--sandbox",
                     "read-only",
                     "-c",
                     "features.plugins=false",
                     "-c",
                     "features.hooks=false",
                     "-c",
                     "features.apps=false",
                     "-c",
                     "notify=[]"};
    expected.insert(expected.end(), middle.begin(), middle.end());
    expected.push_back("-o");
    expected.push_back(output);
    expected.insert(expected.end(), settings.begin(), settings.end());
    expected.push_back("-");
    return expected;
  }
  static std::string outputPath(const Strings& arguments) {
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index) {
      if (arguments[index] == "-o") return arguments[index + 1];
    }
    return "";
  }

  fs::path fake_ = home_.path() / "fake";
};

TEST_F(RecapAgentsTest, CodexRecapOfASessionWithPeople) {
  const fs::path folder =
      session("2026/03/18/10-14-43", {{"transcript.md", fixture("transcript.md")},
                                      {"metadata.json", fixture("metadata-with-context.json")},
                                      {"recording.m4a", "m"},
                                      {"error.txt", "earlier failure"}});
  const auto result = recap({folder.string(), "--if-stale", "--json", "--provider", "codex"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  // Version and login probes, then the run with the prompt on standard input.
  ASSERT_EQ(calls(), 3);
  EXPECT_EQ(args(1), Strings{"--version"});
  EXPECT_EQ(args(2), (Strings{"login", "status"}));
  EXPECT_EQ(input(1), "");
  const Strings run = args(3);
  const std::string output = outputPath(run);
  EXPECT_EQ(run, codexArguments({}, output, {}));
  const std::string workFolder = Text::trim(recorded("call-3.cwd"));
  EXPECT_TRUE(workFolder.starts_with((tmp_ / "murmelvane-codex-").string()) && workFolder.ends_with("/work"))
      << "the agent runs in an empty private folder, not in " << folder << ": " << workFolder;
  EXPECT_EQ(Text::trim(recorded("call-3.outdir-mode")), "700");
  EXPECT_EQ(Text::trim(recorded("call-3.stdout-mode")), "600 700");
  EXPECT_TRUE(output.starts_with(tmp_.string() + "/murmelvane-codex-recap-")) << output;
  EXPECT_EQ(temporaryLeftovers(), Strings{});

  // The recap input names today's people in its note and keeps the golden cues.
  const std::string vtt = testing::readFile(folder / ".recap-input.vtt");
  const std::string golden = fixture("recap-input.vtt");
  const std::string cues = golden.substr(golden.find("\n00:00:00.000"));
  EXPECT_TRUE(vtt.starts_with("WEBVTT\n\nNOTE\n## Speaker Attribution Hints\n")) << vtt;
  EXPECT_NE(vtt.find("Bo Lind"), std::string::npos);
  EXPECT_TRUE(vtt.ends_with(cues));
  const std::string prompt = input(3);
  EXPECT_NE(prompt.find("<meeting_input>\n" + vtt + "\n</meeting_input>"), std::string::npos);
  EXPECT_NE(prompt.find("- Event title: Budget review"), std::string::npos);
  EXPECT_NE(prompt.find(RecapPrompt::transcriptNotes()), std::string::npos);

  EXPECT_EQ(testing::readFile(folder / "recap.md"), fixture("recap.md"));
  EXPECT_FALSE(fs::exists(folder / "error.txt"));
  const Json metadata = platform::JsonFile::readValue(folder / "metadata.json");
  EXPECT_EQ(metadata["ai"], (Json{{"provider", "codex"},
                                  {"model", "codex-default"},
                                  {"execution", "cli"},
                                  {"billing", "not_applicable_local_cli_or_subscription"},
                                  {"processingTimeSeconds", metadata["ai"]["processingTimeSeconds"]},
                                  {"reasoningEffort", "codex-default"},
                                  {"serviceTier", "codex-default"},
                                  {"contextRevision", 2}}));
  EXPECT_EQ(metadata["processingMode"], "hybrid");
  EXPECT_EQ(metadata["template"], "detailed");
  EXPECT_EQ(metadata["meetingContext"]["revision"], 2);

  EXPECT_EQ(result.eventNames(), Strings{"summarize_start"});
  const Json start = *result.event("summarize_start");
  EXPECT_EQ(start["provider"], "codex");
  EXPECT_EQ(start["source"], "transcript");
  EXPECT_EQ(start["session"], "2026/03/18/10-14-43");
  EXPECT_EQ(start["recapInputLength"], Text::graphemeCount(vtt));
  EXPECT_EQ(start["textLength"], Text::graphemeCount(fixture("transcript.md")));
  Json answer = result.json();
  EXPECT_TRUE(answer["processingTimeSeconds"].is_number());
  answer.erase("processingTimeSeconds");
  EXPECT_EQ(answer, (Json{{"path", "2026/03/18/10-14-43"},
                          {"file", "recap.md"},
                          {"source", "transcript"},
                          {"provider", "codex"},
                          {"model", "codex-default"},
                          {"tokens", 0},
                          {"regenerated", true}}));

  // Made from the current people: the application's next check finds it up to date.
  const auto again = recap({folder.string(), "--if-stale", "--json", "--provider", "codex"});
  EXPECT_EQ(again.json()["reason"], "recap_up_to_date");
  EXPECT_EQ(calls(), 3);
}

TEST_F(RecapAgentsTest, PersonAddedWhileTheAgentRunsLeavesTheRecapStale) {
  const fs::path folder =
      session("2026/03/18/10-14-43", {{"transcript.md", fixture("transcript.md")},
                                      {"metadata.json", fixture("metadata-with-context.json")}});
  Json during = platform::JsonFile::parse(fixture("metadata-with-context.json"));
  during["meetingContext"]["revision"] = 3;
  during["meetingContext"]["participants"].push_back(
      {{"name", "Cy Moss"}, {"email", "cy@partner.test"}, {"affiliation", "external"}, {"source", "manual"}});
  fake("during-run-metadata.json", platform::JsonFile::pretty(during));
  fake("session-folder", folder.string());

  ASSERT_EQ(recap({folder.string(), "--json", "--provider", "codex"}).status, 0);
  const Json metadata = platform::JsonFile::readValue(folder / "metadata.json");
  EXPECT_EQ(metadata["meetingContext"]["revision"], 3);
  EXPECT_EQ(metadata["ai"]["contextRevision"], 2);
  EXPECT_TRUE(RecapSession::isRecapStale(folder));
}

TEST_F(RecapAgentsTest, CodexSettingsReachTheCommandLine) {
  plainSession();
  home_.writeFile(".codex/config.toml", "model = \"o4-config\"\n[mcp_servers.docs]\ncommand = \"docs\"\n");
  const std::string prompt = printedPrompt("2026/03/18/09-00-00");

  const auto result =
      recap({"latest", "--provider", "codex", "--codex-model", " o4 ", "--codex-reasoning-effort", "Minimal",
             "--codex-service-tier", "FAST", "--json"});
  ASSERT_EQ(result.status, 0) << result.out;
  const Strings run = args(3);
  EXPECT_EQ(run, codexArguments(
                     {"-c", "mcp_servers.docs.enabled=false"}, outputPath(run),
                     {"-m", "o4", "-c", "model_reasoning_effort=\"low\"", "-c", "service_tier=\"fast\""}));
  EXPECT_EQ(input(3), prompt);
  const auto fallback = result.event("codex_reasoning_fallback");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(*fallback, (Json{{"event", "codex_reasoning_fallback"},
                             {"from", "Minimal"},
                             {"to", "low"},
                             {"message",
                              "Codex CLI cannot reliably run recaps with reasoning effort 'Minimal' in this "
                              "setup; using 'low' instead."}}));
  const Json ai = platform::JsonFile::readValue(data_ / "2026/03/18/09-00-00/metadata.json")["ai"];
  EXPECT_EQ(ai["model"], "o4");
  EXPECT_EQ(ai["reasoningEffort"], "low");
  EXPECT_EQ(ai["serviceTier"], "fast");
  EXPECT_FALSE(ai.contains("contextRevision"));

  // Without options the model comes from the user's Codex configuration.
  ASSERT_EQ(recap({"latest", "--provider", "codex", "--json"}).status, 0);
  EXPECT_EQ(platform::JsonFile::readValue(data_ / "2026/03/18/09-00-00/metadata.json")["ai"]["model"],
            "o4-config");
}

TEST_F(RecapAgentsTest, RefusedSpeedTierIsRetriedOnce) {
  plainSession();
  fake("refuse-tier", "service_tier=\"flex\"\n");
  const auto asked = recap({"latest", "--provider", "codex", "--codex-service-tier", "flex", "--json"});
  ASSERT_EQ(asked.status, 0) << asked.out;
  ASSERT_EQ(calls(), 5);
  EXPECT_EQ(args(4), (Strings{"login", "status"}));
  const Strings retry = args(5);
  EXPECT_EQ(retry, codexArguments({}, outputPath(retry), {}));
  EXPECT_EQ(*asked.event("codex_service_tier_fallback"),
            (Json{{"event", "codex_service_tier_fallback"},
                  {"rejected", "flex"},
                  {"message", CodexExec::displayName("flex") +
                                  " isn't available with your ChatGPT login; using the default speed."}}));
  EXPECT_EQ(platform::JsonFile::readValue(data_ / "2026/03/18/09-00-00/metadata.json")["ai"]["serviceTier"],
            "codex-default");

  // A refused tier from the user's own configuration is overridden with "default".
  home_.writeFile(".codex/config.toml", "service_tier = \"flex\"\n");
  fake("count", "0");
  fake("config-tier", "service_tier=\"flex\"");
  fake("login", "Logged in using an API key\n");
  const auto configured = recap({"latest", "--provider", "codex", "--json"});
  ASSERT_EQ(configured.status, 0) << configured.out;
  const Strings overridden = args(5);
  EXPECT_EQ(overridden, codexArguments({}, outputPath(overridden), {"-c", "service_tier=\"default\""}));
  EXPECT_EQ((*configured.event("codex_service_tier_fallback"))["message"],
            "Codex rejected the " + CodexExec::displayName("flex") + " speed; using the default speed.");
  EXPECT_EQ(platform::JsonFile::readValue(data_ / "2026/03/18/09-00-00/metadata.json")["ai"]["serviceTier"],
            "default");
}

TEST_F(RecapAgentsTest, CodexFailuresAndInvalidTier) {
  const fs::path folder = plainSession();
  const auto invalid = recap({"latest", "--provider", "codex", "--codex-service-tier", "turbo", "--json"});
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.json(), (Json{{"error", "Invalid Codex service tier: turbo. Use 'fast' or 'flex'."}}));
  EXPECT_EQ(calls(), 2);

  fake("fail", "");
  testing::writeFile(folder / "recap.md", "previous");
  const auto failed = recap({"latest", "--provider", "codex", "--json"});
  EXPECT_EQ(failed.status, 1);
  const fs::path log = home_.path() / ".local/state/Murmelvane/codex.log";
  // A provider's failure leaves the command: "Error: …" on standard error, nothing on standard output.
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(lastLine(failed.err),
            "Error: AI provider error: Codex: Codex exited with status 2. Full output: " + log.string());
  EXPECT_EQ(testing::readFile(folder / "recap.md"), "previous");
  EXPECT_FALSE(fs::exists(folder / "metadata.json"));
  const std::string logged = testing::readFile(log);
  EXPECT_NE(logged.find("warning: still noisy"), std::string::npos);
  EXPECT_EQ(logged.find("Buenos días"), std::string::npos);  // the prompt never reaches the log
  struct stat info {};
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(temporaryLeftovers(), Strings{});
}

// The tool keeps no log of its own: a codex.log it may not write (a link, a FIFO in its place) is
// said on its standard error, and what stood there is left as it was.
TEST_F(RecapAgentsTest, ARefusedCodexLogIsSaid) {
  plainSession();
  fake("fail", "");
  const fs::path log = home_.path() / ".local/state/Murmelvane/codex.log";
  const fs::path mine = home_.path() / "mine.txt";
  testing::writeFile(mine, "my own notes\n");
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a link", [&] { fs::create_symlink(mine, log); },
       "it is a symbolic link, which is not followed here."},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }, "it is not a regular file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log);
    fs::create_directories(log.parent_path());
    c.plant();
    const std::string notice =
        "Codex's full output was not kept: Could not write " + log.string() + ": " + c.reason;

    const auto human = recap({"latest", "--provider", "codex"});
    EXPECT_EQ(human.status, 1);
    EXPECT_NE(human.err.find("Warning: " + notice + "\n"), std::string::npos) << human.err;
    EXPECT_EQ(lastLine(human.err), "Error: AI provider error: Codex: Codex exited with status 2.");

    const auto json = recap({"latest", "--provider", "codex", "--json"});
    EXPECT_EQ(json.status, 1);
    const auto event = json.event("codex_log_unwritable");
    ASSERT_TRUE(event) << json.err;
    EXPECT_EQ((*event)["message"], notice);
    EXPECT_EQ(testing::readFile(mine), "my own notes\n");
  }
}

TEST_F(RecapAgentsTest, CodexNotReady) {
  plainSession();
  fake("login", "Not logged in\n");
  fake("login-status", "1");
  const auto json = recap({"latest", "--provider", "codex", "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out, "");
  EXPECT_EQ(json.events(),
            (std::vector<Json>{{{"event", "codex_unavailable"},
                                {"fallback", false},
                                {"recommendation", "Codex is recommended for transcript recaps."},
                                {"executablePath", "codex from PATH"},
                                {"version", "codex-cli 0.99.0"},
                                {"loginStatus", "Not logged in"},
                                {"message", "Codex CLI is installed, but login is not ready."}}}));

  const auto human = recap({"latest", "--provider", "codex"});
  EXPECT_EQ(human.status, 1);
  EXPECT_EQ(lines(human.out), (Strings{"", "  Codex was selected, but it is not ready.",
                                       "  Codex status: Codex CLI is installed, but login is not ready.",
                                       "  Executable: codex from PATH", "  Login: Not logged in", "",
                                       "  Fix recommended path: codex login",
                                       "  Or force Gemini: murmelvane recap latest --provider gemini", ""}));
  EXPECT_FALSE(fs::exists(data_ / "2026/03/18/09-00-00/recap.md"));
}

TEST_F(RecapAgentsTest, ClaudeRecapUnderTheSubscription) {
  const fs::path folder = plainSession();
  const std::string prompt = printedPrompt("2026/03/18/09-00-00");
  fake("auth", R"({"loggedIn": true, "authMethod": "claude.ai", "apiProvider": "firstParty"})");
  fake("reply.json", R"({"result": "\n## Recap\n### Budget\n- Agreed.\n", "is_error": false,
       "usage": {"input_tokens": 10, "cache_creation_input_tokens": 2, "cache_read_input_tokens": "5",
                 "output_tokens": 7.9}, "modelUsage": {"claude-sonnet-4-5": {}}})");

  const auto result = recap({"latest", "--provider", "claude", "--json"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  ASSERT_EQ(calls(), 5);  // the provider choice and the recap each check readiness
  EXPECT_EQ(args(4), (Strings{"auth", "status"}));
  EXPECT_EQ(args(5), (Strings{"-p", "--no-session-persistence", "--tools", "", "--output-format", "json",
                              "--model", "sonnet", "--effort", "medium", "--permission-mode", "default"}));
  EXPECT_EQ(input(5), prompt);
  const std::string workFolder = Text::trim(recorded("call-5.cwd"));
  EXPECT_TRUE(workFolder.starts_with((tmp_ / "murmelvane-claude-").string()) && workFolder.ends_with("/work"))
      << "the agent runs in an empty private folder, not in " << folder << ": " << workFolder;
  EXPECT_EQ(testing::readFile(folder / "recap.md"), "## Recap\n### Budget\n- Agreed.\n");
  const Json ai = platform::JsonFile::readValue(folder / "metadata.json")["ai"];
  EXPECT_EQ(ai["model"], "claude-sonnet-4-5");
  EXPECT_EQ(ai["promptTokens"], 17);
  EXPECT_EQ(ai["responseTokens"], 7);
  EXPECT_EQ(ai["totalTokens"], 24);
  EXPECT_EQ(ai["reasoningEffort"], "medium");
  EXPECT_FALSE(ai.contains("serviceTier"));
  EXPECT_EQ(result.json()["tokens"], 24);
  EXPECT_EQ(result.json()["provider"], "claude");
  EXPECT_EQ(temporaryLeftovers(), Strings{});
}

TEST_F(RecapAgentsTest, ClaudeRefusesApiBillingAndUnknownEfforts) {
  plainSession();
  fake("auth", R"({"loggedIn": true, "authMethod": "claude.ai", "apiProvider": "firstParty"})");
  const auto refused =
      recap({"latest", "--provider", "claude", "--json"}, {{"ANTHROPIC_API_KEY", "sk-test"}});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(calls(), 1);  // "auth status" is never asked
  EXPECT_EQ(refused.events(),
            (std::vector<Json>{{{"event", "claude_unavailable"},
                                {"executablePath", "claude from PATH"},
                                {"version", "2.1.0 (Claude Code)"},
                                {"loginStatus", ""},
                                {"message",
                                 "ANTHROPIC_API_KEY is set. Claude Code would use API billing instead of "
                                 "the Claude subscription, so Murmelvane will not run Claude Code."}}}));

  const auto effort = recap({"latest", "--provider", "claude", "--claude-effort", "minimal", "--json"});
  EXPECT_EQ(effort.status, 1);
  EXPECT_EQ(effort.json(),
            (Json{{"error",
                   "Invalid Claude Code effort: minimal. Use 'low', 'medium', 'high', 'xhigh', or 'max'."}}));
  EXPECT_EQ(calls(), 5);  // readiness twice, no recap run
}

TEST_F(RecapAgentsTest, AntigravityRecapWithAFailedCleanUp) {
  const fs::path folder = plainSession();
  home_.writeFile(".local/bin/agy", kFakeAgy);
  fs::permissions(home_.path() / ".local/bin/agy", fs::perms::owner_all);

  const auto result =
      recap({"latest", "--provider", "antigravity", "--antigravity-model", "gemini-x", "--json"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.eventNames(), (Strings{"summarize_start", "antigravity_cleanup_failed"}));
  EXPECT_EQ(Text::trim(recorded("clean-calls")), "0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_NE(recorded("run-args").find("--model=gemini-x"), std::string::npos);
  EXPECT_EQ(testing::readFile(folder / "recap.md"), "## Recap\n### A\n- done\n");
  const Json ai = platform::JsonFile::readValue(folder / "metadata.json")["ai"];
  EXPECT_EQ(ai["provider"], "antigravity");
  EXPECT_EQ(ai["model"], "gemini-x");
  EXPECT_EQ(ai["promptTokens"], 120);
  EXPECT_EQ(ai["responseTokens"], 35);
  EXPECT_EQ(ai["totalTokens"], 155);
  EXPECT_FALSE(ai.contains("reasoningEffort"));
  EXPECT_EQ(result.json()["provider"], "antigravity");
}

TEST_F(RecapAgentsTest, AntigravityMissing) {
  plainSession();
  const auto json =
      recap({"latest", "--provider", "antigravity", "--antigravity-path", "/nonexistent/agy", "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out, "");
  ASSERT_EQ(json.eventNames(), Strings{"antigravity_unavailable"});
  EXPECT_EQ((*json.event("antigravity_unavailable"))["executablePath"], "agy from PATH");

  const auto human = recap({"latest", "--provider", "antigravity"});
  EXPECT_EQ(human.status, 1);
  const Strings shown = lines(human.out);
  ASSERT_GE(shown.size(), 9u);
  EXPECT_EQ(shown[1], "  Antigravity was selected, but it is not ready.");
  EXPECT_EQ(shown[3], "  Executable: agy from PATH");
  EXPECT_EQ(shown[5], "  Sign in: agy (once, interactively)");
  EXPECT_EQ(shown[7], "  Or use recommended Codex: murmelvane recap latest --provider codex");
}

// A shell's every kind of secret in the tool's environment: each agent child gets only its own
// sign-in's, and a failing one that prints its environment shows no secret in the tool's error
// line or in codex.log.
TEST_F(RecapAgentsTest, EveryAgentGetsOnlyItsOwnKeyAndAFailingOnePrintsNoSecret) {
  plainSession();
  scripts_.add("codex", testing::environmentPrintingAgent("codex", R"SH(case "$1" in
  --version) echo "codex-cli 0.99.0"; exit 0 ;;
  login) echo "Logged in using ChatGPT"; exit 0 ;;
esac
)SH"));
  scripts_.add("claude", testing::environmentPrintingAgent("claude", R"SH(case "$1" in
  --version) echo "2.1.0 (Claude Code)"; exit 0 ;;
  auth) echo '{"loggedIn": true, "authMethod": "claude.ai", "apiProvider": "firstParty"}'; exit 0 ;;
esac
)SH"));
  home_.writeFile(".local/bin/agy", testing::environmentPrintingAgent("agy", R"SH(case "$1" in
  --version) echo "agy 1.4.2"; exit 0 ;;
  models) printf 'gemini-x\tGemini X\n'; exit 0 ;;
  conversations) exit 0 ;;
esac
)SH"));
  fs::permissions(home_.path() / ".local/bin/agy", fs::perms::owner_all);
  auto planted = testing::PlantedEnvironment::asMap();

  const auto codex = recap({"latest", "--provider", "codex"}, planted);
  EXPECT_EQ(codex.status, 1);
  EXPECT_EQ(testing::plantedSecretsIn(codex.out + codex.err), Strings{}) << codex.err;
  const std::string log = testing::readFile(home_.path() / ".local/state/Murmelvane/codex.log");
  EXPECT_NE(log.find("MURMELVANE_UNRELATED=planted-unrelated"), std::string::npos) << "the environment was printed";
  EXPECT_EQ(testing::plantedSecretsIn(log), Strings{}) << log;
  const auto agy = recap({"latest", "--provider", "antigravity", "--antigravity-model", "gemini-x"}, planted);
  EXPECT_EQ(agy.status, 1);
  EXPECT_EQ(testing::plantedSecretsIn(agy.out + agy.err), Strings{}) << agy.err;
  // Claude Code is refused while an Anthropic key is set: that one is left out for it.
  planted.erase("ANTHROPIC_API_KEY");
  const auto claude = recap({"latest", "--provider", "claude"}, planted);
  EXPECT_EQ(claude.status, 1);
  EXPECT_EQ(testing::plantedSecretsIn(claude.out + claude.err), Strings{}) << claude.err;

  const std::vector<std::pair<std::string, std::set<std::string>>> own = {
      {"codex", {"OPENAI_API_KEY", "CODEX_API_KEY"}}, {"claude", {"CLAUDE_CODE_OAUTH_TOKEN"}}, {"agy", {}}};
  for (const auto& [name, keys] : own) EXPECT_EQ(testing::recordedAgentFaults(fake_, name, keys), Strings{});
}

// codex.log planted as a link to a file elsewhere, or as a FIFO nobody reads: the failure is
// reported without a log, the file elsewhere stays as it was, and nothing waits.
TEST_F(RecapAgentsTest, TheFailureLogIsNeverWrittenThroughALinkOrIntoAFifo) {
  plainSession();
  fake("fail", "");
  const fs::path log = home_.path() / ".local/state/Murmelvane/codex.log";
  fs::create_directories(log.parent_path());
  const fs::path elsewhere = home_.path() / "elsewhere.txt";
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a link");
    fs::remove(log);
    testing::writeFile(elsewhere, "kept");
    if (fifo) {
      ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    } else {
      fs::create_symlink(elsewhere, log);
    }
    const auto failed = recap({"latest", "--provider", "codex"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(lastLine(failed.err), "Error: AI provider error: Codex: Codex exited with status 2.");
    EXPECT_EQ(testing::readFile(elsewhere), "kept");
    EXPECT_EQ(fs::symlink_status(log).type(), fifo ? fs::file_type::fifo : fs::file_type::symlink);
  }
}

}  // namespace
}  // namespace murmelvane::cli::recaptest
