// label: integration
// The README's install step into a temporary prefix: the tool lands on the PATH as `murmelvane`,
// the application beside it, the application's copy of the tool and the network helper in libexec,
// the tray's symbolic icons in the icon theme, and each reads the resources installed with it rather than the source tree's; the uninstall step
// then leaves nothing.
// The build folder's own manifest (the README's uninstall reads it) is never written: the install
// names its component, whose manifest is a file of its own, removed afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "cli/recap/RecapToolSupport.h"
#include "murmelvane/Version.h"

namespace murmelvane::cli::recaptest {
namespace {

class InstallTest : public RecapToolTest {
 protected:
  ToolRun runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                     std::chrono::seconds timeout = std::chrono::seconds(120)) {
    platform::ProcessOptions options;
    options.executable = program;
    options.arguments = arguments;
    auto environment = platform::Process::currentEnvironment();
    environment.erase("DBUS_SESSION_BUS_ADDRESS");
    options.environment = environment;
    options.workingDirectory = home_.path();
    options.timeout = timeout;
    const auto result = platform::Process::run(options);
    return {result.exitStatus, result.standardOutput, result.standardError};
  }

  static bool isExecutable(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) != 0;
  }

  const fs::path prefix_ = home_.path() / "prefix with space";
};

TEST_F(InstallTest, InstalledProgramsRunAndReadTheirOwnResourcesAndUninstallLeavesNothing) {
  const fs::path binary = MURMELVANE_BINARY_DIR;
  const fs::path usersManifest = binary / "install_manifest.txt";
  const fs::path manifest = binary / "install_manifest_Unspecified.txt";
  std::error_code ignored;
  const auto usersManifestTime = fs::last_write_time(usersManifest, ignored);
  struct RemoveManifest {
    fs::path path;
    ~RemoveManifest() {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  } removeManifest{manifest};
  const auto install = runProgram("/usr/bin/cmake",
                                  {"--install", binary.string(), "--component", "Unspecified", "--prefix", prefix_.string()},
                                  std::chrono::seconds(600));
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  ASSERT_TRUE(fs::is_regular_file(manifest));
  EXPECT_EQ(fs::last_write_time(usersManifest, ignored), usersManifestTime);

  const fs::path tool = prefix_ / "bin/murmelvane";
  ASSERT_TRUE(isExecutable(tool));
  EXPECT_FALSE(fs::exists(prefix_ / "bin/murmelvane-cli"));
  // Both programs send their requests through the network helper, found from their own folder.
  EXPECT_TRUE(isExecutable(prefix_ / "libexec/murmelvane/murmelvane-http"));
  for (const char* resource : {"models.json", "prompts.json", "whisper-models.json", "diarization/parameters.json",
                               "icons/waveform.svg"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/murmelvane" / resource)) << resource;
  }
#ifdef MURMELVANE_APP_PATH
  EXPECT_TRUE(isExecutable(prefix_ / "bin/murmelvane-app"));
  // The tray's own artwork among the desktop theme's symbolic icons, under the names the tray item
  // gives the panel.
  for (const char* icon : {"murmelvane-waveform-symbolic.svg", "murmelvane-waveform-circle-fill-symbolic.svg"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/icons/hicolor/symbolic/apps" / icon)) << icon;
  }
  // The application's copy of the tool is the installed tool itself.
  const fs::path bundled = prefix_ / "libexec/murmelvane/murmelvane-cli";
  ASSERT_TRUE(isExecutable(bundled));
  EXPECT_EQ(fs::canonical(bundled), fs::canonical(tool));
  const auto bundledVersion = runProgram(bundled, {"--version"});
  EXPECT_EQ(bundledVersion.status, 0) << bundledVersion.err;
  EXPECT_EQ(bundledVersion.out, std::string(build::version) + "\n");
#endif

  const auto version = runProgram(tool, {"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string(build::version) + "\n");

  // The printed prompt of the brief template comes from the installed prompts.json: marked there,
  // the mark shows; with the installed resources gone, the tool does not fall back on the checkout.
  session("2026/03/18/10-14-43", {{"transcript.md", fixture("transcript.md")}, {"recording.m4a", "m4a"}});
  const fs::path prompts = prefix_ / "share/murmelvane/prompts.json";
  Json stock = platform::JsonFile::parse(testing::readFile(prompts));
  ASSERT_TRUE(stock.is_object());
  stock["brief"] = "INSTALLED-BRIEF-MARK";
  testing::writeFile(prompts, stock.dump());
  const auto printed = runProgram(tool, {"recap", "latest", "--print-prompt", "--template", "brief"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_NE(printed.out.find("INSTALLED-BRIEF-MARK"), std::string::npos) << printed.out;

  fs::remove_all(prefix_ / "share/murmelvane");
  const auto without = runProgram(tool, {"recap", "latest", "--print-prompt", "--template", "brief"});
  const Json sourceStock = platform::JsonFile::parse(
      testing::readFile(std::string(MURMELVANE_SOURCE_DIR) + "/resources/prompts.json"));
  ASSERT_TRUE(sourceStock.contains("brief"));
  std::string sourceBriefLine;  // a line of the checkout's brief template that no placeholder changes
  for (const auto& line : platform::Text::split(sourceStock["brief"].get<std::string>(), "\n")) {
    if (line.size() > 20 && line.find('{') == std::string::npos) {
      sourceBriefLine = line;
      break;
    }
  }
  ASSERT_FALSE(sourceBriefLine.empty());
  const auto fromBuildTree = run({"recap", "latest", "--print-prompt", "--template", "brief"});
  EXPECT_NE(fromBuildTree.out.find(sourceBriefLine), std::string::npos) << fromBuildTree.out;
  EXPECT_EQ(without.out.find(sourceBriefLine), std::string::npos) << without.out;

  // Uninstalling removes every file, the link and every folder the install made; a file of the
  // person's own beside ours stays, with its folder.
  const fs::path own = prefix_ / "bin/their-own-script";
  testing::writeFile(own, "#!/bin/sh\n");
  const auto uninstall =
      runProgram("/usr/bin/cmake", {"-DMANIFEST=" + manifest.string(), "-P", (binary / "cmake_uninstall.cmake").string()});
  ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(prefix_)) left.push_back(fs::relative(entry.path(), prefix_));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"bin", "bin/their-own-script"}));
  EXPECT_EQ(fs::last_write_time(usersManifest, ignored), usersManifestTime);
}

}  // namespace
}  // namespace murmelvane::cli::recaptest
