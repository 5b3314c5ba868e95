// The Recaps library's scan.
#include "app/sessions/RecapLibraryScan.h"

#include <algorithm>

#include "app/sessions/RecapFolderRules.h"
#include "core/session/SessionFileNames.h"
#include "core/session/SessionFolderTimestamp.h"
#include "platform/FileTimes.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::TimePoint;

namespace {

std::vector<fs::path> namedDescending(const fs::path& folder, bool (*accepts)(std::string_view)) {
  std::vector<fs::path> kept;
  for (const fs::path& child : RecapFolderRules::subdirectories(folder)) {
    if (!accepts || accepts(child.filename().string())) kept.push_back(child);
  }
  std::sort(kept.begin(), kept.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() > b.filename().string(); });
  return kept;
}

bool isCandidate(const fs::path& folder) {
  const bool hasFile = RecapFolderRules::findFile(SessionFileKind::summary, folder) ||
                       RecapFolderRules::findFile(SessionFileKind::transcript, folder);
  if (!hasFile) return false;
  std::error_code error;
  return !fs::exists(fs::symlink_status(folder / SessionFileNames::discarded, error));
}

TimePoint pathDate(const fs::path& folder) {
  return SessionFolderTimestamp::date(folder, "").value_or(RecapLibraryScan::distantPast());
}

}  // namespace

std::vector<fs::path> RecapLibraryScan::sessionFolders(const fs::path& root, std::size_t limit) {
  std::vector<fs::path> candidates;
  if (limit == 0) return candidates;
  for (const fs::path& year : namedDescending(root, &RecapFolderRules::isYearFolderName)) {
    for (const fs::path& month : namedDescending(year, &RecapFolderRules::isTwoDigitName)) {
      for (const fs::path& day : namedDescending(month, &RecapFolderRules::isTwoDigitName)) {
        for (const fs::path& session : namedDescending(day, nullptr)) {
          if (!isCandidate(session)) continue;
          candidates.push_back(RecapFolderRules::standardized(session));
          if (candidates.size() >= limit) return candidates;
        }
      }
    }
  }
  return candidates;
}

bool RecapLibraryScan::isNewerCandidate(const fs::path& first, const fs::path& second) {
  const TimePoint a = pathDate(first);
  const TimePoint b = pathDate(second);
  if (a != b) return a > b;
  return first.string() > second.string();
}

std::vector<fs::path> RecapLibraryScan::candidateFolders(const fs::path& dataDirectory, std::size_t limit) {
  std::error_code error;
  if (!fs::exists(dataDirectory, error)) return {};
  const std::size_t perRoot = std::clamp<std::size_t>(limit, 24, 80);
  std::vector<fs::path> joined;
  for (const fs::path& root : RecapFolderRules::libraryRoots(dataDirectory)) {
    for (fs::path& folder : sessionFolders(root, perRoot)) joined.push_back(std::move(folder));
  }
  std::stable_sort(joined.begin(), joined.end(), &RecapLibraryScan::isNewerCandidate);
  if (joined.size() > limit) joined.resize(limit);
  return joined;
}

std::vector<fs::path> RecapLibraryScan::watchedFolders(const fs::path& dataDirectory,
                                                      const std::vector<fs::path>& sessionFolders) {
  std::vector<fs::path> watched;
  std::error_code error;
  if (!fs::is_directory(dataDirectory, error)) {
    // Watched until it appears.
    if (dataDirectory.has_parent_path()) watched.push_back(dataDirectory.parent_path());
    return watched;
  }
  auto add = [&](const fs::path& folder) {
    if (watched.size() < watchLimit) watched.push_back(folder);
  };
  add(dataDirectory);
  const std::vector<fs::path> roots = RecapFolderRules::libraryRoots(dataDirectory);
  for (const fs::path& root : roots) {
    if (root != dataDirectory) add(root);
  }
  for (const fs::path& root : roots) {
    const auto years = namedDescending(root, &RecapFolderRules::isYearFolderName);
    for (const fs::path& year : years) add(year);
    if (years.empty()) continue;
    const auto months = namedDescending(years.front(), &RecapFolderRules::isTwoDigitName);
    for (const fs::path& month : months) add(month);
    if (months.empty()) continue;
    const auto days = namedDescending(months.front(), &RecapFolderRules::isTwoDigitName);
    for (const fs::path& day : days) add(day);
    if (days.empty()) continue;
    for (const fs::path& session : namedDescending(days.front(), nullptr)) add(session);
  }
  for (const fs::path& session : sessionFolders) add(session);
  return watched;
}

bool RecapLibraryScan::changeMatters(const std::string& name, bool isFolder) {
  if (isFolder || name.empty()) return true;
  if (name == SessionFileNames::metadata || name == SessionFileNames::discarded) return true;
  return name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0;
}

TimePoint RecapLibraryScan::fallbackRecordedAt(const fs::path& folder, const std::vector<fs::path>& files) {
  if (auto date = SessionFolderTimestamp::date(folder, "")) return *date;
  std::optional<TimePoint> latest;
  std::vector<fs::path> entries{folder};
  entries.insert(entries.end(), files.begin(), files.end());
  for (const fs::path& entry : entries) {
    auto date = platform::FileTimes::modificationDate(entry);
    if (!date) date = platform::FileTimes::creationDate(entry);
    if (date && (!latest || *date > *latest)) latest = date;
  }
  return latest.value_or(distantPast());
}

std::optional<RecapSession> RecapLibraryScan::makeSession(const fs::path& folderURL, const fs::path& dataDirectory) {
  const fs::path folder = RecapFolderRules::standardized(folderURL);
  const auto summary = RecapFolderRules::findFile(SessionFileKind::summary, folder);
  const auto transcript = RecapFolderRules::findFile(SessionFileKind::transcript, folder);
  if (!summary && !transcript) return std::nullopt;
  const std::optional<RecapMetadataSnapshot> snapshot = RecapMetadata::read(folder);

  RecapSession session;
  session.id = folder.string();
  session.folderURL = folder;
  session.folderHint = RecapFolderRules::folderHint(folder, dataDirectory);
  session.summaryURL = summary;
  session.transcriptURL = transcript;
  if (snapshot && snapshot->recordedAt) {
    session.recordedAt = *snapshot->recordedAt;
  } else {
    std::vector<fs::path> files;
    if (summary) files.push_back(*summary);
    if (transcript) files.push_back(*transcript);
    session.recordedAt = fallbackRecordedAt(folder, files);
  }

  std::optional<std::string> title = snapshot ? snapshot->userTitle : std::nullopt;
  if (!title) title = RecapFolderRules::folderTitle(folder);
  if (!title) title = RecapFolderRules::fileTitle(summary ? summary : transcript);
  if (!title && snapshot) title = snapshot->meetingTitle;
  session.title = title.value_or(folder.filename().string());

  if (snapshot) {
    session.durationSeconds = snapshot->durationSeconds;
    session.categoryName = snapshot->categoryName;
    session.providerName = snapshot->providerName;
    session.modelName = snapshot->modelName;
    session.processingMode = snapshot->processingMode;
    session.calendarTitle = snapshot->meetingTitle;
    session.cloudSync = snapshot->cloudSync;
    session.peopleCount = snapshot->peopleCount;
    session.isRecapStale = snapshot->isRecapStale;
  }
  return session;
}

std::vector<RecapSession> RecapLibraryScan::scanSessions(const fs::path& dataDirectory, std::size_t limit) {
  std::vector<RecapSession> sessions;
  for (const fs::path& folder : candidateFolders(dataDirectory, limit)) {
    if (auto session = makeSession(folder, dataDirectory)) sessions.push_back(std::move(*session));
  }
  std::stable_sort(sessions.begin(), sessions.end(), [](const RecapSession& a, const RecapSession& b) {
    if (a.recordedAt != b.recordedAt) return a.recordedAt > b.recordedAt;
    return platform::Text::compareLocalizedCaseInsensitive(a.title, b.title) < 0;
  });
  if (sessions.size() > limit) sessions.resize(limit);
  return sessions;
}

}  // namespace murmelvane::app
