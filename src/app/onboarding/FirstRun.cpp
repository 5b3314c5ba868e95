// Choosing the processing defaults at the first launch.
#include "app/onboarding/FirstRun.h"

#include <system_error>

#include "app/credentials/SecureCredentialStore.h"
#include "core/agents/AgentSearch.h"
#include "core/session/DataDirectoryReader.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

namespace {

const platform::Log& firstRunLog() {
  static const platform::Log instance("FirstRun", "FirstRun");
  return instance;
}

// A value the desktop's user defaults would give as text: any string, also empty, or a number.
bool readsAsText(const platform::Preferences& defaults, const std::string& key) {
  const std::optional<platform::Json> value = defaults.rawValue(key);
  return value && (value->is_string() || value->is_number());
}

bool hasEntries(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return false;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return false;
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.front() != '.') return true;
  }
  return false;
}

bool installed(const std::string& name) {
  return AgentSearch::isInstalled(name, platform::Process::currentEnvironment(), platform::Paths::home());
}

}  // namespace

std::vector<fs::path> FirstRun::agentPaths(const std::string& executableName, const fs::path& homeDirectory,
                                           const std::map<std::string, std::string>& environment) {
  std::vector<fs::path> paths;
  for (const std::string& candidate : AgentSearch::candidates(executableName, {}, environment, homeDirectory))
    paths.emplace_back(candidate);
  return paths;
}

bool FirstRun::anyExecutable(const std::vector<fs::path>& paths) {
  for (const fs::path& path : paths)
    if (platform::Process::isExecutableFile(path)) return true;
  return false;
}

bool FirstRun::isCodexInstalled() {
  return installed("codex");
}
bool FirstRun::isClaudeInstalled() {
  return installed("claude");
}
bool FirstRun::isAntigravityInstalled() {
  return installed("agy");
}

std::string FirstRun::preferredProvider() {
  return findAgents().preferred();
}

bool FirstRun::AgentsFound::has(AIProvider provider) const {
  switch (provider) {
    case AIProvider::codex:
      return codex;
    case AIProvider::claude:
      return claude;
    case AIProvider::antigravity:
      return antigravity;
    case AIProvider::gemini:
    case AIProvider::openai:
      return false;
  }
  return false;
}

std::string FirstRun::AgentsFound::preferred() const {
  if (codex) return "codex";
  if (claude) return "claude";
  if (antigravity) return "antigravity";
  return "codex";
}

FirstRun::AgentsFound FirstRun::findAgents() {
  return {isCodexInstalled(), isClaudeInstalled(), isAntigravityInstalled()};
}

bool FirstRun::isExistingInstall(platform::Preferences& defaults, SecureCredentialStore& credentials,
                                 const std::function<fs::path()>& dataDirectory) {
  for (const char* key : {processingModeKey, aiProviderKey, selectedWhisperModelKey})
    if (readsAsText(defaults, key)) return true;
  const std::optional<std::string> geminiKey =
      credentials.string(SecureCredentialKey::gemini, legacyGeminiKey);
  if (geminiKey && !platform::Text::isBlank(*geminiKey)) return true;
  return hasEntries(dataDirectoryReader(dataDirectory)());
}

void FirstRun::applyProcessingDefaultsIfNeeded(platform::Preferences& defaults,
                                               SecureCredentialStore& credentials,
                                               const std::function<fs::path()>& dataDirectory) {
  platform::ThreadChecks::assertMayBlock("FirstRun::applyProcessingDefaultsIfNeeded");
  try {
    if (defaults.boolValue(appliedKey).value_or(false)) return;
    if (isExistingInstall(defaults, credentials, dataDirectory)) {
      if (!readsAsText(defaults, processingModeKey)) defaults.set(processingModeKey, "gemini");
      if (!readsAsText(defaults, aiProviderKey)) defaults.set(aiProviderKey, "gemini");
      firstRunLog().info("Existing install detected; kept the previous processing defaults");
    } else {
      const std::string provider = preferredProvider();
      defaults.set(processingModeKey, "hybrid");
      defaults.set(aiProviderKey, provider);
      didConfigureNewInstall = true;
      firstRunLog().info("New install configured as Transcript + Recap via " + provider);
    }
    defaults.set(appliedKey, true);
  } catch (const Error& failure) {
    firstRunLog().error("Could not store the first-run defaults: " + failure.description());
  } catch (const std::exception& failure) {
    firstRunLog().error(std::string("Could not store the first-run defaults: ") + failure.what());
  }
}

platform::Tasks::Handle FirstRun::applyProcessingDefaultsInBackground(
    platform::TaskScope tasks, platform::Preferences& defaults, SecureCredentialStore& credentials,
    std::function<fs::path()> dataDirectory, std::function<void(bool newInstall)> done) {
  return tasks.run<bool>(
      [&defaults, &credentials, dataDirectory = std::move(dataDirectory)](std::stop_token) {
        applyProcessingDefaultsIfNeeded(defaults, credentials, dataDirectory);
        return didConfigureNewInstall.load();
      },
      std::move(done));
}

bool notifyWhenMeetingReady(const platform::Preferences& defaults) {
  return defaults.boolValue(FirstRun::notifyWhenMeetingReadyKey).value_or(true);
}

}  // namespace murmelvane::app
