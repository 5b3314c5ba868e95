// org.a11y.Status.IsEnabled, held for browser processes and put back from a file on disk.
#include "platform/accessibility/BrowserAccessibilitySwitch.h"

#include <gio/gio.h>

#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace murmelvane::platform {

namespace {

const Log& callSpeakerLog() {
  static const Log instance("callspeakers", "CallSpeaker");
  return instance;
}

GDBusConnection* sessionBus(const std::optional<std::string>& address) {
  GError* error = nullptr;
  GDBusConnection* bus = nullptr;
  if (address) {
    bus = g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus != nullptr) g_dbus_connection_set_exit_on_close(bus, FALSE);
  } else {
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  }
  g_clear_error(&error);
  return bus;
}

// Private connections are closed; the shared session bus is only released.
void done(GDBusConnection* bus, const std::optional<std::string>& address) {
  if (bus == nullptr) return;
  if (address) g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

constexpr int busTimeoutMilliseconds = 1000;
constexpr const char* priorKey = "isEnabledBefore";

}  // namespace

BrowserAccessibilitySwitchError::BrowserAccessibilitySwitchError(int code, std::string description)
    : Error("BrowserAccessibilitySwitch", code, std::move(description)) {}

BrowserAccessibilitySwitch::BrowserAccessibilitySwitch(std::filesystem::path stateFile,
                                                       std::optional<std::string> sessionBusAddress,
                                                       std::filesystem::path procRoot)
    : stateFile_(std::move(stateFile)),
      sessionBusAddress_(std::move(sessionBusAddress)),
      procRoot_(std::move(procRoot)) {}

BrowserAccessibilitySwitch::~BrowserAccessibilitySwitch() = default;

std::filesystem::path BrowserAccessibilitySwitch::defaultStateFile() {
  return Paths::stateHome() / "murmelvane" / "browser-accessibility.json";
}

std::optional<bool> BrowserAccessibilitySwitch::isEnabled() {
  GDBusConnection* bus = sessionBus(sessionBusAddress_);
  if (bus == nullptr) return std::nullopt;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      busTimeoutMilliseconds, nullptr, &error);
  done(bus, sessionBusAddress_);
  g_clear_error(&error);
  if (reply == nullptr) return std::nullopt;
  GVariant* inner = nullptr;
  g_variant_get(reply, "(v)", &inner);
  std::optional<bool> value;
  if (inner != nullptr && g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN))
    value = g_variant_get_boolean(inner) != FALSE;
  if (inner != nullptr) g_variant_unref(inner);
  g_variant_unref(reply);
  return value;
}

int BrowserAccessibilitySwitch::setEnabled(bool value) {
  GDBusConnection* bus = sessionBus(sessionBusAddress_);
  if (bus == nullptr) return -1;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(value)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, busTimeoutMilliseconds, nullptr, &error);
  done(bus, sessionBusAddress_);
  const int code = reply != nullptr ? 0 : -(error != nullptr && error->code != 0 ? error->code : 1);
  g_clear_error(&error);
  if (reply != nullptr) g_variant_unref(reply);
  return code;
}

bool BrowserAccessibilitySwitch::isOnWithoutUs(const ProcessIdentity& process) {
  (void)process;  // the switch is session-wide: every process sees the same value
  {
    std::lock_guard lock(mutex_);
    if (!holders_.empty()) return false;
  }
  std::error_code error;
  // A value left on by an earlier run of ours is not the user's.
  if (std::filesystem::exists(stateFile_, error)) return false;
  return isEnabled().value_or(false);
}

int BrowserAccessibilitySwitch::hold(const ProcessIdentity& process) {
  std::lock_guard lock(mutex_);
  if (!holders_.empty()) {
    holders_.insert(process);
    return 0;
  }
  std::error_code error;
  if (!std::filesystem::exists(stateFile_, error)) {
    const bool before = isEnabled().value_or(false);
    if (before) {
      // Already on for everyone; nothing of ours to put back later.
      holders_.insert(process);
      return 0;
    }
    // The value found goes to disk before it changes, so that a crash is mended at the next launch.
    try {
      std::filesystem::create_directories(stateFile_.parent_path(), error);
      AtomicFile::write(stateFile_, Json{{priorKey, before}}.dump(2) + "\n", 0600);
    } catch (const Error& failure) {
      callSpeakerLog().error("Could not keep the accessibility state before changing it: " + failure.description());
      return -1;
    }
  }
  const int code = setEnabled(true);
  if (code != 0) {
    // Nothing changed, so nothing is left to put back.
    if (holders_.empty()) std::filesystem::remove(stateFile_, error);
    return code;
  }
  holders_.insert(process);
  return 0;
}

void BrowserAccessibilitySwitch::release(const ProcessIdentity& process) {
  std::lock_guard lock(mutex_);
  holders_.erase(process);
  // A holder that ended, or whose pid now names another process, holds nothing any more.
  std::erase_if(holders_, [this](const ProcessIdentity& holder) { return !holder.isRunning(procRoot_); });
  if (holders_.empty()) restoreLocked();
}

void BrowserAccessibilitySwitch::restorePending() {
  std::lock_guard lock(mutex_);
  holders_.clear();
  restoreLocked();
}

void BrowserAccessibilitySwitch::restoreLocked() {
  std::error_code error;
  if (!std::filesystem::exists(stateFile_, error)) return;
  bool before = false;
  try {
    const Json stored = Json::parse(AtomicFile::read(stateFile_));
    if (!stored.is_object() || !stored.contains(priorKey) || !stored[priorKey].is_boolean()) {
      callSpeakerLog().error("Unreadable accessibility state in " + stateFile_.string() + "; left in place");
      return;
    }
    before = stored[priorKey].get<bool>();
  } catch (const std::exception& failure) {
    callSpeakerLog().error("Unreadable accessibility state in " + stateFile_.string() + ": " + failure.what());
    return;
  }
  // The file stays until the bus took the value, so a later launch tries again.
  if (setEnabled(before) == 0) std::filesystem::remove(stateFile_, error);
}

}  // namespace murmelvane::platform
