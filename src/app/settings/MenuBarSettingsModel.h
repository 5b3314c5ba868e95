// The menu-bar preferences (what the tray icon's tooltip and the tray menu's meeting list show):
// their keys and defaults, the readers the tray uses, and the Menu Bar page's model.
//
// Threading: the readers may run on any thread (the preferences store is thread-safe); the model
// is a QObject of the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/kit/PropertyChanges.h"
#include "core/preferences/PreferenceKeys.h"

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class PreferencesModel;
class UiContext;

// What the tray reads, each value with its default already applied.
struct MenuBarSettings {
  static constexpr const char* showNextMeetingInTitleKey = PreferenceKeys::menuBarShowNextMeetingInTitle;
  static constexpr const char* showMeetingTitleInTitleKey = PreferenceKeys::menuBarShowMeetingTitleInTitle;
  static constexpr const char* showCalendarSectionKey = PreferenceKeys::menuBarShowCalendarSection;
  static constexpr const char* compactCalendarSectionKey = PreferenceKeys::menuBarCompactCalendarSection;
  static constexpr const char* showMeetingTitleInMenuKey = PreferenceKeys::menuBarShowMeetingTitleInMenu;
  static constexpr const char* showMeetingTimeInMenuKey = PreferenceKeys::menuBarShowMeetingTimeInMenu;
  static constexpr const char* showMeetingDurationInMenuKey = PreferenceKeys::menuBarShowMeetingDurationInMenu;
  static constexpr const char* maxMeetingsInMenuKey = PreferenceKeys::menuBarMaxMeetingsInMenu;
  static constexpr int defaultMaxMeetings = 10;
  static constexpr int minMeetings = 1;
  static constexpr int maxMeetings = 12;

  bool showNextMeetingInTitle = true;
  bool showMeetingTitleInTitle = true;
  bool showCalendarSection = true;
  bool compactCalendarSection = false;
  bool showMeetingTitleInMenu = true;
  bool showMeetingTimeInMenu = true;
  bool showMeetingDurationInMenu = false;
  int maxMeetingsInMenu = defaultMaxMeetings;

  bool operator==(const MenuBarSettings&) const = default;

  // The eight defaults in the preferences' registration domain; a second call changes nothing.
  static void registerDefaults(platform::Preferences& preferences);
  // Every key read afresh: a value of another type reads as the default, the maximum is clamped
  // to 1...12 (a stored integer inside the range is kept even when the page does not offer it).
  static MenuBarSettings read(const platform::Preferences& preferences);
  static int clampedMaxMeetings(long long value);
};

// The Menu Bar page: one property per key (each change stored at once), which controls are
// enabled, and the two preview lines.
class MenuBarSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  Q_PROPERTY(bool showNextMeetingInTitle READ showNextMeetingInTitle WRITE setShowNextMeetingInTitle NOTIFY
                 showNextMeetingInTitleChanged FINAL)
  Q_PROPERTY(bool showMeetingTitleInTitle READ showMeetingTitleInTitle WRITE setShowMeetingTitleInTitle NOTIFY
                 showMeetingTitleInTitleChanged FINAL)
  Q_PROPERTY(bool showCalendarSection READ showCalendarSection WRITE setShowCalendarSection NOTIFY
                 showCalendarSectionChanged FINAL)
  Q_PROPERTY(bool compactCalendarSection READ compactCalendarSection WRITE setCompactCalendarSection NOTIFY
                 compactCalendarSectionChanged FINAL)
  Q_PROPERTY(bool showMeetingTitleInMenu READ showMeetingTitleInMenu WRITE setShowMeetingTitleInMenu NOTIFY
                 showMeetingTitleInMenuChanged FINAL)
  Q_PROPERTY(bool showMeetingTimeInMenu READ showMeetingTimeInMenu WRITE setShowMeetingTimeInMenu NOTIFY
                 showMeetingTimeInMenuChanged FINAL)
  Q_PROPERTY(bool showMeetingDurationInMenu READ showMeetingDurationInMenu WRITE setShowMeetingDurationInMenu NOTIFY
                 showMeetingDurationInMenuChanged FINAL)
  Q_PROPERTY(int maxMeetingsInMenu READ maxMeetingsInMenu WRITE setMaxMeetingsInMenu NOTIFY
                 maxMeetingsInMenuChanged FINAL)
  // The picker's choices; a stored value that is not one of them selects none (index -1).
  Q_PROPERTY(QVariantList maxMeetingsChoices READ maxMeetingsChoices CONSTANT FINAL)
  Q_PROPERTY(int maxMeetingsChoiceIndex READ maxMeetingsChoiceIndex NOTIFY maxMeetingsInMenuChanged FINAL)
  Q_PROPERTY(QString statusItemExample READ statusItemExample NOTIFY statusItemExampleChanged FINAL)
  Q_PROPERTY(QString menuItemExample READ menuItemExample NOTIFY menuItemExampleChanged FINAL)

 public:
  // Over the application's preferences.
  Q_INVOKABLE explicit MenuBarSettingsModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  // Follows changes made elsewhere through `preferencesModel` when given.
  explicit MenuBarSettingsModel(platform::Preferences& preferences, PreferencesModel* preferencesModel = nullptr,
                                QObject* parent = nullptr);

  bool showNextMeetingInTitle() const { return current().showNextMeetingInTitle; }
  bool showMeetingTitleInTitle() const { return current().showMeetingTitleInTitle; }
  bool showCalendarSection() const { return current().showCalendarSection; }
  bool compactCalendarSection() const { return current().compactCalendarSection; }
  bool showMeetingTitleInMenu() const { return current().showMeetingTitleInMenu; }
  bool showMeetingTimeInMenu() const { return current().showMeetingTimeInMenu; }
  bool showMeetingDurationInMenu() const { return current().showMeetingDurationInMenu; }
  int maxMeetingsInMenu() const { return current().maxMeetingsInMenu; }
  void setShowNextMeetingInTitle(bool value);
  void setShowMeetingTitleInTitle(bool value);
  void setShowCalendarSection(bool value);
  void setCompactCalendarSection(bool value);
  void setShowMeetingTitleInMenu(bool value);
  void setShowMeetingTimeInMenu(bool value);
  void setShowMeetingDurationInMenu(bool value);
  void setMaxMeetingsInMenu(int value);

  QVariantList maxMeetingsChoices() const;
  int maxMeetingsChoiceIndex() const;
  QString statusItemExample() const;
  QString menuItemExample() const;

  // Each time the page is shown: the defaults registered, the stored maximum clamped and written
  // back.
  Q_INVOKABLE void pageShown();

  static QString statusItemExample(const MenuBarSettings& settings);
  static QString menuItemExample(const MenuBarSettings& settings);

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void showNextMeetingInTitleChanged();
  void showMeetingTitleInTitleChanged();
  void showCalendarSectionChanged();
  void compactCalendarSectionChanged();
  void showMeetingTitleInMenuChanged();
  void showMeetingTimeInMenuChanged();
  void showMeetingDurationInMenuChanged();
  void maxMeetingsInMenuChanged();  // with its place among the choices
  void statusItemExampleChanged();
  void menuItemExampleChanged();

 private:
  MenuBarSettings current() const;
  void store(const char* key, bool value);

  platform::Preferences& preferences_;
  PropertyChanges changes_{*this, MenuBarSettingsModel::staticMetaObject};
};

}  // namespace murmelvane::app
