// The Recaps library's scans and published state.
#include "app/state/RecapLibrary.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "app/sessions/RecapLibraryScan.h"
#include "core/session/SettingsFile.h"
#include "platform/DirectoryWatch.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

RecapLibrary::RecapLibrary(platform::TaskScope tasks, QObject* parent)
    : RecapLibrary(
          []() -> std::optional<fs::path> {
            try {
              return SettingsFile::dataDirectory();
            } catch (const Error&) {
              // A damaged settings file names no data directory; the page lists nothing rather
              // than the default folder's sessions.
              return std::nullopt;
            }
          },
          std::move(tasks), parent) {}

RecapLibrary::RecapLibrary(DataDirectory dataDirectory, platform::TaskScope tasks, QObject* parent)
    : QObject(parent), dataDirectory_(std::move(dataDirectory)), tasks_(std::move(tasks)) {
  if (!tasks_) throw std::invalid_argument("RecapLibrary needs a task scope");
}

RecapLibrary::~RecapLibrary() {
  lifeline_.end();
  watch_.reset();
}

void RecapLibrary::watchDataFolder() {
  platform::ThreadChecks::assertMainThread("RecapLibrary::watchDataFolder");
  if (watch_) return;
  // The watch tells on its own thread; only what can change the list asks for a scan, and a scan
  // already running takes it as one more.
  watch_ = std::make_shared<platform::DirectoryWatch>(
      [ref = lifeline_.ref(), this](const std::vector<platform::DirectoryWatch::Change>& changes) {
        const bool matters = std::any_of(changes.begin(), changes.end(), [](const auto& change) {
          return RecapLibraryScan::changeMatters(change.name, change.isFolder);
        });
        if (matters) ref.post([this] { reload(); });
      });
  emit isWatchingChanged();
  reload();
}

std::vector<fs::path> RecapLibrary::watchedFolders() const {
  return watch_ ? watch_->watched() : std::vector<fs::path>{};
}

void RecapLibrary::setSelectedID(const std::optional<std::string>& id) {
  platform::ThreadChecks::assertMainThread("RecapLibrary::setSelectedID");
  if (selectedID_ == id) return;
  selectedID_ = id;
  emit selectedIDChanged();
}

void RecapLibrary::reload() {
  platform::ThreadChecks::assertMainThread("RecapLibrary::reload");
  if (isLoading_) {
    needsReload_ = true;
    return;
  }
  isLoading_ = true;
  needsReload_ = false;
  ++scansStarted_;
  emit isLoadingChanged();

  platform::Lifeline::Ref owner = lifeline_.ref();
  // A scan is never cancelled: its result is applied while the library lives. The watch, shared
  // with the scan, learns the folders to watch from the same walk.
  tasks_.run([this, owner, dataDirectory = dataDirectory_,
              watch = std::weak_ptr<platform::DirectoryWatch>(watch_)](std::stop_token) {
    std::vector<RecapSession> sessions;
    const auto root = dataDirectory ? dataDirectory() : std::nullopt;
    if (root) sessions = RecapLibraryScan::scanSessions(*root);
    if (const auto watching = watch.lock()) {
      std::vector<fs::path> folders;
      for (const auto& session : sessions) folders.push_back(session.folderURL);
      watching->watch(root ? RecapLibraryScan::watchedFolders(*root, folders) : std::vector<fs::path>{});
    }
    owner.post([this, sessions = std::move(sessions)]() mutable { apply(std::move(sessions)); });
  });
}

void RecapLibrary::apply(std::vector<RecapSession> sessions) {
  sessions_ = std::move(sessions);
  publishRows();
  emit sessionsChanged();

  const bool keep = selectedID_ && std::any_of(sessions_.begin(), sessions_.end(),
                                               [&](const RecapSession& s) { return s.id == *selectedID_; });
  if (!keep) setSelectedID(sessions_.empty() ? std::nullopt : std::optional<std::string>(sessions_.front().id));

  ++reloadGeneration_;
  emit reloadGenerationChanged();
  isLoading_ = false;
  emit isLoadingChanged();

  if (needsReload_) {
    needsReload_ = false;
    reload();
  }
}

void RecapLibrary::removeSession(const std::string& id) {
  platform::ThreadChecks::assertMainThread("RecapLibrary::removeSession");
  auto found = std::find_if(sessions_.begin(), sessions_.end(), [&](const RecapSession& s) { return s.id == id; });
  if (found == sessions_.end()) return;
  const auto index = static_cast<std::size_t>(found - sessions_.begin());
  sessions_.erase(found);
  publishRows();
  emit sessionsChanged();
  if (selectedID_ == id) {
    std::optional<std::string> next;
    if (index < sessions_.size()) {
      next = sessions_[index].id;
    } else if (!sessions_.empty()) {
      next = sessions_.back().id;
    }
    setSelectedID(next);
  }
}

void RecapLibrary::publishRows() {
  std::vector<KeyedListModel::Row> rows;
  rows.reserve(sessions_.size());
  for (const auto& session : sessions_) {
    const QString id = QString::fromStdString(session.id);
    const QVariant recordedAt =
        session.recordedAt == RecapLibraryScan::distantPast()
            ? QVariant()
            : QVariant(QDateTime::fromMSecsSinceEpoch(
                  std::chrono::duration_cast<std::chrono::milliseconds>(session.recordedAt.time_since_epoch()).count()));
    rows.push_back({id,
                    {id, QString::fromStdString(session.title), recordedAt,
                     QString::fromStdString(session.folderHint.value_or("")), session.hasRecap(),
                     session.transcriptURL.has_value()}});
  }
  sessionsModel_.setRows(std::move(rows));
}

}  // namespace murmelvane::app
