// Reading the tables of mounts: the kernel's mountinfo and the system's fstab.
#include "platform/Mounts.h"

#include <sys/statfs.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace murmelvane::platform {

namespace fs = std::filesystem;

namespace {

// Both tables write a space, a tab, a line feed and a backslash in a path as \040, \011, \012, \134.
std::string unescaped(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && digits[0] >= '0' && digits[0] <= '3' && digits[1] >= '0' && digits[1] <= '7' &&
          digits[2] >= '0' && digits[2] <= '7') {
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at >= line.size()) break;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

template <typename Each>
void forEachLine(std::string_view text, Each each) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    each(text.substr(at, end - at));
    at = end + 1;
  }
}

std::string readWhole(const fs::path& path) {
  // A file of /proc tells no size: it is read to its end.
  std::ifstream file(path);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

Mounts Mounts::parse(std::string_view mountInfo, std::string_view table) {
  Mounts mounts;
  forEachLine(mountInfo, [&](std::string_view line) {
    // id parent major:minor root mount-point options [optional fields…] - type source super-options
    const auto parts = fields(line);
    if (parts.size() < 7) return;
    std::size_t dash = 6;
    while (dash < parts.size() && parts[dash] != "-") ++dash;
    Mount mount{unescaped(parts[4]), "", ""};
    if (dash + 1 < parts.size()) mount.type = unescaped(parts[dash + 1]);
    if (dash + 2 < parts.size()) mount.source = unescaped(parts[dash + 2]);
    if (mount.mountPoint.is_absolute()) mounts.mounted.push_back(std::move(mount));
  });
  forEachLine(table, [&](std::string_view line) {
    const auto parts = fields(line);
    if (parts.size() < 2 || parts[0].front() == '#') return;
    const fs::path mountPoint = unescaped(parts[1]);
    if (mountPoint.is_absolute()) mounts.listed.push_back(mountPoint.lexically_normal());
  });
  return mounts;
}

Mounts Mounts::read(const Files& files) { return parse(readWhole(files.mountInfo), readWhole(files.table)); }

bool Mounts::isAtOrUnder(const fs::path& path, const fs::path& ancestor) {
  const fs::path normal = path.lexically_normal();
  const fs::path above = ancestor.lexically_normal();
  auto part = normal.begin();
  for (auto it = above.begin(); it != above.end(); ++it) {
    if (it->empty()) continue;  // the trailing part of "/mnt/disk/"
    while (part != normal.end() && part->empty()) ++part;
    if (part == normal.end() || *part != *it) return false;
    ++part;
  }
  return true;
}

const Mounts::Mount* Mounts::holding(const fs::path& path) const {
  const Mount* found = nullptr;
  std::size_t depth = 0;
  for (const Mount& mount : mounted) {
    if (!isAtOrUnder(path, mount.mountPoint)) continue;
    const auto parts = static_cast<std::size_t>(std::distance(mount.mountPoint.begin(), mount.mountPoint.end()));
    if (found == nullptr || parts >= depth) {
      found = &mount;
      depth = parts;
    }
  }
  return found;
}

std::optional<fs::path> Mounts::listedAbove(const fs::path& path) const {
  std::optional<fs::path> found;
  for (const fs::path& mountPoint : listed) {
    if (mountPoint == mountPoint.root_path() || !isAtOrUnder(path, mountPoint)) continue;
    if (!found || isAtOrUnder(mountPoint, *found)) found = mountPoint;
  }
  return found;
}

std::optional<std::uint64_t> Mounts::filesystemId(const fs::path& path) {
  struct statfs info{};
  if (::statfs(path.c_str(), &info) != 0) return std::nullopt;
  static_assert(sizeof(info.f_fsid) == sizeof(std::uint64_t));
  std::uint64_t id = 0;
  std::memcpy(&id, &info.f_fsid, sizeof id);
  if (id == 0) return std::nullopt;
  return id;
}

}  // namespace murmelvane::platform
