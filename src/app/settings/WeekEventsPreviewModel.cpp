// The week's meetings preview: its rules and its model over the calendar manager.
#include "app/settings/WeekEventsPreviewModel.h"

#include <QLocale>

#include <chrono>
#include <cstdio>

#include "app/calendar/CalendarManager.h"
#include "app/style/InterfaceHelpers.h"
#include "platform/Dates.h"

namespace murmelvane::app {

namespace {

std::chrono::sys_days previewCivilDay(platform::TimePoint time, const std::string& timeZone) {
  const auto civil = platform::Dates::civil(time, timeZone);
  return std::chrono::sys_days(std::chrono::year(civil.year) / civil.month / civil.day);
}

QString previewText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::string WeekEventsPreview::timeLabel(platform::TimePoint start, platform::TimePoint now,
                                         const std::string& timeZone, const std::string& locale) {
  const auto days = (previewCivilDay(start, timeZone) - previewCivilDay(now, timeZone)).count();
  const char* pattern = days == 0 ? "'Today' HH:mm" : days == 1 ? "'Tomorrow' HH:mm" : "EEE d MMM, HH:mm";
  return platform::Dates::format(start, pattern, timeZone, locale);
}

std::string WeekEventsPreview::dotColor(const std::optional<std::string>& text) {
  if (!text) return {};
  const auto color = HexColor::parseStrict(*text);
  if (!color) return {};
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", color->red, color->green, color->blue);
  return buffer;
}

std::string WeekEventsPreview::accountLabel(const std::string& email) {
  const auto at = email.find('@');
  return at == std::string::npos ? email : email.substr(0, at);
}

WeekEventsPreview WeekEventsPreview::from(const Inputs& inputs) {
  WeekEventsPreview preview;
  preview.showsLoading = inputs.isLoading;
  preview.error = inputs.error;
  preview.canRefresh = !inputs.isLoading;
  if (inputs.isLoading) return preview;
  preview.showsList = !inputs.meetings.empty();
  preview.showsEmptyState = inputs.meetings.empty() && !inputs.error;
  for (std::size_t index = 0; index < inputs.meetings.size() && index < shownMeetings; ++index) {
    const CalendarEvent& event = inputs.meetings[index];
    Row row;
    row.id = event.id;
    row.title = event.title;
    row.dotColor = dotColor(event.calendarColor);
    row.timeLabel = timeLabel(event.startDate, inputs.now, inputs.timeZone, inputs.locale);
    if (inputs.accountCount >= 2) row.accountLabel = accountLabel(event.accountEmail);
    row.isDeclined = event.isDeclined();
    row.hasLink = event.meetingLink.has_value();
    preview.rows.push_back(std::move(row));
  }
  if (inputs.meetings.size() > shownMeetings) {
    preview.moreLine = "+ " + std::to_string(inputs.meetings.size() - shownMeetings) + " more events";
  }
  return preview;
}

WeekEventsPreviewModel::WeekEventsPreviewModel(CalendarManager& calendar, Clock clock, QObject* parent)
    : QObject(parent),
      calendar_(calendar),
      clock_(clock.clock ? *clock.clock : platform::Clock::system()),
      timeZone_(std::move(clock.timeZone)),
      locale_(std::move(clock.locale)),
      meetings_({"id", "title", "dotColor", "timeLabel", "accountLabel", "isDeclined", "hasLink"}, this) {
  if (locale_.empty()) {
    // The user's locale for the weekday and month names; the C locale reads as English.
    const QString name = QLocale::system().name();
    locale_ = name == QLatin1String("C") ? std::string("en_US") : name.toStdString();
  }
  connect(&calendar_, &CalendarManager::meetingsChanged, this, &WeekEventsPreviewModel::update);
  connect(&calendar_, &CalendarManager::accountsChanged, this, &WeekEventsPreviewModel::update);
  update();
  changes_.settle();
}

void WeekEventsPreviewModel::update() {
  WeekEventsPreview::Inputs inputs;
  inputs.meetings = calendar_.upcomingMeetings();
  inputs.accountCount = calendar_.accounts().size();
  inputs.isLoading = calendar_.isLoadingMeetings();
  inputs.error = calendar_.meetingsError();
  inputs.now = clock_.now();
  inputs.timeZone = timeZone_;
  inputs.locale = locale_;
  WeekEventsPreview next = WeekEventsPreview::from(inputs);
  std::vector<KeyedListModel::Row> rows;
  for (const auto& row : next.rows) {
    rows.push_back({previewText(row.id),
                    {previewText(row.id), previewText(row.title), previewText(row.dotColor), previewText(row.timeLabel), previewText(row.accountLabel),
                     row.isDeclined, row.hasLink}});
  }
  meetings_.setRows(std::move(rows));
  preview_ = std::move(next);
  changes_.publish();
}

void WeekEventsPreviewModel::refresh() {
  if (!preview_.canRefresh) return;
  calendar_.refreshUpcomingMeetings();
}

}  // namespace murmelvane::app
