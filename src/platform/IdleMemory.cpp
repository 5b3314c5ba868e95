#include "platform/IdleMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace murmelvane::platform {

namespace {

std::string_view nextField(std::string_view& line) {
  const auto start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const auto end = line.find(' ');
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return field;
}

bool parseHex(std::string_view text, std::size_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::vector<AddressRange> readOnlyFileMappings(std::string_view maps) {
  std::vector<AddressRange> ranges;
  while (!maps.empty()) {
    const auto newline = maps.find('\n');
    std::string_view line = maps.substr(0, newline);
    maps.remove_prefix(newline == std::string_view::npos ? maps.size() : newline + 1);

    // start-end perms offset major:minor inode [path]
    const std::string_view addresses = nextField(line);
    const std::string_view permissions = nextField(line);
    nextField(line);  // offset
    const std::string_view device = nextField(line);
    const std::string_view inode = nextField(line);
    const auto first = line.find_first_not_of(' ');
    const std::string_view path = first == std::string_view::npos ? std::string_view{} : line.substr(first);

    const auto dash = addresses.find('-');
    AddressRange range;
    if (dash == std::string_view::npos || !parseHex(addresses.substr(0, dash), range.start) ||
        !parseHex(addresses.substr(dash + 1), range.end) || range.end <= range.start)
      continue;
    if (permissions.size() < 4 || permissions[0] != 'r' || permissions[1] != '-') continue;
    // Anonymous memory and the kernel's own mappings have no inode; devices and memory files are
    // not pages of a program.
    if (inode.empty() || inode == "0" || device == "00:00" || path.empty() || path.front() != '/') continue;
    if (path.starts_with("/dev/") || path.starts_with("/memfd:") || path.ends_with(" (deleted)")) continue;
    ranges.push_back(range);
  }
  return ranges;
}

void releaseIdleMemory() {
  ::malloc_trim(0);
  std::ifstream file("/proc/self/maps");
  if (!file) return;
  std::stringstream text;
  text << file.rdbuf();
  for (const AddressRange& range : readOnlyFileMappings(text.str())) {
    // A kernel that does not know the request refuses it; nothing else depends on it.
    ::madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_PAGEOUT);
  }
}

}  // namespace murmelvane::platform
