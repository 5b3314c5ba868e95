// The Storage page's data location block.
#include "app/settings/DataLocationSettingsModel.h"

#include "app/kit/FileManagerReveal.h"
#include "app/settings/SettingsWindowState.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

DataLocationSettingsModel::Dependencies DataLocationSettingsModel::dependencies(SettingsWindowState& root) {
  Dependencies d;
  d.root = &root;
  d.chooseDataDirectory = [&root] { root.chooseDataDirectory(); };
  return d;
}

DataLocationSettingsModel::DataLocationSettingsModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  if (!deps_.openFolder) deps_.openFolder = [](const fs::path& folder) { FileManagerReveal::openFolder(folder); };
  changes_.settle();
}

QString DataLocationSettingsModel::dataDirectoryPath() const {
  return deps_.root ? deps_.root->dataDirectoryPath() : QString();
}

void DataLocationSettingsModel::chooseDataDirectory() {
  if (deps_.chooseDataDirectory) deps_.chooseDataDirectory();
}

void DataLocationSettingsModel::followDataDirectory() { changes_.publish(); }

void DataLocationSettingsModel::openDataDirectory() {
  const QString path = dataDirectoryPath();
  if (!path.isEmpty()) deps_.openFolder(fs::path(path.toStdString()));
}

}  // namespace murmelvane::app
