// The one walk of the recordings folder: each folder opened from its parent's descriptor, its
// entries' kinds from readdir itself.
#include "core/session/SessionLibraryWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/DataFolderLinks.h"
#include "platform/FilesLog.h"

namespace murmelvane {

namespace fs = std::filesystem;

namespace {

using WalkKind = SessionLibraryFolder::Kind;

WalkKind walkKindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return WalkKind::folder;
  if (S_ISLNK(mode)) return WalkKind::link;
  if (S_ISREG(mode)) return WalkKind::file;
  return WalkKind::other;
}

// The entries of an open folder (the stream owns its descriptor). `.` and `..` are left out.
void walkList(DIR* stream, std::vector<SessionLibraryFolder::Entry>& entries) {
  const int fd = ::dirfd(stream);
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    WalkKind kind = WalkKind::other;
    switch (entry->d_type) {
      case DT_DIR:
        kind = WalkKind::folder;
        break;
      case DT_LNK:
        kind = WalkKind::link;
        break;
      case DT_REG:
        kind = WalkKind::file;
        break;
      case DT_UNKNOWN: {
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) kind = walkKindOfMode(info.st_mode);
        break;
      }
      default:
        break;
    }
    entries.push_back({std::string(name), kind});
  }
}

using WalkStream = std::unique_ptr<DIR, int (*)(DIR*)>;

// A folder below an open one, by its name alone: no path is looked up again from the root for
// each of thousands of sessions.
WalkStream walkOpenBelow(DIR* parent, const std::string& name, bool throughLink) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (throughLink ? 0 : O_NOFOLLOW);
  const int fd = ::openat(::dirfd(parent), name.c_str(), flags);
  if (fd < 0) return WalkStream(nullptr, ::closedir);
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) ::close(fd);
  return WalkStream(stream, ::closedir);
}

struct WalkState {
  SessionLibraryWalk& result;
  const std::vector<std::string>& probes;
  fs::path root;
};

// A link below the root that leads out of it: a session there is no session of this data folder,
// and whatever a rule would write or remove there would land where the link leads.
bool walkRefuses(const SessionLibraryFolder& child, const fs::path& root) {
  if (!child.isLink) return false;
  const auto link = platform::DataFolderLinks::linkLeadingOut(child.path, root);
  if (!link) return false;
  platform::filesLog().warning("Refused " + link->string() +
                               ": it is a symbolic link that leads outside the data folder, so nothing "
                               "in it is repaired, processed or removed");
  return true;
}

void walkProbe(DIR* stream, SessionLibraryFolder& folder, const std::vector<std::string>& probes) {
  for (const std::string& probe : probes) {
    const std::string first = probe.substr(0, probe.find('/'));
    if (!folder.contains(first)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(stream), probe.c_str(), &info, 0) != 0) continue;
    const auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    folder.probed.push_back({probe, walkKindOfMode(info.st_mode),
                             platform::TimePoint(std::chrono::duration_cast<platform::TimePoint::duration>(since))});
  }
}

// The folders a listed folder holds that the walk goes into: not hidden ones, and a link only to a
// folder (listed through it). Each with whether it is reached through a link.
std::vector<std::pair<std::string, bool>> walkChildren(DIR* stream, const SessionLibraryFolder& listed) {
  std::vector<std::pair<std::string, bool>> children;
  for (const auto& entry : listed.entries) {
    if (entry.name.starts_with(".")) continue;
    if (entry.kind == WalkKind::folder) {
      children.emplace_back(entry.name, false);
    } else if (entry.kind == WalkKind::link) {
      struct stat info {};
      if (::fstatat(::dirfd(stream), entry.name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode))
        children.emplace_back(entry.name, true);
    }
  }
  return children;
}

// Lists the folder, then walks below it: each child opened from its parent's descriptor, which
// stays open only while its children are walked (as many descriptors as the tree is deep).
void walkFolder(WalkStream stream, SessionLibraryFolder folder, WalkState& state) {
  walkList(stream.get(), folder.entries);
  if (!state.probes.empty()) walkProbe(stream.get(), folder, state.probes);
  const std::size_t index = state.result.folders.size();
  state.result.folders.push_back(std::move(folder));
  const SessionLibraryFolder& listed = state.result.folders[index];
  if (!listed.isLink) {
    const auto children = walkChildren(stream.get(), listed);
    const fs::path path = listed.path;
    const std::size_t depth = listed.depth;
    for (const auto& [name, throughLink] : children) {
      SessionLibraryFolder child;
      child.path = path / name;
      child.depth = depth + 1;
      child.isLink = throughLink;
      child.refused = walkRefuses(child, state.root);
      WalkStream opened =
          child.refused ? WalkStream(nullptr, ::closedir) : walkOpenBelow(stream.get(), name, throughLink);
      if (!opened) {
        // Kept, with nothing in it: a rule may still see the folder.
        child.subtreeEnd = state.result.folders.size() + 1;
        state.result.folders.push_back(std::move(child));
        continue;
      }
      walkFolder(std::move(opened), std::move(child), state);
    }
  }
  state.result.folders[index].subtreeEnd = state.result.folders.size();
}

using WalkVisit = std::function<bool(const SessionLibraryFolder&)>;

// As walkFolder, with each folder handed to `visit` once listed (the root is not) and let go before
// the walk goes below it.
void visitFolder(WalkStream stream, SessionLibraryFolder folder, const WalkVisit& visit, const fs::path& root,
                 bool isRoot) {
  walkList(stream.get(), folder.entries);
  if ((!isRoot && !visit(folder)) || folder.isLink) return;
  const auto children = walkChildren(stream.get(), folder);
  const fs::path path = std::move(folder.path);
  const std::size_t depth = folder.depth;
  folder = SessionLibraryFolder();
  for (const auto& [name, throughLink] : children) {
    SessionLibraryFolder child;
    child.path = path / name;
    child.depth = depth + 1;
    child.isLink = throughLink;
    child.refused = walkRefuses(child, root);
    WalkStream opened =
        child.refused ? WalkStream(nullptr, ::closedir) : walkOpenBelow(stream.get(), name, throughLink);
    if (!opened) {
      // Handed over with nothing in it, as the walk keeps it.
      visit(child);
      continue;
    }
    visitFolder(std::move(opened), std::move(child), visit, root, false);
  }
}

}  // namespace

bool SessionLibraryFolder::contains(std::string_view name) const {
  return kindOf(name).has_value();
}

std::optional<SessionLibraryFolder::Kind> SessionLibraryFolder::kindOf(std::string_view name) const {
  for (const Entry& entry : entries)
    if (entry.name == name) return entry.kind;
  return std::nullopt;
}

std::vector<std::string> SessionLibraryFolder::visibleNames() const {
  std::vector<std::string> visible;
  for (const Entry& entry : entries)
    if (!entry.name.starts_with(".")) visible.push_back(entry.name);
  return visible;
}

std::vector<std::string> SessionLibraryFolder::names() const {
  std::vector<std::string> all;
  all.reserve(entries.size());
  for (const Entry& entry : entries) all.push_back(entry.name);
  return all;
}

SessionLibraryWalk SessionLibraryWalk::walk(const fs::path& root, const std::vector<std::string>& probes) {
  SessionLibraryWalk result;
  WalkStream stream(::opendir(root.c_str()), ::closedir);
  if (!stream) return result;
  SessionLibraryFolder top;
  top.path = root;
  result.probes = probes;
  WalkState state{result, probes, root};
  walkFolder(std::move(stream), std::move(top), state);
  return result;
}

void SessionLibraryWalk::visitBelowRoot(const fs::path& root, const WalkVisit& visit) {
  WalkStream stream(::opendir(root.c_str()), ::closedir);
  if (!stream) return;
  SessionLibraryFolder top;
  top.path = root;
  visitFolder(std::move(stream), std::move(top), visit, root, true);
}

const SessionLibraryFolder::Probed* SessionLibraryFolder::probedEntry(std::string_view probe) const {
  for (const Probed& found : probed)
    if (found.name == probe) return &found;
  return nullptr;
}

void SessionLibraryWalk::forEachBelowRoot(const std::function<bool(const SessionLibraryFolder&)>& visit) const {
  std::size_t index = 1;
  while (index < folders.size()) {
    const SessionLibraryFolder& folder = folders[index];
    index = visit(folder) ? index + 1 : std::max(folder.subtreeEnd, index + 1);
  }
}

namespace {

std::optional<SessionLibraryFolder::Probed> walkLookNow(const SessionLibraryFolder& folder, std::string_view probe) {
  struct stat info {};
  const fs::path path = folder.path / probe;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  const auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return SessionLibraryFolder::Probed{std::string(probe), walkKindOfMode(info.st_mode),
                                      platform::TimePoint(std::chrono::duration_cast<platform::TimePoint::duration>(since))};
}

std::optional<SessionLibraryFolder::Probed> walkLook(const SessionLibraryWalk& library,
                                                     const SessionLibraryFolder& folder, std::string_view probe) {
  if (std::find(library.probes.begin(), library.probes.end(), probe) == library.probes.end())
    return walkLookNow(folder, probe);
  if (const auto* found = folder.probedEntry(probe)) return *found;
  return std::nullopt;
}

}  // namespace

std::optional<platform::TimePoint> SessionLibraryWalk::modified(const SessionLibraryFolder& folder,
                                                                std::string_view probe) const {
  const auto found = walkLook(*this, folder, probe);
  if (!found) return std::nullopt;
  return found->modified;
}

std::optional<SessionLibraryFolder::Kind> SessionLibraryWalk::kindOf(const SessionLibraryFolder& folder,
                                                                     std::string_view probe) const {
  const auto found = walkLook(*this, folder, probe);
  if (!found) return std::nullopt;
  return found->kind;
}

}  // namespace murmelvane
