// The config command run as the built tool in a temporary home: the report, setting the data
// directory, keeping other settings and broken files, the Gemini key in a keyring of the test's own
// (a locked one in a private session too), the key from standard input or a prompt, and the failure
// forms. The keyring is the test's own: the cases write the programs' own items, the legacy one
// among them, and an application another test starts on the shared keyring moves a legacy item it
// finds into the current service, over what the tool has just written there.
// label: integration
// program: private-keyring
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/KeychainReader.h"
#include "core/session/KeyringNames.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/PrivateKeyring.h"
#include "support/TestEnvironment.h"
#include "support/TestKeyring.h"
#include "support/ToolRun.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;

const bool configPrivateKeyring = testing::runInPrivateKeyring();

class ConfigCommandTest : public ::testing::Test {
 protected:
  ConfigCommandTest() { fs::create_directories(work_); }

  // Runs the tool; without `keyring` it sees no Secret Service, so the key always reads as unset.
  platform::ProcessResult run(std::vector<std::string> arguments, bool keyring = false,
                              std::optional<std::string> input = std::nullopt) {
    arguments.insert(arguments.begin(), "config");
    testing::ToolOptions options;
    options.workingDirectory = work_;
    options.environment["GEMINI_API_KEY"] = std::nullopt;
    if (!keyring) options.environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home_.path() / "no-bus").string();
    for (const auto& [name, value] : extraEnvironment_) options.environment[name] = value;
    options.input = std::move(input);
    return testing::runTool(std::move(arguments), options);
  }
  // Only in a throwaway keyring: never write or delete a developer's real key.
  static bool testKeyring() {
    return std::getenv("MURMELVANE_TEST_KEYRING_PASSWORD") != nullptr &&
           platform::Keychain::system().read(KeyringNames::currentService, "probe").status !=
               platform::KeychainStatus::noService;
  }
  Json runJson(std::vector<std::string> arguments, bool keyring = false) {
    arguments.push_back("--json");
    const auto result = run(std::move(arguments), keyring);
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    return Json::parse(result.standardOutput);
  }

  fs::path settingsPath() const { return home_.path() / ".config/murmelvane-app/settings.json"; }
  void writeSettings(const std::string& text) const { testing::writeFile(settingsPath(), text); }
  Json settings() const { return Json::parse(testing::readFile(settingsPath())); }
  std::string defaultDataDirectory() const { return (home_.path() / "Documents/Murmelvane-App").string(); }

  testing::TemporaryHome home_;
  fs::path work_ = home_.path() / "work";
  std::map<std::string, std::string> extraEnvironment_;
};

TEST_F(ConfigCommandTest, ReportWithoutSettingsFile) {
  const auto result = run({});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardOutput,
            "\n"
            "  Config file:     " +
                settingsPath().string() +
                " (will be created when you change a setting)\n"
                "  Data directory:  " +
                defaultDataDirectory() +
                " (default)\n"
                "  Active folder:   Main Folder\n"
                "  Gemini key:      not set\n"
                "\n"
                "  Recordings will be saved to " +
                defaultDataDirectory() +
                "/YYYY/MM/DD/HH-mm-ss/\n"
                "  Change with: murmelvane config --data-dir /path/to/folder\n"
                "\n");
  EXPECT_FALSE(fs::exists(settingsPath()));

  const Json json = runJson({});
  EXPECT_EQ(json, (Json{{"configFile", settingsPath().string()},
                        {"dataDirectory", defaultDataDirectory()},
                        {"dataDirectoryIsDefault", true},
                        {"activeFolder", ""},
                        {"activeFolderName", "Main Folder"},
                        {"folders", Json::array()},
                        {"recordingsPathPattern", defaultDataDirectory() + "/YYYY/MM/DD/HH-mm-ss/"},
                        {"geminiApiKeyConfigured", false}}));
}

TEST_F(ConfigCommandTest, DataDirWithTildeIsExpandedCreatedAndStored) {
  const fs::path expected = home_.path() / "Meetings/Notes";
  const auto result = run({"--data-dir", "~/Meetings/Notes"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_EQ(settings(), (Json{{"dataDirectory", expected.string()}}));
  EXPECT_EQ(result.standardOutput,
            "\n"
            "  Config updated\n"
            "\n"
            "  Config file:     " +
                settingsPath().string() +
                "\n"
                "  Data directory:  " +
                expected.string() +
                "\n"
                "  Active folder:   Main Folder\n"
                "  Gemini key:      not set\n"
                "\n");

  const Json json = runJson({"--data-dir", "~"});
  EXPECT_EQ(json["updated"], true);
  EXPECT_EQ(json["dataDirectory"], home_.path().string());
  EXPECT_EQ(json["dataDirectoryIsDefault"], false);
}

TEST_F(ConfigCommandTest, RelativeDataDirJoinsTheWorkingFolderAsWritten) {
  const Json json = runJson({"--data-dir", "../shared/recordings"});
  const std::string expected = work_.string() + "/../shared/recordings";
  EXPECT_EQ(json["dataDirectory"], expected);
  EXPECT_EQ(settings()["dataDirectory"], expected);
  EXPECT_TRUE(fs::is_directory(home_.path() / "shared/recordings"));
}

TEST_F(ConfigCommandTest, OtherSettingsAndFoldersAreKept) {
  const Json before = Json::parse(R"({
    "categories": [{"slug": "client-work", "name": "Client Work", "color": "blue"}, {"slug": "team", "name": "Team"}],
    "activeCategory": "client-work",
    "cloudSync": {"enabled": true, "provider": "drive"},
    "dataDirectory": "/old/place"
  })");
  writeSettings(before.dump());
  const fs::path target = home_.path() / "New Place";
  const Json json = runJson({"--data-dir", target.string()});

  Json expected = before;
  expected["dataDirectory"] = target.string();
  EXPECT_EQ(settings(), expected);
  EXPECT_EQ(json["activeFolder"], "client-work");
  EXPECT_EQ(json["activeFolderName"], "Client Work");
  EXPECT_EQ(json["folders"], Json::parse(R"([{"slug": "client-work", "name": "Client Work"},
                                              {"slug": "team", "name": "Team"}])"));
  EXPECT_EQ(json["recordingsPathPattern"], target.string() + "/client-work/YYYY/MM/DD/HH-mm-ss/");

  const auto result = run({});
  EXPECT_NE(result.standardOutput.find("\n  Active folder:   Client Work (client-work)\n"
                                       "  Folders:         Client Work (client-work), Team (team)\n"),
            std::string::npos)
      << result.standardOutput;
  EXPECT_NE(
      result.standardOutput.find("Recordings will be saved to " + target.string() + "/client-work/YYYY"),
      std::string::npos);
  EXPECT_EQ(result.standardOutput.find("Change with:"), std::string::npos);
}

TEST_F(ConfigCommandTest, EmptyStoredDataDirectoryIsShownAsEmpty) {
  writeSettings(R"({"dataDirectory": ""})");
  const Json json = runJson({});
  EXPECT_EQ(json["dataDirectory"], "");
  EXPECT_EQ(json["dataDirectoryIsDefault"], false);
  EXPECT_EQ(json["recordingsPathPattern"], "/YYYY/MM/DD/HH-mm-ss/");
  EXPECT_NE(run({}).standardOutput.find("\n  Data directory:  \n"), std::string::npos);
}

TEST_F(ConfigCommandTest, BrokenSettingsFileIsReportedAndLeftAlone) {
  for (const std::string broken : {"{\"dataDirectory\": \"/x\", ", "[\"not\", \"an object\"]"}) {
    SCOPED_TRACE(broken);
    writeSettings(broken);
    const fs::path target = home_.path() / "Elsewhere";

    auto result = run({"--data-dir", target.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.standardOutput.starts_with("  Cannot update settings.json: "))
        << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("left unchanged"), std::string::npos) << result.standardOutput;
    EXPECT_EQ(testing::readFile(settingsPath()), broken);

    result = run({"--data-dir", target.string(), "--json"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.standardOutput.starts_with("{\"error\": \"  Cannot update settings.json: "));
    EXPECT_EQ(Json::parse(result.standardOutput).size(), 1u);
    EXPECT_EQ(testing::readFile(settingsPath()), broken);

    // Only reading: the damage is reported rather than shown as the default folder; nothing written.
    result = run({});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE((result.standardOutput + result.standardError).find("settings.json"), std::string::npos);
    EXPECT_EQ((result.standardOutput + result.standardError).find(defaultDataDirectory()), std::string::npos);
    EXPECT_EQ(testing::readFile(settingsPath()), broken);
  }
}

// A folder list with an element that is not an object reads as no folders at all (the main folder
// is active), while config still shows the settings and list still lists a folder named in the
// date; a change of the file is refused and leaves it as it is.
TEST_F(ConfigCommandTest, ADamagedFolderListReadsAsNoFoldersAndIsRefusedWhenWritten) {
  const fs::path data = home_.path() / "Meetings";
  fs::create_directories(data / "sales/2026/03/18/10-00-00");
  testing::writeFile(data / "sales/2026/03/18/10-00-00/recording.wav", "RIFF");
  const std::string damaged = R"({"dataDirectory": ")" + data.string() +
                              R"(", "categories": [{"slug": 7}, "x", {"slug": "sales", "name": "Sales"}]})";
  writeSettings(damaged);

  auto result = run({"--json"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  const Json shown = Json::parse(result.standardOutput);
  EXPECT_EQ(shown["dataDirectory"], data.string());
  EXPECT_EQ(shown["folders"], Json::array());
  EXPECT_EQ(shown["activeFolder"], "");
  EXPECT_EQ(shown["activeFolderName"], "Main Folder");
  EXPECT_EQ(shown["recordingsPathPattern"], data.string() + "/YYYY/MM/DD/HH-mm-ss/");
  platform::ProcessOptions listing;
  listing.executable = MURMELVANE_CLI_PATH;
  listing.arguments = {"list", "--date", "sales/2026/03/18", "--json"};
  listing.timeout = 60s;
  const auto list = platform::Process::run(listing);
  EXPECT_EQ(list.exitStatus, 0) << list.standardOutput << list.standardError;
  EXPECT_EQ(Json::parse(list.standardOutput).size(), 1u) << list.standardOutput;

  result = run({"--data-dir", (home_.path() / "Elsewhere").string()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(result.standardError.starts_with("Error: settings.json is damaged, so nothing was changed: "))
      << result.standardError;
  EXPECT_EQ(testing::readFile(settingsPath()), damaged);
}

TEST_F(ConfigCommandTest, FailureFormsOnStandardOutput) {
  const fs::path target = home_.path() / "Never Saved";
  auto result = run({"--data-dir", target.string(), "--gemini-api-key", " \n ", "--json"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardOutput, "{\"error\": \"  The Gemini API key is empty.\"}\n");
  EXPECT_EQ(result.standardError, "");
  EXPECT_TRUE(fs::is_directory(target));  // created before the key was looked at
  EXPECT_FALSE(fs::exists(settingsPath()));

  result = run({"--gemini-api-key", ""});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardOutput, "  The Gemini API key is empty.\n");

  // A folder that cannot be made says why.
  const fs::path blocker = home_.path() / "blocker";
  testing::writeFile(blocker, "a file");
  const std::string impossible = (home_.path() / "blocker/inside").string();
  result = run({"--data-dir", impossible});
  EXPECT_EQ(result.exitStatus, 1);
  const std::string why = "  Cannot create directory: " + impossible + " (" + blocker.string() + " is a file, not a folder)";
  EXPECT_EQ(result.standardOutput, why + "\n");
  result = run({"--data-dir", impossible, "--json"});
  EXPECT_EQ(result.standardOutput, "{\"error\": \"" + why + "\"}\n");
  EXPECT_FALSE(fs::exists(settingsPath()));

  // Neither an empty path (which would be the current folder) nor a file is a data directory.
  struct Refused {
    std::string argument;
    std::string message;
  };
  const std::vector<Refused> refused = {
      {"", "  Cannot use an empty path as the data directory. Give the folder to store recordings in."},
      {"  ", "  Cannot use an empty path as the data directory. Give the folder to store recordings in."},
      {blocker.string(), "  Cannot use " + blocker.string() + " as the data directory: it is a file, not a folder."},
  };
  for (const Refused& c : refused) {
    result = run({"--data-dir", c.argument});
    EXPECT_EQ(result.exitStatus, 1) << "'" << c.argument << "'";
    EXPECT_EQ(result.standardOutput, c.message + "\n");
    EXPECT_FALSE(fs::exists(settingsPath())) << "'" << c.argument << "'";
  }
  EXPECT_TRUE(fs::is_empty(work_)) << "nothing was made in the current folder";
}

// The settings file the application and the tool share: one over the shared cap is refused before a
// byte of it is read, and a link that leads nowhere is reported and left as it is.
TEST_F(ConfigCommandTest, AHugeSettingsFileAndADanglingLinkAreRefusedAndLeftAlone) {
  const std::string huge = R"({"dataDirectory": "/srv/meetings", "note": ")" + std::string(33u << 20, 'x') + R"("})";
  writeSettings(huge);
  auto result = run({});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.standardError.find("larger than 32 MiB"), std::string::npos) << result.standardError;
  result = run({"--data-dir", (home_.path() / "Elsewhere").string()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.standardOutput.find("larger than 32 MiB"), std::string::npos) << result.standardOutput;
  EXPECT_EQ(fs::file_size(settingsPath()), huge.size());

  const fs::path gone = home_.path() / "unmounted/settings.json";
  fs::remove(settingsPath());
  fs::create_symlink(gone, settingsPath());
  result = run({"--data-dir", (home_.path() / "Elsewhere").string()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardOutput, "  Cannot update settings.json: it is a link to " + gone.string() +
                                       ", which does not exist. The link was left unchanged.\n");
  result = run({});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.standardError.find("it is a link to " + gone.string() + ", which does not exist"), std::string::npos)
      << result.standardError;
  EXPECT_TRUE(fs::is_symlink(settingsPath()));
  EXPECT_FALSE(fs::exists(gone));
}

TEST_F(ConfigCommandTest, KeyInTheEnvironmentCountsOnlyWhenNotEmpty) {
  extraEnvironment_["GEMINI_API_KEY"] = "";
  EXPECT_EQ(runJson({})["geminiApiKeyConfigured"], false);
  extraEnvironment_["GEMINI_API_KEY"] = "from-environment";
  EXPECT_EQ(runJson({})["geminiApiKeyConfigured"], true);
  EXPECT_NE(run({}).standardOutput.find("  Gemini key:      configured\n"), std::string::npos);
}

TEST_F(ConfigCommandTest, KeyIsSavedToAndRemovedFromTheKeyring) {
  MURMELVANE_NEEDS_SESSION_SERVICE(testKeyring(), "The test keyring");
  auto& keychain = platform::Keychain::system();
  const std::string account = KeyringNames::geminiAPIKey;
  ASSERT_TRUE(keychain.write(KeyringNames::legacyService, account, "old-legacy-key", "test").ok());

  const std::string key = "AIzaTest-" + std::to_string(::getpid());
  auto result = run({"--gemini-api-key", "  " + key + "\n"}, true);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  EXPECT_EQ(result.standardOutput.find(key), std::string::npos) << "the key must never be printed";
  EXPECT_EQ(result.standardError.find(key), std::string::npos);
  // Nothing went into the settings file, and the report does not say it would.
  EXPECT_EQ(result.standardOutput.find("Config updated"), std::string::npos) << result.standardOutput;
  EXPECT_NE(result.standardOutput.find("  Gemini key saved in the keyring\n"), std::string::npos) << result.standardOutput;
  EXPECT_NE(result.standardOutput.find(settingsPath().string() +
                                       " (none yet: the Gemini key is kept in the keyring, not in this file)\n"),
            std::string::npos)
      << result.standardOutput;
  EXPECT_NE(result.standardOutput.find("  Gemini key:      configured\n"), std::string::npos);
  EXPECT_EQ(keychain.read(KeyringNames::currentService, account).secret, key);
  EXPECT_EQ(keychain.read(KeyringNames::legacyService, account).status, platform::KeychainStatus::notFound);
  EXPECT_FALSE(fs::exists(settingsPath()));  // the key never goes into a file
  EXPECT_EQ(runJson({}, true)["geminiApiKeyConfigured"], true);

  ASSERT_TRUE(keychain.write(KeyringNames::legacyService, account, "old-legacy-key", "test").ok());
  const Json json = runJson({"--remove-gemini-api-key"}, true);
  EXPECT_EQ(json["updated"], true);
  EXPECT_EQ(json["geminiApiKeyConfigured"], false);
  for (const auto& service : KeychainReader::services()) {
    EXPECT_EQ(keychain.read(service, account).status, platform::KeychainStatus::notFound) << service;
  }
  // Removing what is not there is fine.
  result = run({"--remove-gemini-api-key"}, true);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.standardOutput.find("  Gemini key removed from the keyring\n"), std::string::npos)
      << result.standardOutput;
}

// The README's way to remove what the programs keep in the keyring, run as it stands there in a
// keyring of its own (it clears a whole schema): every item of theirs goes, under both services, and
// another program's item stays.
TEST_F(ConfigCommandTest, TheReadmesKeyringCommandRemovesEveryItemOfOursAndNoOther) {
  MURMELVANE_NEEDS_SESSION_SERVICE(testKeyring(), "The test keyring");
  std::string command;
  for (const auto& line :
       platform::Text::splitLines(testing::readFile(fs::path(MURMELVANE_SOURCE_DIR) / "README.md")))
    if (line.starts_with("secret-tool clear "))
      command = platform::Text::trim(line.substr(0, line.find('#')));
  ASSERT_FALSE(command.empty()) << "the README names no secret-tool command";

  const std::string steps =
      "printf AIzaTest-readme | \"$0\" config --gemini-api-key - >/dev/null || exit 10\n"
      "printf '[]' | secret-tool store --label=Legacy xdg:schema " +
      std::string(platform::Keychain::schemaName) + " service " + KeyringNames::legacyService +
      " account calendar-google-accounts || exit 11\n"
      "printf theirs | secret-tool store --label=Other xdg:schema org.example.Other service " +
      KeyringNames::currentService + " account gemini-api-key || exit 12\n" + command +
      " || exit 13\n"
      "echo \"left: $(secret-tool search --all xdg:schema " +
      platform::Keychain::schemaName +
      " 2>&1 | grep -c '^label')\"\n"
      "echo \"theirs: $(secret-tool lookup xdg:schema org.example.Other account gemini-api-key)\"\n"
      "\"$0\" config --json\n";
  platform::ProcessOptions options;
  options.executable = "/usr/bin/dbus-run-session";
  options.arguments = {
      "--",  "/bin/sh",          "-c", testing::privateKeyringScript(), "sh", "/bin/sh", "-c",
      steps, MURMELVANE_CLI_PATH};
  auto environment = platform::Process::currentEnvironment();
  environment["HOME"] = home_.path().string();
  environment["XDG_DATA_HOME"] = (home_.path() / ".local/share").string();
  environment["XDG_RUNTIME_DIR"] = (home_.path() / "runtime").string();
  environment.erase("GEMINI_API_KEY");
  environment.erase("GNOME_KEYRING_CONTROL");
  fs::create_directories(home_.path() / "runtime");
  options.environment = environment;
  options.stderrMode = platform::ProcessOptions::Output::mergeIntoStdout;
  options.timeout = testing::patience(60s);
  const auto result = platform::Process::run(options);
  ASSERT_EQ(result.exitStatus, 0) << result.standardOutput;
  EXPECT_NE(result.standardOutput.find("left: 0\n"), std::string::npos) << result.standardOutput;
  EXPECT_NE(result.standardOutput.find("theirs: theirs\n"), std::string::npos) << result.standardOutput;
  EXPECT_NE(result.standardOutput.find("\"geminiApiKeyConfigured\": false"), std::string::npos)
      << result.standardOutput;
}

TEST_F(ConfigCommandTest, KeyFromStandardInputStaysOffTheCommandLine) {
  // Empty or blank input is an empty key, as an empty argument is.
  for (const std::string input : {"", " \n\n"}) {
    const auto result = run({"--gemini-api-key", "-"}, false, input);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput, "  The Gemini API key is empty.\n");
  }

  MURMELVANE_NEEDS_SESSION_SERVICE(testKeyring(), "The test keyring");
  const std::string key = "AIzaStdin-" + std::to_string(::getpid());
  // The first line that is not blank is the key: a password manager may print more after it.
  const auto result = run({"--gemini-api-key", "-", "--json"}, true, "\n  " + key + "  \nlogin: someone\n");
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  EXPECT_EQ(result.standardOutput.find(key), std::string::npos);
  EXPECT_EQ(Json::parse(result.standardOutput)["geminiApiKeyConfigured"], true);
  auto& keychain = platform::Keychain::system();
  EXPECT_EQ(keychain.read(KeyringNames::currentService, KeyringNames::geminiAPIKey).secret, key);
  keychain.remove(KeyringNames::currentService, KeyringNames::geminiAPIKey);
}

TEST_F(ConfigCommandTest, KeyTypedAtATerminalIsNotEchoed) {
  // Drives the tool on a pseudo-terminal: waits for the prompt (shown once echo is off), types
  // the key and prints everything the terminal showed.
  constexpr const char* driver = R"(
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
seen = b''
def read():
    global seen
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        return False
    seen += chunk
    return bool(chunk)
while b'Gemini API key: ' not in seen and read():
    pass
os.write(fd, b'typed-secret-key-77\n')
while read():
    pass
_, status = os.waitpid(pid, 0)
sys.stdout.write(seen.decode('utf-8', 'replace'))
sys.stdout.write('\nstatus=%d\n' % os.waitstatus_to_exitcode(status))
)";
  platform::ProcessOptions options;
  options.executable = "/usr/bin/python3";
  options.arguments = {"-c", driver, MURMELVANE_CLI_PATH, "config", "--gemini-api-key", "-", "--json"};
  auto environment = platform::Process::currentEnvironment();
  environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home_.path() / "no-bus").string();
  options.environment = environment;
  options.timeout = 60s;
  const auto result = platform::Process::run(options);
  ASSERT_FALSE(result.timedOut) << result.standardOutput;
  const std::string& shown = result.standardOutput;
  EXPECT_NE(shown.find("Gemini API key: "), std::string::npos) << shown << result.standardError;
  EXPECT_EQ(shown.find("typed-secret-key-77"), std::string::npos) << "the typed key was echoed:\n" << shown;
  // The key did arrive: with no keyring to take it, saving fails.
  EXPECT_NE(shown.find("Cannot save the Gemini API key"), std::string::npos) << shown;
  EXPECT_NE(shown.find("status=1"), std::string::npos) << shown;
}

TEST_F(ConfigCommandTest, HelpTellsHowToKeepTheKeyOffTheCommandLine) {
  const auto result = run({"--help"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.standardOutput.find("give - to read it from standard input"), std::string::npos)
      << result.standardOutput;
  EXPECT_EQ(result.standardOutput.find("macOS"), std::string::npos) << result.standardOutput;
}

TEST_F(ConfigCommandTest, KeyringWithoutServiceFailsToSave) {
  const auto result = run({"--gemini-api-key", "secret-value", "--json"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(result.standardOutput.starts_with("{\"error\": \"  Cannot save the Gemini API key: "))
      << result.standardOutput;
  EXPECT_EQ(result.standardOutput.find("secret-value"), std::string::npos);
}

// A keyring of its own, locked after the key was saved: reading says "not set" at once and saving
// fails clearly. It runs in a private bus so the shared test keyring is never locked.
TEST_F(ConfigCommandTest, LockedKeyringReadsAsUnsetAndRefusesToSave) {
  const std::string script = R"script(
eval "$(printf '%s' throwaway-password | gnome-keyring-daemon --unlock --components=secrets)"
eval "$(gnome-keyring-daemon --start --components=secrets)"
"$1" config --gemini-api-key locked-test-key > /dev/null || echo "save failed"
gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
  --method org.freedesktop.Secret.Service.Lock "['/org/freedesktop/secrets/collection/login']" > /dev/null
echo "--read"
"$1" config --json
echo "--write"
"$1" config --gemini-api-key another-key --json
echo "status=$?"
[ -n "${GNOME_KEYRING_PID:-}" ] && kill "$GNOME_KEYRING_PID"
exit 0
)script";
  platform::ProcessOptions options;
  options.executable = "dbus-run-session";
  options.arguments = {"--", "/bin/sh", "-c", script, "sh", MURMELVANE_CLI_PATH};
  auto environment = platform::Process::currentEnvironment();
  environment.erase("GEMINI_API_KEY");
  environment.erase("GNOME_KEYRING_CONTROL");
  environment["XDG_RUNTIME_DIR"] = home_.path().string();
  options.environment = environment;
  options.timeout = 90s;
  const auto result = platform::Process::run(options);
  ASSERT_FALSE(result.timedOut) << result.standardOutput << result.standardError;
  const std::string& out = result.standardOutput;
  ASSERT_EQ(out.find("save failed"), std::string::npos) << out << result.standardError;
  const auto read = out.find("--read\n");
  const auto write = out.find("--write\n");
  ASSERT_NE(read, std::string::npos) << out;
  ASSERT_NE(write, std::string::npos) << out;
  const Json json = Json::parse(out.substr(read + 7, write - read - 7));
  EXPECT_EQ(json["geminiApiKeyConfigured"], false);
  const std::string failure = out.substr(write + 8);
  EXPECT_TRUE(failure.starts_with("{\"error\": \"  Cannot save the Gemini API key: the keyring is locked."))
      << failure;
  EXPECT_NE(failure.find("status=1"), std::string::npos) << failure;
}

}  // namespace
}  // namespace murmelvane::cli
