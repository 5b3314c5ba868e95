// label: integration
// program: private-keyring
// The calendar command group run as the built tool against the loopback Google, with the accounts
// in a keyring of the test's own: accounts and their check, unlock, a day's events, linking and
// unlinking sessions, and the attendee-name backfill.
#include <gtest/gtest.h>

#include "cli/KeychainReader.h"
#include "cli/google/GoogleToolFixture.h"
#include "core/session/KeyringNames.h"
#include "platform/Clock.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/Process.h"
#include "platform/google/GoogleAccount.h"
#include "support/FakeGoogle.h"
#include "support/PrivateKeyring.h"
#include "support/TestEnvironment.h"
#include "support/TestKeyring.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Dates;
using platform::GoogleAccount;
using platform::Json;
using platform::TimePoint;

const bool privateKeyring = testing::runInPrivateKeyring();

class CalendarCommandTest : public testsupport::GoogleToolFixture {
 protected:
  CalendarCommandTest() : GoogleToolFixture("calendar") { dropFromToolEnvironment("NO_COLOR"); }

  void SetUp() override {
    ASSERT_TRUE(privateKeyring);
    writeSettings(Json::parse(
        R"({"googleOAuthClient":{"clientId":"123-test.apps.example","clientSecret":"TEST-secret"}})"));
  }

  platform::ProcessResult runPeople(std::vector<std::string> arguments) {
    return runTool("people", std::move(arguments), 60s);
  }

  GoogleAccount account(const std::string& email, std::set<std::string> calendars = {"primary"},
                        std::chrono::seconds left = 1h) {
    return {email,
            email,
            "at-" + email,
            "rt-" + email,
            platform::Clock::system().now() + left,
            std::move(calendars)};
  }
  void store(const std::vector<GoogleAccount>& accounts) { storeText(GoogleAccount::encodeList(accounts)); }
  void storeText(const std::string& text, const char* service = KeyringNames::currentService) {
    storeSecret("calendar-google-accounts", text, service);
  }
  Json stored(const char* service = KeyringNames::currentService) {
    return Json::parse(storedSecret("calendar-google-accounts", service).value_or("null"));
  }
  void connect(const std::vector<GoogleAccount>& accounts) {
    store(accounts);
    for (const auto& a : accounts) google.acceptAccessToken(a.accessToken, a.email);
  }

  fs::path session(const std::string& relative, const Json& metadata) {
    const fs::path folder = home.path() / "Documents/Murmelvane-App" / relative;
    testing::writeFile(folder / "metadata.json", metadata.dump(2));
    testing::writeFile(folder / "recording.m4a", "");
    return folder;
  }
  static std::string iso(TimePoint time) { return Dates::iso8601(time); }
  Json item(const std::string& id, TimePoint start, TimePoint end, Json extra = Json::object()) {
    Json json = {{"id", id},
                 {"summary", "Meeting " + id},
                 {"start", {{"dateTime", iso(start)}}},
                 {"end", {{"dateTime", iso(end)}}}};
    json.update(extra);
    return json;
  }
};

TEST_F(CalendarCommandTest, GroupHelpAndNoAccounts) {
  const auto help = run({});
  EXPECT_EQ(help.exitStatus, 0);
  const auto text = help.standardOutput;
  std::size_t position = 0;
  for (const char* command : {"accounts", "unlock", "events", "link", "unlink", "backfill-names"}) {
    const auto found = text.find(command, position);
    ASSERT_NE(found, std::string::npos) << command << "\n" << text;
    position = found;
  }
  const Json none = runJson({"accounts"});
  EXPECT_EQ(none, (Json{{"accounts", Json::array()}, {"configured", false}, {"keychainLocked", false}}));
  storeText("[]");
  EXPECT_EQ(runJson({"accounts", "--json"})["configured"], false);
}

// Without the application's OAuth client no request could succeed: none is made, and no token
// leaves the keyring.
TEST_F(CalendarCommandTest, WithoutAnOAuthClientNoRequestIsMade) {
  const std::string notConfigured = "Google sign-in is not configured: settings.json names no \"googleOAuthClient\" with the clientId and clientSecret the application connects with, and this build has none either.";
  writeSettings(Json::object());
  connect({account("ana@acme.io", {"primary"}, -10s), account("bo@acme.io")});
  google.acceptRefreshToken("rt-ana@acme.io", "at-new", 3600);
  const Json events = runJson({"events", "--date", "2026-03-09", "--json"}, 1);
  EXPECT_EQ(events["error"], notConfigured) << events.dump();
  const Json report = runJson({"accounts", "--check"});
  ASSERT_EQ(report["accounts"].size(), 2u);
  for (const auto& record : report["accounts"]) {
    EXPECT_EQ(record["ready"], false) << record.dump();
    EXPECT_EQ(record["error"], notConfigured) << record.dump();
  }
  EXPECT_TRUE(google.server().requests().empty());
  EXPECT_EQ(google.refreshRequests(), 0);
}

TEST_F(CalendarCommandTest, AccountsAndTheirCheck) {
  auto ana = account("ana@acme.io", {"work", "home"}, 30s);
  auto bo = account("bo@acme.io");
  auto cy = account("cy@acme.io", {"primary"}, -10s);
  // An account the application added, and a key it knows about, stay as they are.
  Json list = Json::parse(GoogleAccount::encodeList({ana, bo, cy}));
  list[1]["colorHint"] = "kept";
  storeText(list.dump());
  google.acceptRefreshToken("rt-ana@acme.io", "at-ana-new", 3600);
  google.acceptAccessToken("at-bo@acme.io", "bo@acme.io");
  google.refuseRefreshToken("rt-cy@acme.io", 400,
                            R"({"error":"invalid_grant","error_description":"Token has been revoked."})");
  google.setCalendarListStatus(200);

  const Json report = runJson({"accounts", "--check"});
  ASSERT_EQ(report["accounts"].size(), 3u);
  const Json& first = report["accounts"][0];
  EXPECT_EQ(first["enabledCalendars"], (Json{"home", "work"}));
  EXPECT_EQ(first["needsRefresh"], true);
  EXPECT_EQ(first["tokenExpiresAt"], iso(ana.tokenExpiry));
  EXPECT_EQ(first["ready"], true);
  EXPECT_EQ(first["httpStatus"], 200);
  EXPECT_EQ(report["accounts"][1]["needsRefresh"], false);
  EXPECT_EQ(report["accounts"][2]["ready"], false);
  EXPECT_EQ(report["accounts"][2]["error"],
            "Google authorization must be reconnected: Token has been revoked.");
  EXPECT_FALSE(report["accounts"][2].contains("httpStatus"));

  const Json after = stored();
  EXPECT_EQ(after[0]["accessToken"], "at-ana-new");
  EXPECT_EQ(after[1], list[1]);
  EXPECT_EQ(after[2], list[2]);

  google.setCalendarListStatus(403);
  const Json refused = runJson({"accounts", "--check"});
  EXPECT_EQ(refused["accounts"][1]["ready"], false);
  EXPECT_EQ(refused["accounts"][1]["httpStatus"], 403);
  EXPECT_FALSE(refused["accounts"][1].contains("error"));
}

TEST_F(CalendarCommandTest, LegacyItemIsReadAndLeftAlone) {
  const auto ana = account("ana@acme.io", {"primary"}, 5s);
  storeText(GoogleAccount::encodeList({ana}), KeyringNames::legacyService);
  google.acceptRefreshToken("rt-ana@acme.io", "fresh", 3600);
  const Json report = runJson({"accounts", "--check"});
  EXPECT_EQ(report["accounts"][0]["ready"], true);
  EXPECT_EQ(stored()[0]["accessToken"], "fresh");
  EXPECT_EQ(stored(KeyringNames::legacyService)[0]["accessToken"], "at-ana@acme.io");
}

TEST_F(CalendarCommandTest, LockedKeyringIsReportedAndUnlocked) {
  store({account("ana@acme.io")});
  ASSERT_EQ(testing::setDefaultKeyringLocked(true), "");
  const Json locked = runJson({"accounts", "--json"});
  EXPECT_EQ(locked["configured"], false);
  EXPECT_EQ(locked["keychainLocked"], true);
  EXPECT_EQ(locked["suggestedCommand"], "murmelvane calendar unlock");
  ASSERT_EQ(testing::setDefaultKeyringLocked(false), "");
  const Json unlocked = runJson({"unlock"});
  EXPECT_EQ(unlocked["unlocked"], true);
  EXPECT_TRUE(unlocked.contains("message"));
}

TEST_F(CalendarCommandTest, CorruptAccountsFailTheCommand) {
  storeText(
      R"([{"id":"a","email":"a@x.io","accessToken":"t","refreshToken":"r","tokenExpiry":"2026-01-01"}])");
  const auto plain = run({"accounts"});
  EXPECT_EQ(plain.exitStatus, 1);
  EXPECT_TRUE(plain.standardOutput.empty());
  EXPECT_TRUE(plain.standardError.starts_with("Error: ")) << plain.standardError;
  const Json json = runJson({"accounts", "--json"}, 1);
  EXPECT_TRUE(json.contains("error"));
}

TEST_F(CalendarCommandTest, DayEventsAcrossAccounts) {
  const TimePoint midnight = *Dates::parse("2026-03-09", "yyyy-MM-dd");
  connect({account("ana@acme.io", {"primary", "team@acme.io"}), account("bo@acme.io")});
  const Json shared = item("shared", midnight + 10h, midnight + 11h, {{"iCalUID", "uid"}});
  google.setEvents("primary",
                   {item("late", midnight + 15h, midnight + 16h), shared,
                    item("allday", midnight, midnight + 24h, {{"start", {{"date", "2026-03-09"}}}}),
                    item("free", midnight + 9h, midnight + 10h, {{"transparency", "transparent"}})});
  google.setEvents("team@acme.io", {item("early", midnight - 2h, midnight + 8h), shared});

  const Json day = runJson({"events", "--date", "2026-03-09"});
  EXPECT_EQ(day["date"], "2026-03-09");
  std::vector<std::string> ids;
  for (const auto& event : day["events"])
    ids.push_back(event["id"].get<std::string>() + "@" + event["accountEmail"].get<std::string>() + "/" +
                  event["calendarId"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"early@ana@acme.io/team@acme.io", "shared@ana@acme.io/primary",
                                           "shared@ana@acme.io/team@acme.io", "shared@bo@acme.io/primary",
                                           "late@ana@acme.io/primary", "late@bo@acme.io/primary"}));
  const auto requests = google.server().requests();
  const auto query = testing::parseQuery(requests.front().query);
  EXPECT_EQ(query.at("maxResults"), "250");
  EXPECT_EQ(query.at("timeMin"), iso(midnight));
  EXPECT_EQ(query.at("timeMax"), iso(midnight + 24h));

  EXPECT_EQ(runJson({"events", "--date", "2026-03-09", "--account", "BO@acme.io"})["events"].size(), 2u);
  const Json missing = runJson({"events", "--account", "nobody@acme.io", "--json"}, 1);
  EXPECT_EQ(missing["error"], "Missing Google credentials for nobody@acme.io.");
}

TEST_F(CalendarCommandTest, DateErrorsComeBeforeTheKeyringAndOneFailingCalendarFailsAll) {
  const auto invalid = run({"events", "--date", "09.03.2026"});
  EXPECT_EQ(invalid.exitStatus, 1);
  EXPECT_EQ(invalid.standardError, "Error: Invalid date '09.03.2026'; expected YYYY-MM-DD.\n");

  connect({account("ana@acme.io", {"primary", "gone"})});
  google.failCalendar("gone", 404, R"({"error":{"code":404,"message":"Not Found"}})");
  const Json failed = runJson({"events", "--json"}, 1);
  EXPECT_EQ(failed, (Json{{"error", "Not Found"}}));
}

TEST_F(CalendarCommandTest, LinkAutomaticallyAndByIdThenUnlink) {
  const TimePoint start = *Dates::parseISO8601("2026-03-09T14:00:00Z");
  connect({account("ana@acme.io")});
  google.setEvents("primary", {item("standup", start, start + 30min,
                                    {{"attendees",
                                      {{{"email", "bo@partner.com"}, {"displayName", "Bo"}},
                                       {{"email", "me@acme.io"}, {"self", true}}}},
                                     {"hangoutLink", "https://meet.google.com/abc-defg-hij"}}),
                               item("later", start + 3h, start + 4h)});
  const fs::path folder =
      session("2026/03/09/15-00-05",
              {{"recordedAt", "2026-03-09T15:00:05+01:00"}, {"durationSeconds", 1500}, {"keep", 1}});
  // People added and removed by hand before the link.
  ASSERT_EQ(runPeople({"add", "2026/03/09/15-00-05", "Dee"}).exitStatus, 0);
  ASSERT_EQ(runPeople({"add", "2026/03/09/15-00-05", "me@acme.io"}).exitStatus, 0);
  ASSERT_EQ(runPeople({"remove", "2026/03/09/15-00-05", "me@acme.io"}).exitStatus, 0);
  const auto revisionBefore = metadataOf(folder)["meetingContext"]["revision"].get<int>();

  const Json linked = runJson({"link", "2026/03/09/15-00-05"});
  EXPECT_EQ(linked["method"], "automatic_cli");
  EXPECT_EQ(linked["event"]["id"], "standup");
  Json after = metadataOf(folder);
  EXPECT_EQ(after["keep"], 1);
  EXPECT_EQ(after["calendarEvent"]["eventId"], "standup");
  EXPECT_EQ(after["calendarEvent"]["linkMethod"], "automatic_cli");
  EXPECT_EQ(after["calendarMatchDiagnostics"]["reason"], "matched_automatic_cli");
  EXPECT_EQ(after["calendarMatchDiagnostics"]["eventsFetched"], 2);
  EXPECT_TRUE(after["calendarMatchDiagnostics"]["disambiguation"].is_null());
  EXPECT_EQ(after["meetingContext"]["revision"], revisionBefore + 1);
  EXPECT_EQ(after["meetingContext"]["title"], "Meeting standup");
  std::vector<std::string> people;
  for (const auto& p : after["meetingContext"]["participants"])
    people.push_back(p.value("name", p.value("email", "")));
  EXPECT_EQ(people, (std::vector<std::string>{"Bo", "Dee"}));  // the excluded address stays out

  const Json again = runJson({"link", "2026/03/09/15-00-05", "--json"}, 1);
  EXPECT_EQ(again["error"], "This session already has a Calendar link. Use --force to replace it.");
  const Json byId = runJson({"link", "2026/03/09/15-00-05", "--event-id", "later", "--force"});
  EXPECT_EQ(byId["method"], "manual_cli");
  EXPECT_EQ(metadataOf(folder)["calendarMatchDiagnostics"]["eventsFetched"], 1);
  EXPECT_EQ(runJson({"link", "2026/03/09/15-00-05", "--event-id", "nope", "--force", "--json"}, 1)["error"],
            "Calendar event nope was not found in the enabled calendars.");

  EXPECT_EQ(runJson({"unlink", "2026/03/09/15-00-05"}),
            (Json{{"path", "2026/03/09/15-00-05"}, {"unlinked", true}}));
  after = metadataOf(folder);
  EXPECT_FALSE(after.contains("calendarEvent"));
  EXPECT_FALSE(after.contains("calendarMatchDiagnostics"));
  EXPECT_EQ(after["meetingContext"]["participants"].size(), 1u);
  EXPECT_EQ(runJson({"unlink", "2026/03/09/15-00-05"})["unlinked"], false);
}

TEST_F(CalendarCommandTest, LinkRefusalsLeaveTheSessionAlone) {
  const TimePoint start = *Dates::parseISO8601("2026-03-09T14:00:00Z");
  connect({account("ana@acme.io")});
  google.setEvents("primary", {item("a", start, start + 1h), item("b", start, start + 1h)});
  const fs::path folder =
      session("2026/03/09/15-00-05", {{"recordedAt", "2026-03-09T14:00:00Z"}, {"durationSeconds", 3600}});
  const Json ambiguous = runJson({"link", "latest", "--json"}, 1);
  EXPECT_EQ(
      ambiguous["error"],
      "Calendar match is ambiguous. Choose one with --event-id. Candidates: a: Meeting a; b: Meeting b");
  EXPECT_FALSE(metadataOf(folder).contains("calendarEvent"));

  testing::writeFile(folder / "metadata.json", "{ not json");
  const auto broken = run({"link", "latest", "--event-id", "a"});
  EXPECT_EQ(broken.exitStatus, 1);
  EXPECT_EQ(testing::readFile(folder / "metadata.json"), "{ not json");
  const auto brokenUnlink = run({"unlink", "latest"});
  EXPECT_EQ(brokenUnlink.exitStatus, 1);
  EXPECT_EQ(testing::readFile(folder / "metadata.json"), "{ not json");
  testing::writeFile(folder / "metadata.json", "[1]");
  EXPECT_EQ(runJson({"unlink", "latest", "--json"}, 1)["error"], "Session metadata is not a JSON object.");

  const std::string endless = R"({"recordedAt":"2026-03-09T14:00:00Z","durationSeconds":1e300})";
  testing::writeFile(folder / "metadata.json", endless);
  EXPECT_EQ(runJson({"link", "latest", "--event-id", "a", "--json"}, 1)["error"],
            "Session metadata has an implausible durationSeconds.");
  EXPECT_EQ(testing::readFile(folder / "metadata.json"), endless);
}

TEST_F(CalendarCommandTest, BackfillNamesDryRunApplyAndConvergence) {
  connect({account("ana@acme.io")});
  google.setEvents("primary", {{{"id", "named"},
                                {"start", {{"dateTime", "2026-03-09T10:00:00Z"}}},
                                {"end", {{"dateTime", "2026-03-09T11:00:00Z"}}},
                                {"attendees", {{{"email", "bo@partner.com"}, {"displayName", "Bo Berg"}}}}},
                               {{"id", "nameless"},
                                {"start", {{"dateTime", "2026-03-09T12:00:00Z"}}},
                                {"end", {{"dateTime", "2026-03-09T13:00:00Z"}}},
                                {"attendees", {{{"email", "cy@partner.com"}}}}}});
  const auto linkedTo = [](const std::string& id, const std::string& attendee) {
    return Json{
        {"recordedAt", "2026-03-09T10:00:00Z"},
        {"calendarEvent",
         {{"eventId", id}, {"accountEmail", "ana@acme.io"}, {"title", "T"}, {"attendees", {attendee}}}}};
  };
  const fs::path named = session("2026/03/09/10-00-00", linkedTo("named", "bo@partner.com"));
  const fs::path nameless = session("2026/03/09/12-00-00", linkedTo("nameless", "cy@partner.com"));
  session("2026/03/09/13-00-00", linkedTo("gone", "Dee <dee@x.io>"));
  const fs::path missing = session("2026/03/09/14-00-00", linkedTo("missing", "eve@x.io"));

  const Json dry = runJson({"backfill-names", "--json"});
  EXPECT_EQ(dry["scanned"], 3);
  EXPECT_EQ(dry["updated"], 1);
  EXPECT_EQ(dry["failed"], 1);
  EXPECT_EQ(dry["sessions"][0]["attendees"], (Json{"Bo Berg <bo@partner.com>"}));
  EXPECT_EQ(dry["failures"][0]["error"], "Calendar event missing was not found in the enabled calendars.");
  EXPECT_EQ(metadataOf(named)["calendarEvent"]["attendees"], (Json{"bo@partner.com"}));

  const auto report = run({"backfill-names"});
  EXPECT_NE(report.standardOutput.find(
                "Dry run: 1 of 3 session(s) would gain names.\nRe-run with --apply to write them.\n"),
            std::string::npos)
      << report.standardOutput;

  const Json applied = runJson({"backfill-names", "--apply", "--json"});
  EXPECT_EQ(applied["updated"], 1);
  const Json after = metadataOf(named);
  EXPECT_EQ(after["calendarEvent"]["attendees"], (Json{"Bo Berg <bo@partner.com>"}));
  EXPECT_EQ(after["meetingContext"]["participants"][0]["name"], "Bo Berg");
  // The address without a name on Google's side is checked once and not fetched again.
  EXPECT_TRUE(metadataOf(nameless)["calendarEvent"].contains("attendeeNamesCheckedAt"));
  const std::size_t requestsBefore = google.server().requests().size();
  const Json next = runJson({"backfill-names", "--json"});
  EXPECT_EQ(next["scanned"], 1);  // only the event that cannot be found is tried again
  EXPECT_GT(google.server().requests().size(), requestsBefore);
  EXPECT_FALSE(metadataOf(missing)["calendarEvent"].contains("attendeeNamesCheckedAt"));

  EXPECT_EQ(run({"backfill-names", "--limit", "0"}).standardOutput,
            "No linked sessions are missing attendee names.\n");
  EXPECT_NE(run({"backfill-names", "--limit", "-1"}).exitStatus, 0);
}

// Linked sessions whose metadata cannot be read were passed over without a word.
TEST_F(CalendarCommandTest, BackfillNamesNamesTheMetadataItCannotRead) {
  connect({account("ana@acme.io")});
  const fs::path truncated = session("2026/03/09/10-00-00", Json::object());
  const std::string broken = R"({"calendarEvent": {"eventId": "e1", "attendees": ["bo@partner.com"])";
  testing::writeFile(truncated / "metadata.json", broken);
  const fs::path wrongType = session("2026/03/09/11-00-00", Json{{"calendarEvent", "e1"}});
  const std::string wrongText = testing::readFile(wrongType / "metadata.json");

  const auto result = run({"backfill-names", "--json"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  const Json answer = platform::JsonFile::parse(result.standardOutput);
  ASSERT_FALSE(answer.is_discarded()) << result.standardOutput;
  EXPECT_EQ(answer["scanned"], 0);
  EXPECT_NE(result.standardError.find("Warning: " + (truncated / "metadata.json").string() +
                                      " is not valid JSON: "),
            std::string::npos)
      << result.standardError;
  EXPECT_NE(result.standardError.find("Warning: " + (wrongType / "metadata.json").string() +
                                      ": \"calendarEvent\" is not an object. It was ignored.\n"),
            std::string::npos)
      << result.standardError;
  EXPECT_EQ(testing::readFile(truncated / "metadata.json"), broken);
  EXPECT_EQ(testing::readFile(wrongType / "metadata.json"), wrongText);
}

}  // namespace
}  // namespace murmelvane::cli
