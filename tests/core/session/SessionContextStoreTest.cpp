// The meeting context inside metadata.json: the stored form, its reading rules and fallbacks,
// revision counting, recap staleness, dates, and the read-modify-write of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>

#include "core/session/SessionContextStore.h"
#include "core/session/SessionLock.h"
#include "core/session/SessionMetadata.h"
#include "platform/Json.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

using murmelvane::ContextSource;
using murmelvane::MeetingParticipant;
using murmelvane::ParticipantAffiliation;
using murmelvane::ParticipantSource;
using murmelvane::SessionContext;
using murmelvane::SessionContextStore;
using murmelvane::SessionContextStoreError;
using murmelvane::SessionLockError;
using murmelvane::SessionMetadataError;
using murmelvane::platform::Json;
using murmelvane::platform::TempDir;
using murmelvane::testing::readFile;
using murmelvane::testing::ScopedEnvironment;
using murmelvane::testing::writeFile;

namespace {

using Opt = std::optional<std::string>;
using Strings = std::vector<std::string>;
using People = std::vector<MeetingParticipant>;
constexpr auto internalSide = ParticipantAffiliation::internal;
constexpr auto externalSide = ParticipantAffiliation::external;
constexpr auto unknownSide = ParticipantAffiliation::unknown;
constexpr auto fromCalendar = ParticipantSource::calendar;
constexpr auto byHand = ParticipantSource::manual;

MeetingParticipant storedPerson(Opt name, Opt email, ParticipantAffiliation affiliation = unknownSide,
                          ParticipantSource source = byHand) {
  return MeetingParticipant{std::move(name), std::move(email), affiliation, source};
}

Json parse(const std::string& text) {
  Json value = murmelvane::platform::JsonFile::parse(text);
  EXPECT_FALSE(value.is_discarded()) << text;
  return value;
}

const char* const minimalStored = R"({"title":"Sync","participants":[],"sources":[],"revision":3})";

class SessionContextStoreTest : public ::testing::Test {
 protected:
  ScopedEnvironment tz_{"TZ", "Europe/Berlin"};
};

TEST_F(SessionContextStoreTest, ReadingRulesOfTheStoredObject) {
  struct Case {
    const char* name;
    const char* stored;
    bool readable;
  };
  const Case cases[] = {
      {"minimal", minimalStored, true},
      {"only a title", R"({"title":""})", true},
      {"nulls count as missing", R"({"title":"T","participants":null,"sources":null,"revision":null,
        "excluded":null,"accountEmail":null,"agenda":null,"attachmentTitles":null,"startDate":null})",
       true},
      {"unknown keys are ignored", R"({"title":"T","colour":"blue","participants":[{"source":"manual",
        "affiliation":"unknown","nickname":1}]})",
       true},
      {"integral float revision", R"({"title":"T","revision":2.0})", true},
      {"missing title", R"({"participants":[]})", false},
      {"null title", R"({"title":null})", false},
      {"numeric title", R"({"title":5})", false},
      {"capitalised affiliation",
       R"({"title":"T","participants":[{"affiliation":"Internal","source":"manual"}]})", false},
      {"participant without source", R"({"title":"T","participants":[{"affiliation":"internal"}]})", false},
      {"participant name not a string", R"({"title":"T","participants":[{"name":1,"affiliation":"internal",
        "source":"manual"}]})",
       false},
      {"participant not an object", R"({"title":"T","participants":["Ana"]})", false},
      {"participants not an array", R"({"title":"T","participants":{}})", false},
      {"source without kind", R"({"title":"T","sources":[{"eventId":"e"}]})", false},
      {"source of unknown kind", R"({"title":"T","sources":[{"kind":"Calendar"}]})", false},
      {"revision as a string", R"({"title":"T","revision":"2"})", false},
      {"revision as a fraction", R"({"title":"T","revision":2.5})", false},
      {"revision beyond 64 bits", R"({"title":"T","revision":18446744073709551615})", false},
      {"excluded holding a number", R"({"title":"T","excluded":["a",1]})", false},
      {"unreadable start date", R"({"title":"T","startDate":"yesterday"})", false},
      {"unreadable updatedAt", R"({"title":"T","sources":[{"kind":"manual","updatedAt":"2026-13-45"}]})",
       false},
  };
  for (const auto& c : cases) {
    Json metadata = Json::object();
    metadata["meetingContext"] = parse(c.stored);
    EXPECT_EQ(SessionContextStore::context(metadata).has_value(), c.readable) << c.name;
  }
  Json notAnObject = {{"meetingContext", Json::array()}};
  EXPECT_EQ(SessionContextStore::context(notAnObject), std::nullopt);
  EXPECT_EQ(SessionContextStore::context(Json::array()), std::nullopt);
  EXPECT_EQ(SessionContextStore::context(Json::object()), std::nullopt);
}

TEST_F(SessionContextStoreTest, DecodedDefaultsAndValues) {
  const Json metadata = {{"meetingContext", parse(R"({
    "title": "Sync", "accountEmail": "me@acme.io", "startDate": "2026-03-05T10:00:00+01:00",
    "participants": [{"name": "Ana", "email": "ANA@acme.io", "affiliation": "internal", "source": "calendar"},
                     {"affiliation": "unknown", "source": "manual"}],
    "sources": [{"kind": "manual", "updatedAt": "2026-03-05T09:30:00.500Z"}],
    "excluded": ["bo"], "agenda": "A\nB", "organizer": "", "attachmentTitles": ["x.pdf"]})")}};
  const auto context = SessionContextStore::context(metadata);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->title, "Sync");
  EXPECT_EQ(context->accountEmail, "me@acme.io");
  EXPECT_EQ(context->startDate, murmelvane::platform::Dates::parseISO8601("2026-03-05T09:00:00Z"));
  EXPECT_EQ(context->participants,
            (People{storedPerson("Ana", "ANA@acme.io", internalSide, fromCalendar), storedPerson(std::nullopt, std::nullopt)}));
  ASSERT_EQ(context->sources.size(), 1u);
  EXPECT_EQ(context->sources[0].updatedAt,
            murmelvane::platform::Dates::parseISO8601("2026-03-05T09:30:00.500Z"));
  EXPECT_EQ(context->revision, 1);
  EXPECT_EQ(context->excluded, (Strings{"bo"}));
  EXPECT_EQ(context->agenda, "A\nB");
  EXPECT_EQ(context->organizer, "");
  EXPECT_EQ(context->attachmentTitles, (Strings{"x.pdf"}));
}

TEST_F(SessionContextStoreTest, UnreadableStoredContextFallsBackToTheCalendarEvent) {
  Json metadata = parse(R"({"meetingContext": {"title": "T", "participants": [{"affiliation": "Internal",
    "source": "manual"}]}, "calendarEvent": {"title": "From calendar", "attendees": ["ana@acme.io"],
    "accountEmail": "me@acme.io"}})");
  auto context = SessionContextStore::context(metadata);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->title, "From calendar");
  EXPECT_EQ(context->participants, (People{storedPerson(std::nullopt, "ana@acme.io", internalSide, fromCalendar)}));
  EXPECT_EQ(context->revision, 1);

  metadata.erase("calendarEvent");
  EXPECT_EQ(SessionContextStore::context(metadata), std::nullopt);
}

TEST_F(SessionContextStoreTest, StoredCalendarContextWinsOverADifferentEvent) {
  const Json metadata = parse(R"({"meetingContext": {"title": "Stored", "participants": [],
    "sources": [{"kind": "calendar", "eventId": "e1"}], "revision": 4},
    "calendarEvent": {"title": "Other", "attendees": ["zed@x.io"]}})");
  const auto context = SessionContextStore::context(metadata);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->title, "Stored");
  EXPECT_TRUE(context->participants.empty());
  EXPECT_EQ(context->revision, 4);
}

TEST_F(SessionContextStoreTest, ManualContextIsMergedWithTheLegacyEvent) {
  const Json metadata = parse(R"({
    "meetingContext": {"title": "Typed title", "accountEmail": "typed@acme.io", "revision": 3,
      "participants": [{"name": "Bo Berg", "affiliation": "unknown", "source": "manual"},
                       {"name": "Ana", "email": "ANA@acme.io", "affiliation": "unknown", "source": "manual"}],
      "sources": [{"kind": "manual", "updatedAt": "2026-03-05T10:00:00+01:00"}],
      "excluded": ["luis@other.org"]},
    "calendarEvent": {"title": "Event title", "accountEmail": "me@acme.io", "id": "evt-9",
      "startDate": "2026-03-05T10:00:00+01:00", "description": "Agenda",
      "attendees": ["Ana Lima <ana@acme.io>", "luis@other.org", "bo.berg@acme.io"]}})");
  const auto context = SessionContextStore::context(metadata);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->title, "Event title");
  EXPECT_EQ(context->accountEmail, "me@acme.io");
  EXPECT_EQ(context->agenda, "Agenda");
  EXPECT_EQ(context->revision, 3);
  EXPECT_EQ(context->excluded, (Strings{"luis@other.org"}));
  // Ana merges by address; Bo Berg's name pairs with the one address that fits it.
  EXPECT_EQ(context->participants, (People{storedPerson("Ana", "ANA@acme.io", internalSide, fromCalendar),
                                           storedPerson("Bo Berg", "bo.berg@acme.io", internalSide, fromCalendar)}));
  ASSERT_EQ(context->sources.size(), 2u);
  EXPECT_EQ(context->sources[0], (ContextSource{fromCalendar, "evt-9", "me@acme.io", std::nullopt}));
  EXPECT_EQ(context->sources[1].kind, byHand);
}

TEST_F(SessionContextStoreTest, LegacyCalendarEventMembers) {
  const Json event = parse(R"({"title": 7, "eventId": 12, "id": "fallback-id", "accountEmail": "me@acme.io",
    "startDate": "not a date", "attendees": ["ana@acme.io", 3, null, "Luis <luis@x.io>"],
    "attachmentTitles": "not an array", "organizer": " Org \n", "description": ["x"]})");
  const auto context = SessionContext::fromCalendarEvent(event);
  EXPECT_EQ(context.title, "");
  EXPECT_EQ(context.startDate, std::nullopt);
  EXPECT_EQ(context.organizer, "Org");
  EXPECT_EQ(context.agenda, std::nullopt);
  EXPECT_TRUE(context.attachmentTitles.empty());
  EXPECT_EQ(context.participants, (People{storedPerson(std::nullopt, "ana@acme.io", internalSide, fromCalendar),
                                          storedPerson("Luis", "luis@x.io", externalSide, fromCalendar)}));
  EXPECT_EQ(context.sources,
            (std::vector<ContextSource>{{fromCalendar, "fallback-id", "me@acme.io", std::nullopt}}));

  const auto empty = SessionContext::fromCalendarEvent(Json::object());
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.revision, 1);
  EXPECT_EQ(empty.sources,
            (std::vector<ContextSource>{{fromCalendar, std::nullopt, std::nullopt, std::nullopt}}));

  const auto withStart = SessionContext::fromCalendarEvent(parse(R"({"startDate": "2026-03-05T09:00:00Z"})"));
  EXPECT_EQ(withStart.startDate, murmelvane::platform::Dates::parseISO8601("2026-03-05T09:00:00Z"));
}

TEST_F(SessionContextStoreTest, StoreCountsRevisionsAndTouchesNoOtherKey) {
  Json metadata = parse(R"({"durationSeconds": 12.5, "ai": {"model": "m"}})");
  SessionContext context;
  context.title = "Sync";
  context.revision = 40;
  SessionContextStore::store(context, metadata);
  EXPECT_EQ(metadata["meetingContext"]["revision"], 1);
  SessionContextStore::store(context, metadata);
  EXPECT_EQ(metadata["meetingContext"]["revision"], 2);
  EXPECT_EQ(metadata["durationSeconds"], 12.5);
  EXPECT_EQ(metadata["ai"], parse(R"({"model": "m"})"));
  EXPECT_EQ(metadata.size(), 3u);

  metadata["meetingContext"]["revision"] = "7";
  SessionContextStore::store(context, metadata);
  EXPECT_EQ(metadata["meetingContext"]["revision"], 1);

  Json empty;  // a null value becomes an object
  SessionContextStore::store(context, empty);
  EXPECT_EQ(empty["meetingContext"]["revision"], 1);

  Json array = Json::array();
  EXPECT_THROW(SessionContextStore::store(context, array), SessionContextStoreError);
  EXPECT_EQ(array, Json::array());
}

TEST_F(SessionContextStoreTest, StorePreservingRevisionKeepsTheStoredOne) {
  Json metadata = Json::object();
  SessionContext context;
  context.revision = 6;
  SessionContextStore::storePreservingRevision(context, metadata);
  EXPECT_EQ(metadata["meetingContext"]["revision"], 6);
  context.revision = 1;
  context.title = "Renamed";
  SessionContextStore::storePreservingRevision(context, metadata);
  EXPECT_EQ(metadata["meetingContext"]["revision"], 6);
  EXPECT_EQ(metadata["meetingContext"]["title"], "Renamed");
}

TEST_F(SessionContextStoreTest, RevisionAtTheLargestValueIsAnErrorAndChangesNothing) {
  Json metadata = Json::object();
  metadata["meetingContext"] = parse(minimalStored);
  metadata["meetingContext"]["revision"] = std::numeric_limits<std::int64_t>::max();
  const Json before = metadata;
  try {
    SessionContextStore::store(SessionContext{}, metadata);
    FAIL() << "expected an error";
  } catch (const SessionContextStoreError& error) {
    EXPECT_EQ(error.code(), SessionContextStoreError::revisionOverflow);
    EXPECT_EQ(error.domain(), "SessionContextStore");
  }
  EXPECT_EQ(metadata, before);
}

TEST_F(SessionContextStoreTest, StoredFormOfAFullAndOfAnEmptyContext) {
  SessionContext context;
  context.title = "Sync";
  context.accountEmail = "me@acme.io";
  context.startDate = murmelvane::platform::Dates::parseISO8601("2026-03-05T09:00:00.250Z");
  context.participants = {storedPerson("Ana", "ana@acme.io", internalSide, fromCalendar),
                          storedPerson(std::nullopt, std::nullopt), storedPerson("", std::nullopt, externalSide)};
  context.sources = {ContextSource{fromCalendar, "e1", "me@acme.io", std::nullopt},
                     ContextSource{byHand, std::nullopt, std::nullopt,
                                   murmelvane::platform::Dates::parseISO8601("2026-07-01T12:00:00Z")}};
  context.excluded = {"bo"};
  context.agenda = "";
  context.organizer = "Org";
  context.attachmentTitles = {"a.pdf"};
  Json metadata = Json::object();
  SessionContextStore::store(context, metadata);
  EXPECT_EQ(metadata["meetingContext"], parse(R"({
    "title": "Sync", "accountEmail": "me@acme.io", "startDate": "2026-03-05T10:00:00+01:00",
    "participants": [{"name": "Ana", "email": "ana@acme.io", "affiliation": "internal", "source": "calendar"},
                     {"affiliation": "unknown", "source": "manual"},
                     {"name": "", "affiliation": "external", "source": "manual"}],
    "sources": [{"kind": "calendar", "eventId": "e1", "accountEmail": "me@acme.io"},
                {"kind": "manual", "updatedAt": "2026-07-01T14:00:00+02:00"}],
    "revision": 1, "excluded": ["bo"], "organizer": "Org", "attachmentTitles": ["a.pdf"]})"));

  Json emptyMetadata = Json::object();
  SessionContextStore::store(SessionContext{}, emptyMetadata);
  EXPECT_EQ(emptyMetadata["meetingContext"], parse(R"({"title": "", "participants": [], "sources": [],
    "revision": 1})"));
  // What was stored reads back as the same context.
  auto readBack = SessionContextStore::context(metadata);
  ASSERT_TRUE(readBack);
  context.startDate = murmelvane::platform::Dates::parseISO8601("2026-03-05T09:00:00Z");  // whole seconds
  context.agenda = std::nullopt;                                                          // empty is left out
  EXPECT_EQ(*readBack, context);
}

TEST_F(SessionContextStoreTest, DatesInTheCurrentZone) {
  const auto date = SessionContextStore::parseDate("2026-03-05T09:00:00.250Z");
  ASSERT_TRUE(date);
  EXPECT_EQ(SessionContextStore::formatDate(*date), "2026-03-05T10:00:00+01:00");
  EXPECT_EQ(SessionContextStore::parseDate("2026-03-05T10:00:00+01:00"),
            murmelvane::platform::Dates::parseISO8601("2026-03-05T09:00:00Z"));
  EXPECT_EQ(SessionContextStore::parseDate("2026-03-05T09:00:00Z"),
            murmelvane::platform::Dates::parseISO8601("2026-03-05T09:00:00Z"));
  EXPECT_EQ(SessionContextStore::parseDate("2026-03-05"), std::nullopt);
  EXPECT_EQ(SessionContextStore::parseDate(""), std::nullopt);
  {
    ScopedEnvironment utc("TZ", "UTC");
    EXPECT_EQ(SessionContextStore::formatDate(*date), "2026-03-05T09:00:00Z");
  }
  ScopedEnvironment newYork("TZ", "America/New_York");
  EXPECT_EQ(SessionContextStore::formatDate(*date), "2026-03-05T04:00:00-05:00");
}

TEST_F(SessionContextStoreTest, RecapStaleness) {
  struct Case {
    const char* name;
    const char* metadata;
    bool stale;
    std::optional<std::int64_t> generated;
  };
  const Case cases[] = {
      {"no context", R"({"ai": {"contextRevision": 0}})", false, 0},
      {"revision 1, nothing recorded", R"({"meetingContext": {"title": "", "revision": 1}})", false,
       std::nullopt},
      {"revision 2, nothing recorded", R"({"meetingContext": {"title": "", "revision": 2}})", true,
       std::nullopt},
      {"revision 2, 2 recorded", R"({"meetingContext": {"title": "", "revision": 2},
        "ai": {"contextRevision": 2}})",
       false, 2},
      {"revision 2, 3 recorded", R"({"meetingContext": {"title": "", "revision": 2},
        "ai": {"contextRevision": 3}})",
       false, 3},
      {"revision 3, 2 recorded", R"({"meetingContext": {"title": "", "revision": 3},
        "ai": {"contextRevision": 2}})",
       true, 2},
      {"recorded as text", R"({"meetingContext": {"title": "", "revision": 2},
        "ai": {"contextRevision": "2"}})",
       true, std::nullopt},
      {"ai not an object", R"({"meetingContext": {"title": "", "revision": 2}, "ai": [2]})", true,
       std::nullopt},
      {"legacy event only", R"({"calendarEvent": {"title": "E"}})", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const Json metadata = parse(c.metadata);
    EXPECT_EQ(SessionContextStore::isRecapStale(metadata), c.stale) << c.name;
    EXPECT_EQ(SessionContextStore::generatedRevision(metadata), c.generated) << c.name;
  }
  EXPECT_EQ(SessionContextStore::contextRevisionKey, "contextRevision");
  EXPECT_EQ(SessionContextStore::metadataKey, "meetingContext");
  EXPECT_EQ(SessionContextStore::legacyCalendarKey, "calendarEvent");
  EXPECT_EQ(SessionContextStore::aiMetadataKey, "ai");
}

// MARK: read-modify-write of metadata.json

class SessionContextFileTest : public SessionContextStoreTest {
 protected:
  TempDir folder_;
  std::filesystem::path metadataPath_ = folder_.path() / "metadata.json";

  static bool addAna(SessionContext& context) {
    return context.upsert(MeetingParticipant{"Ana", "ana@acme.io", externalSide, byHand});
  }
};

TEST_F(SessionContextFileTest, WritesTheEditAndKeepsOtherKeys) {
  writeFile(metadataPath_, R"({"durationSeconds": 60, "userTitle": "Kept", "ai": {"contextRevision": 1}})");
  EXPECT_TRUE(SessionContextStore::updateContext(folder_.path(), addAna));
  const Json written = parse(readFile(metadataPath_));
  EXPECT_EQ(written["durationSeconds"], 60);
  EXPECT_EQ(written["userTitle"], "Kept");
  EXPECT_EQ(written["meetingContext"]["revision"], 1);
  EXPECT_EQ(written["meetingContext"]["participants"][0]["name"], "Ana");
  // Pretty-printed with sorted keys.
  const std::string text = readFile(metadataPath_);
  EXPECT_LT(text.find("\"ai\""), text.find("\"durationSeconds\""));
  EXPECT_NE(text.find("\n  \"meetingContext\": {"), std::string::npos);

  EXPECT_TRUE(SessionContextStore::updateContext(
      folder_.path(), [](SessionContext& context) { return context.detach("ana"); }));
  const Json second = parse(readFile(metadataPath_));
  EXPECT_EQ(second["meetingContext"]["revision"], 2);
  EXPECT_TRUE(SessionContextStore::isRecapStale(second));
}

TEST_F(SessionContextFileTest, AnEditThatChangesNothingWritesNothing) {
  writeFile(metadataPath_, R"({"meetingContext": {"title": "", "revision": 5,
    "participants": [{"name": "Ana", "email": "ana@acme.io", "affiliation": "external", "source": "manual"}],
    "sources": [{"kind": "manual"}]}})");
  const std::string before = readFile(metadataPath_);
  EXPECT_FALSE(SessionContextStore::updateContext(folder_.path(), addAna));
  EXPECT_FALSE(SessionContextStore::updateContext(folder_.path(), [](SessionContext& context) {
    context.title = "ignored";
    return false;
  }));
  EXPECT_THROW(SessionContextStore::updateContext(folder_.path(),
                                                  [](SessionContext& context) -> bool {
                                                    context.title = "half done";
                                                    throw std::runtime_error("edit failed");
                                                  }),
               std::runtime_error);
  EXPECT_EQ(readFile(metadataPath_), before);
}

TEST_F(SessionContextFileTest, MissingFileStartsFromTheEmptyContext) {
  EXPECT_TRUE(SessionContextStore::updateContext(folder_.path(), addAna));
  const Json written = parse(readFile(metadataPath_));
  EXPECT_EQ(written.size(), 1u);
  EXPECT_EQ(written["meetingContext"]["revision"], 1);
  EXPECT_EQ(written["meetingContext"]["title"], "");
}

TEST_F(SessionContextFileTest, PreservingTheRevisionLeavesTheRecapCurrent) {
  writeFile(metadataPath_,
            R"({"meetingContext": {"title": "Old", "revision": 4}, "ai": {"contextRevision": 4}})");
  EXPECT_TRUE(SessionContextStore::updateContext(
      folder_.path(),
      [](SessionContext& context) {
        context.title = "Backfilled";
        return true;
      },
      true));
  const Json written = parse(readFile(metadataPath_));
  EXPECT_EQ(written["meetingContext"]["revision"], 4);
  EXPECT_EQ(written["meetingContext"]["title"], "Backfilled");
  EXPECT_FALSE(SessionContextStore::isRecapStale(written));
}

TEST_F(SessionContextFileTest, UnreadableMetadataIsReportedAndLeftAsItIs) {
  for (const std::string& contents : {std::string("{\"meetingContext\": {\"title\": \"T\""),
                                      std::string("[1, 2]"), std::string("\"text\"")}) {
    writeFile(metadataPath_, contents);
    try {
      SessionContextStore::updateContext(folder_.path(), addAna);
      FAIL() << "expected an error for " << contents;
    } catch (const SessionMetadataError& error) {
      EXPECT_EQ(error.code(), Json::accept(contents) ? SessionMetadataError::notObject : SessionMetadataError::unreadableFile) << contents;
      EXPECT_NE(error.description().find("left unchanged"), std::string::npos) << error.description();
      EXPECT_NE(error.description().find(metadataPath_.string()), std::string::npos) << error.description();
    }
    EXPECT_EQ(readFile(metadataPath_), contents);
  }
}

TEST_F(SessionContextFileTest, AnEmptyFileHoldsNothingToKeep) {
  writeFile(metadataPath_, "");
  EXPECT_TRUE(SessionContextStore::updateContext(folder_.path(), addAna));
  EXPECT_EQ(parse(readFile(metadataPath_))["meetingContext"]["participants"][0]["name"], "Ana");
}

// A stored context with one value of the wrong type is a damaged record: reading it as absent and
// storing the edit over it would drop the calendar's people, title and sources.
TEST_F(SessionContextFileTest, AStoredContextThatCannotBeDecodedIsReportedAndLeftAsItIs) {
  const Json calendarContext = parse(R"({"title": "Weekly sync", "revision": 2,
    "accountEmail": "me@acme.io", "startDate": "2026-03-18T10:00:00Z",
    "participants": [{"name": "Bo", "email": "bo@partner.io", "affiliation": "external", "source": "calendar"}],
    "sources": [{"kind": "calendar", "eventId": "e1", "updatedAt": "2026-03-18T09:00:00Z"}],
    "excluded": ["zed@acme.io"], "agenda": "Plans", "organizer": "me@acme.io",
    "attachmentTitles": ["Deck"]})");
  ASSERT_TRUE(SessionContextStore::context(Json{{"meetingContext", calendarContext}}));
  struct Variant {
    const char* name;
    std::function<void(Json&)> damage;
  };
  const std::vector<Variant> variants = {
      {"context a text", [](Json& c) { c = "Weekly sync"; }},
      {"context an array", [](Json& c) { c = Json::array(); }},
      {"revision a text", [](Json& c) { c["revision"] = "2"; }},
      {"revision a fraction", [](Json& c) { c["revision"] = 2.5; }},
      {"revision a boolean", [](Json& c) { c["revision"] = true; }},
      {"title a number", [](Json& c) { c["title"] = 7; }},
      {"title missing", [](Json& c) { c.erase("title"); }},
      {"account a number", [](Json& c) { c["accountEmail"] = 1; }},
      {"start not a date", [](Json& c) { c["startDate"] = "next Tuesday"; }},
      {"start a number", [](Json& c) { c["startDate"] = 1773828000; }},
      {"participants an object", [](Json& c) { c["participants"] = Json::object(); }},
      {"participant a text", [](Json& c) { c["participants"][0] = "Bo <bo@partner.io>"; }},
      {"participant name a number", [](Json& c) { c["participants"][0]["name"] = 3; }},
      {"unknown affiliation", [](Json& c) { c["participants"][0]["affiliation"] = "partner"; }},
      {"unknown participant source", [](Json& c) { c["participants"][0]["source"] = "crm"; }},
      {"sources a text", [](Json& c) { c["sources"] = "calendar"; }},
      {"source kind unknown", [](Json& c) { c["sources"][0]["kind"] = "crm"; }},
      {"source updated not a date", [](Json& c) { c["sources"][0]["updatedAt"] = "soon"; }},
      {"excluded holds a number", [](Json& c) { c["excluded"] = Json::array({1}); }},
      {"agenda an array", [](Json& c) { c["agenda"] = Json::array({"Plans"}); }},
      {"organizer a boolean", [](Json& c) { c["organizer"] = false; }},
      {"attachment titles a text", [](Json& c) { c["attachmentTitles"] = "Deck"; }},
  };
  for (const auto& variant : variants) {
    Json context = calendarContext;
    variant.damage(context);
    const Json metadata{{"durationSeconds", 60}, {"meetingContext", context}};
    writeFile(metadataPath_, metadata.dump(2));
    const std::string before = readFile(metadataPath_);
    try {
      SessionContextStore::updateContext(folder_.path(), addAna);
      ADD_FAILURE() << "expected an error for " << variant.name;
    } catch (const SessionContextStoreError& error) {
      EXPECT_EQ(error.code(), SessionContextStoreError::contextUnreadable) << variant.name;
      EXPECT_NE(error.description().find("left unchanged"), std::string::npos) << error.description();
    }
    EXPECT_EQ(readFile(metadataPath_), before) << variant.name;
    EXPECT_THROW(SessionContextStore::checkedContext(metadata), SessionContextStoreError) << variant.name;
  }
  // Absent and null are no context at all, not damage.
  EXPECT_FALSE(SessionContextStore::checkedContext(Json{{"durationSeconds", 1}}));
  EXPECT_FALSE(SessionContextStore::checkedContext(Json{{"meetingContext", nullptr}}));
}

TEST_F(SessionContextFileTest, MissingSessionFolderIsNotCreated) {
  const auto gone = folder_.path() / "gone";
  try {
    SessionContextStore::updateContext(gone, addAna);
    FAIL() << "expected an error";
  } catch (const SessionLockError& error) {
    EXPECT_EQ(error.code(), SessionLockError::folderMissing);
  }
  EXPECT_FALSE(std::filesystem::exists(gone));
}

}  // namespace
