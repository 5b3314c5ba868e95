// label: integration
// Every kind of child the application starts, read from the child's own /proc/PID/environ while
// this process holds a shell's every kind of secret: the desktop's programs (a folder or a page
// opened, the desktop's settings, the browser) and the user's alarm hook, automation script and
// login shell get the session's variables without a secret; the tool, the application's other
// half, gets everything. The agents and the network helper are read in their own tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/alarms/RecordingAlarmHook.h"
#include "app/automations/LocalAutomationRunner.h"
#include "app/calendar/BrowserLauncher.h"
#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/kit/FileManagerReveal.h"
#include "app/permissions/PermissionsManager.h"
#include "app/shell/UpdateChecker.h"
#include "app/shell/UpdateLog.h"
#include "app/tool/MurmelvaneCLIInstallStatus.h"
#include "app/tool/MurmelvaneCLIRunner.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "support/PlantedSecrets.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class ChildEnvironmentsTest : public ::testing::Test {
 protected:
  ChildEnvironmentsTest() {
    testing::ensureCoreApplication();
    fs::create_directories(dumps_);
    for (const char* program : {"xdg-open", "gnome-control-center"})
      scripts_.add(program, testing::environDumpScript(dumps_ / program));
  }

  // The environment the stand-in `name` was started with, once it has written it down; the note
  // is taken away for the next start.
  std::map<std::string, std::string> started(const std::string& name) {
    const fs::path dump = dumps_ / name;
    if (!testing::eventually([&dump] { return fs::exists(dump); })) {
      ADD_FAILURE() << name << " was never started";
      return {};
    }
    auto seen = testing::environFrom(testing::readFile(dump));
    fs::remove(dump);
    return seen;
  }

  static std::set<std::string> everySecret() {
    std::set<std::string> names;
    for (const auto& variable : testing::plantedSecrets()) names.insert(variable.name);
    return names;
  }

  testing::TemporaryHome home_;
  testing::PlantedEnvironment planted_;
  testing::ScriptsOnPath scripts_;
  fs::path dumps_ = home_.path() / "dumps";
};

TEST_F(ChildEnvironmentsTest, TheDesktopsProgramsGetTheSessionWithoutItsSecrets) {
  AppDiagnosticsLogger diagnostics(home_.path() / "logs", AppDiagnosticsLogger::defaultMaxFileBytes);
  const auto update =
      UpdateChecker::applicationOptions(std::make_shared<UpdateLog>(home_.path() / "logs"), diagnostics);

  struct Start {
    std::string what;
    std::string program;
    std::function<void()> start;
  };
  const std::vector<Start> starts = {
      {"a folder shown in the file manager", "xdg-open",
       [this] { EXPECT_TRUE(FileManagerReveal::open(home_.path())); }},
      {"the update's download page", "xdg-open",
       [&update] { update.openURL("https://example.test/download"); }},
      {"the desktop's privacy settings", "gnome-control-center",
       [] { EXPECT_TRUE(PermissionsManager::startControlCenter("privacy")); }},
      {"a meeting link in the browser", "xdg-open",
       [] { EXPECT_TRUE(BrowserLauncher::system().openWithDefaultHandler("https://example.test/meet")); }},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    start.start();
    EXPECT_EQ(testing::environmentFaults(started(start.program)), Strings{});
  }
}

TEST_F(ChildEnvironmentsTest, TheUsersHookScriptAndShellGetTheSessionWithoutItsSecrets) {
  const RecordingAlarmHook::Invocation alarm{
      "raised",       "microphoneStalled",
      "critical",     "Your microphone stopped",
      "No audio",     *platform::Dates::parseISO8601("2024-05-06T14:03:27.512Z"),
      "/data/session"};
  const auto hook = RecordingAlarmHook::execute("cat /proc/$$/environ > '" + (dumps_ / "hook.part").string() +
                                                    "' && mv '" + (dumps_ / "hook.part").string() + "' '" +
                                                    (dumps_ / "hook").string() + "'",
                                                alarm, 30);
  EXPECT_FALSE(hook.failed()) << hook.summaryWithOutput();
  auto seen = started("hook");
  EXPECT_EQ(testing::environmentFaults(seen), Strings{});
  EXPECT_EQ(seen["MURMELVANE_ALARM_CODE"], "microphoneStalled");

  const fs::path data = home_.path() / "data";
  const fs::path session = data / "2025/03/04/10-11-12";
  fs::create_directories(session);
  home_.writeFile(".config/murmelvane-app/settings.json",
                  platform::Json{{"dataDirectory", data.string()}}.dump());
  const fs::path script = scripts_.add("after-recap.sh", testing::environDumpScript(dumps_ / "script"));
  LocalAutomationSettings settings;
  settings.isEnabled = true;
  settings.timeoutSeconds = 60;
  settings.defaultScriptPath = script.string();
  const auto run = LocalAutomationRunner::run(settings, session, data);
  ASSERT_TRUE(run);
  seen = started("script");
  EXPECT_EQ(testing::environmentFaults(seen), Strings{});
  EXPECT_EQ(seen["MURMELVANE_SESSION_DIR"], session.string());

  // The login shell asked where the command is, and the tool asked for its version, which, as the
  // application's other half, gets everything.
  const fs::path tool =
      scripts_.add("murmelvane-cli", testing::environDumpScript(dumps_ / "tool", "echo 1.15.0\n"));
  MurmelvaneCLIInstallStatus::Environment probes;
  probes.bundledCandidates = {tool};
  probes.managedPath = home_.path() / "bin" / "murmelvane";
  probes.shellLookup = {"/bin/sh", "-c",
                        "cat /proc/$$/environ > '" + (dumps_ / "shell").string() + "'; echo not-a-path"};
  probes.writableWithoutPrivileges = [](const fs::path&) { return true; };
  const auto status = MurmelvaneCLIInstallStatus::current(probes);
  EXPECT_EQ(status.bundledVersion, "1.15.0");
  EXPECT_EQ(testing::environmentFaults(started("shell")), Strings{});
  EXPECT_EQ(testing::environmentFaults(started("tool"), everySecret()), Strings{});
}

}  // namespace
}  // namespace murmelvane::app
