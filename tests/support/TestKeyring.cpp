// Keyring helpers for tests that need a locked collection.
#include "support/TestKeyring.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/Process.h"
#include "support/TestEnvironment.h"

namespace murmelvane::testing {

namespace {
constexpr const char* lockScript = R"(
import os, sys, dbus
bus = dbus.SessionBus()
service = bus.get_object('org.freedesktop.secrets', '/org/freedesktop/secrets')
secrets = dbus.Interface(service, 'org.freedesktop.Secret.Service')
collection = secrets.ReadAlias('default')
if sys.argv[1] == 'lock':
    secrets.Lock([collection])
else:
    _, session = secrets.OpenSession('plain', dbus.String('', variant_level=1))
    password = os.environ['MURMELVANE_TEST_KEYRING_PASSWORD'].encode()
    dbus.Interface(service, 'org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface').UnlockWithMasterPassword(
        collection, dbus.Struct((session, dbus.ByteArray(b''), dbus.ByteArray(password), 'text/plain'),
                                signature='oayays'))
)";
}  // namespace

std::string setDefaultKeyringLocked(bool locked) {
  platform::ProcessOptions options;
  options.executable = "/usr/bin/python3";
  options.arguments = {"-c", lockScript, locked ? "lock" : "unlock"};
  options.timeout = std::chrono::seconds(60);
  const auto outcome = platform::Process::run(options);
  if (outcome.succeeded()) return "";
  return outcome.standardError.empty() ? std::string("the keyring call failed") : outcome.standardError;
}

bool inTestKeyringSession() {
  return std::getenv("MURMELVANE_TEST_KEYRING_PASSWORD") != nullptr;
}

const char* privateKeyringScript() {
  return R"sh(
eval "$(printf %s "$MURMELVANE_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets)"
eval "$(gnome-keyring-daemon --start --components=secrets)"
"$@"
status=$?
if [ -n "${GNOME_KEYRING_PID:-}" ]; then kill "$GNOME_KEYRING_PID" 2>/dev/null; fi
exit $status
)sh";
}

namespace {
bool secretServiceOnBus() {
  platform::ProcessOptions options;
  options.executable = "dbus-send";
  options.arguments = {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"};
  options.timeout = std::chrono::seconds(20);
  const auto outcome = platform::Process::run(options);
  return outcome.succeeded() && outcome.standardOutput.find("boolean true") != std::string::npos;
}
}  // namespace

KeyringOnThisBus::KeyringOnThisBus() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return;
  password_ = std::filesystem::path(runtime) / "keyring-password";
  writeFile(password_, "murmelvane-private-keyring");
  // The shell hands its place to the daemon, so the child's id is the daemon's.
  pid_ = spawnChild({"/bin/sh", "-c",
                     "exec gnome-keyring-daemon --foreground --unlock --components=secrets < \"$0\" > /dev/null 2>&1",
                     password_.string()},
                    {});
  if (pid_ <= 0) return;
  running_ = eventually(secretServiceOnBus, std::chrono::seconds(60));
}

KeyringOnThisBus::~KeyringOnThisBus() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  if (!password_.empty()) std::filesystem::remove(password_, ignored);
}

}  // namespace murmelvane::testing
