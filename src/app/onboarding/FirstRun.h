// First-run defaults: once per installation the processing mode and recap provider are chosen
// (a new user gets transcript + recap by the first command-line agent found), and the accessor of
// the meeting-ready notification switch.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/preferences/PreferenceKeys.h"
#include "core/recap/AIProvider.h"
#include "platform/Preferences.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

class SecureCredentialStore;

struct FirstRun {
  static constexpr const char* appliedKey = PreferenceKeys::firstRunDefaultsApplied;
  static constexpr const char* processingModeKey = PreferenceKeys::processingMode;
  static constexpr const char* aiProviderKey = PreferenceKeys::aiProvider;
  static constexpr const char* selectedWhisperModelKey = PreferenceKeys::selectedWhisperModel;
  static constexpr const char* legacyGeminiKey = PreferenceKeys::legacyGeminiAPIKey;
  static constexpr const char* notifyWhenMeetingReadyKey = PreferenceKeys::notifyWhenMeetingReady;

  // Set when this process configured a new installation; the shell then opens the welcome flow.
  static inline std::atomic<bool> didConfigureNewInstall{false};

  // Once per preferences domain: keeps an existing user's choices (filling only the missing mode
  // and provider with "gemini"), or gives a new user "hybrid" with the first agent found. Never
  // throws; a preference that cannot be written is logged. Reads the keyring and the data folder
  // `dataDirectory` reads (settings.json's when empty): blocks, refused on the GUI thread.
  static void applyProcessingDefaultsIfNeeded(platform::Preferences& defaults,
                                              SecureCredentialStore& credentials,
                                              const std::function<std::filesystem::path()>& dataDirectory = {});
  // The launch's form: the same on a worker in `tasks`, then `done` on the main thread with whether
  // this process configured a new installation. Both references must outlive the task (the scope's
  // owner joins it before they go).
  static platform::Tasks::Handle applyProcessingDefaultsInBackground(
      platform::TaskScope tasks, platform::Preferences& defaults, SecureCredentialStore& credentials,
      std::function<std::filesystem::path()> dataDirectory, std::function<void(bool newInstall)> done);

  // The application was used before: a mode, provider or Whisper model stored (as text or a
  // number), a Gemini key in the keyring (or left in the preferences, which moves it), or a
  // non-hidden entry in the data directory.
  static bool isExistingInstall(platform::Preferences& defaults, SecureCredentialStore& credentials,
                                const std::function<std::filesystem::path()>& dataDirectory = {});

  // True at the first path that is an executable file; later paths are not tested.
  static bool anyExecutable(const std::vector<std::filesystem::path>& paths);
  // The places every agent is looked for (AgentSearch): ~/.local/bin, the npm global prefix's bin,
  // /usr/local/bin and /usr/bin, each with the name.
  static std::vector<std::filesystem::path> agentPaths(const std::string& executableName,
                                                       const std::filesystem::path& homeDirectory,
                                                       const std::map<std::string, std::string>& environment);
  // The agents, found in this user's home and environment.
  static bool isCodexInstalled();
  static bool isClaudeInstalled();
  static bool isAntigravityInstalled();
  // "codex", "claude" or "antigravity" for the first agent found, else "codex".
  static std::string preferredProvider();

  // Which of the three agents this computer has, as the searches above find them.
  struct AgentsFound {
    bool codex = false;
    bool claude = false;
    bool antigravity = false;
    bool any() const { return codex || claude || antigravity; }
    // Whether the provider is an agent that was found (never for Gemini and OpenAI).
    bool has(AIProvider provider) const;
    // As preferredProvider(): the first found in the order Codex, Claude Code, Antigravity, else "codex".
    std::string preferred() const;
  };
  // Blocks on the file system: run it on a worker.
  static AgentsFound findAgents();
};

// The value under "notify_when_meeting_ready" when it is a boolean, else true.
bool notifyWhenMeetingReady(const platform::Preferences& defaults);

}  // namespace murmelvane::app
