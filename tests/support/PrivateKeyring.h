// Test programs whose cases share fixed keyring items (the services and accounts the programs
// themselves use) run every case in a private D-Bus session with a gnome-keyring of its own, so
// cases that run at the same time never see each other's items.
#pragma once

namespace murmelvane::testing {

// Re-runs this test program inside `dbus-run-session` with a private, unlocked gnome-keyring (and
// private runtime and data folders), unless it already runs so or only lists its tests. Call it from a
// static initializer of the test file; it returns only when no re-run was needed.
bool runInPrivateKeyring();

}  // namespace murmelvane::testing
