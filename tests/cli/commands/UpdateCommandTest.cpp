// The update command run as the built tool: inside an installed application, from its build folder,
// installed from source, as a Homebrew copy with a fake brew on the search path and with no brew at
// all; and the report of a finished upgrade.
// label: integration
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commands/UpdateCommand.h"
#include "murmelvane/Version.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;

class UpdateCommandTest : public ::testing::Test {
 protected:
  // Linuxbrew's prefix is one without brew: a Linuxbrew installed on this machine does not answer.
  platform::ProcessResult runUpdate(const fs::path& tool = MURMELVANE_CLI_PATH) {
    testing::ToolOptions options;
    options.executable = tool;
    options.environment["HOMEBREW_PREFIX"] = (home_.path() / "linuxbrew").string();
    return testing::runTool({"update"}, options);
  }
  // A copy of the built tool at `program`, with the module it runs `update` in beside it (where the
  // program looks first).
  static void copyTool(const fs::path& program) {
    fs::create_directories(program.parent_path());
    fs::copy_file(MURMELVANE_CLI_PATH, program);
    const fs::path module = fs::path(MURMELVANE_CLI_PATH).parent_path() / "murmelvane-tool.so";
    fs::copy_file(module, program.parent_path() / module.filename());
  }
  // A brew that records its arguments and answers as told.
  void addBrew(const std::string& output, int status) {
    scripts_.add("brew", "#!/bin/sh\necho \"$@\" > '" + marker_.string() + "'\necho '" + output + "'\nexit " +
                             std::to_string(status) + "\n");
  }

  testing::TemporaryHome home_;
  testing::ScriptsOnPath scripts_{true};
  fs::path marker_ = home_.path() / "brew-ran";
};

TEST_F(UpdateCommandTest, InstalledApplicationOnlyGetsTheNotice) {
  addBrew("should not run", 0);
  const fs::path installed = home_.path() / "opt/murmelvane/libexec/murmelvane/murmelvane-cli";
  copyTool(installed);
  const auto result = runUpdate(installed);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput,
            std::string("Murmelvane CLI v") + build::version + " is managed by the Murmelvane app.\n" +
                "Use Murmelvane → Settings → Advanced → Check for Updates to update the app and bundled CLI "
                "together.\n");
  EXPECT_FALSE(fs::exists(marker_));
}

TEST_F(UpdateCommandTest, SourceBuildSaysWhereItCameFromAndFails) {
  addBrew("should not run", 0);
  const std::string sources = fs::path(MURMELVANE_SOURCE_DIR).lexically_normal().string();
  const std::string buildFolder = fs::path(MURMELVANE_BINARY_DIR).lexically_normal().string();

  auto result = runUpdate();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardOutput,
            std::string("murmelvane v") + build::version + " runs from its build folder " + buildFolder +
                " and cannot update itself.\nTo update it, bring the sources in " + sources +
                " up to date (git pull in a clone), then run there:\n  scripts/setup\n");

  // Installed into a prefix (a space in it: the command line quotes it).
  const fs::path installed = home_.path() / "my prefix/bin/murmelvane";
  copyTool(installed);
  result = runUpdate(installed);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardOutput,
            std::string("murmelvane v") + build::version + " was installed at " + installed.string() +
                " from the sources in " + sources +
                " and cannot update itself.\nTo update it, bring those sources up to date (git pull in a "
                "clone), then run there:\n  scripts/setup\n  cmake --install " +
                UpdateCommand::shellWord(buildFolder) + " --prefix '" + (home_.path() / "my prefix").string() +
                "'\n");
  EXPECT_FALSE(fs::exists(marker_));
}

TEST_F(UpdateCommandTest, HomebrewCopyRunsBrewWithTheFormula) {
  const fs::path cellar = home_.path() / "linuxbrew/Cellar/murmelvane/1.15.0/bin/murmelvane";
  copyTool(cellar);

  addBrew("==> Upgrading quillhaven/tap/murmelvane", 0);
  auto result = runUpdate(cellar);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput,
            "Checking for updates...\nTrying alternative brew path...\nUpdated successfully!\n");
  EXPECT_EQ(testing::readFile(marker_), "upgrade quillhaven/tap/murmelvane\n");

  // A failed upgrade is a failure.
  addBrew("Error: no such formula", 1);
  result = runUpdate(cellar);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardOutput,
            "Checking for updates...\nTrying alternative brew path...\nUpdate failed. Run manually:\n"
            "  brew upgrade quillhaven/tap/murmelvane\n");

  fs::remove(scripts_.folder() / "brew");
  result = runUpdate(cellar);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardOutput,
            "Checking for updates...\nTrying alternative brew path...\nHomebrew not found. Run manually:\n"
            "  brew upgrade quillhaven/tap/murmelvane\n");
}

TEST_F(UpdateCommandTest, LinuxbrewUnderItsPrefixComesFirst) {
  const fs::path cellar = home_.path() / "linuxbrew/Cellar/murmelvane/1.15.0/bin/murmelvane";
  copyTool(cellar);
  addBrew("should not run", 0);
  const fs::path linuxbrew = home_.path() / "linuxbrew/bin/brew";
  testing::writeFile(linuxbrew, "#!/bin/sh\necho \"$@\" > '" + marker_.string() +
                                    "'\necho '==> Upgrading quillhaven/tap/murmelvane'\n");
  fs::permissions(linuxbrew, fs::perms::owner_all);
  const auto result = runUpdate(cellar);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput,
            "Checking for updates...\nUpdated successfully!\n==> Upgrading quillhaven/tap/murmelvane\n");
  EXPECT_EQ(testing::readFile(marker_), "upgrade quillhaven/tap/murmelvane\n");
}

TEST(UpdateReportTest, ReportsTheOutcomeOfAnUpgrade) {
  testing::ScopedEnvironment noColor("NO_COLOR", "1");
  using Lines = std::vector<std::string>;
  EXPECT_EQ(UpdateCommand::upgradeReport(0, "Warning: quillhaven/tap/murmelvane 1.15.0 already installed\n"),
            (Lines{std::string("Already up to date (v") + build::version + ")"}));
  EXPECT_EQ(UpdateCommand::upgradeReport(0, "murmelvane is up-to-date"),
            (Lines{std::string("Already up to date (v") + build::version + ")"}));
  EXPECT_EQ(UpdateCommand::upgradeReport(0, "\n==> Upgrading murmelvane 1.14.0 -> 1.15.1\n"),
            (Lines{"Updated successfully!", "==> Upgrading murmelvane 1.14.0 -> 1.15.1"}));
  EXPECT_EQ(UpdateCommand::upgradeReport(0, ""), (Lines{"Updated successfully!", ""}));
  EXPECT_EQ(UpdateCommand::upgradeReport(1, "  Error: permission denied\n"),
            (Lines{"brew upgrade returned status 1", "Error: permission denied"}));
  EXPECT_EQ(UpdateCommand::upgradeReport(1, "already installed"),
            (Lines{"brew upgrade returned status 1", "already installed"}));
  EXPECT_EQ(UpdateCommand::upgradeReport(2, ""), (Lines{"brew upgrade returned status 2"}));
}

TEST(UpdateReportTest, InstalledApplicationPaths) {
  EXPECT_TRUE(
      UpdateCommand::isInstalledAppPath({"murmelvane-cli", "/usr/libexec/murmelvane/murmelvane-cli"}));
  EXPECT_TRUE(UpdateCommand::isInstalledAppPath({"/opt/m/libexec/murmelvane/murmelvane-cli", ""}));
  EXPECT_FALSE(
      UpdateCommand::isInstalledAppPath({"/usr/local/bin/murmelvane", "/work/build/src/cli/murmelvane-cli"}));
  EXPECT_FALSE(UpdateCommand::isInstalledAppPath({}));
  EXPECT_TRUE(UpdateCommand::isHomebrewPath("/home/linuxbrew/.linuxbrew/Cellar/murmelvane/1.15.0/bin/murmelvane"));
  EXPECT_FALSE(UpdateCommand::isHomebrewPath("/home/me/.local/bin/murmelvane"));
  EXPECT_EQ(UpdateCommand::shellWord("/home/me/.local"), "/home/me/.local");
  EXPECT_EQ(UpdateCommand::shellWord("/home/me/my prefix"), "'/home/me/my prefix'");
  EXPECT_EQ(UpdateCommand::shellWord("it's"), "'it'\\''s'");
  EXPECT_EQ(UpdateCommand::shellWord(""), "''");
}

}  // namespace
}  // namespace murmelvane::cli
