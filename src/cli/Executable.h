// Where the running tool's own executable lies, so a command can start the tool again as a child.
#pragma once

#include <filesystem>

namespace murmelvane::cli {

struct Executable {
  // /proc/self/exe; when that cannot be read, the first process argument made absolute with "."
  // and ".." resolved. Never fails.
  static std::filesystem::path current();
};

}  // namespace murmelvane::cli
