// The Recaps page's wiring to the application's one engine: the coordinator's discard and
// processing state, Drive, the preferences, the people directory and the calendar accounts.

#include "app/calendar/CalendarManager.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/ProcessingActivities.h"
#include "app/people/ParticipantDirectoryLoader.h"
#include "app/recaps/RecapsPageModel.h"
#include "app/recaps/SessionPeopleEditorModel.h"
#include "app/state/DataLocation.h"
#include "app/state/UiContext.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/session/SettingsFile.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

RecapsPageModel::RecapsPageModel(UiContext* context, QObject* parent)
    : RecapsPageModel(engineDependencies(*context), parent) {}

RecapsPageModel::Dependencies RecapsPageModel::engineDependencies(UiContext& context) {
  AppCoordinator& coordinator = *context.coordinator();
  RecapsPageModel::Dependencies dependencies;
  dependencies.library = context.recapLibrary();
  dependencies.tasks = context.tasks();
  dependencies.dataDirectory = context.dataLocation()->currentReader();
  dependencies.discardSession = [&coordinator](const fs::path& folder,
                                               std::function<void(SessionDiscarding::Outcome)> done) {
    coordinator.discardSession(folder, std::move(done));
  };
  dependencies.isProcessing = [&coordinator](const fs::path& folder) {
    return coordinator.discardTracker().processingKey(folder.string()).has_value();
  };
  platform::Preferences& preferences = context.preferences();
  const auto aiProvider = [&preferences] { return preferences.stringValue(PreferenceKeys::aiProvider); };
  dependencies.aiProvider = aiProvider;
  dependencies.cloudSync = context.cloudSync();
  dependencies.openCloudSyncSettings = [&context] { context.openSettings("cloudSync"); };
  dependencies.makePeopleEditor = [&context, &coordinator, aiProvider](const RecapSession& session,
                                                                       std::function<void()> onRegenerated,
                                                                       QObject* owner) {
    SessionPeopleEditorModel::Dependencies editor;
    editor.sessionFolder = session.folderURL;
    editor.sessionTitle = session.title;
    editor.onRecapRegenerated = std::move(onRegenerated);
    editor.tasks = context.tasks();
    editor.loadDirectory = [cache = context.participantDirectory(),
                            dataDirectory = context.dataLocation()->directoryReader()] {
      try {
        return cache->directory(dataDirectory());
      } catch (const std::exception&) {
        return ParticipantDirectory();
      }
    };
    editor.invalidateDirectory = [cache = context.participantDirectory()] { cache->invalidate(); };
    CalendarManager& calendar = *context.calendar();
    editor.accountEmail = [&calendar]() -> std::optional<std::string> {
      if (calendar.accounts().empty()) return std::nullopt;
      return calendar.accounts().front().email;
    };
    editor.regenerationEstimate = [&coordinator, folder = session.folderURL] {
      return coordinator.processing().recapRegenerationEstimate(folder);
    };
    editor.aiProvider = aiProvider;
    auto* model = new SessionPeopleEditorModel(std::move(editor), owner);
    model->appear();
    return model;
  };
  return dependencies;
}

}  // namespace murmelvane::app
