// Where the running tool's own executable lies.
#include "cli/Executable.h"

#include <fstream>
#include <string>

#include "platform/Paths.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;

fs::path Executable::current() {
  fs::path path = platform::Paths::executablePath();
  if (!path.empty()) return path;
  // The first process argument, as the kernel keeps it.
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string first;
  std::getline(cmdline, first, '\0');
  std::error_code error;
  fs::path absolute = fs::absolute(first, error);
  return (error ? fs::path(first) : absolute).lexically_normal();
}

}  // namespace murmelvane::cli
