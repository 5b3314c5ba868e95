// The Storage page's data location block: the folder the sessions are kept in, its change through
// the window's chooser, and opening it in the file manager. The folder is the settings window's
// (the window tells the model again when it changes).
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

class SettingsWindowState;

class DataLocationSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")

  Q_PROPERTY(QString dataDirectoryPath READ dataDirectoryPath NOTIFY dataDirectoryPathChanged FINAL)
  Q_PROPERTY(bool canChooseDataDirectory READ canChooseDataDirectory CONSTANT FINAL)

 public:
  struct Dependencies {
    // The window's shared state, holding the data folder; an empty path without it.
    SettingsWindowState* root = nullptr;
    // The data folder's chooser (the root's); no "Change" button without it.
    std::function<void()> chooseDataDirectory;
    // Opens the data folder (the file manager when empty).
    std::function<void(const std::filesystem::path&)> openFolder;
  };

  explicit DataLocationSettingsModel(Dependencies dependencies, QObject* parent = nullptr);
  // Over the window's shared state and its chooser.
  static Dependencies dependencies(SettingsWindowState& root);

  QString dataDirectoryPath() const;
  bool canChooseDataDirectory() const { return static_cast<bool>(deps_.chooseDataDirectory); }

  Q_INVOKABLE void chooseDataDirectory();
  Q_INVOKABLE void openDataDirectory();
  // The window's data folder may have moved: the block tells its view when it did.
  void followDataDirectory();

 signals:
  // Emitted only when the path changed.
  void dataDirectoryPathChanged();

 private:
  Dependencies deps_;
  PropertyChanges changes_{*this, DataLocationSettingsModel::staticMetaObject};
};

}  // namespace murmelvane::app
