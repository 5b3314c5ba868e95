// A /proc tree holding only what the process probes read: exe, cmdline, comm, stat and fd links.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/TempDir.h"

namespace murmelvane::testing {

class FakeProc {
 public:
  const std::filesystem::path& root() const { return folder_.path(); }

  // An empty `exe` leaves no exe link, as for another user's process; an empty `comm` is taken
  // from the executable's name. A `startTime` of 0 writes a short stat line without one.
  void add(int pid, const std::string& exe, const std::vector<std::string>& arguments, int parent = 1,
           const std::vector<std::string>& fds = {}, std::string comm = "",
           unsigned long long startTime = 0) const;

 private:
  platform::TempDir folder_;
};

}  // namespace murmelvane::testing
