// The menu-bar preferences, their readers and the Menu Bar page's model.
#include "app/settings/MenuBarSettingsModel.h"

#include <algorithm>
#include <exception>

#include "app/state/PreferencesModel.h"
#include "app/state/UiContext.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

namespace {

bool boolOr(const platform::Preferences& preferences, const char* key, bool fallback) {
  return preferences.boolValue(key).value_or(fallback);
}

}  // namespace

void MenuBarSettings::registerDefaults(platform::Preferences& preferences) {
  const MenuBarSettings defaults;
  preferences.registerDefaults(platform::Json{
      {showNextMeetingInTitleKey, defaults.showNextMeetingInTitle},
      {showMeetingTitleInTitleKey, defaults.showMeetingTitleInTitle},
      {showCalendarSectionKey, defaults.showCalendarSection},
      {compactCalendarSectionKey, defaults.compactCalendarSection},
      {showMeetingTitleInMenuKey, defaults.showMeetingTitleInMenu},
      {showMeetingTimeInMenuKey, defaults.showMeetingTimeInMenu},
      {showMeetingDurationInMenuKey, defaults.showMeetingDurationInMenu},
      {maxMeetingsInMenuKey, defaults.maxMeetingsInMenu},
  });
}

int MenuBarSettings::clampedMaxMeetings(long long value) {
  return static_cast<int>(std::clamp<long long>(value, minMeetings, maxMeetings));
}

MenuBarSettings MenuBarSettings::read(const platform::Preferences& preferences) {
  const MenuBarSettings defaults;
  MenuBarSettings settings;
  settings.showNextMeetingInTitle = boolOr(preferences, showNextMeetingInTitleKey, defaults.showNextMeetingInTitle);
  settings.showMeetingTitleInTitle = boolOr(preferences, showMeetingTitleInTitleKey, defaults.showMeetingTitleInTitle);
  settings.showCalendarSection = boolOr(preferences, showCalendarSectionKey, defaults.showCalendarSection);
  settings.compactCalendarSection = boolOr(preferences, compactCalendarSectionKey, defaults.compactCalendarSection);
  settings.showMeetingTitleInMenu = boolOr(preferences, showMeetingTitleInMenuKey, defaults.showMeetingTitleInMenu);
  settings.showMeetingTimeInMenu = boolOr(preferences, showMeetingTimeInMenuKey, defaults.showMeetingTimeInMenu);
  settings.showMeetingDurationInMenu =
      boolOr(preferences, showMeetingDurationInMenuKey, defaults.showMeetingDurationInMenu);
  settings.maxMeetingsInMenu =
      clampedMaxMeetings(preferences.integerValue(maxMeetingsInMenuKey).value_or(defaultMaxMeetings));
  return settings;
}

MenuBarSettingsModel::MenuBarSettingsModel(UiContext* context, QObject* parent)
    : MenuBarSettingsModel(context->preferences(), context->preferencesModel(), parent) {}

MenuBarSettingsModel::MenuBarSettingsModel(platform::Preferences& preferences, PreferencesModel* preferencesModel,
                                           QObject* parent)
    : QObject(parent), preferences_(preferences) {
  if (preferencesModel) {
    connect(preferencesModel, &PreferencesModel::preferenceChanged, this, [this](const QString& key) {
      if (key.startsWith(QLatin1String("menu_bar_"))) changes_.publish();
    });
  }
  changes_.settle();
}

MenuBarSettings MenuBarSettingsModel::current() const { return MenuBarSettings::read(preferences_); }

void MenuBarSettingsModel::store(const char* key, bool value) {
  try {
    preferences_.set(key, value);
  } catch (const std::exception& error) {
    platform::Log("settings", "MenuBar").error(std::string("Could not store ") + key + ": " + error.what());
  }
  changes_.publish();
}

void MenuBarSettingsModel::setShowNextMeetingInTitle(bool value) {
  store(MenuBarSettings::showNextMeetingInTitleKey, value);
}
void MenuBarSettingsModel::setShowMeetingTitleInTitle(bool value) {
  store(MenuBarSettings::showMeetingTitleInTitleKey, value);
}
void MenuBarSettingsModel::setShowCalendarSection(bool value) { store(MenuBarSettings::showCalendarSectionKey, value); }
void MenuBarSettingsModel::setCompactCalendarSection(bool value) {
  store(MenuBarSettings::compactCalendarSectionKey, value);
}
void MenuBarSettingsModel::setShowMeetingTitleInMenu(bool value) {
  store(MenuBarSettings::showMeetingTitleInMenuKey, value);
}
void MenuBarSettingsModel::setShowMeetingTimeInMenu(bool value) {
  store(MenuBarSettings::showMeetingTimeInMenuKey, value);
}
void MenuBarSettingsModel::setShowMeetingDurationInMenu(bool value) {
  store(MenuBarSettings::showMeetingDurationInMenuKey, value);
}

void MenuBarSettingsModel::setMaxMeetingsInMenu(int value) {
  try {
    preferences_.set(MenuBarSettings::maxMeetingsInMenuKey, value);
  } catch (const std::exception& error) {
    platform::Log("settings", "MenuBar").error(std::string("Could not store the meeting count: ") + error.what());
  }
  changes_.publish();
}

QVariantList MenuBarSettingsModel::maxMeetingsChoices() const { return {3, 5, 7, 10, 12}; }

int MenuBarSettingsModel::maxMeetingsChoiceIndex() const {
  const auto choices = maxMeetingsChoices();
  for (int i = 0; i < choices.size(); ++i) {
    if (choices[i].toInt() == maxMeetingsInMenu()) return i;
  }
  return -1;
}

void MenuBarSettingsModel::pageShown() {
  MenuBarSettings::registerDefaults(preferences_);
  setMaxMeetingsInMenu(maxMeetingsInMenu());
}

QString MenuBarSettingsModel::statusItemExample() const { return statusItemExample(current()); }
QString MenuBarSettingsModel::menuItemExample() const { return menuItemExample(current()); }

QString MenuBarSettingsModel::statusItemExample(const MenuBarSettings& settings) {
  if (!settings.showNextMeetingInTitle) return QStringLiteral("Murmelvane icon only");
  return settings.showMeetingTitleInTitle ? QStringLiteral("in 12m · Weekly sync") : QStringLiteral("in 12m");
}

QString MenuBarSettingsModel::menuItemExample(const MenuBarSettings& settings) {
  if (!settings.showCalendarSection) return QStringLiteral("Calendar section hidden");
  QStringList parts;
  if (settings.showMeetingTimeInMenu) parts << (settings.compactCalendarSection ? "12m" : "2:30 PM");
  if (settings.showMeetingTitleInMenu) parts << "Weekly sync";
  if (settings.showMeetingDurationInMenu) parts << "30m";
  if (parts.isEmpty()) return settings.compactCalendarSection ? "Meeting" : "Upcoming meeting";
  return parts.join(settings.compactCalendarSection ? " " : " · ");
}

}  // namespace murmelvane::app
