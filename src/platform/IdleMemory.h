// What a long-running program can give back once it has gone idle (the application waiting in the
// tray): the allocator's free memory, and the pages of its program and libraries that are clean and
// that no other process has mapped: code and read-only data the launch or a closed window touched.
// The system takes those pages back at once (no swap is needed: they are read again from their
// files, in a page fault, when the program next runs that code). Pages another process also maps
// stay, and so does every page the program has written (its heap, its relocated data).
//
// Threading: any thread, but it costs some tens of milliseconds of the kernel's time per call, so the
// application calls it from a worker.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace murmelvane::platform {

struct AddressRange {
  std::size_t start = 0;
  std::size_t end = 0;  // one past the last byte
  bool operator==(const AddressRange&) const = default;
};

// The mappings of /proc/<pid>/maps text whose pages are only ever read from a file: mapped from a
// file (not anonymous, not the kernel's [vdso] and the like, not a device) and not writable. A
// writable mapping's pages may hold what the program wrote, and are never asked for.
std::vector<AddressRange> readOnlyFileMappings(std::string_view maps);

// Sets up the allocator for a program that runs for days with threads that come and go, so that
// what they free can be given back:
// - a freed piece merges with its free neighbours at once, whatever its size. By default pieces of
//   up to 128 bytes are kept apart, unmerged, for reuse, and merged only when something tidies up:
//   malloc_trim does, but what they then merge into is the free end of a thread's arena, which it
//   never gives back. A worker that read a large library in small pieces (names, paths) and freed
//   them all left tens of megabytes resident for good. Merged at once, the free end of a thread's
//   arena is given back as it grows, as the free end of the main one is.
// - the thresholds stay at their classic defaults. The C library raises them as the program frees
//   large blocks (to about 1 MiB for mapping a block and 2 MiB for trimming), and from then on each
//   thread's arena keeps up to 2 MiB of free memory at its end.
// Call once, before the threads start. False when the allocator refused it.
bool keepFreedMemoryReturnable();

// Returns the allocator's free memory to the system and asks the system to take back this
// process's clean, unshared file pages. Best effort: on a kernel without the request, only the
// allocator's part happens. Never changes what the program reads.
void releaseIdleMemory();

}  // namespace murmelvane::platform
