// The Recaps library's scans and published state.
#include "app/recaps/RecapLibrary.h"

#include <algorithm>

#include "app/recaps/RecapLibraryScan.h"
#include "core/session/SettingsFile.h"
#include "platform/Tasks.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

RecapLibrary::RecapLibrary(QObject* parent)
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
          parent) {}

RecapLibrary::RecapLibrary(DataDirectory dataDirectory, QObject* parent)
    : QObject(parent), dataDirectory_(std::move(dataDirectory)) {}

RecapLibrary::~RecapLibrary() { lifeline_.end(); }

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
  // A scan is never cancelled: its result is applied while the library lives.
  platform::Tasks::run([this, owner, dataDirectory = dataDirectory_](std::stop_token) {
    std::vector<RecapSession> sessions;
    if (const auto root = dataDirectory ? dataDirectory() : std::nullopt) {
      sessions = RecapLibraryScan::scanSessions(*root);
    }
    owner.post([this, sessions = std::move(sessions)]() mutable { apply(std::move(sessions)); });
  });
}

void RecapLibrary::apply(std::vector<RecapSession> sessions) {
  sessions_ = std::move(sessions);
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

}  // namespace murmelvane::app
