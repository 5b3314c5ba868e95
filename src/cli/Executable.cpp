// Where the running tool's own executable lies.
#include "cli/Executable.h"

#include <string>

#include "platform/Paths.h"
#include "platform/RegularFile.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;

fs::path Executable::current() {
  fs::path path = platform::Paths::executablePath();
  if (!path.empty()) return path;
  // The first process argument, as the kernel keeps it.
  const std::string arguments =
      platform::RegularFile::tryRead("/proc/self/cmdline", platform::RegularFile::Links::follow,
                                     platform::RegularFile::textLimit)
          .value_or("");
  const std::string first = arguments.substr(0, arguments.find('\0'));
  std::error_code error;
  fs::path absolute = fs::absolute(first, error);
  return (error ? fs::path(first) : absolute).lexically_normal();
}

}  // namespace murmelvane::cli
