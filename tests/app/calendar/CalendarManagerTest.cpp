// label: integration
// The calendar manager against the loopback Google and the test keyring: the refresh with its
// lists, temporary and lasting failures, the problem texts, matching a recording, meeting links and
// the account flows through the scripted browser.
#include "app/calendar/CalendarManager.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/calendar/CalendarTestSupport.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using calendartest::CalendarFixture;
using calendartest::timedItem;
using murmelvane::testing::ScriptedBrowser;
using platform::Dates;
using platform::GoogleAccount;
using platform::Json;
using platform::MainThread;
using namespace std::chrono_literals;

class RecordingLauncher : public BrowserLauncher {
 public:
  bool openInProfile(const std::string& url, const std::string& profile) override {
    std::lock_guard lock(mutex);
    calls.push_back("profile " + profile + " " + url);
    return profileWorks;
  }
  bool openWithDefaultHandler(const std::string& url) override {
    std::lock_guard lock(mutex);
    calls.push_back("default " + url);
    return true;
  }
  std::mutex mutex;
  std::vector<std::string> calls;
  bool profileWorks = true;
};

class CalendarManagerTest : public CalendarFixture {
 protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    manager = std::make_unique<CalendarManager>(
        CalendarManager::Dependencies{store.get(), service.get(), &launcher, &clock, home.path() / "support",
                                      std::vector<std::filesystem::path>{}, false, tasks});
    // The lists the views bind to stay sound models through every refresh and account flow.
    accountsTester.emplace(manager->property("accounts").value<QAbstractItemModel*>(),
                           QAbstractItemModelTester::FailureReportingMode::Fatal);
    meetingsTester.emplace(manager->property("upcomingMeetings").value<QAbstractItemModel*>(),
                           QAbstractItemModelTester::FailureReportingMode::Fatal);
    MainThread::pump();
  }
  void TearDown() override {
    accountsTester.reset();
    meetingsTester.reset();
    manager.reset();
    CalendarFixture::TearDown();
  }

  std::string at(std::chrono::seconds offset) const { return Dates::iso8601(clock.now() + offset); }
  Json item(const std::string& id, std::chrono::seconds start, std::chrono::seconds end,
            Json extra = Json::object()) {
    return timedItem(id, at(start), at(end), std::move(extra));
  }
  void connect(const std::string& email, std::set<std::string> calendars = {"primary"}) {
    auto stored = account(email, "at-" + email);
    stored.enabledCalendarIds = std::move(calendars);
    store->upsertAccount(stored);
    google.acceptAccessToken("at-" + email, email);
  }
  void refresh() {
    bool done = false;
    manager->refreshUpcomingMeetings([&done] { done = true; });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&done] { return done; }, 20000));
  }
  CalendarMatchResult match(std::chrono::seconds start, std::chrono::seconds end,
                            std::optional<std::string> url = std::nullopt) {
    std::optional<CalendarMatchResult> result;
    manager->matchEvent(clock.now() + start, clock.now() + end, url, std::nullopt,
                        [&result](CalendarMatchResult r) { result = std::move(r); });
    EXPECT_TRUE(murmelvane::testing::pumpUntil([&result] { return result.has_value(); }, 20000));
    return result.value_or(CalendarMatchResult{});
  }
  std::vector<std::string> ids(const std::vector<CalendarEvent>& events) const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.id);
    return out;
  }

  KeyedListModel& listModel(const char* name) {
    return *manager->property(name).value<KeyedListModel*>();
  }
  // One role of every row of a list the views bind to.
  std::vector<QVariant> column(const char* list, const QByteArray& role) {
    std::vector<QVariant> values;
    auto& model = listModel(list);
    for (int row = 0; row < model.rowCount(); ++row) values.push_back(model.get(row).value(role));
    return values;
  }

  RecordingLauncher launcher;
  std::unique_ptr<CalendarManager> manager;
  std::optional<QAbstractItemModelTester> accountsTester, meetingsTester;
};

TEST_F(CalendarManagerTest, WithoutAccountsOrConfigurationTheListsEmpty) {
  refresh();
  EXPECT_TRUE(manager->upcomingMeetings().empty());
  EXPECT_FALSE(manager->meetingsError());
  EXPECT_TRUE(manager->lastMeetingsRefreshAt());
  EXPECT_FALSE(manager->isLoadingMeetings());
  EXPECT_FALSE(manager->syncStatusMessage());

  connect("ana@acme.io");
  home.writeFile(".config/murmelvane-app/settings.json", "{}");
  refresh();
  EXPECT_TRUE(manager->cachedMatchEvents().empty());
  EXPECT_FALSE(manager->syncStatusMessage());
  EXPECT_EQ(match(0s, 600s).diagnostics.reason, "calendar_not_configured");
}

TEST_F(CalendarManagerTest, UpcomingAndCachedEvents) {
  connect("ana@acme.io", {"primary", "team@acme.io"});
  const std::string link = "https://meet.google.com/abc-defg-hij";
  google.setEvents("primary", {item("later", 7200s, 9000s, {{"hangoutLink", link}}),
                               item("endsNow", -1800s, 0s, {{"hangoutLink", link}}),
                               item("noLink", -3600s, -3000s), item("tooEarly", -7200s, -3601s)});
  google.setEvents(
      "team@acme.io",
      {item("soon", 600s, 1200s, {{"hangoutLink", link}}),
       item("declined", 300s, 900s,
            {{"hangoutLink", link}, {"attendees", {{{"self", true}, {"responseStatus", "declined"}}}}})});
  refresh();
  EXPECT_EQ(ids(manager->upcomingMeetings()), (std::vector<std::string>{"declined", "soon", "later"}));
  EXPECT_EQ(ids(manager->cachedMatchEvents()),
            (std::vector<std::string>{"noLink", "endsNow", "declined", "soon", "later"}));
  EXPECT_EQ(manager->upcomingMeetings()[0].calendarColor, "#4285F4");
  EXPECT_EQ(manager->nextMeeting(4)->id, "soon");
  EXPECT_FALSE(manager->nextMeeting(0));
  EXPECT_FALSE(manager->meetingsError());
  EXPECT_EQ(manager->accounts().size(), 1u);
  // What the views list: the same meetings in the same order, with their account and link.
  EXPECT_EQ(column("upcomingMeetings", "id"), (std::vector<QVariant>{"declined", "soon", "later"}));
  EXPECT_EQ(listModel("upcomingMeetings").get(1)["accountEmail"].toString(), "ana@acme.io");
  EXPECT_EQ(listModel("upcomingMeetings").get(1)["url"].toString(), QString::fromStdString(link));
  EXPECT_EQ(column("accounts", "email"), (std::vector<QVariant>{"ana@acme.io"}));
  EXPECT_EQ(listModel("accounts").get(0)["enabledCalendarIds"].toStringList(),
            (QStringList{"primary", "team@acme.io"}));

  // A meeting that ends and one that comes: one row out, one in, the others untouched.
  QSignalSpy inserted(&listModel("upcomingMeetings"), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&listModel("upcomingMeetings"), &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&listModel("upcomingMeetings"), &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&listModel("upcomingMeetings"), &QAbstractItemModel::modelReset);
  google.setEvents("team@acme.io", {item("soon", 600s, 1200s, {{"hangoutLink", link}}),
                                    item("new", 3600s, 4000s, {{"hangoutLink", link}})});
  refresh();
  EXPECT_EQ(column("upcomingMeetings", "id"), (std::vector<QVariant>{"soon", "new", "later"}));
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(reset.count(), 0);
}

TEST_F(CalendarManagerTest, TemporaryFailureKeepsEarlierEventsLastingOneShowsUp) {
  connect("ana@acme.io", {"primary", "team@acme.io"});
  google.setEvents("primary", {item("kept", 600s, 1200s, {{"hangoutLink", "https://x.io/1"}})});
  google.setEvents("team@acme.io", {item("team", 900s, 1500s, {{"hangoutLink", "https://x.io/2"}})});
  refresh();
  ASSERT_EQ(manager->upcomingMeetings().size(), 2u);

  google.failCalendar("primary", 503, R"({"error":{"message":"Backend Error"}})");
  refresh();
  EXPECT_EQ(ids(manager->upcomingMeetings()), (std::vector<std::string>{"kept", "team"}));
  EXPECT_FALSE(manager->meetingsError());

  google.failCalendar("primary", 404, R"({"error":{"message":"Not Found"}})");
  refresh();
  EXPECT_EQ(ids(manager->upcomingMeetings()), (std::vector<std::string>{"team"}));
  EXPECT_EQ(manager->meetingsError(), "ana@acme.io: Calendar API error: Not Found");
  EXPECT_EQ(manager->syncStatusMessage(),
            "Calendar sync needs attention: ana@acme.io: Calendar API error: Not Found");
  EXPECT_TRUE(manager->needsReconnect(manager->accounts()[0]));
}

TEST_F(CalendarManagerTest, RevokedAccessAsksForReconnectAndIsSkipped) {
  auto ana = account("ana@acme.io", "expired", -10s);
  ana.enabledCalendarIds = {"primary", "team@acme.io"};
  store->upsertAccount(ana);
  connect("bo@acme.io");
  google.setEvents("primary", {item("bo", 600s, 1200s, {{"hangoutLink", "https://x.io/b"}})});
  refresh();
  const auto reconnect = manager->reconnectRequiredErrors();
  ASSERT_EQ(reconnect.count("ana@acme.io"), 1u);
  EXPECT_NE(reconnect.at("ana@acme.io").find("Token has been expired or revoked."), std::string::npos);
  EXPECT_EQ(google.refreshRequests(), 1);  // the second calendar was skipped
  EXPECT_EQ(ids(manager->upcomingMeetings()), (std::vector<std::string>{"bo"}));
  EXPECT_TRUE(manager->needsReconnect(manager->accounts()[0]));
  EXPECT_FALSE(manager->needsReconnect(manager->accounts()[1]));
  EXPECT_EQ(column("accounts", "needsReconnect"), (std::vector<QVariant>{true, false}));

  refresh();
  EXPECT_EQ(google.refreshRequests(), 1);
  EXPECT_NE(manager->meetingsError()->find("ana@acme.io: Calendar access expired"), std::string::npos);
  manager->clearReconnectError("ANA@acme.io");
  EXPECT_TRUE(manager->reconnectRequiredErrors().empty());
  // The list reads the account's state anew; the meetings' error still names the expired access.
  EXPECT_EQ(column("accounts", "needsReconnect").at(0).toBool(), manager->needsReconnect(manager->accounts()[0]));
}

TEST_F(CalendarManagerTest, StatusWithoutEnabledCalendars) {
  connect("ana@acme.io", {});
  refresh();
  EXPECT_EQ(manager->syncStatusMessage(), "Calendar sync unavailable: no calendars are enabled.");
  EXPECT_EQ(match(0s, 600s).diagnostics.reason, "no_enabled_calendars");
}

TEST_F(CalendarManagerTest, MatchingARecording) {
  connect("ana@acme.io");
  google.setEvents("primary",
                   {item("standup", -60s, 1800s),
                    item("call", 3600s, 5400s, {{"hangoutLink", "https://meet.google.com/abc-defg-hij"}})});
  const auto byURL = match(0s, 1800s, "https://meet.google.com/abc-defg-hij");
  EXPECT_EQ(byURL.diagnostics.reason, "matched_meeting_url");
  EXPECT_EQ(byURL.event->id, "call");
  EXPECT_EQ(byURL.diagnostics.calendarsQueried, 1);
  EXPECT_EQ(byURL.diagnostics.eventsFetched, 2);

  const auto byTime = match(0s, 1800s);
  EXPECT_EQ(byTime.diagnostics.reason, "matched");
  EXPECT_EQ(byTime.event->id, "standup");
  const auto linked = manager->linkedEvent(*byTime.event, std::string(LinkedCalendarEvent::automatic));
  EXPECT_EQ(linked.linkMethod, "automatic");
  EXPECT_EQ(linked.linkedAt, clock.now());
  EXPECT_FALSE(linked.attachmentTitles);

  google.failCalendar("primary", 500, R"({"error":{"message":"Backend Error"}})");
  const auto temporary = match(0s, 1800s);
  EXPECT_EQ(temporary.diagnostics.reason, "calendar_temporarily_unavailable");
  EXPECT_EQ(temporary.diagnostics.errors.size(), 1u);
  EXPECT_FALSE(manager->meetingsError());

  google.failCalendar("primary", 403,
                      R"({"error":{"message":"Request had insufficient authentication scopes."}})");
  const auto scopes = match(0s, 1800s);
  EXPECT_EQ(scopes.diagnostics.reason, "calendar_fetch_error");
  EXPECT_EQ(manager->reconnectRequiredErrors().count("ana@acme.io"), 1u);
  const auto skipped = match(0s, 1800s);
  EXPECT_EQ(skipped.diagnostics.calendarsQueried, 0);
  EXPECT_EQ(skipped.diagnostics.errors.size(), 1u);
}

TEST_F(CalendarManagerTest, MatchingFallsBackOnCachedEventsOfATemporarilyFailedAccount) {
  connect("ana@acme.io");
  google.setEvents("primary", {item("cached", 0s, 1800s)});
  refresh();
  google.failCalendar("primary", 503, "unavailable");
  const auto result = match(0s, 1800s);
  EXPECT_EQ(result.diagnostics.reason, "matched");
  EXPECT_EQ(result.diagnostics.errors.back(),
            "Used cached calendar meetings after a temporary network issue.");
}

TEST_F(CalendarManagerTest, MeetingLinksOnlyAsHttpsInTheAccountsProfile) {
  home.writeFile("support/chrome-profiles.json", R"({"ana@acme.io":"Profile 3"})");
  connect("ana@acme.io");
  std::optional<bool> opened;
  manager->openMeetingLink("--disable-web-security", "ana@acme.io", [&opened](bool ok) { opened = ok; });
  EXPECT_EQ(opened, false);
  opened.reset();
  manager->openMeetingLink("https://meet.google.com/abc-defg-hij", " ana@acme.io\n",
                           [&opened](bool ok) { opened = ok; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&opened] { return opened.has_value(); }, 10000));
  EXPECT_TRUE(*opened);
  launcher.profileWorks = false;
  opened.reset();
  manager->openMeetingLink("https://zoom.us/j/123456789", "ana@acme.io", [&opened](bool ok) { opened = ok; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&opened] { return opened.has_value(); }, 10000));
  EXPECT_EQ(launcher.calls,
            (std::vector<std::string>{"profile Profile 3 https://meet.google.com/abc-defg-hij",
                                      "profile Profile 3 https://zoom.us/j/123456789",
                                      "default https://zoom.us/j/123456789"}));
}

TEST_F(CalendarManagerTest, ConnectKeepsTheCalendarsOfAnAccountConnectedAgain) {
  ScriptedBrowser browser;
  connect("ana@acme.io", {"primary", "team@acme.io"});
  google.setAuthorizationGrant("ana@acme.io", "at-new", "rt-new");
  manager->connectAccount();
  EXPECT_TRUE(manager->isLoading());
  ASSERT_TRUE(murmelvane::testing::pumpUntil([this] { return !manager->isLoading(); }, 30000));
  EXPECT_FALSE(manager->lastError());
  const auto stored = store->account("ana@acme.io");
  EXPECT_EQ(stored->accessToken, "at-new");
  EXPECT_EQ(stored->enabledCalendarIds, (std::set<std::string>{"primary", "team@acme.io"}));
  EXPECT_EQ(manager->accounts().size(), 1u);
}

TEST_F(CalendarManagerTest, ReconnectingAsAnotherAccountStoresNothing) {
  ScriptedBrowser browser;
  connect("ana@acme.io");
  google.setAuthorizationGrant("bo@acme.io", "at-bo", "rt-bo");
  manager->reconnectAccount(store->loadAccounts()[0]);
  EXPECT_TRUE(manager->isReauthorizingExistingAccount() || manager->accounts().empty());
  ASSERT_TRUE(murmelvane::testing::pumpUntil([this] { return !manager->isLoading(); }, 30000));
  EXPECT_EQ(manager->lastError(),
            "Signed in as bo@acme.io, but ana@acme.io needs Calendar access. Try Reconnect "
            "again and choose ana@acme.io.");
  EXPECT_EQ(store->loadAccounts().size(), 1u);
  EXPECT_EQ(store->loadAccounts()[0].accessToken, "at-ana@acme.io");
}

// Google's refusals reach the Calendar page in the browser page's plain words, never as Google's
// JSON: a refused client points at settings.json, a refusal on Google's page says what may have
// declined it; each ends with what to do. A sign-in that outlasts the wait says so.
TEST_F(CalendarManagerTest, GooglesRefusalsReachThePageInPlainWords) {
  {
    ScriptedBrowser browser;
    google.setAuthorizationGrant("ana@acme.io", "at-ana", "rt-ana");
    google.requireClientSecret("the-secret-in-the-console");
    manager->connectAccount();
    ASSERT_TRUE(murmelvane::testing::pumpUntil([this] { return !manager->isLoading(); }, 30000));
    ASSERT_TRUE(manager->lastError());
    EXPECT_EQ(
        *manager->lastError(),
        "Google did not accept the OAuth client's ID or secret (invalid_client: Unauthorized). Check "
        "\"clientId\" and \"clientSecret\" under \"googleOAuthClient\" in "
        "~/.config/murmelvane-app/settings.json against the client in the Google Cloud console. Connect the "
        "account again.");
    EXPECT_EQ(manager->lastError()->find('{'), std::string::npos);
    EXPECT_TRUE(store->loadAccounts().empty());
  }
  {
    ScriptedBrowser browser;
    browser.deny("access_denied");
    manager->connectAccount();
    ASSERT_TRUE(murmelvane::testing::pumpUntil([this] { return !manager->isLoading(); }, 30000));
    EXPECT_EQ(
        manager->lastError(),
        "Google's page did not give Murmelvane access (access_denied): it was declined there, or the account "
        "is not among the OAuth client's test users in the Google Cloud console. Connect the account again. "
        "Allow the access when Google asks.");
    EXPECT_TRUE(store->loadAccounts().empty());
  }
  // The wait is two minutes, too long to sit out here: its words, as the page gets them.
  EXPECT_EQ(
      GoogleCalendarService::windowFailureMessage(CalendarError(CalendarError::Case::oauthTimeout)),
      "The sign-in timed out: it was not finished in the browser within 2 minutes, so Murmelvane stopped "
      "waiting for it. Connect the account again. Finish the sign-in in the browser within that time.");
  // Failures that are not Google's answers keep their own words.
  EXPECT_EQ(GoogleCalendarService::windowFailureMessage(CalendarError(CalendarError::Case::notConfigured)),
            "Google Calendar not configured. Please add your Client ID and Secret.");
}

TEST_F(CalendarManagerTest, CancellingLeavesNoErrorAndRemovingCancelsFirst) {
  ScriptedBrowser browser;
  browser.stayIdle();
  connect("ana@acme.io");
  manager->connectAccount();
  ASSERT_TRUE(browser.waitForLaunches(1, 10s));
  manager->cancelAuthorization();
  EXPECT_FALSE(manager->isLoading());
  EXPECT_FALSE(manager->lastError());
  murmelvane::testing::pumpUntil([] { return false; }, 500);  // the cancelled flow unwinds
  EXPECT_FALSE(manager->isLoading());
  EXPECT_FALSE(manager->lastError());

  manager->connectAccount();
  ASSERT_TRUE(browser.waitForLaunches(2, 10s));
  manager->removeAccount(store->loadAccounts()[0]);
  EXPECT_FALSE(manager->isLoading());
  ASSERT_TRUE(murmelvane::testing::pumpUntil(
      [this] { return store->loadAccounts().empty() && manager->accounts().empty(); }, 10000));
}

}  // namespace
}  // namespace murmelvane::app
