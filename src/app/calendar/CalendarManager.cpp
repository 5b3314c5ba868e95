// The calendar manager: published state, the refresh, meeting links, account flows and matching.
#include "app/calendar/CalendarManager.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <stdexcept>

#include "app/calendar/ChromeProfiles.h"
#include "app/calendar/TransientNetworkFailure.h"
#include "core/calendar/CalendarMatchScoring.h"
#include "core/session/SettingsFile.h"
#include "platform/MainThread.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

using platform::GoogleAccount;
using platform::Text;
using platform::TimePoint;

namespace {

std::string describe(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
  return error.what();
}

void sortByStart(std::vector<CalendarEvent>& events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });
}

std::optional<std::string> joinedLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return std::nullopt;
  return Text::join(lines, "\n");
}

constexpr const char* leftOutNote =
    "Some calendar events were left out: a calendar holds more than 1000 events in the searched time.";

QString toQString(const std::optional<std::string>& text) {
  return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

struct CalendarManager::RefreshOutcome {
  bool configured = false;
  bool fetched = false;  // false: no configuration or no account, the lists are emptied
  std::vector<GoogleAccount> accounts;
  std::map<std::string, std::string> profiles;
  std::vector<CalendarEvent> upcoming;
  std::vector<CalendarEvent> cache;
  std::vector<std::string> errors;
};

struct CalendarManager::MatchFetch {
  std::vector<CalendarEvent> events;
  std::vector<std::string> diagnosticsErrors;
  std::vector<std::string> fetchErrors;
  std::set<std::string> temporarilyFailed;
  std::int64_t calendarsQueried = 0;
};

CalendarManager::CalendarManager(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      store_(*dependencies.store),
      service_(*dependencies.service),
      browser_(dependencies.browser ? *dependencies.browser : BrowserLauncher::system()),
      clock_(dependencies.clock ? *dependencies.clock : platform::Clock::system()),
      applicationSupport_([&] {
        if (dependencies.applicationSupport) return *dependencies.applicationSupport;
        try {
          SettingsFile::ensureApplicationSupportDirectory();
        } catch (const Error&) {
          // The two small files are then only read (and not found).
        }
        return SettingsFile::applicationSupportDirectory();
      }()),
      chromeLocalStateFiles_(
          dependencies.chromeLocalStateFiles.value_or(ChromeProfiles::defaultLocalStateFiles())),
      colors_(applicationSupport_ / "calendar-colors.json") {
  if (!dependencies.tasks) throw std::invalid_argument("CalendarManager needs a task scope");
  workers_ = dependencies.tasks.child();
  // The accounts and profiles come from the keyring, so they are loaded off the main thread.
  const auto alive = lifeline_.ref();
  runTracked([this, alive](std::stop_token) {
    auto accounts = store_.loadAccounts();
    auto profiles = ChromeProfiles::load(accounts, chromeLocalStateFiles_,
                                         applicationSupport_ / ChromeProfiles::overridesFileName);
    const bool configured = service_.client().isConfigured();
    alive.post([this, accounts = std::move(accounts), profiles = std::move(profiles), configured] {
          {
            std::lock_guard lock(mutex_);
            chromeProfiles_ = profiles;
          }
          clientConfigured_ = configured;
          setAccounts(accounts);
          emit meetingsChanged();
        });
  });
  if (dependencies.startRefreshTimer) startRefreshTimer();
  // The lists follow every announcement that may touch them, row by row (an unchanged row says nothing).
  connect(this, &CalendarManager::accountsChanged, this, &CalendarManager::syncAccountsModel);
  connect(this, &CalendarManager::authorizationChanged, this, &CalendarManager::syncAccountsModel);
  connect(this, &CalendarManager::meetingsChanged, this, &CalendarManager::syncMeetingsModel);
  // Whether an account needs reconnecting also reads the meetings' error.
  connect(this, &CalendarManager::meetingsChanged, this, &CalendarManager::syncAccountsModel);
}

CalendarManager::~CalendarManager() {
  lifeline_.end();
  authorizationTask_.requestStop();
  service_.cancelPendingAuthorization();
  // Workers use this object's services and caches: none may outlive it.
  workers_.requestStop();
  workers_.join();
}

void CalendarManager::runTracked(std::function<void(std::stop_token)> work) {
  workers_.run(std::move(work));
}

void CalendarManager::startRefreshTimer() {
  refreshTimer_.setInterval(60'000);
  refreshTimer_.setTimerType(Qt::CoarseTimer);
  connect(&refreshTimer_, &QTimer::timeout, this, [this] { refreshUpcomingMeetings(); });
  refreshTimer_.start();
  QTimer::singleShot(0, this, [this] { refreshUpcomingMeetings(); });
}

// Published state -----------------------------------------------------------------------------

std::vector<CalendarEvent> CalendarManager::upcomingMeetings() const {
  std::lock_guard lock(mutex_);
  return upcomingMeetings_;
}

std::vector<CalendarEvent> CalendarManager::cachedMatchEvents() const {
  std::lock_guard lock(mutex_);
  return cachedMatchEvents_;
}

std::optional<std::string> CalendarManager::meetingsError() const {
  std::lock_guard lock(mutex_);
  return meetingsError_;
}

std::map<std::string, std::string> CalendarManager::reconnectRequiredErrors() const {
  std::lock_guard lock(mutex_);
  return reconnectRequiredErrors_;
}

std::map<std::string, std::string> CalendarManager::chromeProfiles() const {
  std::lock_guard lock(mutex_);
  return chromeProfiles_;
}

std::string CalendarManager::color(const std::string& email) {
  return colors_.color(email);
}

std::optional<std::string> CalendarManager::syncProblemText() const {
  std::vector<std::string> entries;
  if (const auto problems = meetingsError()) {
    std::vector<std::string> lasting;
    for (auto& line : TransientNetworkFailure::nonEmptyTrimmedLines(*problems)) {
      if (!TransientNetworkFailure::containsTransientNetworkPhrase(line)) lasting.push_back(std::move(line));
    }
    if (!lasting.empty()) entries.push_back(Text::join(lasting, "\n"));
  }
  if (lastError_) {
    std::string trimmed = Text::trim(*lastError_);
    if (!trimmed.empty() && std::find(entries.begin(), entries.end(), trimmed) == entries.end()) {
      entries.push_back(std::move(trimmed));
    }
  }
  return joinedLines(entries);
}

std::optional<std::string> CalendarManager::syncStatusMessage() const {
  if (!clientConfigured_) return std::nullopt;
  if (const auto problems = syncProblemText()) return "Calendar sync needs attention: " + *problems;
  if (accounts_.empty()) return std::nullopt;
  for (const auto& account : accounts_) {
    if (!account.enabledCalendarIds.empty()) return std::nullopt;
  }
  return "Calendar sync unavailable: no calendars are enabled.";
}

bool CalendarManager::isReauthorizingExistingAccount() const {
  if (!authorizingAccountEmail_) return false;
  return std::any_of(accounts_.begin(), accounts_.end(), [this](const GoogleAccount& account) {
    return account.email == *authorizingAccountEmail_;
  });
}

std::optional<CalendarEvent> CalendarManager::nextMeeting(int hours) const {
  const TimePoint now = clock_.now();
  const TimePoint limit = now + std::chrono::hours(hours);
  for (const auto& event : upcomingMeetings()) {
    if (!event.isDeclined() && event.startDate > now && event.startDate <= limit) return event;
  }
  return std::nullopt;
}

void CalendarManager::setAccounts(std::vector<GoogleAccount> accounts) {
  if (accounts == accounts_) return;
  accounts_ = std::move(accounts);
  emit accountsChanged();
  emit authorizationChanged();
}

void CalendarManager::upsertPublishedAccount(const GoogleAccount& account) {
  auto accounts = accounts_;
  const auto same = std::find_if(accounts.begin(), accounts.end(), [&account](const GoogleAccount& stored) {
    return CalendarCredentialsStore::sameEmail(stored.email, account.email);
  });
  if (same != accounts.end()) {
    *same = account;
  } else {
    accounts.push_back(account);
  }
  setAccounts(std::move(accounts));
}

// Refresh ---------------------------------------------------------------------------------------

void CalendarManager::refreshUpcomingMeetings(std::function<void()> done) {
  platform::ThreadChecks::assertMainThread("CalendarManager::refreshUpcomingMeetings");
  if (refreshRunning_) {
    if (done) done();
    return;
  }
  refreshRunning_ = true;
  const auto alive = lifeline_.ref();
  runTracked([this, alive, done = std::move(done)](std::stop_token stop) mutable {
    RefreshOutcome outcome = runRefresh(stop);
    alive.post([this, outcome = std::move(outcome), done = std::move(done)]() mutable {
      applyRefresh(std::move(outcome));
      if (done) done();
    });
  });
}

CalendarManager::RefreshOutcome CalendarManager::runRefresh(std::stop_token stop) {
  RefreshOutcome outcome;
  colors_.reload();
  const auto accounts = store_.loadAccounts();
  outcome.profiles = ChromeProfiles::load(accounts, chromeLocalStateFiles_,
                                          applicationSupport_ / ChromeProfiles::overridesFileName);
  outcome.configured = service_.client().isConfigured();
  outcome.accounts = accounts;
  if (!outcome.configured || accounts.empty()) return outcome;

  outcome.fetched = true;
  lifeline_.post([this] {
    isLoadingMeetings_ = true;
    {
      std::lock_guard lock(mutex_);
      meetingsError_.reset();
    }
    emit meetingsChanged();
  });

  const TimePoint now = clock_.now();
  const TimePoint windowStart = now - std::chrono::hours(1);
  const TimePoint matchEnd = now + std::chrono::hours(12);
  const TimePoint fetchEnd = now + std::chrono::hours(24 * 7);
  std::set<std::string> temporarilyFailed;
  bool leftOut = false;

  for (const auto& account : accounts) {
    {
      std::lock_guard lock(mutex_);
      if (const auto entry = reconnectRequiredErrors_.find(account.email);
          entry != reconnectRequiredErrors_.end()) {
        outcome.errors.push_back(account.email + ": " + entry->second);
        continue;
      }
    }
    const std::string accountColor = colors_.color(account.email);
    GoogleAccount working = account;
    for (const auto& calendarId : account.enabledCalendarIds) {
      try {
        auto fetched = service_.fetchEvents(working, calendarId, windowStart, fetchEnd, accountColor, stop);
        if (fetched.truncated) {
          leftOut = true;
          std::cout << "Calendar events left out for " << account.email << " / " << calendarId
                    << ": more than 1000 events in the next seven days" << std::endl;
        }
        if (auto stored = store_.account(account.email)) working = std::move(*stored);
        for (auto& event : fetched.events) {
          if (event.meetingLink && event.endDate > now) outcome.upcoming.push_back(event);
          if (event.endDate >= windowStart && event.startDate <= matchEnd)
            outcome.cache.push_back(std::move(event));
        }
      } catch (const std::exception& error) {
        const std::string text = describe(error);
        if (TransientNetworkFailure::isTransientCalendarNetworkError(error)) {
          std::cout << "Temporary calendar fetch issue for " << account.email << ": " << text << std::endl;
          temporarilyFailed.insert(account.email);
          continue;
        }
        std::cout << "Error fetching events for " << account.email << ": " << text << std::endl;
        outcome.errors.push_back(account.email + ": " + text);
        if (const auto* calendar = dynamic_cast<const CalendarError*>(&error);
            calendar && calendar->requiresReconnect()) {
          std::lock_guard lock(mutex_);
          reconnectRequiredErrors_[account.email] = text;
          break;
        }
      }
    }
  }

  if (!temporarilyFailed.empty()) {
    std::lock_guard lock(mutex_);
    CalendarEvent::mergeCachedEvents(upcomingMeetings_, outcome.upcoming, temporarilyFailed, std::nullopt,
                                     std::nullopt, now);
    CalendarEvent::mergeCachedEvents(cachedMatchEvents_, outcome.cache, temporarilyFailed, windowStart,
                                     matchEnd, std::nullopt);
  }
  if (leftOut) outcome.errors.push_back(leftOutNote);
  sortByStart(outcome.upcoming);
  sortByStart(outcome.cache);
  outcome.accounts = store_.loadAccounts();
  return outcome;
}

void CalendarManager::applyRefresh(RefreshOutcome outcome) {
  refreshRunning_ = false;
  clientConfigured_ = outcome.configured;
  {
    std::lock_guard lock(mutex_);
    chromeProfiles_ = std::move(outcome.profiles);
    upcomingMeetings_ = std::move(outcome.upcoming);
    cachedMatchEvents_ = std::move(outcome.cache);
    meetingsError_ = outcome.fetched ? joinedLines(outcome.errors) : std::nullopt;
  }
  setAccounts(std::move(outcome.accounts));
  lastMeetingsRefreshAt_ = clock_.now();
  if (outcome.fetched) isLoadingMeetings_ = false;
  emit meetingsChanged();
  emit authorizationChanged();
}

// Meeting links ---------------------------------------------------------------------------------

void CalendarManager::openMeetingLink(const std::string& link, const std::string& accountEmail,
                                      std::function<void(bool)> completion) {
  platform::ThreadChecks::assertMainThread("CalendarManager::openMeetingLink");
  const auto safe = BrowserLauncher::safeLink(link);
  if (!safe) {
    std::cout << "[CalendarManager] Refused to open a meeting link that is not an https address" << std::endl;
    if (completion) completion(false);
    return;
  }
  const auto alive = lifeline_.ref();
  const std::string email = Text::trim(accountEmail);
  runTracked([this, alive, url = *safe, email, completion = std::move(completion)](std::stop_token) {
    auto profiles = ChromeProfiles::load(store_.loadAccounts(), chromeLocalStateFiles_,
                                         applicationSupport_ / ChromeProfiles::overridesFileName);
    const auto profile = profiles.find(email);
    bool opened = false;
    if (profile != profiles.end() && !profile->second.empty()) {
      opened = browser_.openInProfile(url, profile->second);
      if (!opened)
        std::cout << "[CalendarManager] Failed to open Chrome profile " << profile->second << std::endl;
    }
    if (!opened) {
      opened = browser_.openWithDefaultHandler(url);
      if (!opened)
        std::cout << "[CalendarManager] Failed to open meeting link with the default browser" << std::endl;
    }
    alive.post([this, profiles = std::move(profiles), opened, completion] {
      {
        std::lock_guard lock(mutex_);
        chromeProfiles_ = profiles;
      }
      if (completion) completion(opened);
    });
  });
}

// Account flows ---------------------------------------------------------------------------------

void CalendarManager::connectAccount() {
  platform::ThreadChecks::assertMainThread("CalendarManager::connectAccount");
  if (isLoading_) return;
  const std::string flow = platform::TempDir::uuid();
  activeOAuthFlowID_ = flow;
  isLoading_ = true;
  authorizingAccountEmail_.reset();
  lastError_.reset();
  emit authorizationChanged();
  emit meetingsChanged();
  runAuthorization(flow, std::nullopt);
}

void CalendarManager::reconnectAccount(const GoogleAccount& account) {
  platform::ThreadChecks::assertMainThread("CalendarManager::reconnectAccount");
  if (isLoading_) return;
  const std::string flow = platform::TempDir::uuid();
  activeOAuthFlowID_ = flow;
  isLoading_ = true;
  authorizingAccountEmail_ = account.email;
  lastError_.reset();
  emit authorizationChanged();
  emit meetingsChanged();
  runAuthorization(flow, account);
}

void CalendarManager::reconnectAccount(const QString& email) {
  for (const auto& account : accounts_) {
    if (account.email == email.toStdString()) return reconnectAccount(account);
  }
}

void CalendarManager::runAuthorization(const std::string& flow, std::optional<GoogleAccount> reconnecting) {
  const auto alive = lifeline_.ref();
  authorizationTask_ = workers_.run([this, alive, flow, reconnecting](std::stop_token stop) {
    const auto fail = [this, alive, flow](std::exception_ptr error) {
      alive.post([this, flow, error] { authorizationFailed(flow, error); });
    };
    GoogleAccount account;
    try {
      std::optional<std::string> profile;
      if (reconnecting) {
        auto profiles = ChromeProfiles::load(store_.loadAccounts(), chromeLocalStateFiles_,
                                             applicationSupport_ / ChromeProfiles::overridesFileName);
        if (const auto found = profiles.find(reconnecting->email); found != profiles.end())
          profile = found->second;
        std::lock_guard lock(mutex_);
        chromeProfiles_ = std::move(profiles);
      }
      account =
          service_.authorize(reconnecting ? std::optional(reconnecting->email) : std::nullopt, profile, stop);
    } catch (...) {
      return fail(std::current_exception());
    }
    alive.post([this, alive, flow, reconnecting, account, fail] {
      if (!isActiveFlow(flow)) return finishAuthorization(flow);
      if (reconnecting && !CalendarCredentialsStore::sameEmail(account.email, reconnecting->email)) {
        lastError_ = "Signed in as " + account.email + ", but " + reconnecting->email +
                     " needs Calendar access. Try Reconnect again and choose " + reconnecting->email + ".";
        emit authorizationChanged();
        emit meetingsChanged();
        return finishAuthorization(flow);
      }
      runTracked([this, alive, flow, reconnecting, account, fail](std::stop_token) mutable {
        try {
          const auto stored = store_.account(reconnecting ? reconnecting->email : account.email);
          if (stored) {
            account.enabledCalendarIds = stored->enabledCalendarIds;
          } else if (reconnecting) {
            account.enabledCalendarIds = reconnecting->enabledCalendarIds;
          }
          store_.upsertAccount(account);
        } catch (...) {
          return fail(std::current_exception());
        }
        alive.post([this, alive, flow, reconnecting, account] {
          if (reconnecting) clearReconnectError(reconnecting->email);
          clearReconnectError(account.email);
          upsertPublishedAccount(account);
          if (reconnecting) {
            std::lock_guard lock(mutex_);
            meetingsError_.reset();
          }
          emit meetingsChanged();
          refreshUpcomingMeetings([this, alive, flow] {
            if (alive.isAlive()) finishAuthorization(flow);
          });
        });
      });
    });
  });
}

void CalendarManager::authorizationFailed(const std::string& flow, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CalendarAuthorizationCancelled&) {
    if (isActiveFlow(flow)) lastError_.reset();
  } catch (const std::exception& failure) {
    // Google's answers in plain words, as the browser's page gives them, not its JSON.
    if (isActiveFlow(flow)) lastError_ = GoogleCalendarService::windowFailureMessage(failure);
  }
  emit authorizationChanged();
  emit meetingsChanged();
  finishAuthorization(flow);
}

void CalendarManager::finishAuthorization(const std::string& flow) {
  if (!isActiveFlow(flow)) return;
  activeOAuthFlowID_.reset();
  isLoading_ = false;
  authorizingAccountEmail_.reset();
  emit authorizationChanged();
}

void CalendarManager::cancelAuthorization() {
  platform::ThreadChecks::assertMainThread("CalendarManager::cancelAuthorization");
  activeOAuthFlowID_.reset();
  service_.cancelPendingAuthorization();
  authorizationTask_.requestStop();
  isLoading_ = false;
  authorizingAccountEmail_.reset();
  lastError_.reset();
  emit authorizationChanged();
  emit meetingsChanged();
}

void CalendarManager::removeAccount(const GoogleAccount& account) {
  platform::ThreadChecks::assertMainThread("CalendarManager::removeAccount");
  if (isLoading_) cancelAuthorization();
  const auto alive = lifeline_.ref();
  const std::string email = account.email;
  runTracked([this, alive, email](std::stop_token) {
    std::optional<std::string> failure;
    try {
      store_.removeAccount(email);
    } catch (const std::exception& error) {
      failure = describe(error);
    }
    alive.post([this, email, failure] {
      if (failure) {
        lastError_ = failure;
        emit authorizationChanged();
        emit meetingsChanged();
        return;
      }
      clearReconnectError(email);
      auto accounts = accounts_;
      std::erase_if(accounts,
                    [&email](const GoogleAccount& stored) { return CalendarCredentialsStore::sameEmail(stored.email, email); });
      setAccounts(std::move(accounts));
      lastError_.reset();
      emit authorizationChanged();
      emit meetingsChanged();
      refreshUpcomingMeetings();
    });
  });
}

void CalendarManager::removeAccount(const QString& email) {
  for (const auto& account : accounts_) {
    if (account.email == email.toStdString()) return removeAccount(account);
  }
}

void CalendarManager::clearReconnectError(const std::string& email) {
  {
    std::lock_guard lock(mutex_);
    std::erase_if(reconnectRequiredErrors_,
                  [&email](const auto& entry) { return CalendarCredentialsStore::sameEmail(entry.first, email); });
  }
  syncAccountsModel();
}

bool CalendarManager::needsReconnect(const GoogleAccount& account) const {
  if (reconnectRequiredErrors().contains(account.email)) return true;
  std::vector<std::string> lasting;
  for (const auto& source : {meetingsError(), lastError_}) {
    if (!source) continue;
    for (const auto& line : TransientNetworkFailure::nonEmptyTrimmedLines(*source)) {
      const std::string lowered = Text::lowercased(line);
      if (!TransientNetworkFailure::containsTransientNetworkPhrase(lowered)) lasting.push_back(lowered);
    }
  }
  const std::string text = Text::join(lasting, "\n");
  if (text.empty()) return false;
  if (Text::contains(text, Text::lowercased(account.email))) return true;
  if (accounts_.size() == 1) {
    for (const char* word : {"scope", "permission", "reauthor", "reconnected"}) {
      if (Text::contains(text, word)) return true;
    }
  }
  return false;
}

// Matching --------------------------------------------------------------------------------------

LinkedCalendarEvent CalendarManager::linkedEvent(const CalendarEvent& event,
                                                 const std::string& linkMethod) const {
  platform::ThreadChecks::assertMainThread("CalendarManager::linkedEvent");
  LinkedCalendarEvent linked;
  linked.eventId = event.id;
  linked.iCalUID = event.iCalUID;
  linked.accountEmail = event.accountEmail;
  linked.calendarId = event.calendarId;
  linked.title = event.title;
  linked.startDate = event.startDate;
  linked.endDate = event.endDate;
  linked.attendees = event.linkableAttendees();
  linked.linkedAt = clock_.now();
  linked.linkMethod = linkMethod;
  linked.description = event.description;
  linked.organizer = event.organizer;
  linked.location = event.location;
  linked.meetingLink = event.meetingLink;
  if (!event.attachmentTitles.empty()) linked.attachmentTitles = event.attachmentTitles;
  return linked;
}

CalendarManager::MatchFetch CalendarManager::runMatchFetch(TimePoint searchStart, TimePoint searchEnd,
                                                           std::stop_token stop) {
  MatchFetch fetch;
  for (const auto& account : store_.loadAccounts()) {
    {
      std::lock_guard lock(mutex_);
      if (const auto entry = reconnectRequiredErrors_.find(account.email);
          entry != reconnectRequiredErrors_.end()) {
        fetch.diagnosticsErrors.push_back(account.email + ": " + entry->second);
        fetch.fetchErrors.push_back(account.email + ": " + entry->second);
        continue;
      }
    }
    GoogleAccount working = account;
    for (const auto& calendarId : account.enabledCalendarIds) {
      ++fetch.calendarsQueried;
      try {
        auto fetched = service_.fetchEvents(working, calendarId, searchStart, searchEnd, std::nullopt, stop);
        if (fetched.truncated) {
          fetch.diagnosticsErrors.push_back(
              account.email + " / " + calendarId +
              ": more than 1000 events in the search window; later events were left out.");
        }
        if (auto stored = store_.account(account.email)) working = std::move(*stored);
        std::move(fetched.events.begin(), fetched.events.end(), std::back_inserter(fetch.events));
      } catch (const std::exception& error) {
        const std::string text = describe(error);
        if (TransientNetworkFailure::isTransientCalendarNetworkError(error)) {
          std::cout << "Temporary calendar match fetch issue for " << account.email << " / " << calendarId
                    << ": " << text << std::endl;
          fetch.temporarilyFailed.insert(account.email);
          fetch.diagnosticsErrors.push_back(account.email + ": temporary calendar connection issue: " + text);
          continue;
        }
        std::cout << "Error fetching events from " << calendarId << ": " << text << std::endl;
        fetch.diagnosticsErrors.push_back(account.email + ": " + text);
        fetch.fetchErrors.push_back(account.email + ": " + text);
        if (const auto* calendar = dynamic_cast<const CalendarError*>(&error);
            calendar && calendar->requiresReconnect()) {
          std::lock_guard lock(mutex_);
          reconnectRequiredErrors_[account.email] = text;
          break;
        }
      }
    }
  }
  if (!fetch.temporarilyFailed.empty()) {
    const std::size_t before = fetch.events.size();
    {
      std::lock_guard lock(mutex_);
      CalendarEvent::mergeCachedEvents(cachedMatchEvents_, fetch.events, fetch.temporarilyFailed, searchStart,
                                       searchEnd, std::nullopt);
      CalendarEvent::mergeCachedEvents(upcomingMeetings_, fetch.events, fetch.temporarilyFailed, searchStart,
                                       searchEnd, std::nullopt);
    }
    if (fetch.events.size() > before) {
      fetch.diagnosticsErrors.push_back("Used cached calendar meetings after a temporary network issue.");
    }
  }
  return fetch;
}

void CalendarManager::matchEvent(TimePoint recordingStart, TimePoint recordingEnd,
                                 const std::optional<std::string>& meetingURL,
                                 const std::optional<CalendarEvent>& hintEvent,
                                 std::function<void(CalendarMatchResult)> done) {
  platform::ThreadChecks::assertMainThread("CalendarManager::matchEvent");
  const auto alive = lifeline_.ref();
  runTracked([this, alive, recordingStart, recordingEnd, meetingURL, hintEvent,
              done = std::move(done)](std::stop_token stop) mutable {
    const auto accounts = store_.loadAccounts();
    std::int64_t enabledCalendars = 0;
    for (const auto& account : accounts)
      enabledCalendars += static_cast<std::int64_t>(account.enabledCalendarIds.size());
    const auto accountCount = static_cast<std::int64_t>(accounts.size());
    const bool configured = service_.client().isConfigured();

    std::optional<CalendarMatchResult> early;
    if (!configured) {
      early = CalendarMatchScoring::notAttempted("calendar_not_configured", false, recordingStart,
                                                 recordingEnd, accountCount, enabledCalendars);
    } else if (accounts.empty()) {
      early = CalendarMatchScoring::notAttempted("no_calendar_accounts", true, recordingStart, recordingEnd,
                                                 accountCount, enabledCalendars);
    } else if (enabledCalendars < 1) {
      early = CalendarMatchScoring::notAttempted("no_enabled_calendars", true, recordingStart, recordingEnd,
                                                 accountCount, enabledCalendars);
    }
    if (early) {
      alive.post([this, accounts, configured, result = std::move(*early), done]() mutable {
            clientConfigured_ = configured;
            setAccounts(accounts);
            if (done) done(std::move(result));
          });
      return;
    }

    const TimePoint searchStart = recordingStart - std::chrono::seconds(1800);
    const TimePoint searchEnd = recordingEnd + std::chrono::seconds(900);
    MatchFetch fetch = runMatchFetch(searchStart, searchEnd, stop);
    CalendarMatchScoring::Fetched fetched;
    fetched.events = CalendarEvent::deduplicated(fetch.events);
    fetched.anyLastingFailure = !fetch.fetchErrors.empty();
    fetched.anyTemporaryFailure = !fetch.temporarilyFailed.empty();
    CalendarMatchResult result = CalendarMatchScoring::result(
        fetched, recordingStart, recordingEnd, meetingURL, hintEvent, accountCount, enabledCalendars,
        fetch.calendarsQueried, fetch.diagnosticsErrors);
    const auto problems = joinedLines(fetch.fetchErrors);
    alive.post([this, accounts, problems, result = std::move(result), done]() mutable {
      clientConfigured_ = true;
      setAccounts(accounts);
      {
        std::lock_guard lock(mutex_);
        meetingsError_ = problems;
      }
      emit meetingsChanged();
      if (done) done(std::move(result));
    });
  });
}

// Views -----------------------------------------------------------------------------------------

void CalendarManager::syncAccountsModel() {
  std::vector<KeyedListModel::Row> rows;
  for (const auto& account : accounts_) {
    QStringList calendars;
    for (const auto& id : account.enabledCalendarIds) calendars.append(QString::fromStdString(id));
    const QString email = QString::fromStdString(account.email);
    rows.push_back({email, {QString::fromStdString(account.id), email, calendars, needsReconnect(account)}});
  }
  accountsModel_.setRows(std::move(rows));
}

QString CalendarManager::authorizingAccountEmailForView() const {
  return toQString(authorizingAccountEmail_);
}
QString CalendarManager::lastErrorForView() const {
  return toQString(lastError_);
}
QString CalendarManager::meetingsErrorForView() const {
  return toQString(meetingsError());
}
QString CalendarManager::syncProblemTextForView() const {
  return toQString(syncProblemText());
}
QString CalendarManager::syncStatusMessageForView() const {
  return toQString(syncStatusMessage());
}

QDateTime CalendarManager::lastMeetingsRefreshAtForView() const {
  if (!lastMeetingsRefreshAt_) return {};
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(lastMeetingsRefreshAt_->time_since_epoch())
          .count());
}

void CalendarManager::syncMeetingsModel() {
  const auto toDate = [](TimePoint time) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
  };
  std::vector<KeyedListModel::Row> rows;
  for (const auto& event : upcomingMeetings()) {
    // One meeting may be on the calendars of several connected accounts.
    const std::string key = event.accountEmail + "\n" + event.calendarId + "\n" + event.id;
    rows.push_back({QString::fromStdString(key),
                    {QString::fromStdString(event.id), QString::fromStdString(event.title),
                     QString::fromStdString(event.accountEmail), QString::fromStdString(event.calendarId),
                     toDate(event.startDate), toDate(event.endDate), toQString(event.meetingLink),
                     toQString(event.calendarColor), toQString(event.selfResponseStatus)}});
  }
  meetingsModel_.setRows(std::move(rows));
}

}  // namespace murmelvane::app
