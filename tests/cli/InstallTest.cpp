// label: integration
// shares: install-manifest
// The README's install step into a temporary prefix: the tool lands on the PATH as `murmelvane`,
// the application beside it, the application's copy of the tool and the network helper in libexec,
// the tray's symbolic icons in the icon theme, the launcher entry (which a session whose PATH lacks
// the prefix loads) as the handler of the application's links, and each reads the resources
// installed with it rather than the source tree's; the uninstall step then leaves nothing, and no
// handler.
// The build folder's own manifest (the README's uninstall reads it) is never written: the install
// names its component, whose manifest is a file of its own, removed afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "cli/recap/RecapToolSupport.h"
#include "murmelvane/Version.h"

namespace murmelvane::cli::recaptest {
namespace {

// The build's install manifest, which each install writes: gone at the end of the test that made it.
struct RemoveManifest {
  fs::path path;
  ~RemoveManifest() {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
};

class InstallTest : public RecapToolTest {
 protected:
  ToolRun runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                     std::chrono::seconds timeout = std::chrono::seconds(120),
                     const std::map<std::string, std::string>& adjusted = {}) {
    platform::ProcessOptions options;
    options.executable = program;
    options.arguments = arguments;
    auto environment = platform::Process::currentEnvironment();
    environment.erase("DBUS_SESSION_BUS_ADDRESS");
    environment.erase("DESTDIR");
    for (const auto& [name, value] : adjusted) environment[name] = value;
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

  // The install and the uninstall see the person's configuration in a folder of the test's own:
  // the install writes its default handler there.
  ToolRun cmake(const std::vector<std::string>& arguments) {
    return runProgram("/usr/bin/cmake", arguments, std::chrono::seconds(600),
                      {{"XDG_CONFIG_HOME", config_.string()}});
  }
  // GLib's view of the installed entries from a desktop session whose data folder is the prefix's
  // share and whose PATH lacks the prefix, as the first login after the install has it.
  ToolRun desktopSession(const std::vector<std::string>& arguments) {
    fs::create_directories(noSystemEntries_);
    // On the test's own bus, where the launch announces what it started.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return runProgram("/usr/bin/gio", arguments, std::chrono::seconds(120),
                      {{"DBUS_SESSION_BUS_ADDRESS", bus != nullptr ? bus : ""},
                       {"XDG_CONFIG_HOME", config_.string()},
                       {"XDG_DATA_HOME", (prefix_ / "share").string()},
                       {"XDG_DATA_DIRS", noSystemEntries_.string()},
                       {"PATH", "/usr/bin:/bin"},
                       {"LC_ALL", "C"},
                       {"LANGUAGE", ""}});
  }
  static std::string handlerOf(const std::string& gioMime) {
    for (const auto& line : platform::Text::split(gioMime, "\n")) {
      if (!line.starts_with("Default application for ")) continue;
      const auto colon = line.rfind(": ");
      return colon == std::string::npos ? std::string() : line.substr(colon + 2);
    }
    return {};
  }

  const fs::path prefix_ = home_.path() / "prefix with space";
  const fs::path config_ = home_.path() / "own config";
  const fs::path noSystemEntries_ = home_.path() / "no system entries";
};

TEST_F(InstallTest, InstalledProgramsRunAndReadTheirOwnResourcesAndUninstallLeavesNothing) {
  const fs::path binary = MURMELVANE_BINARY_DIR;
  const fs::path usersManifest = binary / "install_manifest.txt";
  const fs::path manifest = binary / "install_manifest_Unspecified.txt";
  std::error_code ignored;
  const auto usersManifestTime = fs::last_write_time(usersManifest, ignored);
  const RemoveManifest removeManifest{manifest};
  // The person's own defaults, which the install and the uninstall leave as they were.
  const std::string theirDefaults =
      "[Default Applications]\nx-scheme-handler/mailto=their-mail.desktop\n\n"
      "[Added Associations]\ntext/plain=their-editor.desktop;\n";
  testing::writeFile(config_ / "mimeapps.list", theirDefaults);
  const auto install =
      cmake({"--install", binary.string(), "--component", "Unspecified", "--prefix", prefix_.string()});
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

  // The launcher entry names the installed application by its full path (quoted: the prefix holds
  // a space), so a session whose PATH lacks the prefix loads it, and it is both the registered and
  // the default handler of the application's links.
  const fs::path app = prefix_ / "bin/murmelvane-app";
  const std::string entry = testing::readFile(prefix_ / "share/applications/murmelvane-app.desktop");
  EXPECT_NE(entry.find("\nExec=\"" + app.string() + "\" %u\n"), std::string::npos) << entry;
  // The desktops' own checker takes the entry as installed, every key in it known to it.
  const auto validated = runProgram("/usr/bin/desktop-file-validate",
                                    {(prefix_ / "share/applications/murmelvane-app.desktop").string()});
  EXPECT_EQ(validated.status, 0) << validated.out << validated.err;
  EXPECT_EQ(validated.out.find("error:"), std::string::npos) << validated.out;
  EXPECT_NE(testing::readFile(prefix_ / "share/applications/mimeinfo.cache")
                .find("\nx-scheme-handler/murmelvane.murmelvane=murmelvane-app.desktop;\n"),
            std::string::npos);
  const std::string defaults = testing::readFile(config_ / "mimeapps.list");
  EXPECT_NE(defaults.find("\nx-scheme-handler/murmelvane.murmelvane=murmelvane-app.desktop\n"),
            std::string::npos)
      << defaults;
  for (const char* theirs :
       {"x-scheme-handler/mailto=their-mail.desktop\n", "text/plain=their-editor.desktop;\n"})
    EXPECT_NE(defaults.find(theirs), std::string::npos) << defaults;
  const auto handlers = desktopSession({"mime", "x-scheme-handler/murmelvane.murmelvane"});
  ASSERT_EQ(handlers.status, 0) << handlers.err;
  EXPECT_EQ(handlerOf(handlers.out), "murmelvane-app.desktop") << handlers.out;
  EXPECT_NE(handlers.out.find("Registered applications:\n\tmurmelvane-app.desktop\n"), std::string::npos)
      << handlers.out;
  // A link opened in that session starts the program at the installed path with the link. What
  // runs there is a stand-in that writes down how it was started: the application itself would
  // open its windows in the test session.
  const fs::path started = home_.path() / "started by the link";
  testing::writeFile(app, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" + started.string() +
                              ".part\" && mv \"" + started.string() + ".part\" \"" + started.string() +
                              "\"\n");
  fs::permissions(app, fs::perms::owner_all);
  const auto opened = desktopSession({"open", "murmelvane.murmelvane://recaps"});
  EXPECT_EQ(opened.status, 0) << opened.err;
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(started); }));
  EXPECT_EQ(testing::readFile(started), app.string() + "\nmurmelvane.murmelvane://recaps\n");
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
      cmake({"-DMANIFEST=" + manifest.string(), "-P", (binary / "cmake_uninstall.cmake").string()});
  ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(prefix_)) left.push_back(fs::relative(entry.path(), prefix_));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"bin", "bin/their-own-script"}));
  EXPECT_EQ(fs::last_write_time(usersManifest, ignored), usersManifestTime);
#ifdef MURMELVANE_APP_PATH
  // Nor is anything the handler of the links any more; the person's own defaults stay.
  const std::string defaultsLeft = testing::readFile(config_ / "mimeapps.list");
  EXPECT_EQ(defaultsLeft.find("murmelvane"), std::string::npos) << defaultsLeft;
  for (const char* theirs :
       {"x-scheme-handler/mailto=their-mail.desktop\n", "text/plain=their-editor.desktop;\n"})
    EXPECT_NE(defaultsLeft.find(theirs), std::string::npos) << defaultsLeft;
  const auto handlersLeft = desktopSession({"mime", "x-scheme-handler/murmelvane.murmelvane"});
  EXPECT_EQ(handlersLeft.out.find("murmelvane-app.desktop"), std::string::npos) << handlersLeft.out;
#endif
}

#ifdef MURMELVANE_APP_PATH
// Where the person had no list of default applications, the install's xdg-mime makes one for the
// links' handler; the uninstall takes that list away with the rest instead of leaving its headers.
TEST_F(InstallTest, TheUninstallRemovesTheListOfDefaultsTheInstallMade) {
  const fs::path binary = MURMELVANE_BINARY_DIR;
  const fs::path manifest = binary / "install_manifest_Unspecified.txt";
  const RemoveManifest removeManifest{manifest};
  ASSERT_FALSE(fs::exists(config_ / "mimeapps.list"));
  const auto install =
      cmake({"--install", binary.string(), "--component", "Unspecified", "--prefix", prefix_.string()});
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  ASSERT_NE(testing::readFile(config_ / "mimeapps.list").find("murmelvane-app.desktop"), std::string::npos);

  const auto uninstall =
      cmake({"-DMANIFEST=" + manifest.string(), "-P", (binary / "cmake_uninstall.cmake").string()});
  ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
  EXPECT_FALSE(fs::exists(config_ / "mimeapps.list")) << testing::readFile(config_ / "mimeapps.list");
}
#endif

}  // namespace
}  // namespace murmelvane::cli::recaptest
