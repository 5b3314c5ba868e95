// Re-running one test in a private namespace with a small tmpfs.
#include "support/SmallVolume.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace murmelvane::testing {
namespace fs = std::filesystem;

namespace {
constexpr const char* volumeVariable = "MURMELVANE_TEST_SMALL_VOLUME";

// Mounts the tmpfs on the folder given first, then runs the rest.
constexpr const char* mountThenRun =
    R"(dir=$1; size=$2; shift 2; mount -t tmpfs -o "size=$size" murmelvane-test "$dir" || exit 97; exec "$@")";

platform::ProcessResult inNamespace(const std::vector<std::string>& command, const fs::path& folder,
                                    std::uint64_t bytes) {
  platform::ProcessOptions options;
  options.executable = "unshare";
  options.arguments = {"--user",        "--map-root-user",    "--mount", "/bin/sh", "-c", mountThenRun, "sh",
                       folder.string(), std::to_string(bytes)};
  options.arguments.insert(options.arguments.end(), command.begin(), command.end());
  auto environment = platform::Process::currentEnvironment();
  environment[volumeVariable] = folder.string();
  options.environment = std::move(environment);
  options.stderrMode = platform::ProcessOptions::Output::mergeIntoStdout;
  options.timeout = std::chrono::minutes(4);
  return platform::Process::run(options);
}
}  // namespace

std::optional<fs::path> SmallVolume::current() {
  const char* folder = std::getenv(volumeVariable);
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  return fs::path(folder);
}

std::optional<platform::ProcessResult> SmallVolume::runCurrentTestInChild(std::uint64_t bytes) {
  char folder[] = "/tmp/murmelvane-volume-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return std::nullopt;
  std::optional<platform::ProcessResult> result;
  // A machine without user namespaces (or without the tools) has no volume to give.
  const auto probe = inNamespace({"/bin/true"}, folder, 65536);
  if (probe.succeeded()) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
      self[length] = '\0';
      result = inNamespace({self, filter}, folder, bytes);
    }
  }
  ::rmdir(folder);
  return result;
}

void SmallVolume::fill(const fs::path& folder) {
  const fs::path filler = folder / ".filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // What no whole block fits in any more, byte by byte.
  while (::write(fd, "f", 1) > 0) {
  }
  ::close(fd);
}

}  // namespace murmelvane::testing
