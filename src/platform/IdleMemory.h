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

// Returns the allocator's free memory to the system and asks the system to take back this
// process's clean, unshared file pages. Until `resumeReadAhead`, a page of those mappings that is
// read again comes alone: the system neither reads its neighbours from the file with it nor maps
// them, so the periodic work of a waiting program brings back only the pages it runs (with its
// neighbours, each page the timers ran would bring back some sixty kilobytes).
// Best effort: on a kernel without the requests, only the allocator's part happens. Never changes
// what the program reads.
void releaseIdleMemory();

// Ends what `releaseIdleMemory` set about reading pages again, for when the program is busy again
// (a window opens) and runs much of its code at once: read one page at a time, that would cost a
// read from the disk for each.
void resumeReadAhead();

}  // namespace murmelvane::platform
