// The data directory's choice rule and write probe.
#include "core/session/DataDirectoryChoice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/TempDir.h"

namespace murmelvane {
namespace fs = std::filesystem;

namespace {

constexpr const char* errorDomain = "murmelvane.DataDirectory";

Error posixError(int number) { return Error("POSIX", number, std::strerror(number)); }

}  // namespace

fs::path DataDirectoryChoice::resolved(const std::string& chosen) {
  const fs::path expanded = platform::Paths::expandTilde(chosen);
  if (chosen.empty() || !expanded.is_absolute())
    throw Error(errorDomain, 1, "\"" + chosen + "\" is not an absolute path");
  std::error_code error;
  const fs::file_status status = fs::status(expanded, error);
  if (error && error != std::errc::no_such_file_or_directory) throw posixError(error.value());
  if (!fs::exists(status)) throw posixError(ENOENT);
  if (!fs::is_directory(status)) throw posixError(ENOTDIR);
  fs::path canonical = fs::canonical(expanded, error);
  if (error) throw posixError(error.value());
  return canonical;
}

void DataDirectoryChoice::probeWritable(const fs::path& folder) {
  const fs::path probe = folder / (std::string(probePrefix) + platform::TempDir::uuid());
  const int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) throw posixError(errno);
  if (::close(descriptor) != 0) {
    const int closeError = errno;
    ::unlink(probe.c_str());
    throw posixError(closeError);
  }
  if (::unlink(probe.c_str()) != 0) throw posixError(errno);
}

}  // namespace murmelvane
