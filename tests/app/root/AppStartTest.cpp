// Starting the application headless: it builds and starts its engine, announces its start, and
// SIGTERM ends it cleanly.
// label: ui
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>
#include <filesystem>

#include "core/speakers/MeetTalkingClassConfig.h"
#include "murmelvane/Version.h"
#include "platform/Process.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;

TEST(AppStartTest, StartsHeadlessAndStopsCleanlyOnTerminate) {
  testing::TemporaryHome home;
  testing::ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");
  // The engine's launch asks the update host for the call window's markers: a loopback one here,
  // whose list is kept (an invalid name dropped) and said in the log.
  testing::FakeHttpServer updates;
  updates.on("GET", MeetTalkingClassConfig::configPath,
             testing::FakeResponse::json(200, R"({"meetTalkingClasses":["Qx7yZ"," ab-9_c ","no way"]})"));
  testing::ScopedEnvironment updateHost(MeetTalkingClassConfig::baseURLVariable, updates.baseURL());
  const std::string startLine = std::string("[App] Murmelvane ") + build::version + " started\n";
  const std::string refreshLine = "[CallSpeaker] Refreshed remote Meet classes: Qx7yZ,ab-9_c\n";

  std::stop_source terminate;
  std::string seen;
  platform::ProcessOptions options;
  options.executable = MURMELVANE_APP_PATH;
  // Once the start line and the markers' line are out, a stop makes Process send SIGTERM to the
  // application.
  options.onStderr = [&](std::string_view chunk) {
    seen.append(chunk);
    if (seen.find(startLine) != std::string::npos && seen.find(refreshLine) != std::string::npos)
      terminate.request_stop();
  };
  // Guards only: a start line that never comes, or a SIGTERM that is ignored, ends in a failure
  // below instead of a hanging test.
  options.timeout = 60s;
  options.terminationGrace = 10s;

  const auto result = platform::Process::run(options, terminate.get_token());

  ASSERT_FALSE(result.timedOut) << "no start line; stderr:\n" << result.standardError;
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.terminatingSignal, std::nullopt) << "did not exit on SIGTERM; stderr:\n"
                                                    << result.standardError;
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_NE(result.standardError.find(startLine), std::string::npos) << result.standardError;
  EXPECT_NE(result.standardError.find(refreshLine), std::string::npos) << result.standardError;
}

// Without a display Qt would abort (status 134) advising a reinstall: the application says what it
// needs and ends with status 1 instead.
TEST(AppStartTest, WithoutADisplayItSaysSoAndEndsWithStatusOne) {
  testing::TemporaryHome home;
  testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", home.path().string());
  testing::ScopedEnvironment platform("QT_QPA_PLATFORM", std::nullopt);
  testing::ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
  for (const std::optional<std::string>& display : {std::optional<std::string>(), std::optional<std::string>(":4999")}) {
    testing::ScopedEnvironment x11("DISPLAY", display);
    platform::ProcessOptions options;
    options.executable = MURMELVANE_APP_PATH;
    options.timeout = 60s;
    const auto result = platform::Process::run(options);
    EXPECT_EQ(result.terminatingSignal, std::nullopt) << result.standardError;
    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    EXPECT_NE(result.standardError.find("Murmelvane needs an X11 or Wayland display"), std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find(display ? "DISPLAY :4999 does not answer" : "DISPLAY is not set"),
              std::string::npos)
        << result.standardError;
    EXPECT_EQ(result.standardError.find("Reinstalling"), std::string::npos) << result.standardError;
  }
}

// --help and --version answer and end as a Linux program does: without a display, without
// looking for (or becoming) the running copy and without making a single file.
TEST(AppStartTest, HelpAndVersionAnswerWithoutStarting) {
  testing::TemporaryHome home;
  testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", home.path().string());
  testing::ScopedEnvironment platform("QT_QPA_PLATFORM", std::nullopt);
  testing::ScopedEnvironment x11("DISPLAY", std::nullopt);
  testing::ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
  struct Case {
    std::vector<std::string> arguments;
    std::string firstLine;
  };
  const std::vector<Case> cases = {
      {{"--help"}, "Usage: murmelvane-app [URL...]"},
      {{"-h"}, "Usage: murmelvane-app [URL...]"},
      {{"--version"}, std::string("murmelvane-app ") + build::version},
      {{"murmelvane.murmelvane://x", "--version", "--help"}, std::string("murmelvane-app ") + build::version},
  };
  for (const Case& c : cases) {
    platform::ProcessOptions options;
    options.executable = MURMELVANE_APP_PATH;
    options.arguments = c.arguments;
    options.timeout = 60s;
    const auto result = platform::Process::run(options);
    EXPECT_EQ(result.exitStatus, 0) << c.arguments.front() << ": " << result.standardError;
    EXPECT_EQ(result.standardOutput.substr(0, result.standardOutput.find('\n')), c.firstLine);
    EXPECT_EQ(result.standardError, "") << c.arguments.front();
  }
  platform::ProcessOptions helpOptions;
  helpOptions.executable = MURMELVANE_APP_PATH;
  helpOptions.arguments = {"--help"};
  const auto help = platform::Process::run(helpOptions);
  EXPECT_NE(help.standardOutput.find("--version      Show the version and exit."), std::string::npos)
      << help.standardOutput;
  // Nothing was made: no settings folder, no instance lock, no log.
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) made.push_back(entry.path().string());
  EXPECT_EQ(made, std::vector<std::string>{}) << "the answer touched the home folder";

  // Anything else still starts the application (here it stops at the missing display).
  platform::ProcessOptions start;
  start.executable = MURMELVANE_APP_PATH;
  start.arguments = {"--", "--help"};
  start.timeout = 60s;
  const auto started = platform::Process::run(start);
  EXPECT_EQ(started.exitStatus, 1) << started.standardOutput;
  EXPECT_NE(started.standardError.find("needs an X11 or Wayland display"), std::string::npos);
}

// A mistyped option is an error with the usage and status 2, before anything starts; Qt's own
// options (which Qt reads from the same command line) and URLs still start the application.
TEST(AppStartTest, AnUnknownOptionIsAnErrorWithTheUsage) {
  testing::TemporaryHome home;
  testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", home.path().string());
  testing::ScopedEnvironment platform("QT_QPA_PLATFORM", std::nullopt);
  testing::ScopedEnvironment x11("DISPLAY", std::nullopt);
  testing::ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
  const auto run = [](const std::vector<std::string>& arguments) {
    platform::ProcessOptions options;
    options.executable = MURMELVANE_APP_PATH;
    options.arguments = arguments;
    options.timeout = 60s;
    return platform::Process::run(options);
  };
  struct Refused {
    std::vector<std::string> arguments;
    std::string option;
  };
  for (const Refused& c : std::vector<Refused>{{{"--bogus"}, "--bogus"},
                                               {{"--verison"}, "--verison"},
                                               {{"-x"}, "-x"},
                                               {{"murmelvane.murmelvane://x", "--bogus", "--help"}, "--bogus"},
                                               {{"-style", "Fusion", "--platfrom", "xcb"}, "--platfrom"}}) {
    const auto result = run(c.arguments);
    EXPECT_EQ(result.exitStatus, 2) << c.option << ": " << result.standardError;
    EXPECT_EQ(result.standardOutput, "") << c.option;
    EXPECT_EQ(result.standardError.substr(0, result.standardError.find('\n')),
              "murmelvane-app: unknown option '" + c.option + "'");
    EXPECT_NE(result.standardError.find("\nUsage: murmelvane-app [URL...]\n"), std::string::npos)
        << result.standardError;
  }
  // Nothing was made.
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));

  // Qt's options, with one dash or two and a value apart or after "=", a URL, and what follows "--"
  // go on to the start (which stops here at the missing display).
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"-reverse"},
                                             {"--style", "Fusion"},
                                             {"-style=Fusion", "-qmljsdebugger=port:3768"},
                                             {"-name", "--bogus"},
                                             {"murmelvane.murmelvane://oauth2callback"},
                                             {"--", "--bogus"}}) {
    const auto result = run(arguments);
    EXPECT_EQ(result.exitStatus, 1) << arguments.front() << ": " << result.standardError;
    EXPECT_NE(result.standardError.find("needs an X11 or Wayland display"), std::string::npos)
        << arguments.front() << ": " << result.standardError;
  }
}

}  // namespace
}  // namespace murmelvane::app
