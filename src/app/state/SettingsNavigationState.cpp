// The settings window's page requests.
#include "app/state/SettingsNavigationState.h"

#include <string>

#include "platform/Log.h"
#include <utility>

namespace murmelvane::app {

namespace {

const platform::Log& navigationLog() {
  static const platform::Log log("settings", "Settings");
  return log;
}

}  // namespace

SettingsNavigationState::SettingsNavigationState(QObject* parent) : QObject(parent) {}

QString SettingsNavigationState::requestedTabIdentifier() const {
  if (!requestedTab_) return {};
  const auto identifier = SettingsTabs::identifier(*requestedTab_);
  return QString::fromUtf8(identifier.data(), static_cast<qsizetype>(identifier.size()));
}

void SettingsNavigationState::open(SettingsTab tab) {
  const bool changed = requestedTab_ != tab;
  requestedTab_ = tab;
  if (changed) emit requestedTabChanged();
  const auto title = SettingsTabs::title(tab);
  emit requested(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

bool SettingsNavigationState::open(std::string_view name) {
  const auto tab = SettingsTabs::fromRequestName(name);
  if (!tab) {
    navigationLog().warning("Ignored a request for the settings page \"" + std::string(name) + "\": no such page");
    return false;
  }
  open(*tab);
  return true;
}

std::optional<SettingsTab> SettingsNavigationState::takeRequest() {
  auto taken = std::exchange(requestedTab_, std::nullopt);
  if (taken) emit requestedTabChanged();
  return taken;
}

}  // namespace murmelvane::app
