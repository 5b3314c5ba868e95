// Re-running a test program inside a private D-Bus session and keyring.
#include "support/PrivateKeyring.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TestKeyring.h"

namespace murmelvane::testing {

bool runInPrivateKeyring() {
  if (std::getenv("MURMELVANE_PRIVATE_KEYRING") != nullptr) return true;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < raw.size();) {
    const auto end = raw.find('\0', start);
    arguments.push_back(raw.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (const auto& argument : arguments) {
    if (argument.starts_with("--gtest_list_tests")) return true;
  }
  char runtime[] = "/tmp/murmelvane-keyring-XXXXXX";
  if (::mkdtemp(runtime) == nullptr) return true;
  ::setenv("MURMELVANE_PRIVATE_KEYRING", "1", 1);
  ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  // The keyring keeps its files under the data folder: a private one, so no other case's daemon
  // loads or writes them.
  ::setenv("XDG_DATA_HOME", (std::string(runtime) + "/data").c_str(), 1);
  if (std::getenv("MURMELVANE_TEST_KEYRING_PASSWORD") == nullptr) {
    ::setenv("MURMELVANE_TEST_KEYRING_PASSWORD", "throwaway-test-password", 1);
  }
  ::unsetenv("GNOME_KEYRING_CONTROL");

  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return true;
  self[length] = '\0';
  // The outer shell removes the private runtime folder once the program has ended.
  const std::string outer =
      R"(script=$1; dir=$2; shift 2; /bin/sh -c "$script" sh "$@"; status=$?; rm -rf "$dir"; exit $status)";
  std::vector<std::string> command = {"dbus-run-session",     "--",    "/bin/sh", "-c", outer, "sh",
                                      privateKeyringScript(), runtime, self};
  command.insert(command.end(), arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
  std::vector<char*> argv;
  for (auto& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execvp("dbus-run-session", argv.data());
  std::perror("dbus-run-session");
  return true;
}

}  // namespace murmelvane::testing
