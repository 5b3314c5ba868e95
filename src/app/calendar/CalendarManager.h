// The application's one calendar object: the connected Google accounts, the upcoming meetings
// refreshed every minute, the short cache of events around the present that recordings are matched
// against, the calendar problem texts, account colours and Chrome profiles, opening meeting links,
// the account flows (connect, reconnect, cancel, remove) and matching a recording to its event.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/calendar/CalendarAccountColors.h"
#include "app/calendar/CalendarCredentialsStore.h"
#include "app/calendar/GoogleCalendarService.h"
#include "app/kit/KeyedListModel.h"
#include "core/calendar/CalendarEvent.h"
#include "core/calendar/CalendarMatchResult.h"
#include "core/calendar/LinkedCalendarEvent.h"
#include "platform/Clock.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"
#include "platform/Tasks.h"

namespace murmelvane::app {

// Threading: the object and its published state belong to the main thread; every member is called
// there. The work beneath (keyring, network, files) runs on worker threads through platform::Tasks,
// and its results come back through MainThread::post, where they are published. The few fields that
// workers read while they run (the reconnect entries and the event lists a match falls back on) sit
// behind a lock.
class CalendarManager : public QObject {
  Q_OBJECT
  // Rows keyed by e-mail: id, email, enabledCalendarIds, needsReconnect.
  Q_PROPERTY(KeyedListModel* accounts READ accountsModel CONSTANT)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY authorizationChanged)
  Q_PROPERTY(QString authorizingAccountEmail READ authorizingAccountEmailForView NOTIFY authorizationChanged)
  Q_PROPERTY(
      bool isReauthorizingExistingAccount READ isReauthorizingExistingAccount NOTIFY authorizationChanged)
  Q_PROPERTY(QString lastError READ lastErrorForView NOTIFY authorizationChanged)
  // In start order: id, title, accountEmail, calendarId, startDate, endDate, url, color,
  // selfResponseStatus.
  Q_PROPERTY(KeyedListModel* upcomingMeetings READ upcomingMeetingsModel CONSTANT)
  Q_PROPERTY(bool isLoadingMeetings READ isLoadingMeetings NOTIFY meetingsChanged)
  Q_PROPERTY(QString meetingsError READ meetingsErrorForView NOTIFY meetingsChanged)
  Q_PROPERTY(QDateTime lastMeetingsRefreshAt READ lastMeetingsRefreshAtForView NOTIFY meetingsChanged)
  Q_PROPERTY(QString syncProblemText READ syncProblemTextForView NOTIFY meetingsChanged)
  Q_PROPERTY(QString syncStatusMessage READ syncStatusMessageForView NOTIFY meetingsChanged)

 public:
  struct Dependencies {
    CalendarCredentialsStore* store = nullptr;  // required
    GoogleCalendarService* service = nullptr;   // required
    BrowserLauncher* browser = nullptr;         // the system's launcher when null
    const platform::Clock* clock = nullptr;     // the system clock when null
    // The Application Support folder (calendar-colors.json, chrome-profiles.json) and the
    // browsers' Local State files; the defaults when empty.
    std::optional<std::filesystem::path> applicationSupport;
    std::optional<std::vector<std::filesystem::path>> chromeLocalStateFiles;
    // The one-minute timer and the first refresh; off in tests.
    bool startRefreshTimer = true;
    // The scope the keyring, network and browser work runs in (required): the manager stops and
    // joins its own part as it goes, and the scope's owner all of it.
    platform::TaskScope tasks;
  };

  explicit CalendarManager(Dependencies dependencies, QObject* parent = nullptr);
  ~CalendarManager() override;

  // Published state.
  const std::vector<platform::GoogleAccount>& accounts() const { return accounts_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<std::string>& authorizingAccountEmail() const { return authorizingAccountEmail_; }
  const std::optional<std::string>& lastError() const { return lastError_; }
  std::vector<CalendarEvent> upcomingMeetings() const;
  std::vector<CalendarEvent> cachedMatchEvents() const;
  bool isLoadingMeetings() const { return isLoadingMeetings_; }
  std::optional<std::string> meetingsError() const;
  std::optional<platform::TimePoint> lastMeetingsRefreshAt() const { return lastMeetingsRefreshAt_; }
  std::map<std::string, std::string> reconnectRequiredErrors() const;

  // The calendar problems to show, one per line (temporary failures left out), or nothing.
  std::optional<std::string> syncProblemText() const;
  // One status sentence for the menu, settings, onboarding and overlay, or nothing.
  std::optional<std::string> syncStatusMessage() const;
  bool isReauthorizingExistingAccount() const;

  // Refreshes the upcoming meetings and the match cache; returns at once when a refresh runs (its
  // `done` is then called right away). `done` runs on the main thread when the refresh ended.
  void refreshUpcomingMeetings(std::function<void()> done = {});
  // The first upcoming meeting that is not declined and starts after now and at most `hours` ahead.
  std::optional<CalendarEvent> nextMeeting(int hours) const;

  // Colours and Chrome profiles.
  Q_INVOKABLE QString colorForAccountEmail(const QString& email) {
    return QString::fromStdString(color(email.toStdString()));
  }
  std::string color(const std::string& email);
  // The colours assigned so far (e-mail → colour text), without assigning one or touching the file.
  std::map<std::string, std::string> colors() const { return colors_.colors(); }
  std::map<std::string, std::string> chromeProfiles() const;

  // Opens a meeting link: only an absolute https URL, in the account's Chrome profile when one is
  // known and a Chrome is installed, else with the default handler. `completion` (main thread)
  // gets whether a browser was handed the link.
  void openMeetingLink(const std::string& link, const std::string& accountEmail,
                       std::function<void(bool)> completion = {});
  Q_INVOKABLE void openMeetingLink(const QString& link, const QString& accountEmail) {
    openMeetingLink(link.toStdString(), accountEmail.toStdString());
  }

  // Account flows.
  Q_INVOKABLE void connectAccount();
  void reconnectAccount(const platform::GoogleAccount& account);
  Q_INVOKABLE void reconnectAccount(const QString& email);
  Q_INVOKABLE void cancelAuthorization();
  void removeAccount(const platform::GoogleAccount& account);
  Q_INVOKABLE void removeAccount(const QString& email);
  void clearReconnectError(const std::string& email);
  bool needsReconnect(const platform::GoogleAccount& account) const;

  // Matching a finished recording to its event; `done` runs on the main thread. Never fails: every
  // problem lands in the diagnostics.
  void matchEvent(platform::TimePoint recordingStart, platform::TimePoint recordingEnd,
                  const std::optional<std::string>& meetingURL, const std::optional<CalendarEvent>& hintEvent,
                  std::function<void(CalendarMatchResult)> done);
  // The event as linked to a session: linkable attendees, the present as linkedAt, the method.
  LinkedCalendarEvent linkedEvent(const CalendarEvent& event, const std::string& linkMethod) const;

 signals:
  void accountsChanged();
  void authorizationChanged();
  void meetingsChanged();

 private:
  struct RefreshOutcome;
  struct MatchFetch;

  void startRefreshTimer();
  RefreshOutcome runRefresh(std::stop_token stop);
  // Starts work on a worker that the destructor stops and waits for.
  void runTracked(std::function<void(std::stop_token)> work);
  void applyRefresh(RefreshOutcome outcome);
  MatchFetch runMatchFetch(platform::TimePoint searchStart, platform::TimePoint searchEnd,
                           std::stop_token stop);
  void runAuthorization(const std::string& flow, std::optional<platform::GoogleAccount> reconnecting);
  void authorizationFailed(const std::string& flow, const std::exception_ptr& error);
  void finishAuthorization(const std::string& flow);
  void setAccounts(std::vector<platform::GoogleAccount> accounts);
  void upsertPublishedAccount(const platform::GoogleAccount& account);
  bool isActiveFlow(const std::string& flow) const { return activeOAuthFlowID_ == flow; }

  KeyedListModel* accountsModel() { return &accountsModel_; }
  KeyedListModel* upcomingMeetingsModel() { return &meetingsModel_; }
  void syncAccountsModel();
  void syncMeetingsModel();
  QString authorizingAccountEmailForView() const;
  QString lastErrorForView() const;
  QString meetingsErrorForView() const;
  QDateTime lastMeetingsRefreshAtForView() const;
  QString syncProblemTextForView() const;
  QString syncStatusMessageForView() const;

  CalendarCredentialsStore& store_;
  GoogleCalendarService& service_;
  BrowserLauncher& browser_;
  const platform::Clock& clock_;
  std::filesystem::path applicationSupport_;
  std::vector<std::filesystem::path> chromeLocalStateFiles_;
  CalendarAccountColors colors_;
  platform::Lifeline lifeline_;

  // Main thread only.
  std::vector<platform::GoogleAccount> accounts_;
  bool isLoading_ = false;
  std::optional<std::string> authorizingAccountEmail_;
  std::optional<std::string> lastError_;
  bool isLoadingMeetings_ = false;
  bool refreshRunning_ = false;
  std::optional<platform::TimePoint> lastMeetingsRefreshAt_;
  std::optional<std::string> activeOAuthFlowID_;
  platform::Tasks::Handle authorizationTask_;
  bool clientConfigured_ = false;
  QTimer refreshTimer_;
  KeyedListModel accountsModel_{{"id", "email", "enabledCalendarIds", "needsReconnect"}};
  KeyedListModel meetingsModel_{{"id", "title", "accountEmail", "calendarId", "startDate", "endDate", "url", "color",
                                 "selfResponseStatus"}};

  platform::TaskScope workers_;

  // Shared with the workers.
  mutable std::mutex mutex_;
  std::vector<CalendarEvent> upcomingMeetings_;
  std::vector<CalendarEvent> cachedMatchEvents_;
  std::optional<std::string> meetingsError_;
  std::map<std::string, std::string> reconnectRequiredErrors_;
  std::map<std::string, std::string> chromeProfiles_;
};

}  // namespace murmelvane::app
