// The tool's front door in process: the help layout, the root's texts, the failure conventions of
// the entry, the stand-ins for commands not built yet, and the styles.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/Entry.h"
#include "cli/HelpFormatter.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "murmelvane/Version.h"
#include "platform/Error.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

using testing::ScopedEnvironment;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome runCaptured(CLI::App& root, std::vector<std::string> arguments) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Outcome outcome;
  outcome.status = run(root, std::move(arguments));
  outcome.out = ::testing::internal::GetCapturedStdout();
  outcome.err = ::testing::internal::GetCapturedStderr();
  return outcome;
}

// A small tree shaped like the real commands, so the layout rules are seen on known options.
struct DemoTree {
  DemoTree() {
    root.formatter(std::make_shared<HelpFormatter>());
    root.set_help_flag("-h,--help", "Show help information.");
    exportCommand = root.add_subcommand("export", "Export a session recap to PDF or DOCX");
    exportCommand->add_option("session", session, "Session path, 'latest', or a date")->required();
    exportCommand->add_option("-f,--format", format, "Export format: pdf or docx")->default_str("pdf");
    exportCommand->add_option("-o,--output", output, "Output file path")->type_name("<output-path>");
    exportCommand->add_option(
        "--provider", provider,
        "Recap provider: auto, codex, claude, antigravity, or gemini. Default: auto uses Codex "
        "when ready (recommended) and falls back to Gemini.");
    exportCommand->add_option("--tag", tags, "Tag to add (repeatable)");
    exportCommand->add_flag("--json", json, "Output as JSON");
    exportCommand->callback([this] {
      if (session == "fail") {
        throw Error("Demo", 3, "Session not found: fail");
      }
      if (session == "quiet") {
        throw CommandFailure{4};
      }
      std::cout << "exported " << session << "\n";
    });
    group = root.add_subcommand("drive", "Inspect and retry Google Drive uploads");
    group->add_subcommand("status", "Show Drive upload state");
    root.require_subcommand(0, 1);
  }

  CLI::App root{"Root abstract", "murmelvane"};
  CLI::App* exportCommand = nullptr;
  CLI::App* group = nullptr;
  std::string session, format = "pdf", output, provider;
  std::vector<std::string> tags;
  bool json = false;
};

TEST(EntryTest, HelpOfACommandWithOptions) {
  DemoTree tree;
  const std::string expected =
      "OVERVIEW: Export a session recap to PDF or DOCX\n"
      "\n"
      "USAGE: murmelvane export <session> [--format <format>] [--output <output-path>] [--provider "
      "<provider>] "
      "[--tag <tag> ...] [--json]\n"
      "\n"
      "ARGUMENTS:\n"
      "  <session>               Session path, 'latest', or a date\n"
      "\n"
      "OPTIONS:\n"
      "  -f, --format <format>   Export format: pdf or docx (default: pdf)\n"
      "  -o, --output <output-path>\n"
      "                          Output file path\n"
      "  --provider <provider>   Recap provider: auto, codex, claude, antigravity, or gemini. Default: auto "
      "uses "
      "Codex when ready (recommended) and falls back to Gemini.\n"
      "  --tag <tag> ...         Tag to add (repeatable)\n"
      "  --json                  Output as JSON\n"
      "  -h, --help              Show help information.\n";
  EXPECT_EQ(tree.exportCommand->help(), expected);

  const auto viaFlag = runCaptured(tree.root, {"export", "--help"});
  EXPECT_EQ(viaFlag.status, 0);
  EXPECT_EQ(viaFlag.out, expected);
  DemoTree again;
  const auto viaHelpWord = runCaptured(again.root, {"help", "export"});
  EXPECT_EQ(viaHelpWord.status, 0);
  EXPECT_EQ(viaHelpWord.out, expected);
}

TEST(EntryTest, HelpOfACommandGroup) {
  DemoTree tree;
  EXPECT_EQ(tree.group->help(),
            "OVERVIEW: Inspect and retry Google Drive uploads\n"
            "\n"
            "USAGE: murmelvane drive <subcommand>\n"
            "\n"
            "OPTIONS:\n"
            "  -h, --help              Show help information.\n"
            "\n"
            "SUBCOMMANDS:\n"
            "  status                  Show Drive upload state\n"
            "\n"
            "  See 'murmelvane help drive <subcommand>' for detailed help.\n");
}

TEST(EntryTest, FailureConventions) {
  {
    DemoTree tree;
    const auto outcome = runCaptured(tree.root, {"export", "latest", "--format", "docx"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "exported latest\n");
    EXPECT_EQ(outcome.err, "");
  }
  {
    DemoTree tree;
    const auto outcome = runCaptured(tree.root, {"export", "fail"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "Error: Session not found: fail\n");
  }
  {
    DemoTree tree;
    // An error that leaves a command has no JSON form, also under --json: scripts read the
    // status and standard error, and standard output keeps only what the command printed.
    const auto outcome = runCaptured(tree.root, {"export", "fail", "--json"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "Error: Session not found: fail\n");
  }
  {
    DemoTree tree;
    const auto outcome = runCaptured(tree.root, {"export", "quiet", "--json"});
    EXPECT_EQ(outcome.status, 4) << "a command that reported its own failure keeps its code";
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
  }
  {
    DemoTree tree;
    const auto outcome = runCaptured(tree.root, {"export"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with("Error: ")) << outcome.err;
    EXPECT_NE(outcome.err.find("\nUsage: murmelvane export <session> [--format <format>]"), std::string::npos)
        << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with("\n  See 'murmelvane export --help' for more information.\n"))
        << outcome.err;
  }
  {
    DemoTree tree;
    const auto outcome = runCaptured(tree.root, {"export", "x", "--nope"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("--nope"), std::string::npos) << outcome.err;
  }
}

TEST(EntryTest, RootHelpAndVersion) {
  const auto root = makeRootCommand();
  const std::string help = root->help();
  EXPECT_TRUE(help.starts_with(
      "OVERVIEW: CLI for the Murmelvane App — manage recordings, transcripts, recaps, and tags\n"
      "\n"
      "Records meetings, transcribes locally with Whisper, and generates recaps.\n"
      "Config: ~/.config/murmelvane-app/settings.json (dataDirectory, folders)\n"))
      << help;
  // The discussion's agent notes, with the two items about Claude Code and the shared models, and
  // no install step for live transcription.
  EXPECT_NE(
      help.find(
          "  - recap/summarize defaults to provider=auto: Codex when ready (recommended), Gemini fallback\n"
          "  - recap --provider claude uses Claude Code, signed in with your Claude subscription only\n"
          "  - recap --provider antigravity uses"),
      std::string::npos);
  EXPECT_NE(
      help.find("  - rename asks Codex for a title, else Gemini (GEMINI_API_KEY or the key set in the app),\n"
                "    else takes a line of the recap\n"
                "  - transcribe shares the Whisper models that the Murmelvane app downloaded\n"
                "  - live transcribes with the same shared Whisper models (nothing extra to install)\n"
                "\n"
                "USAGE: murmelvane <subcommand>\n"
                "\n"
                "OPTIONS:\n"
                "  --version               Show the version.\n"
                "  -h, --help              Show help information.\n"
                "\n"
                "SUBCOMMANDS:\n"
                "  status                  "),
      std::string::npos)
      << help;
  EXPECT_EQ(help.find("mlx"), std::string::npos);
  EXPECT_TRUE(help.ends_with("\n  See 'murmelvane help <subcommand>' for detailed help.\n")) << help;

  // The 17 commands in their fixed order, the recap command with its alias.
  const std::vector<std::string> order = {"status", "record",   "live",   "import", "transcribe", "recap",
                                          "export", "list",     "info",   "tag",    "config",     "rename",
                                          "drive",  "calendar", "people", "watch",  "update"};
  std::vector<std::string> names;
  for (const auto* command : root->get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(command->get_name());
  }
  EXPECT_EQ(names, order);
  EXPECT_NE(help.find("\n  recap, summarize        Generate or save a recap for a session."),
            std::string::npos);
  std::size_t last = 0;
  for (const auto& name : order) {
    const auto at = help.find("\n  " + name + (name == "recap" ? ", summarize " : " "), last);
    ASSERT_NE(at, std::string::npos) << name;
    last = at;
  }

  auto fresh = makeRootCommand();
  const auto version = runCaptured(*fresh, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string(build::version) + "\n");
}

// What the help says of --json holds for the tree itself: every command but update takes it, a group
// on each of its own commands; update, which takes none, says it cannot update this copy.
TEST(EntryTest, TheHelpsWordsOnJsonAndUpdateHoldForTheCommands) {
  auto root = makeRootCommand();
  const std::string help = root->help();
  EXPECT_NE(help.find("  - All commands but update support --json for machine-readable output\n"),
            std::string::npos);
  const auto takesJson = [](const CLI::App& command) {
    return command.get_option_no_throw("--json") != nullptr;
  };
  for (const auto* command : root->get_subcommands([](const CLI::App*) { return true; })) {
    const auto own = command->get_subcommands([](const CLI::App*) { return true; });
    if (command->get_name() == "update") {
      EXPECT_FALSE(takesJson(*command));
      EXPECT_EQ(command->get_description(),
                "Say how to update murmelvane CLI (a copy installed with brew is upgraded)");
    } else if (own.empty()) {
      EXPECT_TRUE(takesJson(*command)) << command->get_name();
    } else {
      for (const auto* sub : own)
        EXPECT_TRUE(takesJson(*sub)) << command->get_name() << " " << sub->get_name();
    }
  }
}

// Points standard output at a pseudo-terminal (or a pipe) while the probe runs.
template <typename Probe>
auto withStandardOutputOn(int descriptor, Probe probe) {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(descriptor, STDOUT_FILENO);
  auto result = probe();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return result;
}

TEST(EntryTest, StylesOnlyOnATerminalWithoutNoColor) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);

  auto allStyles = [] {
    return Style::reset() + Style::bold() + Style::dim() + Style::red() + Style::green() + Style::yellow() +
           Style::cyan() + Style::white();
  };
  const std::string expected = "\x1b[0m\x1b[1m\x1b[2m\x1b[31m\x1b[32m\x1b[33m\x1b[36m\x1b[37m";
  {
    ScopedEnvironment noColor("NO_COLOR", std::nullopt);
    EXPECT_EQ(withStandardOutputOn(terminal, allStyles), expected);
    EXPECT_EQ(withStandardOutputOn(pipeEnds[1], allStyles), "") << "redirected output has no escape bytes";
  }
  for (const char* value : {"", "1", "false"}) {
    ScopedEnvironment noColor("NO_COLOR", std::string(value));
    EXPECT_EQ(withStandardOutputOn(terminal, allStyles), "") << "NO_COLOR=" << value;
  }
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  ::close(terminal);
  ::close(master);
}

}  // namespace
}  // namespace murmelvane::cli
