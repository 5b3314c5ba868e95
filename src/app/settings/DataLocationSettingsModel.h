// The Storage page's data location block: the folder the sessions are kept in (the engine's data
// location's, followed as it changes), its change through the window's chooser, and opening it in
// the file manager.
//
// Threading: a QObject of the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>

#include "app/kit/PropertyChanges.h"

namespace murmelvane::app {

class DataLocation;
class SettingsWindowState;

class DataLocationSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")

  Q_PROPERTY(QString dataDirectoryPath READ dataDirectoryPath NOTIFY dataDirectoryPathChanged FINAL)
  Q_PROPERTY(bool canChooseDataDirectory READ canChooseDataDirectory CONSTANT FINAL)

 public:
  struct Dependencies {
    // The data folder; an empty path without it.
    DataLocation* location = nullptr;
    // The data folder's chooser (the window's); no "Change" button without it.
    std::function<void()> chooseDataDirectory;
    // Opens the data folder (the file manager when empty).
    std::function<void(const std::filesystem::path&)> openFolder;
  };

  explicit DataLocationSettingsModel(Dependencies dependencies, QObject* parent = nullptr);
  // Over the engine's data location and the window's chooser.
  static Dependencies dependencies(DataLocation* location, SettingsWindowState& root);

  QString dataDirectoryPath() const;
  bool canChooseDataDirectory() const { return static_cast<bool>(deps_.chooseDataDirectory); }

  Q_INVOKABLE void chooseDataDirectory();
  Q_INVOKABLE void openDataDirectory();

 signals:
  // Emitted only when the path changed.
  void dataDirectoryPathChanged();

 private:
  Dependencies deps_;
  PropertyChanges changes_{*this, DataLocationSettingsModel::staticMetaObject};
};

}  // namespace murmelvane::app
