// A session's people: reading rows, the previous recap run and duration, the edits through the
// read-modify-write (revision, exclusions, untouched files), and the calendar and call-window merges.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/people/SessionPeopleService.h"
#include "core/session/SessionContextStore.h"
#include "platform/Json.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;
using testing::readFile;
using testing::writeFile;

using Opt = std::optional<std::string>;
constexpr auto internal = ParticipantAffiliation::internal;
constexpr auto external = ParticipantAffiliation::external;
constexpr auto unknown = ParticipantAffiliation::unknown;
constexpr auto calendar = ParticipantSource::calendar;
constexpr auto manual = ParticipantSource::manual;

MeetingParticipant person(Opt name, Opt email, ParticipantAffiliation affiliation = unknown,
                          ParticipantSource source = manual) {
  return MeetingParticipant{std::move(name), std::move(email), affiliation, source};
}

std::vector<std::string> displays(const SessionContext& context) {
  std::vector<std::string> result;
  for (const auto& participant : context.participants) result.push_back(participant.displayValue());
  return result;
}

class SessionPeopleServiceTest : public ::testing::Test {
 protected:
  fs::path session() const { return folder_.path() / "2025/03/04/09-15-42"; }
  fs::path metadataPath() const { return session() / "metadata.json"; }
  void writeMetadata(const Json& metadata) const {
    writeFile(metadataPath(), JsonFile::pretty(metadata) + "\n");
  }
  Json metadata() const { return JsonFile::parse(readFile(metadataPath())); }
  SessionContext stored() const { return *SessionContextStore::context(metadata()); }
  void store(const SessionContext& context, Json metadata = Json::object()) const {
    SessionContextStore::store(context, metadata);
    writeMetadata(metadata);
  }

  platform::TempDir folder_;
};

TEST_F(SessionPeopleServiceTest, ReadsPeopleFromTheStoredContextInATitledCopy) {
  EXPECT_TRUE(SessionPeopleService::people(session()).empty());

  SessionContext context;
  context.accountEmail = "me@acme.io";
  context.participants = {person("Ana Lima", "ana@acme.io", internal, calendar),
                          person(std::nullopt, "x@y.org", external), person("Luis", std::nullopt)};
  Json metadata = Json::object();
  SessionContextStore::store(context, metadata);
  writeFile(session() / "2025-03-04_09-15_standup.metadata.json", JsonFile::pretty(metadata));

  EXPECT_EQ(SessionPeopleService::people(session()),
            (std::vector<SessionPerson>{{"Ana Lima <ana@acme.io>", internal, calendar},
                                        {"x@y.org", external, manual},
                                        {"Luis", unknown, manual}}));
  EXPECT_EQ(SessionPeopleService::metadataFileForWriting(session()),
            session() / "2025-03-04_09-15_standup.metadata.json");
}

TEST_F(SessionPeopleServiceTest, PreviousRecapRunAndRecordedDuration) {
  struct Case {
    std::string metadata;
    std::optional<SessionPeopleService::PreviousRecapRun> run;
    std::optional<double> duration;
  };
  const std::vector<Case> cases = {
      {R"({"ai": {"processingTimeSeconds": 42.5, "provider": "codex", "model": "gpt-5", "reasoningEffort": "high",
           "serviceTier": 7}, "durationSeconds": 1800})",
       SessionPeopleService::PreviousRecapRun{42.5, "codex", "gpt-5", "high", std::nullopt}, 1800.0},
      {R"({"ai": {"processingTimeSeconds": 0, "provider": "codex", "model": "gpt-5"}, "durationSeconds": 0})",
       std::nullopt, std::nullopt},
      {R"({"ai": {"provider": "codex"}, "durationSeconds": "1800"})", std::nullopt, std::nullopt},
      {R"({"ai": "codex", "durationSeconds": 0.5})", std::nullopt, 0.5},
      {R"([1, 2])", std::nullopt, std::nullopt},
      {R"({"ai": {"processingTimeSeconds": )", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metadata);
    writeFile(metadataPath(), c.metadata);
    EXPECT_EQ(SessionPeopleService::previousRecapRun(session()), c.run);
    EXPECT_EQ(SessionPeopleService::recordedDurationSeconds(session()), c.duration);
  }
}

TEST_F(SessionPeopleServiceTest, AddingToMetadataWithoutContextStoresRevisionOneAndKeepsOtherKeys) {
  writeMetadata({{"durationSeconds", 61}, {"automationRuns", Json::array({1})}, {"unknownKey", "kept"}});
  SessionPeopleService::addPerson("Ana Lima <ana@acme.io>", std::nullopt, session(), "me@acme.io");

  const Json written = metadata();
  EXPECT_EQ(written["durationSeconds"], 61);
  EXPECT_EQ(written["automationRuns"], Json::array({1}));
  EXPECT_EQ(written["unknownKey"], "kept");
  const SessionContext context = stored();
  EXPECT_EQ(context.revision, 1);
  EXPECT_EQ(context.accountEmail, "me@acme.io");
  ASSERT_EQ(context.participants.size(), 1u);
  EXPECT_EQ(context.participants[0], person("Ana Lima", "ana@acme.io", internal, manual));
}

TEST_F(SessionPeopleServiceTest, AddingToAFolderWithoutMetadataCreatesIt) {
  fs::create_directories(session());
  SessionPeopleService::addPerson("luis@other.org", external, session(), std::nullopt);
  EXPECT_EQ(displays(stored()), std::vector<std::string>{"luis@other.org"});
  EXPECT_EQ(stored().participants[0].affiliation, external);
}

TEST_F(SessionPeopleServiceTest, AnEditThatChangesNothingLeavesTheFileAlone) {
  SessionContext context;
  context.accountEmail = "me@acme.io";
  context.participants = {person("Ana Lima", "ana@acme.io", internal)};
  store(context);
  const std::string before = readFile(metadataPath());
  const auto modified = fs::last_write_time(metadataPath());
  const std::int64_t revision = stored().revision;

  SessionPeopleService::addPerson("Ana Lima <ana@acme.io>", std::nullopt, session(), "other@acme.io");
  EXPECT_EQ(readFile(metadataPath()), before);
  EXPECT_EQ(fs::last_write_time(metadataPath()), modified);
  EXPECT_EQ(stored().revision, revision);
}

TEST_F(SessionPeopleServiceTest, RemovingRemembersTheExclusionAndRaisesTheRevision) {
  SessionContext context;
  context.participants = {person("Ana Lima", "ana@acme.io")};
  store(context);
  const std::int64_t revision = stored().revision;

  SessionPeopleService::removePerson("Nobody Here", session());
  EXPECT_EQ(stored().excluded, std::vector<std::string>{"nobody here"});
  EXPECT_EQ(stored().revision, revision + 1);
  EXPECT_EQ(displays(stored()), std::vector<std::string>{"Ana Lima <ana@acme.io>"});

  SessionPeopleService::removePerson("ana@acme.io", session());
  EXPECT_TRUE(stored().participants.empty());
  EXPECT_EQ(stored().excluded, (std::vector<std::string>{"nobody here", "ana@acme.io"}));
  EXPECT_EQ(stored().revision, revision + 2);
}

TEST_F(SessionPeopleServiceTest, EditsThatFailWriteNothing) {
  SessionContext context;
  context.participants = {person("Ana Lima", "ana@acme.io")};
  store(context);
  const std::string before = readFile(metadataPath());

  struct Case {
    std::function<void()> edit;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[&] { SessionPeopleService::removePerson("", session()); }, "No participant matching \"\"."},
      {[&] { SessionPeopleService::removePerson(" \n ", session()); }, "No participant matching \" \n \"."},
      {[&] { SessionPeopleService::addPerson("   ", std::nullopt, session(), std::nullopt); },
       "Could not read a person from \"   \"."},
      {[&] { SessionPeopleService::addPerson("x", std::nullopt, folder_.path() / "gone", std::nullopt); },
       "This session has no metadata to write to."},
  };
  for (const Case& c : cases) {
    try {
      c.edit();
      ADD_FAILURE() << "expected " << c.message;
    } catch (const SessionPeopleError& error) {
      EXPECT_EQ(error.code(), SessionPeopleError::commandFailed);
      EXPECT_EQ(error.description(), c.message);
    }
  }
  EXPECT_EQ(readFile(metadataPath()), before);
  EXPECT_FALSE(fs::exists(folder_.path() / "gone"));
}

TEST_F(SessionPeopleServiceTest, MalformedMetadataIsReportedAndNeverReplaced) {
  writeFile(metadataPath(), "{\"recordedAt\": \"2025-03-04T09:15:42+01:00\", ");
  EXPECT_THROW(SessionPeopleService::addPerson("Ana", std::nullopt, session(), std::nullopt), Error);
  EXPECT_EQ(readFile(metadataPath()), "{\"recordedAt\": \"2025-03-04T09:15:42+01:00\", ");
  EXPECT_TRUE(SessionPeopleService::people(session()).empty());
}

TEST_F(SessionPeopleServiceTest, StoringTheCalendarContextKeepsRemovedPeopleOut) {
  SessionContext context;
  context.participants = {person("Luis", std::nullopt)};
  context.excluded = {"bob@acme.io"};
  store(context);
  const std::int64_t revision = stored().revision;

  SessionContext event = SessionContext::fromCalendar(
      "Planning", std::string("me@acme.io"), {"Bob <bob@acme.io>", "Carol <carol@acme.io>", "dan@other.org"},
      std::nullopt, std::string("event-1"), std::nullopt, std::nullopt, {});
  SessionPeopleService::storeContext(event, session());

  const SessionContext result = stored();
  EXPECT_EQ(result.title, "Planning");
  EXPECT_EQ(result.excluded, std::vector<std::string>{"bob@acme.io"});
  EXPECT_EQ(result.revision, revision + 1);
  const auto people = displays(result);
  EXPECT_EQ(std::count(people.begin(), people.end(), "Bob <bob@acme.io>"), 0);
  EXPECT_EQ(std::count(people.begin(), people.end(), "Carol <carol@acme.io>"), 1);
  EXPECT_EQ(std::count(people.begin(), people.end(), "Luis"), 1);
  EXPECT_EQ(result.participants[0].affiliation, internal);  // reclassified against acme.io

  // Errors are swallowed: a missing session and no context are both quiet.
  SessionPeopleService::storeContext(event, folder_.path() / "missing");
  SessionPeopleService::storeContext(std::nullopt, session());
  EXPECT_EQ(stored().revision, revision + 1);
}

TEST_F(SessionPeopleServiceTest, MergedContextWritesNothingAndTakesTheHigherRevision) {
  SessionContext inMemory;
  inMemory.title = "Live";
  inMemory.revision = 1;
  inMemory.participants = {person("Bob", "bob@acme.io"), person("Carol", "carol@acme.io")};
  EXPECT_EQ(SessionPeopleService::mergedSessionContext(session(), std::nullopt), std::nullopt);
  EXPECT_EQ(SessionPeopleService::mergedSessionContext(session(), inMemory), inMemory);

  SessionContext context;
  context.participants = {person("Luis", std::nullopt)};
  context.excluded = {"bob@acme.io"};
  context.revision = 4;
  Json metadata = Json::object();
  SessionContextStore::storePreservingRevision(context, metadata);
  writeMetadata(metadata);
  const std::string before = readFile(metadataPath());

  const auto merged = SessionPeopleService::mergedSessionContext(session(), inMemory);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->revision, 4);
  EXPECT_EQ(merged->title, "Live");
  EXPECT_EQ(displays(*merged), (std::vector<std::string>{"Carol <carol@acme.io>", "Luis"}));
  EXPECT_EQ(readFile(metadataPath()), before);
  EXPECT_EQ(SessionPeopleService::mergedSessionContext(session(), std::nullopt)->revision, 4);
}

// The pipeline's merge of the call window, on a context value.
struct CallMerge {
  SessionContext context;
  std::optional<SessionContext> calendarContext;
  Opt title;
  std::vector<std::string> names;
  ParticipantDirectory directory;
  std::vector<std::string> accounts;
  Opt primary;

  SessionContext run() {
    SessionPeopleService::mergeMeetingParticipants(context, calendarContext, title, names, directory,
                                                   accounts, primary);
    return context;
  }
};

TEST(SessionPeopleMergeTest, CallWindowNamesNameAnAddressOnlyWhenTheFirstNameIsUnique) {
  {
    // "Ana Lima" fits ana@ only through its lone first name, which is unique here.
    CallMerge merge;
    merge.context.participants = {person(std::nullopt, "ana@acme.io")};
    merge.names = {"Ana Lima"};
    EXPECT_EQ(displays(merge.run()), std::vector<std::string>{"Ana Lima <ana@acme.io>"});
  }
  {
    // A listed Ana Souza makes "Ana" count twice: the address stays nameless, Ana Lima is added.
    CallMerge merge;
    merge.context.participants = {person(std::nullopt, "ana@acme.io"), person("Ana Souza", std::nullopt)};
    merge.names = {"Ana Lima"};
    EXPECT_EQ(displays(merge.run()), (std::vector<std::string>{"ana@acme.io", "Ana Souza", "Ana Lima"}));
  }
  {
    // An address whose local part is the whole name is named whatever the counts.
    CallMerge merge;
    merge.context.participants = {person(std::nullopt, "ana@acme.io"), person("Ana Souza", std::nullopt)};
    merge.names = {"Ana"};
    EXPECT_EQ(displays(merge.run()), (std::vector<std::string>{"Ana <ana@acme.io>", "Ana Souza"}));
  }
}

TEST(SessionPeopleMergeTest, SingleWordNamesThatStartAListedNameAreNotAdded) {
  CallMerge merge;
  merge.context.participants = {person("Ana Lima", "ana.lima@acme.io")};
  merge.names = {"Ana", "Ana Souza", "Luis", "Luis"};
  EXPECT_EQ(displays(merge.run()),
            (std::vector<std::string>{"Ana Lima <ana.lima@acme.io>", "Ana Souza", "Luis"}));
}

TEST(SessionPeopleMergeTest, RemovedPeopleStayRemovedAndDirectoryAddressesAreUsed) {
  CallMerge merge;
  merge.context.excluded = {"luis"};
  merge.directory.add(person("Bob Stone", "bob@acme.io"));
  merge.names = {"Luis", "Bob Stone"};
  EXPECT_EQ(displays(merge.run()), std::vector<std::string>{"Bob Stone <bob@acme.io>"});
}

TEST(SessionPeopleMergeTest, CalendarIsMergedOnlyWhileNoCalendarSourceIsStored) {
  const SessionContext event = SessionContext::fromCalendar(
      "Planning", std::string("me@acme.io"), {"Bob <bob@acme.io>", "Carol <carol@acme.io>"}, std::nullopt,
      std::string("event-1"), std::nullopt, std::nullopt, {});
  CallMerge merge;
  merge.context.participants = {person("Luis", std::nullopt)};
  merge.context.excluded = {"bob@acme.io"};
  merge.context.revision = 3;
  merge.calendarContext = event;
  merge.title = "Call window title";
  const SessionContext first = merge.run();
  EXPECT_EQ(first.title, "Planning");
  EXPECT_EQ(first.revision, 3);
  EXPECT_EQ(displays(first), (std::vector<std::string>{"Carol <carol@acme.io>", "Luis"}));
  EXPECT_EQ(first.accountEmail, "me@acme.io");

  // A second run leaves the calendar part alone: nothing is brought back or duplicated.
  CallMerge again;
  again.context = first;
  again.context.participants.erase(again.context.participants.begin());
  again.calendarContext = event;
  EXPECT_EQ(displays(again.run()), std::vector<std::string>{"Luis"});
}

TEST(SessionPeopleMergeTest, CallTitleAndRecordingAccount) {
  {
    CallMerge merge;
    merge.title = "Weekly sync";
    merge.directory.add(person("Bob Stone", "bob@acme.io"));
    merge.names = {"Bob Stone"};
    merge.accounts = {"me@gmail.com", "me@acme.io"};
    merge.primary = "me@gmail.com";
    const SessionContext result = merge.run();
    EXPECT_EQ(result.title, "Weekly sync");
    // The account that shares a domain with someone in the call, not merely the first one.
    EXPECT_EQ(result.accountEmail, "me@acme.io");
    EXPECT_EQ(result.participants[0].affiliation, internal);
  }
  {
    CallMerge merge;
    merge.context.title = "Kept";
    merge.title = "Ignored";
    merge.names = {"Someone"};
    merge.accounts = {"me@gmail.com", "me@acme.io"};
    merge.primary = "me@gmail.com";
    const SessionContext result = merge.run();
    EXPECT_EQ(result.title, "Kept");
    EXPECT_EQ(result.accountEmail, "me@gmail.com");
  }
  {
    CallMerge merge;
    merge.context.accountEmail = "already@acme.io";
    merge.directory.add(person("Bob Stone", "bob@other.org"));
    merge.names = {"Bob Stone"};
    merge.accounts = {"me@other.org"};
    merge.primary = "me@other.org";
    EXPECT_EQ(merge.run().accountEmail, "already@acme.io");
  }
}

TEST_F(SessionPeopleServiceTest, CallWindowMergeThroughTheReadModifyWrite) {
  SessionContext context;
  context.participants = {person(std::nullopt, "ana@acme.io")};
  store(context);
  const std::int64_t revision = stored().revision;
  ParticipantDirectory directory;
  SessionPeopleService::updateContext(session(), [&](SessionContext& storedContext) {
    SessionPeopleService::mergeMeetingParticipants(storedContext, std::nullopt, std::string("Standup"),
                                                   {"Ana Lima"}, directory, {}, std::nullopt);
  });
  EXPECT_EQ(stored().title, "Standup");
  EXPECT_EQ(displays(stored()), std::vector<std::string>{"Ana Lima <ana@acme.io>"});
  EXPECT_EQ(stored().revision, revision + 1);
}

}  // namespace
}  // namespace murmelvane::app
