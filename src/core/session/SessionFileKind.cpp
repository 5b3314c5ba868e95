// The files of a session folder found by kind, and the renaming of a session's files after a title.
#include "core/session/SessionFileKind.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/Error.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "platform/Trash.h"

namespace murmelvane {
namespace fs = std::filesystem;
using platform::Text;

const std::vector<SessionFileKind>& SessionFileKinds::app() {
  static const std::vector<SessionFileKind> kinds = {
      SessionFileKind::summary,        SessionFileKind::transcript, SessionFileKind::recapInput,
      SessionFileKind::liveTranscript, SessionFileKind::recordingHealth, SessionFileKind::warning,
      SessionFileKind::error,          SessionFileKind::metadata,   SessionFileKind::tags,
      SessionFileKind::recordingM4A,   SessionFileKind::recordingWAV};
  return kinds;
}

const std::vector<SessionFileKind>& SessionFileKinds::tool() {
  static const std::vector<SessionFileKind> kinds = [] {
    std::vector<SessionFileKind> all = app();
    all.erase(std::remove(all.begin(), all.end(), SessionFileKind::recapInput), all.end());
    return all;
  }();
  return kinds;
}

std::string SessionFileKinds::baseFilename(SessionFileKind kind) {
  switch (kind) {
    case SessionFileKind::summary: return SessionFileNames::recap;
    case SessionFileKind::transcript: return SessionFileNames::transcript;
    case SessionFileKind::recapInput: return SessionFileNames::recapInput;
    case SessionFileKind::liveTranscript: return SessionFileNames::liveTranscript;
    case SessionFileKind::recordingHealth: return SessionFileNames::recordingHealth;
    case SessionFileKind::warning: return SessionFileNames::warning;
    case SessionFileKind::error: return SessionFileNames::error;
    case SessionFileKind::metadata: return SessionFileNames::metadata;
    case SessionFileKind::tags: return SessionFileNames::tags;
    case SessionFileKind::recordingM4A: return SessionFileNames::recordingM4A;
    case SessionFileKind::recordingWAV: return SessionFileNames::recordingWAV;
  }
  return {};
}

std::optional<std::string> SessionFileKinds::legacyFilename(SessionFileKind kind) {
  if (kind == SessionFileKind::summary) return SessionFileNames::legacyRecap;
  if (kind == SessionFileKind::recordingHealth) return SessionFileNames::legacyRecordingHealth;
  return std::nullopt;
}

std::vector<std::string> SessionFileKinds::acceptedFilenames(SessionFileKind kind) {
  std::vector<std::string> names{baseFilename(kind)};
  if (auto legacy = legacyFilename(kind)) names.push_back(*legacy);
  return names;
}

bool SessionFileKinds::keepsBaseNameWhenTitled(SessionFileKind kind) {
  return kind == SessionFileKind::recapInput || kind == SessionFileKind::recordingHealth;
}

bool SessionFileNaming::matches(std::string_view filename, std::string_view baseName) {
  if (filename == baseName) return true;
  if (filename.size() <= baseName.size() || !filename.ends_with(baseName)) return false;
  const std::string_view lead = filename.substr(0, filename.size() - baseName.size());
  return lead.ends_with(".") || lead.ends_with(" - ");
}

bool SessionFileNaming::matches(std::string_view filename, SessionFileKind kind) {
  for (const auto& name : SessionFileKinds::acceptedFilenames(kind)) {
    if (matches(filename, name)) return true;
  }
  return false;
}

int SessionFileNaming::matchRank(std::string_view filename, SessionFileKind kind) {
  const std::string base = SessionFileKinds::baseFilename(kind);
  if (matches(filename, base)) {
    if (SessionFileKinds::keepsBaseNameWhenTitled(kind)) return 0;
    return filename == base ? 1 : 0;
  }
  if (auto legacy = SessionFileKinds::legacyFilename(kind); legacy && matches(filename, *legacy)) {
    return filename == *legacy ? 3 : 2;
  }
  return 9;
}

bool SessionFileNaming::isPreferred(std::string_view first, std::string_view second, SessionFileKind kind) {
  const int a = matchRank(first, kind);
  const int b = matchRank(second, kind);
  if (a != b) return a < b;
  return first < second;
}

std::string SessionFileNaming::slug(std::string_view title, std::size_t maxLength) {
  const std::string folded = Text::replaceAll(Text::fold(title), "&", " and ");
  std::string result;
  bool pendingDash = false;
  for (char c : folded) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (keep) {
      if (pendingDash && !result.empty()) result += '-';
      pendingDash = false;
      result += c;
    } else {
      pendingDash = true;
    }
  }
  // Leading and trailing runs are dropped above, which is the trim of "-" at both ends.
  if (result.empty()) return "meeting";
  if (result.size() > maxLength) {
    result.resize(maxLength);
    while (!result.empty() && result.back() == '-') result.pop_back();
    while (!result.empty() && result.front() == '-') result.erase(0, 1);
  }
  return result;
}

std::string SessionFileNaming::prefix(std::string_view title, platform::TimePoint recordedAt) {
  return platform::Dates::format(recordedAt, "yyyy-MM-dd") + "_" + platform::Dates::format(recordedAt, "HH-mm") +
         "_" + slug(title, 90);
}

namespace {
// Path components without the root, so "/a/b" gives {"a", "b"}.
std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    const std::string text = part.string();
    if (text.empty() || text == "/") continue;
    parts.push_back(text);
  }
  return parts;
}

bool isTwoDigits(char a, char b) { return a >= '0' && a <= '9' && b >= '0' && b <= '9'; }

std::string firstCharacters(const std::string& text, std::size_t count) {
  return Text::graphemePrefix(text, count);
}
}  // namespace

std::optional<std::string> SessionFileNaming::prefixForFolder(const fs::path& folder) {
  const auto parts = components(folder.lexically_normal());
  if (parts.empty()) return std::nullopt;
  const std::string& name = parts.back();
  const auto separator = name.find(" - ");
  if (separator == std::string::npos) return std::nullopt;
  if (name.size() < 5 || !isTwoDigits(name[0], name[1]) || name[2] != '-' || !isTwoDigits(name[3], name[4])) {
    return std::nullopt;
  }
  if (parts.size() < 4) return std::nullopt;
  const std::string& year = parts[parts.size() - 4];
  const std::string& month = parts[parts.size() - 3];
  const std::string& day = parts[parts.size() - 2];
  if (Text::graphemeCount(year) != 4 || Text::graphemeCount(month) != 2 || Text::graphemeCount(day) != 2) {
    return std::nullopt;
  }
  const std::string title = name.substr(separator + 3);
  return year + "-" + month + "-" + day + "_" + name.substr(0, 5) + "_" + slug(title, 90);
}

std::optional<std::string> SessionFileNaming::prefixForFolder(const fs::path& folder, std::string_view title) {
  // Folder names may end in "/" when given by users; lexically_normal keeps the components.
  const auto parts = components(folder.lexically_normal());
  if (parts.size() < 4) return std::nullopt;
  const std::string& name = parts.back();
  return parts[parts.size() - 4] + "-" + parts[parts.size() - 3] + "-" + parts[parts.size() - 2] + "_" +
         firstCharacters(name, 5) + "_" + slug(title, 90);
}

namespace {
SessionFileNamingError renameError(int errnoValue, const fs::path& from, const fs::path& to) {
  return SessionFileNamingError(
      errnoValue, "Could not rename " + from.filename().string() + " to " + to.filename().string() + ": " +
                      std::error_code(errnoValue, std::generic_category()).message());
}

void moveItem(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) throw renameError(errno, from, to);
}

bool sameFile(const fs::path& a, const fs::path& b) {
  struct stat first {}, second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
}  // namespace

void SessionFileNaming::renameFilesToStem(const fs::path& folder, std::string_view stem,
                                          const std::vector<SessionFileKind>& kinds) {
  for (SessionFileKind kind : kinds) {
    const auto current = sessionFile(folder, kind);
    if (!current) continue;
    const std::string targetName = SessionFileKinds::keepsBaseNameWhenTitled(kind)
                                       ? SessionFileKinds::baseFilename(kind)
                                       : std::string(stem) + "." + SessionFileKinds::baseFilename(kind);
    const fs::path target = folder / targetName;
    if (current->lexically_normal() == target.lexically_normal()) continue;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(target, error))) {
      moveItem(*current, target);
      continue;
    }
    if (sameFile(*current, target)) {
      // The same file under another spelling (a volume that ignores case): go through a
      // temporary name so the file is never removed as if it were in the way.
      const fs::path temporary = folder / (".rename-" + platform::TempDir::uuid() + "-" + targetName);
      moveItem(*current, temporary);
      try {
        moveItem(temporary, target);
      } catch (const Error&) {
        std::rename(temporary.c_str(), current->c_str());
        throw;
      }
      continue;
    }
    // A different file holds the name: it may still be needed, so it goes to the Trash.
    platform::Trash::moveToTrash(target);
    moveItem(*current, target);
  }
}

std::string SessionFileNaming::renameFiles(const fs::path& folder, platform::TimePoint recordedAt,
                                          std::string_view title) {
  const std::string stem = prefix(title, recordedAt);
  renameFilesToStem(folder, stem, SessionFileKinds::app());
  return stem;
}

std::optional<std::string> SessionFileNaming::renameFiles(const fs::path& folder,
                                                          const std::optional<std::string>& title) {
  const auto stem = title ? prefixForFolder(folder, *title) : prefixForFolder(folder);
  if (!stem) return std::nullopt;
  renameFilesToStem(folder, *stem, SessionFileKinds::tool());
  return stem;
}

namespace {
std::vector<std::string> listNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return names;
  for (const auto& entry : it) names.push_back(entry.path().filename().string());
  return names;
}
}  // namespace

std::optional<std::string> sessionFileName(const std::vector<std::string>& names, SessionFileKind kind) {
  std::optional<std::string> best;
  for (const auto& name : names) {
    if (!SessionFileNaming::matches(name, kind)) continue;
    if (!best || SessionFileNaming::isPreferred(name, *best, kind)) best = name;
  }
  return best;
}

std::optional<fs::path> sessionFile(const fs::path& folder, SessionFileKind kind) {
  const auto best = sessionFileName(listNames(folder), kind);
  if (!best) return std::nullopt;
  return folder / *best;
}

std::vector<fs::path> sessionFiles(const fs::path& folder, const std::vector<SessionFileKind>& kinds) {
  std::vector<std::string> names;
  for (const auto& name : listNames(folder)) {
    if (std::any_of(kinds.begin(), kinds.end(),
                    [&](SessionFileKind kind) { return SessionFileNaming::matches(name, kind); })) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  std::vector<fs::path> paths;
  for (const auto& name : names) paths.push_back(folder / name);
  return paths;
}

fs::path preferredSessionFile(const fs::path& folder, SessionFileKind kind) {
  if (auto existing = sessionFile(folder, kind)) return *existing;
  const std::string base = SessionFileKinds::baseFilename(kind);
  if (SessionFileKinds::keepsBaseNameWhenTitled(kind)) return folder / base;
  if (auto prefix = SessionFileNaming::prefixForFolder(folder)) return folder / (*prefix + "." + base);
  return folder / base;
}

}  // namespace murmelvane
