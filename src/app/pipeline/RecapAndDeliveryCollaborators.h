// What the recap, title and delivery stages reach out to: the AI service and its keys, the provider
// choice, the recap estimate, the completion notification, the automation settings and runner, the
// Drive route and upload, and the Trash. The composition root gives every one of them (only the
// recap estimate may stay empty): the stages build none of their own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "app/ai/AISummaryService.h"
#include "app/automations/LocalAutomationRunner.h"
#include "app/automations/LocalAutomationSettings.h"
#include "app/drive/CloudSyncTypes.h"
#include "core/drive/CloudSyncSettings.h"
#include "core/recap/AIProvider.h"
#include "core/session/DataDirectoryReader.h"
#include "core/transcription/ProcessingStageEstimate.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

// Every function is called on the pipeline's worker thread; one that needs the main thread posts
// there and waits (platform::MainThread::call).
struct RecapAndDeliveryCollaborators {
  platform::Preferences* preferences = nullptr;  // the application's domain
  const platform::Clock* clock = &platform::Clock::system();
  std::shared_ptr<const AISummaryService> ai;
  // The Gemini key while the application holds it valid (the key check passed), else none.
  std::function<std::optional<std::string>()> validatedGeminiAPIKey;
  // The stored OpenAI key ("openai-api-key", legacy preference "openai_api_key").
  std::function<std::optional<std::string>()> openAIAPIKey;
  // The provider setting now ("ai_provider", Gemini when missing or unknown).
  std::function<AIProvider()> selectedAIProvider;
  // The recap stage's estimate for the provider and the recap input's characters; none when empty.
  std::function<std::optional<ProcessingStageEstimate>(AIProvider provider, std::size_t characters)>
      recapEstimate;
  // Shows the completion notification (title, body); the composition root gives the desktop's
  // notifier.
  std::function<void(const std::string& title, const std::string& body)> postNotification;
  // The after-recap automation: the settings now and the runner.
  std::function<LocalAutomationSettings()> automationSettings;
  std::function<std::optional<LocalAutomationRunResult>(const LocalAutomationSettings& settings,
                                                        const std::filesystem::path& sessionFolder,
                                                        const std::filesystem::path& dataDirectory,
                                                        std::stop_token stop)>
      runAutomation;
  // The Drive destination of the session's recording folder of `dataDirectory` (none when not
  // routed) and the upload.
  std::function<std::optional<DriveDestination>(const std::filesystem::path& sessionFolder,
                                                const std::filesystem::path& dataDirectory)>
      driveDestination;
  std::function<std::optional<CloudSyncUploadSummary>(const std::filesystem::path& sessionFolder,
                                                      std::stop_token stop)>
      uploadSession;
  // Moves a file to the Trash (throws when it cannot).
  std::function<void(const std::filesystem::path& item)> trash;
  // The data folder, read when a session's recording folder is asked for (its automation, Drive
  // route, storage policy and the folder named in the notification).
  DataDirectoryReader dataDirectory;

  // The parts that only read settings or call the desktop, as the application uses them: the
  // provider setting in `preferences`, the data folder as `dataDirectory` reads it (settings.json at
  // each call when empty), the automation runner, the Drive routes stored in settings.json and the
  // freedesktop Trash. The rest stays empty (the notifications among them: the composition root owns
  // the desktop's notifier).
  static RecapAndDeliveryCollaborators standardParts(platform::Preferences& preferences,
                                                     DataDirectoryReader dataDirectory = {});
  // The name of the first member left empty that the stages need, or nullopt.
  std::optional<std::string> missingMember() const;
};

}  // namespace murmelvane::app
