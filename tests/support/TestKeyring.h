// Keyring helpers for tests that need a locked collection: locking and unlocking from outside,
// and a private gnome-keyring on the current bus so that locking disturbs no other test.
#pragma once

#include <string>

namespace murmelvane::testing {

// True inside scripts/with-test-session, whose keyring is a throwaway one. Outside it the session
// bus leads to the developer's own keyring, where a test must never write or delete the
// application's real items (the Gemini key above all).
bool inTestKeyringSession();

// Locks or unlocks the default collection of the keyring on the session bus, as the desktop would;
// unlocking uses the test keyring's throwaway password (MURMELVANE_TEST_KEYRING_PASSWORD) through
// gnome-keyring's own call, so no prompt is involved. Returns "" on success, else the error output.
std::string setDefaultKeyringLocked(bool locked);

// A /bin/sh script that starts a gnome-keyring of its own on the current bus (unlocked with
// MURMELVANE_TEST_KEYRING_PASSWORD), runs "$@", stops the keyring and exits with the command's
// status. Run it inside `dbus-run-session -- /bin/sh -c <script> sh <command…>`.
const char* privateKeyringScript();

}  // namespace murmelvane::testing
