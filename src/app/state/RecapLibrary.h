// The library of sessions every Recaps page shows: scans the data directory for past sessions on a
// worker and publishes them, newest first, as a list and as a list model, with the selected
// session's id and a loading flag. At most one scan runs; reloads asked for during a scan collapse
// into exactly one more. It never writes files. The engine keeps one for the application, which it
// reloads when processing ends and a session is discarded or moved, and which watches the data
// folder for what the tool (or anything else) writes there.
//
// Threading: main thread; the scan (and the read of settings.json that names the data directory)
// runs on a pool thread and its result is applied on the main thread; the watch runs on its own.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/KeyedListModel.h"
#include "app/sessions/RecapSession.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::platform {
class DirectoryWatch;
}

namespace murmelvane::app {

class RecapLibrary : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the engine")
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
  Q_PROPERTY(int reloadGeneration READ reloadGeneration NOTIFY reloadGenerationChanged FINAL)
  Q_PROPERTY(QString selectedID READ selectedIDText NOTIFY selectedIDChanged FINAL)
  // {id, title, recordedAt (a date), folderHint, hasRecap, hasTranscript}, newest first.
  Q_PROPERTY(murmelvane::app::KeyedListModel* sessions READ sessionsModel CONSTANT FINAL)
  // Whether the data folder is watched for sessions written by others.
  Q_PROPERTY(bool isWatching READ isWatching NOTIFY isWatchingChanged FINAL)

 public:
  // Gives the data directory; called on the worker at each scan. nullopt (a settings file that
  // cannot be read) scans nothing.
  using DataDirectory = std::function<std::optional<std::filesystem::path>()>;

  // The default reads the data directory from settings.json at each scan. The scans run in `tasks`
  // (required), whose owner stops and joins them.
  explicit RecapLibrary(platform::TaskScope tasks, QObject* parent = nullptr);
  RecapLibrary(DataDirectory dataDirectory, platform::TaskScope tasks, QObject* parent = nullptr);
  ~RecapLibrary() override;

  const std::vector<RecapSession>& sessions() const { return sessions_; }
  KeyedListModel* sessionsModel() { return &sessionsModel_; }
  const std::optional<std::string>& selectedID() const { return selectedID_; }
  QString selectedIDText() const { return selectedID_ ? QString::fromStdString(*selectedID_) : QString(); }
  bool isLoading() const { return isLoading_; }
  int reloadGeneration() const { return reloadGeneration_; }
  // How many scans were started; for the page's tests of collapsed reloads.
  int scansStarted() const { return scansStarted_; }

  void setSelectedID(const std::optional<std::string>& id);
  // Asks for a fresh scan; during a scan it only marks that one more is needed.
  Q_INVOKABLE void reload();
  // Takes one session out of the list at once. When it was the selected one, the selection moves
  // to the session that followed it, else the one before, else none.
  void removeSession(const std::string& id);
  // From now on the folders that can change the list are watched (each scan names them anew), and
  // a change there scans again.
  void watchDataFolder();
  bool isWatching() const { return watch_ != nullptr; }
  // The folders watched now; for tests.
  std::vector<std::filesystem::path> watchedFolders() const;

 signals:
  void sessionsChanged();
  void selectedIDChanged();
  void reloadGenerationChanged();
  void isLoadingChanged();
  void isWatchingChanged();

 private:
  void apply(std::vector<RecapSession> sessions);
  void publishRows();

  DataDirectory dataDirectory_;
  std::vector<RecapSession> sessions_;
  std::optional<std::string> selectedID_;
  bool isLoading_ = false;
  int reloadGeneration_ = 0;
  bool needsReload_ = false;
  int scansStarted_ = 0;
  KeyedListModel sessionsModel_{{"id", "title", "recordedAt", "folderHint", "hasRecap", "hasTranscript"}};
  platform::Lifeline lifeline_;
  platform::TaskScope tasks_;
  // Last: its thread ends first, while the rest is still there.
  std::shared_ptr<platform::DirectoryWatch> watch_;
};

}  // namespace murmelvane::app
