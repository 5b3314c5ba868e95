// Keyring helpers for tests that need a locked collection: locking and unlocking from outside,
// and a private gnome-keyring on the current bus so that locking disturbs no other test.
#pragma once

#include <sys/types.h>

#include <filesystem>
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

// A gnome-keyring of its own on the session bus this process points at (a private desktop's bus,
// say), for as long as the object lives: its login keyring lives in XDG_DATA_HOME and is unlocked
// with a throwaway password, its control socket in XDG_RUNTIME_DIR.
class KeyringOnThisBus {
 public:
  KeyringOnThisBus();
  ~KeyringOnThisBus();
  KeyringOnThisBus(const KeyringOnThisBus&) = delete;
  KeyringOnThisBus& operator=(const KeyringOnThisBus&) = delete;

  // False when gnome-keyring is not installed or did not come onto the bus.
  bool isRunning() const { return running_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
  std::filesystem::path password_;
};

}  // namespace murmelvane::testing
