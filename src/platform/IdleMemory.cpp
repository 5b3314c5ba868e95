#include "platform/IdleMemory.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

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

// One line of the maps text: start-end perms offset major:minor inode [path].
std::optional<AddressRange> readOnlyFileMapping(std::string_view line) {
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
    return std::nullopt;
  if (permissions.size() < 4 || permissions[0] != 'r' || permissions[1] != '-') return std::nullopt;
  // Anonymous memory and the kernel's own mappings have no inode; devices and memory files are
  // not pages of a program.
  if (inode.empty() || inode == "0" || device == "00:00" || path.empty() || path.front() != '/') return std::nullopt;
  if (path.starts_with("/dev/") || path.starts_with("/memfd:") || path.ends_with(" (deleted)")) return std::nullopt;
  return range;
}

}  // namespace

std::vector<AddressRange> readOnlyFileMappings(std::string_view maps) {
  std::vector<AddressRange> ranges;
  while (!maps.empty()) {
    const auto newline = maps.find('\n');
    if (const auto range = readOnlyFileMapping(maps.substr(0, newline))) ranges.push_back(*range);
    maps.remove_prefix(newline == std::string_view::npos ? maps.size() : newline + 1);
  }
  return ranges;
}

bool keepFreedMemoryReturnable() {
  // Blocks of up to a megabyte (what the raised threshold came to) still come from the arenas, and
  // an arena whose free end passes 128 KiB gives it back but for a small pad.
  return ::mallopt(M_MXFAST, 0) == 1 && ::mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1 &&
         ::mallopt(M_TRIM_THRESHOLD, 128 << 10) == 1 && ::mallopt(M_TOP_PAD, 16 << 10) == 1;
}

void releaseIdleMemory() {
  ::malloc_trim(0);
  // Read a buffer on the stack at a time: the maps of a Qt program run to hundreds of kilobytes,
  // and a whole copy on the heap, freed after the trim above, could stay behind in this worker's
  // arena as the very memory this was meant to give back.
  const int file = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (file < 0) return;
  std::array<char, 16384> buffer;
  std::size_t held = 0;
  while (true) {
    const ssize_t got = ::read(file, buffer.data() + held, buffer.size() - held);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    held += static_cast<std::size_t>(got);
    const std::string_view text(buffer.data(), held);
    const auto lastNewline = text.rfind('\n');
    const std::size_t complete = lastNewline == std::string_view::npos ? 0 : lastNewline + 1;
    for (const AddressRange& range : readOnlyFileMappings(text.substr(0, complete))) {
      // A kernel that does not know the request refuses it; nothing else depends on it.
      ::madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_PAGEOUT);
    }
    // A line longer than the buffer (a path no program of ours has) is skipped whole.
    held = complete == 0 && held == buffer.size() ? 0 : held - complete;
    std::memmove(buffer.data(), buffer.data() + complete, held);
  }
  ::close(file);
}

}  // namespace murmelvane::platform
