// The Calendar page's preview of the coming week's meetings with video links, as the calendar
// manager last fetched them: the first five with their account colour, start, account and declined
// state, how many more there are, the loading line, the error card, the empty state and the refresh
// button. It filters and sorts nothing: the manager's list is already what the preview needs.
//
// Threading: a QObject of the main thread; the refresh runs on the manager's workers.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

#include "app/kit/KeyedListModel.h"
#include "app/kit/PropertyChanges.h"
#include "core/calendar/CalendarEvent.h"
#include "platform/Clock.h"

namespace murmelvane::app {

class CalendarManager;

// The preview as the manager's state gives it, free of Qt so its rules test as tables.
struct WeekEventsPreview {
  static constexpr std::size_t shownMeetings = 5;

  struct Inputs {
    std::vector<CalendarEvent> meetings;  // as the manager keeps them
    std::size_t accountCount = 0;
    bool isLoading = false;
    std::optional<std::string> error;
    platform::TimePoint now;
    std::string timeZone;  // "" for the system's
    std::string locale;    // ICU locale name
  };

  struct Row {
    std::string id;
    std::string title;
    std::string dotColor;      // "#RRGGBB"; empty for the default blue
    std::string timeLabel;     // "Today 09:05"
    std::string accountLabel;  // only with two or more accounts
    bool isDeclined = false;
    bool hasLink = false;
    bool operator==(const Row&) const = default;
  };

  std::vector<Row> rows;
  std::string moreLine;  // "+ 7 more events", empty with five or fewer
  bool showsLoading = false;
  std::optional<std::string> error;
  bool showsList = false;
  bool showsEmptyState = false;
  bool canRefresh = false;

  static WeekEventsPreview from(const Inputs& inputs);
  // "'Today' HH:mm", "'Tomorrow' HH:mm" or "EEE d MMM, HH:mm", by the start's day in the zone.
  static std::string timeLabel(platform::TimePoint start, platform::TimePoint now, const std::string& timeZone,
                               const std::string& locale);
  // A colour from calendar data as "#RRGGBB" when it is one ("#" and six hexadecimal digits), else
  // empty: the dots' blue.
  static std::string dotColor(const std::optional<std::string>& text);
  // The part before the first "@", or the whole text without one.
  static std::string accountLabel(const std::string& email);
};

class WeekEventsPreviewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the Calendar page")
  // Rows keyed by event id: id, title, dotColor, timeLabel, accountLabel, isDeclined, hasLink.
  Q_PROPERTY(murmelvane::app::KeyedListModel* meetings READ meetings CONSTANT FINAL)
  Q_PROPERTY(QString moreLine READ moreLine NOTIFY moreLineChanged FINAL)
  Q_PROPERTY(bool showsLoading READ showsLoading NOTIFY showsLoadingChanged FINAL)
  Q_PROPERTY(bool showsError READ showsError NOTIFY errorChanged FINAL)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
  Q_PROPERTY(bool showsList READ showsList NOTIFY showsListChanged FINAL)
  Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY showsEmptyStateChanged FINAL)
  Q_PROPERTY(bool canRefresh READ canRefresh NOTIFY canRefreshChanged FINAL)

 public:
  struct Clock {
    const platform::Clock* clock = nullptr;  // the system clock when null
    std::string timeZone;                    // the system's when empty
    std::string locale;                      // the user's when empty
  };

  WeekEventsPreviewModel(CalendarManager& calendar, Clock clock, QObject* parent = nullptr);

  const WeekEventsPreview& preview() const { return preview_; }
  KeyedListModel* meetings() { return &meetings_; }
  QString moreLine() const { return QString::fromStdString(preview_.moreLine); }
  bool showsLoading() const { return preview_.showsLoading; }
  bool showsError() const { return preview_.error.has_value(); }
  QString error() const { return QString::fromStdString(preview_.error.value_or("")); }
  bool showsList() const { return preview_.showsList; }
  bool showsEmptyState() const { return preview_.showsEmptyState; }
  bool canRefresh() const { return preview_.canRefresh; }

  // Asks the manager for a new list; its outcome arrives through the manager's state.
  Q_INVOKABLE void refresh();
  // Reads the manager again (also done at each of its announcements).
  void update();

 signals:
  // Each property's own, emitted only when its value changed; the error's serves the text and
  // whether it shows.
  void moreLineChanged();
  void showsLoadingChanged();
  void errorChanged();  // with whether it shows
  void showsListChanged();
  void showsEmptyStateChanged();
  void canRefreshChanged();

 private:
  CalendarManager& calendar_;
  const platform::Clock& clock_;
  std::string timeZone_;
  std::string locale_;
  WeekEventsPreview preview_;
  KeyedListModel meetings_;
  PropertyChanges changes_{*this, WeekEventsPreviewModel::staticMetaObject};
};

}  // namespace murmelvane::app
