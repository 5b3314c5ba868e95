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

// Fixes the allocator's thresholds at its classic defaults for a program that runs for days with
// threads that come and go. The C library raises them as the program frees large blocks (here to
// about 1 MiB for mapping a block and 2 MiB for trimming), and from then on each thread's arena keeps
// up to 2 MiB of free memory at its end, which malloc_trim does not give back for threads: a worker
// that read a few hundred kilobytes and ended leaves them resident for good. Call once, before the
// threads start. False when the allocator refused them.
bool keepThreadArenasTrimmed();

// Returns the allocator's free memory to the system and asks the system to take back this
// process's clean, unshared file pages. Best effort: on a kernel without the request, only the
// allocator's part happens. Never changes what the program reads.
void releaseIdleMemory();

}  // namespace murmelvane::platform
