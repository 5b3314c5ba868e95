// What the recap, title and delivery stages reach out to: the AI service and its keys, the provider
// choice, the recap estimate, the completion notification, the automation settings and runner, the
// Drive route and upload, and the Trash. Every member left empty gets the application's own.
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
#include "core/transcription/ProcessingStageEstimate.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

// Every function is called on the pipeline's worker thread; one that needs the main thread posts
// there and waits (platform::MainThread::call).
struct RecapAndDeliveryCollaborators {
  platform::Preferences* preferences = nullptr;  // the application's domain; required
  const platform::Clock* clock = &platform::Clock::system();
  std::shared_ptr<const AISummaryService> ai;  // a service with the usual settings when empty
  // The Gemini key while the application holds it valid (the key check passed), else none.
  std::function<std::optional<std::string>()> validatedGeminiAPIKey;
  // The stored OpenAI key ("openai-api-key", legacy preference "openai_api_key") when empty.
  std::function<std::optional<std::string>()> openAIAPIKey;
  // The provider setting now ("ai_provider", Gemini when missing or unknown) when empty.
  std::function<AIProvider()> selectedAIProvider;
  // The recap stage's estimate for the provider and the recap input's characters; none when empty.
  std::function<std::optional<ProcessingStageEstimate>(AIProvider provider, std::size_t characters)>
      recapEstimate;
  // Shows the completion notification (title, body): the desktop's notification service when empty.
  std::function<void(const std::string& title, const std::string& body)> postNotification;
  // The after-recap automation: the shared manager's settings and the runner when empty.
  std::function<LocalAutomationSettings()> automationSettings;
  std::function<std::optional<LocalAutomationRunResult>(const LocalAutomationSettings& settings,
                                                        const std::filesystem::path& sessionFolder,
                                                        std::stop_token stop)>
      runAutomation;
  // The Drive destination of the session's recording folder (none when not routed) and the upload:
  // the stored routes, and no upload, when empty (the engine passes its Drive sync's).
  std::function<std::optional<DriveDestination>(const std::filesystem::path& sessionFolder)> driveDestination;
  std::function<std::optional<CloudSyncUploadSummary>(const std::filesystem::path& sessionFolder,
                                                      std::stop_token stop)>
      uploadSession;
  // Moves a file to the Trash (throws when it cannot): the freedesktop Trash when empty.
  std::function<void(const std::filesystem::path& item)> trash;

  // A copy with every empty member set to the application's own.
  RecapAndDeliveryCollaborators completed() const;
};

}  // namespace murmelvane::app
