// The Cloud Sync page: its rules and its model over the Drive sync state and the recording folders.
#include "app/settings/CloudSyncSettingsModel.h"

#include <QPointer>

#include <functional>

#include "app/categories/CategoryManager.h"
#include "app/drive/CloudSyncManager.h"
#include "app/drive/CloudSyncModel.h"
#include "app/state/UiContext.h"

namespace murmelvane::app {

namespace {

QString cloudPageText(const std::string& text) { return QString::fromStdString(text); }

constexpr const char* folderDatedPath = "YYYY/MM/DD";

}  // namespace

// MARK: Rules

CloudSyncSettingsPage CloudSyncSettingsPage::from(const CloudSyncSettings& settings,
                                                  const std::vector<RecordingCategory>& categories) {
  CloudSyncSettingsPage page;
  for (const auto& destination : settings.destinations) {
    DestinationRow row;
    row.id = destination.id;
    row.name = destination.name;
    row.isSharedDrive = destination.sharedDriveId.has_value();
    const auto connection = CloudSyncManager::connection(settings, destination.connectionId);
    row.account = connection ? connection->email : std::string("Unknown account");
    row.displayPath = destination.displayPath;
    row.filesLabel = "Files: " + destination.uploadPolicy.includedItemNames();
    row.policy = destination.uploadPolicy;
    row.policyHelp = "Choose which files " + destination.name + " uploads to Google Drive";
    row.reconnectHelp = "Reconnect " + destination.name;
    row.removeHelp = "Remove " + destination.name;
    page.destinations.push_back(std::move(row));
  }

  const auto folder = [&settings](std::string key, std::string slug, std::string name, std::string path) {
    FolderRow row;
    row.key = std::move(key);
    row.slug = std::move(slug);
    row.name = std::move(name);
    row.pathPreview = std::move(path);
    // A route without a destination, or to one that is gone, leaves the folder local.
    const auto target = CloudSyncManager::destination(settings, CloudSyncManager::route(settings, row.slug).destinationId);
    row.isRouted = target.has_value();
    if (target) {
      row.destinationId = target->id;
      row.routeLabel = target->name;
      row.routeHelp = "Uploads to " + target->name;
    } else {
      row.routeLabel = "Local only";
      row.routeHelp = "This folder is local only";
    }
    return row;
  };
  page.folders.push_back(folder(mainFolderKey, "", "Main folder", folderDatedPath));
  for (const auto& category : categories) {
    page.folders.push_back(folder(category.slug, category.slug, category.name, category.slug + "/" + folderDatedPath));
  }
  return page;
}

// MARK: The model

CloudSyncSettingsModel::CloudSyncSettingsModel(UiContext* context, QObject* parent)
    : CloudSyncSettingsModel(*context->cloudSync(), *context->categories(), parent) {}

CloudSyncSettingsModel::CloudSyncSettingsModel(CloudSyncModel& cloudSync, CategoryManager& categories, QObject* parent)
    : QObject(parent),
      cloudSync_(cloudSync),
      categories_(categories),
      destinations_({"destinationId", "name", "isSharedDrive", "account", "displayPath", "filesLabel", "includeRecap",
                     "includeMetadata", "includeTranscript", "includeAudio", "policyHelp", "reconnectHelp",
                     "removeHelp"},
                    this),
      folders_({"key", "slug", "name", "pathPreview", "isRouted", "destinationId", "routeLabel", "routeHelp"}, this) {
  connect(&cloudSync_, &CloudSyncModel::settingsChanged, this, &CloudSyncSettingsModel::update);
  connect(&categories_, &CategoryManager::categoriesChanged, this, &CloudSyncSettingsModel::update);
  const auto publish = [this] { changes_.publish(); };
  connect(&cloudSync_, &CloudSyncModel::pickerStatusMessageChanged, this, publish);
  connect(&cloudSync_, &CloudSyncModel::isWaitingForPickerChanged, this, publish);
  update();
  changes_.settle();
}

bool CloudSyncSettingsModel::showsPickerStatus() const { return cloudSync_.pickerStatusMessage().has_value(); }
QString CloudSyncSettingsModel::pickerStatusMessage() const { return cloudSync_.pickerStatusMessageForView(); }
bool CloudSyncSettingsModel::isWaitingForPicker() const { return cloudSync_.isWaitingForPicker(); }

void CloudSyncSettingsModel::update() {
  CloudSyncSettingsPage next = CloudSyncSettingsPage::from(cloudSync_.state(), categories_.categories());
  std::vector<KeyedListModel::Row> destinations;
  for (const auto& row : next.destinations) {
    destinations.push_back({cloudPageText(row.id),
                            {cloudPageText(row.id), cloudPageText(row.name), row.isSharedDrive, cloudPageText(row.account), cloudPageText(row.displayPath),
                             cloudPageText(row.filesLabel), row.policy.includeRecap, row.policy.includeMetadata,
                             row.policy.includeTranscript, row.policy.includeAudio, cloudPageText(row.policyHelp),
                             cloudPageText(row.reconnectHelp), cloudPageText(row.removeHelp)}});
  }
  std::vector<KeyedListModel::Row> folders;
  for (const auto& row : next.folders) {
    folders.push_back({cloudPageText(row.key),
                       {cloudPageText(row.key), cloudPageText(row.slug), cloudPageText(row.name), cloudPageText(row.pathPreview), row.isRouted,
                        cloudPageText(row.destinationId), cloudPageText(row.routeLabel), cloudPageText(row.routeHelp)}});
  }
  destinations_.setRows(std::move(destinations));
  folders_.setRows(std::move(folders));
  page_ = std::move(next);
  changes_.publish();
}

void CloudSyncSettingsModel::shown() {
  // The folders are read after the Drive state, as asked; each republishes when it is read.
  cloudSync_.reload([categories = QPointer<CategoryManager>(&categories_)] {
    if (categories) categories->reload();
  });
}

void CloudSyncSettingsModel::openPickerAgain() { cloudSync_.reopenPendingPicker(); }
void CloudSyncSettingsModel::copyPickerLink() { cloudSync_.copyPendingPickerLink(); }
void CloudSyncSettingsModel::cancelPicker() { cloudSync_.cancelPendingPicker(); }

void CloudSyncSettingsModel::storePolicy(const std::string& destinationId,
                                         const std::function<void(DriveUploadPolicy&)>& change) {
  // The row's policy as the page last received it, with the one change.
  const auto shown = cloudSync_.destination(destinationId);
  if (!shown) return;
  DriveUploadPolicy policy = shown->uploadPolicy;
  change(policy);
  cloudSync_.setUploadPolicy(destinationId, policy);
}

void CloudSyncSettingsModel::setPolicyFlag(const QString& destinationId, const QString& flag, bool value) {
  bool DriveUploadPolicy::*member = nullptr;
  if (flag == QLatin1String("includeRecap")) member = &DriveUploadPolicy::includeRecap;
  if (flag == QLatin1String("includeMetadata")) member = &DriveUploadPolicy::includeMetadata;
  if (flag == QLatin1String("includeTranscript")) member = &DriveUploadPolicy::includeTranscript;
  if (flag == QLatin1String("includeAudio")) member = &DriveUploadPolicy::includeAudio;
  if (member == nullptr) return;
  storePolicy(destinationId.toStdString(), [member, value](DriveUploadPolicy& policy) { policy.*member = value; });
}

void CloudSyncSettingsModel::useRecommendedPolicy(const QString& destinationId) {
  storePolicy(destinationId.toStdString(), [](DriveUploadPolicy& policy) { policy = DriveUploadPolicy::recommended(); });
}

void CloudSyncSettingsModel::reconnectDestination(const QString& destinationId) {
  cloudSync_.replaceDriveFolder(destinationId);
}

void CloudSyncSettingsModel::removeDestination(const QString& destinationId) {
  cloudSync_.removeDestination(destinationId);
}

void CloudSyncSettingsModel::setRoute(const QString& folderSlug, const QString& destinationId) {
  if (!canChangeRoutes()) return;
  cloudSync_.setRoute(folderSlug, destinationId);
}

void CloudSyncSettingsModel::chooseDriveFolder(const QString& folderSlug) {
  if (!canChangeRoutes()) return;
  cloudSync_.chooseDriveFolder(folderSlug);
}

}  // namespace murmelvane::app
