// The tool's session lookup: resolving a session argument, walking the date trees of the main
// folder and the recording folders, sessions of a date, "latest", and the folder a session is in.
#include "cli/sessions/SessionLookup.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <unordered_set>

#include "cli/sessions/RecordingFolders.h"
#include "cli/sessions/SessionDates.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionPath.h"
#include "core/session/SettingsFile.h"
#include "platform/Text.h"

namespace murmelvane::cli {
namespace fs = std::filesystem;
using platform::Text;
using platform::TimePoint;

namespace {

// Every entry name of a folder, hidden ones included; empty when it cannot be listed.
std::vector<std::string> entryNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    return names;
  }
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) {
      break;
    }
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::vector<std::string> sortedDescending(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

// "2026-03" or "2026-03-18".
bool isDashedDate(std::string_view text) {
  if (text.size() != 7 && text.size() != 10) {
    return false;
  }
  for (std::size_t index = 0; index < text.size(); ++index) {
    const bool dash = index == 4 || index == 7;
    if (dash ? text[index] != '-' : !(text[index] >= '0' && text[index] <= '9')) {
      return false;
    }
  }
  return true;
}

std::string trimDateArgument(const std::string& argument) {
  std::string text = Text::trim(argument);
  const auto first = text.find_first_not_of('/');
  if (first == std::string::npos) {
    return {};
  }
  const auto last = text.find_last_not_of('/');
  return text.substr(first, last - first + 1);
}

std::string joinedPath(const std::string& prefix, const std::string& year, const std::string& month,
                       const std::string& day, const std::string& session) {
  return prefix + year + "/" + month + "/" + day + "/" + session;
}

}  // namespace

std::optional<fs::path> SessionLookup::resolveSession(const std::string& argument) {
  if (argument.starts_with("/")) {
    return fs::path(argument);
  }
  const fs::path candidate = SettingsFile::dataDirectory() / argument;
  std::error_code error;
  if (fs::exists(fs::symlink_status(candidate, error))) {
    return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> SessionLookup::relativeSessionPath(const fs::path& folder) {
  auto relative = SessionPath::relative(folder, SettingsFile::dataDirectory());
  // The data directory itself is no session.
  if (!relative || relative->empty()) return std::nullopt;
  return relative;
}

std::vector<SessionLookup::SearchRoot> SessionLookup::sessionSearchRoots(const std::optional<std::string>& category) {
  const fs::path data = SettingsFile::dataDirectory();
  if (category) {
    const std::string slug = RecordingCategory::normalizedSlug(*category);
    if (slug.empty() || slug == "legacy") {
      return {{"", data}};
    }
    return {{slug + "/", data / slug}};
  }
  std::vector<SearchRoot> roots{{"", data}};
  for (const auto& slug : allCategorySlugs()) {
    roots.push_back({slug + "/", data / slug});
  }
  return roots;
}

std::vector<std::string> SessionLookup::allCategorySlugs() {
  std::vector<std::string> slugs;
  for (auto& folder : RecordingFolders::configuredCategories()) {
    slugs.push_back(std::move(folder.slug));
  }
  // A set, so that many configured folders cost one lookup per data-directory entry.
  std::unordered_set<std::string> known(slugs.begin(), slugs.end());
  const fs::path data = SettingsFile::dataDirectory();
  std::error_code error;
  fs::directory_iterator it(data, error);
  if (error) {
    return slugs;
  }
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) {
      break;
    }
    std::error_code typeError;
    const bool isDirectory = it->is_directory(typeError);
    if (typeError || !isDirectory) {
      continue;
    }
    const std::string name = it->path().filename().string();
    if (name.starts_with(".")) {
      continue;
    }
    const std::string slug = RecordingCategory::normalizedSlug(name);
    if (slug.empty() || slug == "legacy" || SessionPath::isYear(slug) || !directoryContainsYearChild(it->path())) {
      continue;
    }
    if (known.insert(slug).second) {
      slugs.push_back(slug);
    }
  }
  return slugs;
}

bool SessionLookup::directoryContainsYearChild(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    return false;
  }
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) {
      return false;
    }
    std::error_code typeError;
    if (SessionPath::isYear(it->path().filename().string()) && it->is_directory(typeError)) {
      return true;
    }
  }
  return false;
}

std::vector<SessionEntry> SessionLookup::sessionsInDateTree(const fs::path& root, const std::string& prefix) {
  std::vector<SessionEntry> sessions;
  std::vector<std::string> years;
  for (auto& name : entryNames(root)) {
    if (SessionPath::isYear(name)) {
      years.push_back(std::move(name));
    }
  }
  for (const auto& year : sortedDescending(years)) {
    const fs::path yearFolder = root / year;
    for (const auto& month : sortedDescending(entryNames(yearFolder))) {
      const fs::path monthFolder = yearFolder / month;
      for (const auto& day : sortedDescending(entryNames(monthFolder))) {
        const fs::path dayFolder = monthFolder / day;
        for (const auto& name : sortedDescending(entryNames(dayFolder))) {
          const fs::path folder = dayFolder / name;
          if (hasSessionAudio(folder)) {
            sessions.push_back({joinedPath(prefix, year, month, day, name), folder});
          }
        }
      }
    }
  }
  return sessions;
}

std::vector<SessionEntry> SessionLookup::allSessions(const std::optional<std::string>& category) {
  std::vector<SessionEntry> sessions;
  for (const auto& root : sessionSearchRoots(category)) {
    auto found = sessionsInDateTree(root.url, root.prefix);
    sessions.insert(sessions.end(), std::make_move_iterator(found.begin()),
                    std::make_move_iterator(found.end()));
  }
  return sessions;
}

std::optional<SessionEntry> SessionLookup::latestSessionOf(const std::vector<SessionEntry>& sessions) {
  if (sessions.empty()) {
    return std::nullopt;
  }
  const SessionEntry* best = &sessions.front();
  TimePoint bestDate = SessionDates::sessionSortDate(best->url, best->path);
  for (std::size_t index = 1; index < sessions.size(); ++index) {
    const TimePoint date = SessionDates::sessionSortDate(sessions[index].url, sessions[index].path);
    // Strictly later only: on equal dates the entry listed first keeps its place.
    if (bestDate < date) {
      best = &sessions[index];
      bestDate = date;
    }
  }
  return *best;
}

namespace {

// The latest instant a session filed under a date folder can carry. A recording's stored time and the
// date of its folder name are the same moment, the folder named in the time zone of the recording;
// read in another zone the two differ by at most 26 hours, so two days either side is safe without
// asking which zone the folder was named in. A name that is not a date bounds nothing.
std::optional<TimePoint> dateFolderEnd(const std::vector<std::string>& names) {
  const auto number = [](const std::string& text) -> std::optional<int> {
    if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char c) {
          return c >= '0' && c <= '9';
        })) {
      return std::nullopt;
    }
    return std::stoi(text);
  };
  std::tm end{};
  const auto year = number(names.at(0));
  if (!year || names[0].size() != 4) return std::nullopt;
  end.tm_year = *year + 1 - 1900;
  end.tm_mday = 1;
  if (names.size() >= 2) {
    const auto month = number(names[1]);
    if (!month || names[1].size() != 2 || *month < 1 || *month > 12) return std::nullopt;
    end.tm_year = *year - 1900;
    end.tm_mon = *month;  // the first of the next month (timegm carries December into January)
  }
  if (names.size() >= 3) {
    const auto day = number(names[2]);
    if (!day || names[2].size() != 2 || *day < 1 || *day > 31) return std::nullopt;
    end.tm_mon = *number(names[1]) - 1;
    end.tm_mday = *day + 1;
  }
  const std::time_t seconds = timegm(&end);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(seconds) + std::chrono::hours(48);
}

}  // namespace

std::optional<SessionEntry> SessionLookup::latestSession(const std::optional<std::string>& category) {
  // The same answer as comparing the sort date of every session (latestSessionOf(allSessions())),
  // reading only the date folders that can still hold a winner: the newest folders first, and
  // done once the best date so far is later than anything an unread folder can hold. A folder whose
  // name is not a date is always read.
  struct Folder {
    TimePoint end;
    std::size_t root;
    std::vector<std::string> names;  // year, month, day below the root
    fs::path url;
  };
  // Listing order, which settles equal dates: roots in order, then names descending at each level.
  const auto listedBefore = [](std::size_t rootA, const std::vector<std::string>& a, std::size_t rootB,
                               const std::vector<std::string>& b) {
    if (rootA != rootB) return rootA < rootB;
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
  };
  const auto laterFirst = [](const Folder& a, const Folder& b) { return a.end < b.end; };
  std::vector<Folder> heap;
  const auto push = [&](Folder folder) {
    heap.push_back(std::move(folder));
    std::push_heap(heap.begin(), heap.end(), laterFirst);
  };

  const auto roots = sessionSearchRoots(category);
  for (std::size_t index = 0; index < roots.size(); ++index) {
    for (auto& name : entryNames(roots[index].url)) {
      if (!SessionPath::isYear(name)) continue;
      std::vector<std::string> names{name};
      const TimePoint end = dateFolderEnd(names).value_or(TimePoint::max());
      push({end, index, std::move(names), roots[index].url / name});
    }
  }

  struct Best {
    SessionEntry entry;
    TimePoint date;
    std::size_t root;
    std::vector<std::string> names;  // year, month, day, session
  };
  std::optional<Best> best;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), laterFirst);
    Folder folder = std::move(heap.back());
    heap.pop_back();
    if (best && folder.end < best->date) break;
    for (auto& name : entryNames(folder.url)) {
      std::vector<std::string> names = folder.names;
      names.push_back(name);
      const fs::path url = folder.url / name;
      if (names.size() < 4) {
        const TimePoint end = dateFolderEnd(names).value_or(TimePoint::max());
        push({end, folder.root, std::move(names), url});
        continue;
      }
      if (!hasSessionAudio(url)) continue;
      const std::string path = joinedPath(roots[folder.root].prefix, names[0], names[1], names[2], names[3]);
      const TimePoint date = SessionDates::sessionSortDate(url, path);
      if (!best || best->date < date ||
          (date == best->date && listedBefore(folder.root, names, best->root, best->names))) {
        best = Best{{path, url}, date, folder.root, std::move(names)};
      }
    }
  }
  if (!best) return std::nullopt;
  return best->entry;
}

// "2026-03" and "2026-03-18" are the same dates as "2026/03" and "2026/03/18".
std::string SessionLookup::normalizedDatePath(const std::string& argument) {
  std::string text = trimDateArgument(argument);
  if (isDashedDate(text)) {
    std::replace(text.begin(), text.end(), '-', '/');
  }
  return text;
}

std::vector<SessionEntry> SessionLookup::sessionsForDate(const std::string& datePath,
                                                  const std::optional<std::string>& category) {
  const std::string argument = normalizedDatePath(datePath);
  if (!category) {
    if (auto root = explicitCategoryDateRoot(argument)) {
      return sortedSessions(sessionsForDatePath(root->datePath, root->url, root->prefix));
    }
  }
  std::vector<SessionEntry> sessions;
  for (const auto& root : sessionSearchRoots(category)) {
    auto found = sessionsForDatePath(argument, root.url, root.prefix);
    sessions.insert(sessions.end(), std::make_move_iterator(found.begin()),
                    std::make_move_iterator(found.end()));
  }
  return sortedSessions(std::move(sessions));
}

std::vector<SessionEntry> SessionLookup::sortedSessions(std::vector<SessionEntry> sessions) {
  std::vector<std::pair<TimePoint, SessionEntry>> keyed;
  keyed.reserve(sessions.size());
  for (auto& session : sessions) {
    const TimePoint date = SessionDates::sessionSortDate(session.url, session.path);
    keyed.emplace_back(date, std::move(session));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) {
      return a.first < b.first;
    }
    return a.second.path < b.second.path;
  });
  std::vector<SessionEntry> result;
  result.reserve(keyed.size());
  for (auto& [date, session] : keyed) {
    result.push_back(std::move(session));
  }
  return result;
}

std::optional<SessionLookup::DateRoot> SessionLookup::explicitCategoryDateRoot(const std::string& argument) {
  const auto pieces = SessionPath::pieces(argument);
  if (pieces.size() < 2 || SessionPath::isYear(pieces.front())) {
    return std::nullopt;
  }
  const std::string datePath = Text::join(std::vector<std::string>(pieces.begin() + 1, pieces.end()), "/");
  if (pieces.front() == "legacy") {
    return DateRoot{datePath, "", SettingsFile::dataDirectory()};
  }
  const std::string slug = RecordingCategory::normalizedSlug(pieces.front());
  if (slug.empty()) {
    return std::nullopt;
  }
  return DateRoot{datePath, slug + "/", SettingsFile::dataDirectory() / slug};
}

std::vector<SessionEntry> SessionLookup::sessionsForDatePath(const std::string& datePath, const fs::path& root,
                                                      const std::string& prefix) {
  const auto pieces = SessionPath::pieces(normalizedDatePath(datePath));
  if (pieces.empty() || pieces.size() > 3 || !SessionPath::isYear(pieces.front())) {
    return {};
  }
  const std::string& year = pieces[0];
  if (pieces.size() == 1) {
    std::vector<SessionEntry> sessions;
    for (const auto& month : directoryNames(root / year)) {
      auto found = sessionsForMonth(year, month, root, prefix);
      sessions.insert(sessions.end(), std::make_move_iterator(found.begin()),
                      std::make_move_iterator(found.end()));
    }
    return sessions;
  }
  if (pieces.size() == 2) {
    return sessionsForMonth(year, pieces[1], root, prefix);
  }
  std::vector<SessionEntry> sessions;
  const fs::path dayFolder = root / year / pieces[1] / pieces[2];
  for (const auto& name : directoryNames(dayFolder)) {
    if (hasSessionAudio(dayFolder / name)) {
      sessions.push_back({joinedPath(prefix, year, pieces[1], pieces[2], name), dayFolder / name});
    }
  }
  return sessions;
}

std::vector<SessionEntry> SessionLookup::sessionsForMonth(const std::string& year, const std::string& month,
                                                   const fs::path& root, const std::string& prefix) {
  std::vector<SessionEntry> sessions;
  const fs::path monthFolder = root / year / month;
  for (const auto& day : directoryNames(monthFolder)) {
    for (const auto& name : directoryNames(monthFolder / day)) {
      const fs::path folder = monthFolder / day / name;
      if (hasSessionAudio(folder)) {
        sessions.push_back({joinedPath(prefix, year, month, day, name), folder});
      }
    }
  }
  return sessions;
}

std::vector<std::string> SessionLookup::directoryNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (auto& name : entryNames(folder)) {
    std::error_code error;
    if (fs::is_directory(folder / name, error)) {
      names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<RecordingCategory> SessionLookup::categoryForSessionPath(const std::string& relativePath) {
  const auto pieces = SessionPath::pieces(relativePath);
  if (pieces.empty()) {
    return std::nullopt;
  }
  if (SessionPath::isYear(pieces.front())) {
    return RecordingCategory::mainFolder();
  }
  return RecordingCategory{pieces.front(), RecordingFolders::categoryName(pieces.front()), std::nullopt};
}

bool SessionLookup::sessionPathMatchesCategory(const std::string& relativePath, const std::string& category) {
  const std::string slug = RecordingCategory::normalizedSlug(category);
  const auto folder = categoryForSessionPath(relativePath);
  if (!folder) {
    return false;
  }
  if (slug == "legacy") {
    return folder->slug.empty();
  }
  return folder->slug == slug;
}

bool SessionLookup::hasSessionAudio(const fs::path& folder) {
  return murmelvane::sessionFile(folder, SessionFileKind::recordingM4A) ||
         murmelvane::sessionFile(folder, SessionFileKind::recordingWAV);
}

std::string SessionLookup::todayDatePath() {
  const auto today = platform::Dates::civil(std::chrono::system_clock::now());
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", today.year, today.month, today.day);
  return text;
}

}  // namespace murmelvane::cli
