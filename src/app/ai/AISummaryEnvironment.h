// What the AI recap service reaches out to: the HTTP client and hosts, time and waits, printed
// lines, preferences, the environment and home folder, the prompt sources, the model catalogue and
// the Codex failure log. Every creator of the service uses the defaults; tests replace them.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "app/ai/RecapPromptBuilder.h"
#include "core/agents/CodexExec.h"
#include "core/recap/ModelCatalogStore.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/TaskScope.h"
#include "platform/ai/OpenAIClient.h"

namespace murmelvane::app {

struct AISummaryEnvironment {
  std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>();
  std::string openAIBaseURL = platform::OpenAIClient::configuredBaseURL();
  // Waits between attempts; returns early when stopped.
  std::function<void(std::chrono::milliseconds, std::stop_token)> sleep = stoppableSleep;
  const platform::Clock* clock = &platform::Clock::system();
  // Progress, retry and warning lines (standard output).
  std::function<void(const std::string&)> print = printLine;
  // The application's preferences domain (the agents' settings); nullptr: the real one.
  platform::Preferences* preferences = nullptr;
  std::function<std::map<std::string, std::string>()> environmentVariables = currentEnvironment;
  std::filesystem::path homeDirectory = defaultHome();
  std::optional<RecapPromptBuilder::Sources> promptSources;  // the real ones when absent
  ModelCatalogStore catalog = ModelCatalogStore();
  std::filesystem::path codexFailureLog = CodexExec::defaultFailureLogURL();
  // The scope of work the service does not wait for (the deletion of an uploaded file): its owner
  // stops and joins it. Without one that work runs before the call returns.
  platform::TaskScope tasks;
  // Starts that work; in `tasks` when empty.
  std::function<void(std::function<void()>)> runDetached;

  static void stoppableSleep(std::chrono::milliseconds duration, std::stop_token stop);
  static void printLine(const std::string& line);
  static std::map<std::string, std::string> currentEnvironment();
  static std::filesystem::path defaultHome();
};

}  // namespace murmelvane::app
