// The application's own collaborators for the recap, title and delivery stages.
#include "app/pipeline/RecapAndDeliveryCollaborators.h"

#include "app/categories/CategoryManager.h"
#include "app/drive/CloudSyncManager.h"
#include "app/drive/CloudSyncStore.h"
#include "platform/Trash.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

RecapAndDeliveryCollaborators RecapAndDeliveryCollaborators::standardParts(platform::Preferences& preferences,
                                                                           DataDirectoryReader dataDirectory) {
  RecapAndDeliveryCollaborators with;
  with.preferences = &preferences;
  with.dataDirectory = murmelvane::dataDirectoryReader(std::move(dataDirectory));
  with.selectedAIProvider = [preferences = &preferences] {
    const auto raw = preferences->stringValue(AIProviders::preferenceKey);
    return raw ? AIProviders::fromRawValue(*raw).value_or(AIProvider::gemini) : AIProvider::gemini;
  };
  with.runAutomation = LocalAutomationRunner::run;
  with.driveDestination = [](const fs::path& sessionFolder, const fs::path& dataDirectory) {
    const auto state = CloudSyncStore::loadWithoutTokens();
    const auto category = CategoryManager::category(sessionFolder, dataDirectory);
    const auto route = CloudSyncManager::route(state, category ? category->slug : std::string());
    return CloudSyncManager::destination(state, route.destinationId);
  };
  with.trash = [](const fs::path& item) { platform::Trash::moveToTrash(item); };
  return with;
}

std::optional<std::string> RecapAndDeliveryCollaborators::missingMember() const {
  const std::pair<bool, const char*> members[] = {
      {preferences != nullptr, "preferences"},
      {clock != nullptr, "clock"},
      {ai != nullptr, "ai"},
      {static_cast<bool>(validatedGeminiAPIKey), "validatedGeminiAPIKey"},
      {static_cast<bool>(openAIAPIKey), "openAIAPIKey"},
      {static_cast<bool>(selectedAIProvider), "selectedAIProvider"},
      {static_cast<bool>(postNotification), "postNotification"},
      {static_cast<bool>(automationSettings), "automationSettings"},
      {static_cast<bool>(runAutomation), "runAutomation"},
      {static_cast<bool>(driveDestination), "driveDestination"},
      {static_cast<bool>(uploadSession), "uploadSession"},
      {static_cast<bool>(trash), "trash"},
      {static_cast<bool>(dataDirectory), "dataDirectory"},
  };
  for (const auto& [given, name] : members) {
    if (!given) return name;
  }
  return std::nullopt;
}

}  // namespace murmelvane::app
