// Refusing a symbolic link that leads a session's writer out of the data folder.
#include "platform/DataFolderLinks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/FilesLog.h"

namespace murmelvane::platform {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> componentsOf(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path.relative_path()) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

bool liesIn(const fs::path& path, const std::vector<fs::path>& root) {
  const auto parts = componentsOf(path);
  return parts.size() >= root.size() && std::equal(root.begin(), root.end(), parts.begin());
}

// Where the link at `path` leads in the end, every link on the way followed: nullopt for a loop.
// A link that leads nowhere is resolved to where it points, not (as weakly_canonical alone would
// have it) to its own place.
std::optional<fs::path> whereLeads(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      fs::path resolved = fs::weakly_canonical(path, error);
      if (error) return std::nullopt;
      return resolved;
    }
    const fs::path target = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    fs::path next = target.is_absolute() ? target : path.parent_path() / target;
    if (next.filename().empty()) next = next.parent_path();
    // The folders above the next step may be links themselves; they are resolved first.
    path = fs::weakly_canonical(next.parent_path(), error) / next.filename();
    if (error) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

DataFolderLinkError::DataFolderLinkError(std::string description)
    : Error(errorDomain, ELOOP, std::move(description)) {}

std::optional<fs::path> DataFolderLinks::linkLeadingOut(const fs::path& folder, const fs::path& dataFolder) {
  try {
    std::error_code error;
    const fs::path root = fs::absolute(dataFolder, error).lexically_normal();
    if (error) return std::nullopt;
    const fs::path inner = fs::absolute(folder, error).lexically_normal();
    if (error) return std::nullopt;
    const auto rootParts = componentsOf(root);
    const auto innerParts = componentsOf(inner);
    if (innerParts.size() <= rootParts.size() ||
        !std::equal(rootParts.begin(), rootParts.end(), innerParts.begin()))
      return std::nullopt;
    const fs::path resolvedRoot = fs::weakly_canonical(root, error);
    if (error) return std::nullopt;
    const auto resolvedRootParts = componentsOf(resolvedRoot);

    fs::path current = root;
    for (auto part = innerParts.begin() + static_cast<long>(rootParts.size()); part != innerParts.end();
         ++part) {
      current /= *part;
      struct stat info {};
      if (::lstat(current.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;  // made later, as a real folder
        continue;
      }
      if (!S_ISLNK(info.st_mode)) continue;
      const auto target = whereLeads(current);
      if (!target || !liesIn(*target, resolvedRootParts)) return current;
    }
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void DataFolderLinks::refuseLinkLeadingOut(const fs::path& folder, const fs::path& dataFolder) {
  const auto link = linkLeadingOut(folder, dataFolder);
  if (!link) return;
  std::error_code error;
  const fs::path target = fs::read_symlink(*link, error);
  std::string description = "The folder “" + link->string() + "” is a link";
  if (!error) description += " to “" + target.string() + "”";
  description +=
      ", which leads outside the data folder “" + dataFolder.string() + "”, so nothing is written there.";
  filesLog().warning("Refused " + link->string() +
                     ": it is a symbolic link that leads outside the data folder");
  throw DataFolderLinkError(std::move(description));
}

}  // namespace murmelvane::platform
