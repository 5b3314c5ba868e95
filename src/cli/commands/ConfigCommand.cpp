// The config command: shows the settings the tool shares with the application, sets the data
// directory, and saves or removes the Gemini API key in the Secret Service.
#include <pwd.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/KeychainReader.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "cli/sessions/RecordingFolders.h"
#include "core/session/KeyringNames.h"
#include "core/session/SettingsFile.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;

namespace {

struct ConfigOptions {
  std::optional<std::string> dataDir;
  std::optional<std::string> geminiApiKey;
  bool removeGeminiApiKey = false;
  bool json = false;
};

// "~" and "~/x" are the home folder, "~name/x" that user's; an absolute path stays; anything else
// is taken relative to the current folder, without further normalisation.
fs::path resolveDir(const std::string& text) {
  if (text.starts_with("~")) {
    if (text == "~" || text.starts_with("~/")) return platform::Paths::expandTilde(text);
    const auto slash = text.find('/');
    const std::string user = text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    if (const passwd* entry = ::getpwnam(user.c_str()); entry != nullptr && entry->pw_dir != nullptr) {
      return slash == std::string::npos ? fs::path(entry->pw_dir)
                                        : fs::path(entry->pw_dir) / text.substr(slash + 1);
    }
  }
  if (text.starts_with("/")) return text;
  std::error_code error;
  return fs::current_path(error) / text;
}

// The failure form: the message as it is, or with --json one line {"error": "<message>"} in which
// the message keeps its indent and style codes, escaped as a JSON string. Both go to standard output.
void printMsg(const std::string& message, bool json) {
  if (json) {
    std::cout << "{\"error\": " << platform::JsonFile::compact(Json(message)) << "}\n" << std::flush;
  } else {
    std::cout << message << '\n' << std::flush;
  }
}

[[noreturn]] void fail(const std::string& message, bool json) {
  printMsg("  " + Style::red() + message + Style::reset(), json);
  throw CommandFailure{1};
}

std::string keychainFailure(const std::string& what, const platform::KeychainResult& result) {
  switch (result.status) {
    case platform::KeychainStatus::locked:
      return what + ": the keyring is locked. Unlock it and try again.";
    case platform::KeychainStatus::noService:
      return what + ": no Secret Service (such as GNOME Keyring or KWallet) is running.";
    case platform::KeychainStatus::accessDenied:
      return what + ": the Secret Service refused access.";
    default:
      return result.message.empty() ? what + "." : what + ": " + result.message;
  }
}

void saveGeminiKey(const std::string& key, bool json) {
  auto& keychain = platform::Keychain::system();
  const auto written = keychain.write(KeyringNames::currentService, KeyringNames::geminiAPIKey, key,
                                      "Murmelvane Gemini API key");
  if (!written.ok()) fail(keychainFailure("Cannot save the Gemini API key", written), json);
  // A key left under the legacy service would outlive a later removal; the new one replaces it.
  keychain.remove(KeyringNames::legacyService, KeyringNames::geminiAPIKey);
}

void removeGeminiKey(bool json) {
  auto& keychain = platform::Keychain::system();
  for (const auto& service : KeychainReader::services()) {
    const auto removed = keychain.remove(service, KeyringNames::geminiAPIKey);
    if (!removed.ok()) fail(keychainFailure("Cannot remove the Gemini API key", removed), json);
  }
}

// Where a key comes from standard input instead of the command line, which every local user can
// read in /proc and the shell keeps in its history.
constexpr const char* keyFromStandardInput = "-";
// Nothing longer is a key; a mistaken pipe of a large file must not be read whole.
constexpr std::size_t maximumKeyInput = 64 * 1024;

termios savedTerminal{};

void restoreTerminalAndRaise(int signalNumber) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);  // async-signal-safe
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// A terminal gets a prompt on standard error (standard output may carry JSON) once echo is off, and
// the typed line is not echoed; an interrupt while typing restores the echo before the process ends.
std::string promptForKey() {
  const bool canHide = ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
  struct sigaction restore {
  }, oldInterrupt{}, oldTerminate{}, oldHangup{};
  if (canHide) {
    restore.sa_handler = restoreTerminalAndRaise;
    sigemptyset(&restore.sa_mask);
    ::sigaction(SIGINT, &restore, &oldInterrupt);
    ::sigaction(SIGTERM, &restore, &oldTerminate);
    ::sigaction(SIGHUP, &restore, &oldHangup);
    termios hidden = savedTerminal;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    hidden.c_lflag |= ECHONL;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
  }
  std::cerr << "Gemini API key: " << std::flush;
  std::string line;
  std::getline(std::cin, line);
  if (canHide) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    ::sigaction(SIGINT, &oldInterrupt, nullptr);
    ::sigaction(SIGTERM, &oldTerminate, nullptr);
    ::sigaction(SIGHUP, &oldHangup, nullptr);
  }
  return line;
}

// The key as given, or for "-" the first line of standard input that is not blank (a password
// manager may print more lines after it).
std::string keyArgument(const std::string& given) {
  if (given != keyFromStandardInput) return given;
  if (::isatty(STDIN_FILENO) == 1) return promptForKey();
  std::string input(maximumKeyInput, '\0');
  std::cin.read(input.data(), static_cast<std::streamsize>(input.size()));
  input.resize(static_cast<std::size_t>(std::cin.gcount()));
  for (const std::string& line : platform::Text::splitLines(input)) {
    if (!platform::Text::trim(line).empty()) return line;
  }
  return "";
}

bool geminiKeyConfigured() {
  if (const char* value = std::getenv("GEMINI_API_KEY"); value != nullptr && *value != '\0') return true;
  return KeychainReader::string(KeyringNames::geminiAPIKey).has_value();
}

// Why `folder` could not be made, in words: the first part of it that is in the way, or what the
// system refused.
std::string whyNotMade(const fs::path& folder, const std::error_code& failure) {
  std::error_code error;
  fs::path existing = folder;
  while (!existing.empty() && existing != existing.root_path() && !fs::exists(existing, error))
    existing = existing.parent_path();
  if (!existing.empty() && fs::exists(existing, error) && !fs::is_directory(existing, error))
    return existing.string() + " is a file, not a folder";
  switch (failure.value()) {
    case EACCES:
    case EPERM:
      return "there is no permission to create folders in " + existing.string();
    case EROFS:
      return existing.string() + " is on a read-only file system";
    case ENOSPC:
    case EDQUOT:
      return "there is no space left on " + existing.string();
    case ENAMETOOLONG:
      return "the path or one of its names is too long";
    default:
      return failure.message();
  }
}

void runConfig(const ConfigOptions& options) {
  const bool json = options.json;
  const fs::path settingsPath = SettingsFile::path();
  // The shared cap, checked before a byte is read: a huge file is refused at once, not read whole.
  auto read =
      platform::JsonFile::readObject(settingsPath, platform::RegularFile::Links::follow, SettingsFile::sizeLimit);
  Json settings = read.isObject() ? std::move(read.object) : Json::object();

  std::optional<fs::path> dataDir;
  if (options.dataDir) {
    // An empty path would resolve to the current folder, which is never what was meant.
    if (platform::Text::trim(*options.dataDir).empty())
      fail("Cannot use an empty path as the data directory. Give the folder to store recordings in.", json);
    // A settings file that exists but cannot be read is the user's (or the application's) data:
    // report it before anything else changes instead of replacing it.
    if (const auto target = platform::RegularFile::danglingLink(settingsPath)) {
      fail("Cannot update settings.json: it is a link to " + target->string() +
               ", which does not exist. The link was left unchanged.",
           json);
    }
    if (read.status == platform::JsonFile::Status::unreadable) {
      fail("Cannot update settings.json: " + read.error + ". The file was left unchanged.", json);
    }
    if (read.status == platform::JsonFile::Status::notObject) {
      fail("Cannot update settings.json: it is not a JSON object. The file was left unchanged.", json);
    }
    dataDir = resolveDir(*options.dataDir);
    std::error_code error;
    if (!fs::exists(*dataDir, error)) {
      platform::PrivateFiles::createDirectories(*dataDir, error);
      if (error) fail("Cannot create directory: " + dataDir->string() + " (" + whyNotMade(*dataDir, error) + ")", json);
    } else if (!fs::is_directory(*dataDir, error)) {
      fail("Cannot use " + dataDir->string() + " as the data directory: it is a file, not a folder.", json);
    }
  }

  bool keyChanged = false;
  if (options.geminiApiKey) {
    const std::string key = platform::Text::trim(keyArgument(*options.geminiApiKey));
    if (key.empty()) fail("The Gemini API key is empty.", json);
    platform::Log::registerSecret(key);
    saveGeminiKey(key, json);
    keyChanged = true;
  } else if (options.removeGeminiApiKey) {
    removeGeminiKey(json);
    keyChanged = true;
  }

  if (dataDir) {
    // A failed write leaves the command: the entry reports it as "Error: …" on standard error.
    SettingsFile::update([&](Json& object) {
      object["dataDirectory"] = dataDir->string();
      settings = object;
    });
  }
  const bool updated = dataDir.has_value() || keyChanged;

  std::string dataDirectory;
  bool isDefault = false;
  if (const auto stored = settings.find("dataDirectory"); stored != settings.end() && stored->is_string()) {
    dataDirectory = stored->get<std::string>();
  } else {
    dataDirectory = SettingsFile::dataDirectory().string();
    isDefault = true;
  }
  // The folders below are read as every reader shares the file: this copy, which a file of many
  // folders makes large, is done with.
  settings = Json();
  const std::string slug = RecordingFolders::activeCategorySlug();
  const std::string folderName = RecordingFolders::categoryName(slug);
  const auto folders = RecordingFolders::configuredCategories();
  const std::string pattern = dataDirectory + "/" + (slug.empty() ? "" : slug + "/") + "YYYY/MM/DD/HH-mm-ss/";
  const bool keyConfigured = geminiKeyConfigured();

  if (json) {
    Json folderList = Json::array();
    for (const auto& folder : folders) folderList.push_back({{"slug", folder.slug}, {"name", folder.name}});
    Json object{
        {"configFile", settingsPath.string()}, {"dataDirectory", dataDirectory},
        {"dataDirectoryIsDefault", isDefault}, {"activeFolder", slug},
        {"activeFolderName", folderName},      {"folders", folderList},
        {"recordingsPathPattern", pattern},    {"geminiApiKeyConfigured", keyConfigured},
    };
    if (updated) object["updated"] = true;
    printJson(object);
    return;
  }

  const std::string bold = Style::bold(), dim = Style::dim(), green = Style::green(), reset = Style::reset();
  auto line = [](const std::string& text) { std::cout << text << '\n'; };
  // The key lives in the keyring, not in the file: a change of it alone is named as such, and a file
  // still missing after it is not one the change would have made.
  if (updated) {
    line("");
    if (dataDir) line("  " + green + bold + "Config updated" + reset);
    if (keyChanged)
      line("  " + green + bold +
           (options.geminiApiKey ? "Gemini key saved in the keyring" : "Gemini key removed from the keyring") + reset);
  }
  line("");
  std::error_code error;
  const std::string missingFile =
      keyChanged ? "(none yet: the Gemini key is kept in the keyring, not in this file)"
                 : "(will be created when you change a setting)";
  line("  " + bold + "Config file:" + reset + "     " + settingsPath.string() +
       (fs::exists(settingsPath, error) ? "" : " " + dim + missingFile + reset));
  line("  " + bold + "Data directory:" + reset + "  " + dataDirectory +
       (isDefault ? " " + dim + "(default)" + reset : ""));
  line("  " + bold + "Active folder:" + reset + "   " + folderName + (slug.empty() ? "" : " (" + slug + ")"));
  if (!folders.empty()) {
    std::vector<std::string> names;
    for (const auto& folder : folders) names.push_back(folder.name + " (" + folder.slug + ")");
    line("  " + bold + "Folders:" + reset + "         " + platform::Text::join(names, ", "));
  }
  line("  " + bold + "Gemini key:" + reset + "      " + (keyConfigured ? "configured" : "not set"));
  line("");
  if (!dataDir) {
    line("  " + dim + "Recordings will be saved to " + pattern + reset);
    if (isDefault) line("  " + dim + "Change with: murmelvane config --data-dir /path/to/folder" + reset);
    line("");
  }
  std::cout << std::flush;
}

}  // namespace

void addConfigCommand(CLI::App& root) {
  auto* command = root.add_subcommand("config", "View or change configuration");
  auto options = std::make_shared<ConfigOptions>();
  command->add_option("--data-dir", options->dataDir, "Set data directory (where recordings are stored)");
  command->add_option("--gemini-api-key", options->geminiApiKey,
                      "Save the Gemini API key used for recaps from audio and AI rename in the keyring; "
                      "give - to read it from standard input (typed without echo at a terminal), which "
                      "keeps it out of the process list and the shell history");
  command->add_flag("--remove-gemini-api-key", options->removeGeminiApiKey,
                    "Remove the saved Gemini API key from the keyring");
  command->add_flag("--json", options->json, "Output as JSON");
  command->callback([options] { runConfig(*options); });
}

}  // namespace murmelvane::cli
