// The tool runner: failure messages, runs with standard output and standard error kept apart,
// the help probe over candidates (with the trust checks), and probes of the real tool.
// label: integration
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tool/MurmelvaneCLIRunner.h"
#include "app/tool/RecapCLIExport.h"
#include "murmelvane/Version.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

// Writes an executable script (mode 0755) into the folder.
fs::path script(const fs::path& folder, const std::string& name, const std::string& body) {
  const fs::path path = folder / name;
  writeFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

// A tool whose "<subcommand> --help" prints the given help text.
std::string helpScript(const std::string& subcommand, const std::string& help) {
  return "if [ \"$1\" = \"" + subcommand + "\" ] && [ \"$2\" = \"--help\" ]; then\n  cat <<'HELP'\n" + help +
         "\nHELP\n  exit 0\nfi\nexit 64\n";
}

TEST(MurmelvaneCLIRunnerTest, ErrorMessageFromOutput) {
  struct Case {
    std::string output;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {" \n\t\n", ""},
      {"  {\"error\": \"Session not found: /x\"}\n", "Session not found: /x"},
      {"{\"error\": 3}", "{\"error\": 3}"},
      {"{\"path\": \"/x\"}", "{\"path\": \"/x\"}"},
      {"\x1b[31mError:\x1b[0m no \x1b[1;33mrecap\x1b[m\n", "Error: no recap"},
      {"\x1b[2Jnot a colour", "\x1b[2Jnot a colour"},
      {"plain failure\n", "plain failure"},
  };
  for (const Case& c : cases) EXPECT_EQ(MurmelvaneCLIRunner::errorMessage(c.output), c.message) << c.output;
}

TEST(MurmelvaneCLIRunnerTest, RunKeepsTheStreamsApartAndPassesTheStatus) {
  platform::TempDir folder;
  const fs::path tool = script(folder.path(), "murmelvane",
                               "echo 'progress: reading transcript' >&2\n"
                               "printf '%s' '{\"error\":\"No sessions found\"}'\n"
                               "echo \"args: $*\" >&2\n"
                               "exit 1\n");
  const MurmelvaneCLIRunner::Result result =
      MurmelvaneCLIRunner::run(tool, {"recap", "a folder with spaces", "--json"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.standardOutput, "{\"error\":\"No sessions found\"}");
  EXPECT_EQ(result.standardError, "progress: reading transcript\nargs: recap a folder with spaces --json\n");
  // The JSON answer is found although standard error has noise around it.
  EXPECT_EQ(MurmelvaneCLIRunner::errorMessage(result), "No sessions found");
}

TEST(MurmelvaneCLIRunnerTest, FailureMessageFallsBackToBothStreams) {
  platform::TempDir folder;
  const fs::path onlyStderr = script(folder.path(), "a", "echo '\033[31mError:\033[0m boom' >&2\nexit 2\n");
  const fs::path both =
      script(folder.path(), "b", "echo 'partial output'\necho 'then it failed' >&2\nexit 3\n");
  const fs::path silent = script(folder.path(), "c", "exit 4\n");

  EXPECT_EQ(MurmelvaneCLIRunner::errorMessage(MurmelvaneCLIRunner::run(onlyStderr, {})), "Error: boom");
  EXPECT_EQ(MurmelvaneCLIRunner::errorMessage(MurmelvaneCLIRunner::run(both, {})),
            "partial output\nthen it failed");
  const auto result = MurmelvaneCLIRunner::run(silent, {});
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(MurmelvaneCLIRunner::errorMessage(result), "");
}

TEST(MurmelvaneCLIRunnerTest, ProgressEventsBeforeAnErrorAreNotTheMessage) {
  // A --json run that failed after its progress events: the entry's "Error: " line is the message.
  platform::TempDir folder;
  const fs::path tool = script(folder.path(), "murmelvane",
                               "echo '{\"event\":\"recap_start\",\"provider\":\"gemini\"}' >&2\n"
                               "echo '{\"event\":\"estimate\",\"seconds\":12}' >&2\n"
                               "echo 'Error: Gemini API error (400): API key not valid' >&2\n"
                               "exit 1\n");
  EXPECT_EQ(MurmelvaneCLIRunner::errorMessage(MurmelvaneCLIRunner::run(tool, {"recap", "x", "--json"})),
            "Error: Gemini API error (400): API key not valid");
}

TEST(MurmelvaneCLIRunnerTest, LaunchFailureIsStatus127WithTheReason) {
  platform::TempDir folder;
  const auto missing = MurmelvaneCLIRunner::run(folder.path() / "no-such-tool", {"--help"});
  EXPECT_EQ(missing.status, 127);
  EXPECT_EQ(missing.standardOutput, "");
  EXPECT_FALSE(missing.standardError.empty());
  EXPECT_EQ(MurmelvaneCLIRunner::errorMessage(missing), missing.standardError);
}

TEST(MurmelvaneCLIRunnerTest, OutputThatIsNotUtf8ReadsAsEmptyAndLargeOutputDoesNotBlock) {
  platform::TempDir folder;
  const fs::path binary = script(folder.path(), "binary", "printf '\\377\\376 not text'\necho ok >&2\n");
  const auto result = MurmelvaneCLIRunner::run(binary, {});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.standardError, "ok\n");

  // Far more than a pipe holds, on both streams at once.
  const fs::path chatty = script(folder.path(), "chatty",
                                 "head -c 3000000 /dev/zero | tr '\\0' a\n"
                                 "head -c 3000000 /dev/zero | tr '\\0' b >&2\n");
  const auto large = MurmelvaneCLIRunner::run(chatty, {});
  EXPECT_EQ(large.status, 0);
  EXPECT_EQ(large.standardOutput.size(), 3000000u);
  EXPECT_EQ(large.standardError.size(), 3000000u);
}

TEST(MurmelvaneCLIRunnerTest, LocateBinaryTakesTheFirstCandidateWhoseHelpOffersEveryFlag) {
  platform::TempDir folder;
  const std::string goodHelp =
      "USAGE: murmelvane recap <session> [--if-stale] [--json]\n"
      "  --provider <provider>   Recap provider: auto, codex, claude, antigravity, or gemini.";
  const fs::path notExecutable = folder.path() / "plain-file";
  writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
  const fs::path failing = script(folder.path(), "failing", "echo '--if-stale antigravity'\nexit 1\n");
  const fs::path older =
      script(folder.path(), "older", helpScript("recap", "USAGE: murmelvane recap <session> [--json]"));
  const fs::path noAntigravity =
      script(folder.path(), "no-antigravity", helpScript("recap", "USAGE: murmelvane recap [--if-stale]"));
  const fs::path good = script(folder.path(), "good", helpScript("recap", goodHelp));
  const fs::path alsoGood = script(folder.path(), "also-good", helpScript("recap", goodHelp));
  const fs::path folderCandidate = folder.path() / "a-folder";
  fs::create_directories(folderCandidate);

  const std::vector<fs::path> candidates = {folder.path() / "missing",
                                            notExecutable,
                                            folderCandidate,
                                            failing,
                                            older,
                                            noAntigravity,
                                            good,
                                            alsoGood};
  EXPECT_EQ(MurmelvaneCLIRunner::locateBinary("recap", {"--if-stale"}, candidates), noAntigravity);
  EXPECT_EQ(MurmelvaneCLIRunner::locateBinary("recap", {"--if-stale", "antigravity"}, candidates), good);
  EXPECT_EQ(MurmelvaneCLIRunner::locateBinary("recap", {}, candidates), older);
  EXPECT_EQ(MurmelvaneCLIRunner::locateBinary("export", {}, candidates), std::nullopt);
  EXPECT_EQ(MurmelvaneCLIRunner::locateBinary("recap", {"--if-stale"}, {}), std::nullopt);
}

TEST(MurmelvaneCLIRunnerTest, CandidatesOthersCouldHaveReplacedAreSkipped) {
  platform::TempDir folder;
  const std::string help =
      "USAGE: murmelvane export <session>\n  --format <format>  Export format: pdf or docx";
  const fs::path groupWritable = script(folder.path(), "group-writable", helpScript("export", help));
  ::chmod(groupWritable.c_str(), 0775);
  const fs::path worldWritable = script(folder.path(), "world-writable", helpScript("export", help));
  ::chmod(worldWritable.c_str(), 0757);
  const fs::path trusted = script(folder.path(), "trusted", helpScript("export", help));
  const fs::path linkToTrusted = folder.path() / "link-to-trusted";
  fs::create_symlink(trusted, linkToTrusted);
  const fs::path linkToWritable = folder.path() / "link-to-writable";
  fs::create_symlink(groupWritable, linkToWritable);

  EXPECT_FALSE(MurmelvaneCLIRunner::isTrustedExecutable(groupWritable));
  EXPECT_FALSE(MurmelvaneCLIRunner::isTrustedExecutable(worldWritable));
  EXPECT_FALSE(MurmelvaneCLIRunner::isTrustedExecutable(linkToWritable));
  EXPECT_TRUE(MurmelvaneCLIRunner::isTrustedExecutable(trusted));
  EXPECT_TRUE(MurmelvaneCLIRunner::isTrustedExecutable(linkToTrusted));
  EXPECT_EQ(
      MurmelvaneCLIRunner::locateBinary(
          "export", {"--format"}, {groupWritable, worldWritable, linkToWritable, linkToTrusted, trusted}),
      linkToTrusted);

  // Owned by someone else (needs the right to give a file away).
  const fs::path foreign = script(folder.path(), "foreign", helpScript("export", help));
  const uid_t other = ::geteuid() == 0 ? 65534 : ::geteuid();
  if (::geteuid() != 0 || ::chown(foreign.c_str(), other, static_cast<gid_t>(-1)) != 0) {
    GTEST_SKIP() << "cannot give a file to another user here";
  }
  ::chmod(foreign.c_str(), 0755);
  EXPECT_FALSE(MurmelvaneCLIRunner::isTrustedExecutable(foreign));
  EXPECT_EQ(MurmelvaneCLIRunner::locateBinary("export", {"--format"}, {foreign, trusted}), trusted);
}

TEST(MurmelvaneCLIRunnerTest, CandidatesAreTheBundledToolTheWrapperAndThisBuildsTool) {
  const std::vector<fs::path> candidates = MurmelvaneCLIRunner::candidateBinaries();
  const fs::path wrapper = "/usr/local/bin/murmelvane";
  const fs::path buildTool = (fs::path(build::binaryDir) / "src/cli/murmelvane-cli").lexically_normal();
  const auto position = [&](const fs::path& path) {
    return std::find(candidates.begin(), candidates.end(), path);
  };

  ASSERT_NE(position(wrapper), candidates.end());
  for (const fs::path& candidate : candidates) {
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), candidate), 1) << candidate;
    EXPECT_EQ(candidate, candidate.lexically_normal());
  }
  const bool hasInstalledTool =
      std::any_of(candidates.begin(), candidates.end(), [](const fs::path& candidate) {
        return candidate.string().ends_with("/libexec/murmelvane/murmelvane-cli");
      });
  EXPECT_TRUE(hasInstalledTool);
  if (build::sourceTreeBuild) {
    ASSERT_NE(position(buildTool), candidates.end());
    EXPECT_GT(position(buildTool), position(wrapper));
  } else {
    EXPECT_EQ(position(buildTool), candidates.end());
  }
}

TEST(MurmelvaneCLIRunnerTest, RealToolAnswersItsVersionAndHelpProbes) {
  const fs::path tool = MURMELVANE_CLI_PATH;
  const auto version = MurmelvaneCLIRunner::run(tool, {"--version"});
  EXPECT_EQ(version.status, 0) << version.standardError;
  EXPECT_TRUE(version.standardOutput.starts_with(build::version)) << version.standardOutput;

  EXPECT_EQ(MurmelvaneCLIRunner::locateBinary("recap", {"--if-stale", "antigravity"}, {tool}), tool);
  EXPECT_EQ(MurmelvaneCLIRunner::locateBinary("export", recapExportRequiredHelpTexts(), {tool}), tool);
  EXPECT_EQ(MurmelvaneCLIRunner::locateBinary("recap", {"--no-such-flag"}, {tool}), std::nullopt);
}

}  // namespace
}  // namespace murmelvane::app
