// The Storage page's data location block.
#include "app/settings/DataLocationSettingsModel.h"

#include "app/kit/FileManagerReveal.h"
#include "app/settings/SettingsWindowState.h"
#include "app/state/DataLocation.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

DataLocationSettingsModel::Dependencies DataLocationSettingsModel::dependencies(DataLocation* location,
                                                                              SettingsWindowState& root) {
  Dependencies d;
  d.location = location;
  d.chooseDataDirectory = [&root] { root.chooseDataDirectory(); };
  return d;
}

DataLocationSettingsModel::DataLocationSettingsModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  if (!deps_.openFolder) deps_.openFolder = [](const fs::path& folder) { FileManagerReveal::openFolder(folder); };
  if (deps_.location) connect(deps_.location, &DataLocation::pathChanged, this, [this] { changes_.publish(); });
  changes_.settle();
}

QString DataLocationSettingsModel::dataDirectoryPath() const {
  return deps_.location && deps_.location->path() ? QString::fromStdString(deps_.location->path()->string())
                                                   : QString();
}

void DataLocationSettingsModel::chooseDataDirectory() {
  if (deps_.chooseDataDirectory) deps_.chooseDataDirectory();
}

void DataLocationSettingsModel::openDataDirectory() {
  const QString path = dataDirectoryPath();
  if (!path.isEmpty()) deps_.openFolder(fs::path(path.toStdString()));
}

}  // namespace murmelvane::app
