// label: integration
// The Calendar page and its week preview: their rules as tables over the manager's state, then the
// models over the real calendar manager against the loopback Google and the test keyring, with the
// account flows driven through the scripted browser; a change announces only the properties of the
// page and of its preview that it moved.
#include "app/settings/CalendarSettingsModel.h"

#include <QAbstractItemModelTester>

#include <set>
#include <string>

#include "app/calendar/CalendarManager.h"
#include "app/calendar/CalendarTestSupport.h"
#include "app/settings/WeekEventsPreviewModel.h"
#include "support/TestEnvironment.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

using calendartest::CalendarFixture;
using calendartest::timedItem;
using murmelvane::testing::ScriptedBrowser;
using platform::Dates;
using platform::GoogleAccount;
using platform::MainThread;
using namespace std::chrono_literals;

GoogleAccount listedAccount(const std::string& email, std::set<std::string> calendars = {"primary"}) {
  return {email, email, "at", "rt", {}, std::move(calendars)};
}

// MARK: The page's rules

TEST(CalendarSettingsPageTest, TheCountLineSaysCalendarsExceptForOne) {
  EXPECT_EQ(CalendarSettingsPage::countLine(0), "0 enabled calendars");
  EXPECT_EQ(CalendarSettingsPage::countLine(1), "1 enabled calendar");
  EXPECT_EQ(CalendarSettingsPage::countLine(3), "3 enabled calendars");
  CalendarSettingsPage::Inputs inputs;
  inputs.accounts = {listedAccount("ana@acme.io", {"primary", "team", "holidays"})};
  EXPECT_EQ(CalendarSettingsPage::from(inputs).accounts.at(0).countLine, "3 enabled calendars");
}

TEST(CalendarSettingsPageTest, TheConnectCardFollowsTheFlowThatRuns) {
  struct Row {
    const char* name;
    bool isLoading;
    std::optional<std::string> authorizing;
    bool reauthorizing;
    bool waiting;
    const char* waitingText;
    bool canAdd;
    std::vector<bool> authorizingRows;  // ana, bo
  };
  const Row rows[] = {
      {"idle", false, std::nullopt, false, false, "", true, {false, false}},
      {"a new account", true, std::nullopt, false, true, "Waiting for authorization...", false, {false, false}},
      {"an address not listed", true, "cy@acme.io", false, true, "Waiting for cy@acme.io authorization...", false,
       {false, false}},
      {"a listed account", true, "bo@acme.io", true, false, "", false, {false, true}},
      // The row test compares exact text: a listed address in other case marks no row.
      {"a listed address in other case", true, "Bo@acme.io", false, true, "Waiting for Bo@acme.io authorization...",
       false, {false, false}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CalendarSettingsPage::Inputs inputs;
    inputs.accounts = {listedAccount("ana@acme.io"), listedAccount("bo@acme.io")};
    inputs.isLoading = row.isLoading;
    inputs.authorizingAccountEmail = row.authorizing;
    inputs.isReauthorizingExistingAccount = row.reauthorizing;
    const auto page = CalendarSettingsPage::from(inputs);
    EXPECT_EQ(page.isWaitingForNewAccount, row.waiting);
    EXPECT_EQ(page.waitingText, row.waitingText);
    EXPECT_EQ(page.canAdd, row.canAdd);
    EXPECT_EQ(page.canReconnect, !row.isLoading);
    ASSERT_EQ(page.accounts.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
      const auto& account = page.accounts[index];
      EXPECT_EQ(account.isAuthorizing, row.authorizingRows[index]) << account.email;
      // While any flow runs no row offers removal; a row being authorized shows no badge.
      EXPECT_EQ(account.showsRemove, !row.isLoading && !account.isAuthorizing) << account.email;
      EXPECT_EQ(account.badge.empty(), account.isAuthorizing) << account.email;
    }
  }
}

TEST(CalendarSettingsPageTest, RowsInTheReconnectStateAndTheSyncCardsButton) {
  CalendarSettingsPage::Inputs inputs;
  inputs.accounts = {listedAccount("ana@acme.io"), listedAccount("bo@acme.io"), listedAccount("cy@acme.io")};
  inputs.accountsNeedingReconnect = {"bo@acme.io", "cy@acme.io"};
  inputs.colors = {{"ana@acme.io", "#34a853"}, {"bo@acme.io", "#FBBC04"}, {"cy@acme.io", "#abc"}};
  inputs.syncStatusMessage = "Calendar sync needs attention: bo@acme.io: expired";
  auto page = CalendarSettingsPage::from(inputs);
  ASSERT_EQ(page.accounts.size(), 3u);
  EXPECT_EQ(page.accounts[0].badge, "Connected");
  EXPECT_FALSE(page.accounts[0].showsReconnect);
  EXPECT_EQ(page.accounts[0].dotColor, "#34A853");
  for (std::size_t index : {1u, 2u}) {
    EXPECT_EQ(page.accounts[index].badge, "Attention");
    EXPECT_TRUE(page.accounts[index].showsReconnect);
    EXPECT_TRUE(page.accounts[index].canReconnect);
  }
  EXPECT_EQ(page.accounts[1].reconnectHelp, "Reconnect Google Calendar access for bo@acme.io");
  EXPECT_EQ(page.accounts[1].removeHelp, "Remove bo@acme.io");
  EXPECT_EQ(page.accounts[2].dotColor, "");  // not #RRGGBB: the default blue
  EXPECT_EQ(page.syncReconnectEmail, "bo@acme.io");  // the first in list order only
  EXPECT_TRUE(page.showsPreview);
  EXPECT_FALSE(page.showsEmptyState);
  EXPECT_EQ(page.addHelp, "Connect another Google Calendar account");

  // Without a message there is no card, so no button either.
  inputs.syncStatusMessage.reset();
  page = CalendarSettingsPage::from(inputs);
  EXPECT_FALSE(page.syncReconnectEmail);

  // While a flow runs the Reconnect buttons stay but are disabled, and no remove button shows.
  inputs.isLoading = true;
  page = CalendarSettingsPage::from(inputs);
  EXPECT_TRUE(page.accounts[1].showsReconnect);
  EXPECT_FALSE(page.accounts[1].canReconnect);
  EXPECT_FALSE(page.accounts[1].showsRemove);

  CalendarSettingsPage::Inputs none;
  page = CalendarSettingsPage::from(none);
  EXPECT_TRUE(page.showsEmptyState);
  EXPECT_EQ(page.addHelp, "Connect a Google Calendar account") << "none is connected to add another to";
  EXPECT_FALSE(page.showsPreview);
  EXPECT_TRUE(page.canAdd);
}

// MARK: The preview's rules

CalendarEvent previewMeeting(const std::string& id, platform::TimePoint start) {
  CalendarEvent event;
  event.id = id;
  event.title = "Meeting " + id;
  event.accountEmail = "ana@acme.io";
  event.startDate = start;
  event.endDate = start + 30min;
  event.meetingLink = "https://meet.example/" + id;
  return event;
}

platform::TimePoint utcInstant(const char* text) { return *Dates::parseISO8601(text); }

TEST(WeekEventsPreviewTest, ListLengthMoreLineAndStates) {
  struct Row {
    std::size_t meetings;
    std::optional<std::string> error;
    bool loading;
    std::size_t rows;
    const char* more;
    bool list, empty;
  };
  const Row rows[] = {
      {0, std::nullopt, false, 0, "", false, true},
      {0, "ana@acme.io: Forbidden", false, 0, "", false, false},
      {5, std::nullopt, false, 5, "", true, false},
      {6, std::nullopt, false, 5, "+ 1 more events", true, false},
      {12, "bo@acme.io: Forbidden", false, 5, "+ 7 more events", true, false},
      // While loading: the loading line and the error, no rows and no empty state.
      {12, "bo@acme.io: Forbidden", true, 0, "", false, false},
      {0, std::nullopt, true, 0, "", false, false},
  };
  const auto now = utcInstant("2025-03-01T08:00:00Z");
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.meetings) + (row.error ? " with error" : "") + (row.loading ? " loading" : ""));
    WeekEventsPreview::Inputs inputs;
    for (std::size_t index = 0; index < row.meetings; ++index)
      inputs.meetings.push_back(previewMeeting("m" + std::to_string(index), now + std::chrono::hours(index + 1)));
    inputs.accountCount = 1;
    inputs.error = row.error;
    inputs.isLoading = row.loading;
    inputs.now = now;
    inputs.timeZone = "UTC";
    inputs.locale = "en_US";
    const auto preview = WeekEventsPreview::from(inputs);
    EXPECT_EQ(preview.rows.size(), row.rows);
    EXPECT_EQ(preview.moreLine, row.more);
    EXPECT_EQ(preview.showsList, row.list);
    EXPECT_EQ(preview.showsEmptyState, row.empty);
    EXPECT_EQ(preview.showsLoading, row.loading);
    EXPECT_EQ(preview.canRefresh, !row.loading);
    EXPECT_EQ(preview.error, row.error);
    if (!preview.rows.empty()) {
      EXPECT_EQ(preview.rows.front().id, "m0");  // in the manager's order
    }
  }
}

TEST(WeekEventsPreviewTest, TimeLabelsByTheDayInTheZone) {
  struct Row {
    const char* now;
    const char* start;
    const char* zone;
    const char* label;
  };
  const Row rows[] = {
      {"2025-03-01T07:00:00Z", "2025-03-01T09:05:00Z", "UTC", "Today 09:05"},
      {"2025-03-01T07:00:00Z", "2025-03-02T09:05:00Z", "UTC", "Tomorrow 09:05"},
      {"2025-03-01T07:00:00Z", "2025-03-03T09:05:00Z", "UTC", "Mon 3 Mar, 09:05"},
      // 23:30 in Berlin: five past midnight there is tomorrow, though both are the 1st in UTC.
      {"2025-03-01T22:30:00Z", "2025-03-01T23:05:00Z", "Europe/Berlin", "Tomorrow 00:05"},
      {"2025-03-01T22:30:00Z", "2025-03-01T22:45:00Z", "Europe/Berlin", "Today 23:45"},
      {"2025-03-01T22:30:00Z", "2025-03-03T08:05:00Z", "Europe/Berlin", "Mon 3 Mar, 09:05"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.start);
    EXPECT_EQ(WeekEventsPreview::timeLabel(utcInstant(row.start), utcInstant(row.now), row.zone, "en_US"), row.label);
  }
}

TEST(WeekEventsPreviewTest, AccountsDeclinedAnswersColoursAndLinks) {
  const auto now = utcInstant("2025-03-01T07:00:00Z");
  std::vector<CalendarEvent> meetings;
  struct Row {
    const char* email;
    std::optional<std::string> answer;
    std::optional<std::string> color;
    bool link;
    const char* account;
    bool declined;
    const char* dot;
  };
  const Row rows[] = {
      {"ana@acme.io", "declined", "#12ab3F", true, "ana", true, "#12AB3F"},
      {"bo@acme.io", "DECLINED", "#abc", true, "bo", true, ""},
      {"cy.team@acme.io", "Declined", "", true, "cy.team", true, ""},
      {"no-at-sign", "accepted", std::nullopt, true, "no-at-sign", false, ""},
      {"ana@acme.io", std::nullopt, "#FBBC04", false, "ana", false, "#FBBC04"},
  };
  for (const auto& row : rows) {
    auto event = previewMeeting(std::to_string(meetings.size()), now + 1h);
    event.accountEmail = row.email;
    event.selfResponseStatus = row.answer;
    event.calendarColor = row.color;
    if (!row.link) event.meetingLink.reset();
    meetings.push_back(event);
  }
  WeekEventsPreview::Inputs inputs;
  inputs.meetings = meetings;
  inputs.accountCount = 2;
  inputs.now = now;
  inputs.timeZone = "UTC";
  inputs.locale = "en_US";
  auto preview = WeekEventsPreview::from(inputs);
  ASSERT_EQ(preview.rows.size(), std::size(rows));
  for (std::size_t index = 0; index < std::size(rows); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(preview.rows[index].accountLabel, rows[index].account);
    EXPECT_EQ(preview.rows[index].isDeclined, rows[index].declined);
    EXPECT_EQ(preview.rows[index].dotColor, rows[index].dot);
    EXPECT_EQ(preview.rows[index].hasLink, rows[index].link);
  }
  // With one account the detail line holds the time alone.
  inputs.accountCount = 1;
  preview = WeekEventsPreview::from(inputs);
  for (const auto& row : preview.rows) EXPECT_EQ(row.accountLabel, "");
}

// MARK: The models over the real manager

class CalendarSettingsModelTest : public CalendarFixture {
 protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    clock.set(utcInstant("2025-03-01T07:00:00Z"));
  }
  void TearDown() override {
    page.reset();
    manager.reset();
    CalendarFixture::TearDown();
  }
  void storeAccount(const std::string& email, std::set<std::string> calendars = {"primary"}, bool expired = false) {
    auto stored = account(email, expired ? "expired" : "at-" + email, expired ? std::chrono::seconds(-10) : std::chrono::seconds(3600));
    stored.enabledCalendarIds = std::move(calendars);
    store->upsertAccount(stored);
    if (!expired) google.acceptAccessToken("at-" + email, email);
  }
  CalendarSettingsModel& make() {
    manager = std::make_unique<CalendarManager>(
        CalendarManager::Dependencies{store.get(), service.get(), nullptr, &clock, home.path() / "support",
                                      std::vector<std::filesystem::path>{}, false, tasks});
    CalendarSettingsModel::Dependencies dependencies;
    dependencies.calendar = manager.get();
    dependencies.previewClock = {&clock, "UTC", "en_US"};
    dependencies.tasks = tasks;
    page = std::make_unique<CalendarSettingsModel>(std::move(dependencies));
    accountsTester.emplace(page->accounts(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    meetingsTester.emplace(page->preview()->meetings(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(murmelvane::testing::pumpUntil([this] { return page->isConfigurationKnown(); }, 20000));
    // The accounts come from the keyring on a worker.
    murmelvane::testing::pumpUntil([this] { return !manager->accounts().empty(); }, 2000);
    return *page;
  }
  void refresh() {
    bool done = false;
    manager->refreshUpcomingMeetings([&done] { done = true; });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&done] { return done; }, 20000));
  }
  std::vector<QVariant> column(KeyedListModel& list, const QByteArray& role) {
    std::vector<QVariant> values;
    for (int row = 0; row < list.rowCount(); ++row) values.push_back(list.get(row).value(role));
    return values;
  }
  std::string at(std::chrono::seconds offset) const { return Dates::iso8601(clock.now() + offset); }

  std::unique_ptr<CalendarManager> manager;
  std::unique_ptr<CalendarSettingsModel> page;
  std::optional<QAbstractItemModelTester> accountsTester, meetingsTester;
};

TEST_F(CalendarSettingsModelTest, WithoutTheClientOnlyTheNoticeShowsAndItsLinkOpensTheConsole) {
  home.writeFile(".config/murmelvane-app/settings.json", R"({"googleOAuthClient":{"clientId":"123","clientSecret":""}})");
  ScriptedBrowser browser;
  browser.stayIdle();
  storeAccount("ana@acme.io");
  auto& model = make();
  EXPECT_TRUE(model.showsCredentialsNotice());
  EXPECT_FALSE(model.showsAccounts());
  EXPECT_FALSE(model.showsSyncStatus());
  // It names where the client goes on this system, never a source file.
  EXPECT_EQ(model.credentialsSource(), "settings.json: googleOAuthClient");
  EXPECT_NE(model.credentialsBuildHint().indexOf("MURMELVANE_GOOGLE_CLIENT_ID"), -1);
  EXPECT_NE(model.credentialsBuildHint().indexOf("MURMELVANE_GOOGLE_CLIENT_SECRET"), -1);

  model.openCredentialsPage();
  ASSERT_TRUE(browser.waitForLaunches(1, 10s));
  EXPECT_EQ(browser.openedLines().at(0), "xdg-open\thttps://console.cloud.google.com/apis/credentials");
}

TEST_F(CalendarSettingsModelTest, AccountsTheirStateAndTheWeeksMeetingsFollowTheManager) {
  storeAccount("ana@acme.io", {"primary"});
  storeAccount("bo@acme.io", {"primary", "team", "holidays"}, true);
  const std::string link = "https://meet.google.com/abc-defg-hij";
  google.setEvents("primary", {timedItem("soon", at(600s), at(1200s), {{"hangoutLink", link}}),
                               timedItem("nolink", at(700s), at(1300s))});
  auto& model = make();
  EXPECT_TRUE(model.showsAccounts());
  EXPECT_FALSE(model.showsCredentialsNotice());
  EXPECT_EQ(column(*model.accounts(), "email"), (std::vector<QVariant>{"ana@acme.io", "bo@acme.io"}));
  EXPECT_EQ(column(*model.accounts(), "countLine"), (std::vector<QVariant>{"1 enabled calendar", "3 enabled calendars"}));
  EXPECT_TRUE(model.showsPreview());
  EXPECT_FALSE(model.showsEmptyState());

  refresh();
  // Bo's access has lapsed: the row asks for attention and the sync card offers the reconnect.
  EXPECT_EQ(column(*model.accounts(), "badge"), (std::vector<QVariant>{"Connected", "Attention"}));
  EXPECT_EQ(column(*model.accounts(), "showsReconnect"), (std::vector<QVariant>{false, true}));
  ASSERT_TRUE(model.showsSyncStatus());
  EXPECT_EQ(model.syncStatusMessage().left(31), "Calendar sync needs attention: ");
  EXPECT_EQ(model.syncReconnectTitle(), "Reconnect bo@acme.io");
  // The refresh gave Ana her lasting colour.
  EXPECT_EQ(column(*model.accounts(), "dotColor").at(0), QString::fromStdString(manager->color("ana@acme.io")));

  auto& preview = *model.preview();
  EXPECT_EQ(column(*preview.meetings(), "id"), (std::vector<QVariant>{"soon"}));
  EXPECT_EQ(column(*preview.meetings(), "timeLabel"), (std::vector<QVariant>{"Today 07:10"}));
  EXPECT_EQ(column(*preview.meetings(), "accountLabel"), (std::vector<QVariant>{"ana"}));
  EXPECT_TRUE(preview.showsError());
  EXPECT_TRUE(preview.showsList());

  // The refresh button asks the manager; the list gives way to the loading line until it ends.
  google.setEvents("primary", {timedItem("soon", at(600s), at(1200s), {{"hangoutLink", link}}),
                               timedItem("later", at(7200s), at(9000s), {{"hangoutLink", link}})});
  bool sawLoading = false;
  QObject::connect(&preview, &WeekEventsPreviewModel::showsLoadingChanged, [&] {
    if (preview.showsLoading()) {
      sawLoading = true;
      EXPECT_FALSE(preview.canRefresh());
      EXPECT_EQ(preview.meetings()->rowCount(), 0);
    }
  });
  preview.refresh();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return preview.meetings()->rowCount() == 2; }, 20000));
  EXPECT_TRUE(sawLoading);
  EXPECT_TRUE(preview.canRefresh());

  // Removing an account happens at once, without a question.
  model.removeAccount("ana@acme.io");
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return model.accounts()->rowCount() == 1; }, 20000));
  EXPECT_EQ(store->loadAccounts().size(), 1u);
}

TEST_F(CalendarSettingsModelTest, ConnectingAndReconnectingShowTheirWaitAndCancelEndsIt) {
  ScriptedBrowser browser;
  browser.stayIdle();
  storeAccount("ana@acme.io");
  storeAccount("bo@acme.io");
  auto& model = make();
  ASSERT_EQ(model.accounts()->rowCount(), 2);

  model.connectAccount();
  EXPECT_TRUE(model.isWaitingForNewAccount());
  EXPECT_EQ(model.waitingText(), "Waiting for authorization...");
  EXPECT_FALSE(model.canAdd());
  EXPECT_EQ(column(*model.accounts(), "showsRemove"), (std::vector<QVariant>{false, false}));
  ASSERT_TRUE(browser.waitForLaunches(1, 10s));
  model.cancelAuthorization();
  EXPECT_FALSE(model.isWaitingForNewAccount());
  EXPECT_TRUE(model.canAdd());
  EXPECT_EQ(column(*model.accounts(), "showsRemove"), (std::vector<QVariant>{true, true}));

  model.reconnectAccount("bo@acme.io");
  ASSERT_TRUE(manager->isLoading());
  EXPECT_FALSE(model.isWaitingForNewAccount());
  EXPECT_FALSE(model.canAdd());
  EXPECT_EQ(column(*model.accounts(), "isAuthorizing"), (std::vector<QVariant>{false, true}));
  EXPECT_EQ(column(*model.accounts(), "showsRemove"), (std::vector<QVariant>{false, false}));
  EXPECT_EQ(column(*model.accounts(), "canReconnect").at(0), false);
  ASSERT_TRUE(browser.waitForLaunches(2, 10s));
  model.cancelAuthorization();
  EXPECT_EQ(column(*model.accounts(), "isAuthorizing"), (std::vector<QVariant>{false, false}));
  EXPECT_FALSE(manager->isLoading());
}

// A change announces only the properties whose values it changed, on the page and on its week
// preview; the sync card's message goes once with whether it shows; a change that moves no value
// announces nothing.
TEST_F(CalendarSettingsModelTest, AChangeAnnouncesOnlyWhatItChanged) {
  ScriptedBrowser browser;
  browser.stayIdle();
  storeAccount("ana@acme.io");
  // Bo's calendar is not Ana's: each meeting is listed once.
  storeAccount("bo@acme.io", {"team"});
  // The preview lists only meetings with a link to join.
  const platform::Json link = {{"hangoutLink", "https://meet.google.com/abc-defg-hij"}};
  google.setEvents("primary", {timedItem("soon", at(600s), at(1200s), link)});
  auto& model = make();
  refresh();
  auto& preview = *model.preview();
  ASSERT_EQ(preview.meetings()->rowCount(), 1);
  murmelvane::testing::NotifySpy pageSpy(model, CalendarSettingsModel::staticMetaObject);
  murmelvane::testing::NotifySpy previewSpy(preview, WeekEventsPreviewModel::staticMetaObject);
  const std::set<std::string> loading = {"isLoadingChanged", "canAddChanged", "canReconnectChanged"};
  std::set<std::string> waiting = loading;
  waiting.insert({"isWaitingForNewAccountChanged", "waitingTextChanged"});

  // In order, each from where the one before left the page.
  const murmelvane::testing::AnnouncedStep cases[] = {
      {"the manager read again", [&] { preview.update(); }, {}},
      {"an account's connection begun",
       [&] {
         model.connectAccount();
         ASSERT_TRUE(browser.waitForLaunches(1, 10s));
       },
       waiting},
      {"the connection cancelled", [&] { model.cancelAuthorization(); }, waiting},
      {"a cancel with nothing to cancel", [&] { model.cancelAuthorization(); }, {}},
      {"an account's reconnection begun",
       [&] {
         model.reconnectAccount("bo@acme.io");
         ASSERT_TRUE(browser.waitForLaunches(2, 10s));
       },
       loading},
      {"the reconnection cancelled", [&] { model.cancelAuthorization(); }, loading},
      {"the week refreshed with another meeting",
       [&] {
         google.setEvents("primary",
                          {timedItem("soon", at(600s), at(1200s), link), timedItem("later", at(7200s), at(9000s), link)});
         preview.refresh();
         ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return preview.meetings()->rowCount() == 2; }, 20000));
       },
       {"showsLoadingChanged", "showsListChanged", "canRefreshChanged"}},
  };
  for (const auto& step : cases) {
    pageSpy.clear();
    previewSpy.clear();
    step.change();
    MainThread::pump();
    std::set<std::string> announced = pageSpy.emitted();
    announced.merge(previewSpy.emitted());
    EXPECT_EQ(announced, step.announced) << step.what;
  }
}

}  // namespace
}  // namespace murmelvane::app
