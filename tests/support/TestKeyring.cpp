// Keyring helpers for tests that need a locked collection.
#include "support/TestKeyring.h"

#include <chrono>
#include <cstdlib>

#include "platform/Process.h"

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

}  // namespace murmelvane::testing
