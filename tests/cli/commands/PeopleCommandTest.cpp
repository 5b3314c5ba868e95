// The people commands run as the built tool: listing, attaching and detaching people in a
// session's meeting context, revisions, the failure forms, unreadable metadata and concurrent runs.
// label: integration
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/SessionToolFixture.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::readFile;
using testsupport::SessionToolFixture;

constexpr const char* path = "2026/03/18/10-00-00";

class PeopleCommandTest : public SessionToolFixture {
 protected:
  fs::path metadataFile() const { return data() / path / "metadata.json"; }

  // metadata.json of the session holding a stored context with these participants.
  // A list built as Json{x} is [x] with GCC but a copy of x with clang: pass Json::array({…}).
  void storeContext(const std::optional<std::string>& accountEmail, Json participants = Json::array(),
                    int revision = 1) const {
    ASSERT_TRUE(participants.is_array()) << participants.dump();
    Json context{
        {"title", ""}, {"participants", participants}, {"sources", Json::array()}, {"revision", revision}};
    if (accountEmail) context["accountEmail"] = *accountEmail;
    testing::writeFile(metadataFile(),
                       platform::JsonFile::pretty(Json{{"meetingContext", context}, {"other", 7}}));
  }

  static Json participant(const char* name, const char* email, const char* affiliation) {
    Json entry{{"affiliation", affiliation}, {"source", "manual"}};
    if (name) entry["name"] = name;
    if (email) entry["email"] = email;
    return entry;
  }

  Json storedContext() const { return readJson(metadataFile())["meetingContext"]; }

  static Json people(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "people");
    arguments.push_back("--json");
    return runJson(arguments);
  }
};

TEST_F(PeopleCommandTest, ListingASessionWithoutPeople) {
  session(path);
  const auto text = runTool({"people", "list"});
  EXPECT_EQ(text.exitStatus, 0);
  EXPECT_EQ(text.standardOutput,
            "No people attached to this session.\n"
            "Add one with: murmelvane people add 2026/03/18/10-00-00 \"Name <email>\"\n");
  EXPECT_EQ(people({"list", path}), (Json{{"participants", Json::array()}, {"path", path}, {"revision", 0}}));
  EXPECT_FALSE(fs::exists(metadataFile())) << "listing creates nothing";

  testing::writeFile(metadataFile(), R"({"recordedAt": "2026-03-18T10:00:00Z"})");
  EXPECT_EQ(people({"list", path})["revision"], 0);
}

TEST_F(PeopleCommandTest, ListingALegacyCalendarEventRewritesNothing) {
  session(path);
  const std::string metadata = R"({"calendarEvent": {"title": "Planning", "accountEmail": "me@acme.com",
      "eventId": "e1", "attendees": ["Ann Lee <ann@acme.com>", "bob@other.org"]}})";
  testing::writeFile(metadataFile(), metadata);
  const auto text = runTool({"people", "list", path});
  EXPECT_EQ(text.standardOutput,
            "Planning\n"
            "  Ann Lee <ann@acme.com>  internal \u00b7 calendar\n"
            "  bob@other.org  external \u00b7 calendar\n"
            "context revision 1\n");
  EXPECT_EQ(readFile(metadataFile()), metadata);
}

TEST_F(PeopleCommandTest, AffiliationOfAnAddedPerson) {
  session(path);
  struct Case {
    std::optional<std::string> account;
    std::vector<std::string> words;
    const char* display;
    const char* affiliation;
  };
  const std::vector<Case> cases = {
      {"me@acme.com", {"Carl", "Berg"}, "Carl Berg", "unknown"},
      {"me@acme.com", {"carl@acme.com"}, "carl@acme.com", "internal"},
      {"me@acme.com", {"carl@other.org"}, "carl@other.org", "external"},
      {"me@gmail.com", {"carl@gmail.com"}, "carl@gmail.com", "external"},
      {"me@acme.com", {"carl@other.org", "--internal"}, "carl@other.org", "internal"},
      {"me@acme.com", {"Dana Lee <dana@acme.com>", "--external"}, "Dana Lee <dana@acme.com>", "external"},
      {"me@acme.com", {"Eve <Eve@Acme.com> (guest)"}, "Eve <Eve@Acme.com>", "internal"},
  };
  for (const auto& c : cases) {
    storeContext(c.account);
    std::vector<std::string> arguments{"add", path};
    arguments.insert(arguments.end(), c.words.begin(), c.words.end());
    const Json result = people(arguments);
    EXPECT_EQ(result["added"], c.display);
    EXPECT_EQ(result["changed"], true);
    EXPECT_EQ(result["revision"], 2);
    EXPECT_EQ(result["participants"],
              (Json{{{"display", c.display}, {"affiliation", c.affiliation}, {"source", "manual"}}}))
        << c.display;
    EXPECT_EQ(readJson(metadataFile())["other"], 7) << "the keys the group does not use are kept";
  }
}

TEST_F(PeopleCommandTest, AddingTheSamePersonTwiceChangesNothing) {
  session(path);
  const Json first = people({"add", path, "Ann <ann@acme.com>"});
  EXPECT_EQ(first["changed"], true);
  EXPECT_EQ(first["revision"], 1);
  EXPECT_EQ(first["title"], "");
  const Json stored = readJson(metadataFile());
  EXPECT_EQ(stored.size(), 1u) << "a new file holds only the context: " << stored.dump();
  const std::string bytes = readFile(metadataFile());

  const auto again = runTool({"people", "add", path, "Ann", "<ann@acme.com>"});
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_EQ(again.standardOutput,
            "Added Ann <ann@acme.com>\n"
            "  Ann <ann@acme.com>  unknown \u00b7 manual\n"
            "context revision 1\n");
  EXPECT_EQ(readFile(metadataFile()), bytes) << "not rewritten";
  EXPECT_EQ(people({"add", path, "ann@acme.com"})["changed"], false) << "nothing new about the same address";

  const Json external = people({"add", path, "ann@acme.com", "--external"});
  EXPECT_EQ(external["changed"], true);
  EXPECT_EQ(external["revision"], 2);
  EXPECT_EQ(external["participants"][0]["affiliation"], "external");
}

TEST_F(PeopleCommandTest, MergingIntoTheSamePerson) {
  session(path);
  storeContext("me@acme.com", Json::array({participant("Ann Lee", "ann@acme.com", "internal")}), 4);

  Json result = people({"add", path, "ann lee"});
  EXPECT_EQ(result["changed"], true);
  EXPECT_EQ(result["revision"], 5);
  EXPECT_EQ(
      result["participants"],
      (Json{{{"display", "ann lee <ann@acme.com>"}, {"affiliation", "internal"}, {"source", "manual"}}}));
  // The stored form, as both compilers must write it: lists of objects.
  const Json stored = storedContext();
  EXPECT_EQ(stored["participants"], Json::array({participant("ann lee", "ann@acme.com", "internal")}))
      << stored.dump();
  ASSERT_TRUE(stored["sources"].is_array()) << stored.dump();
  ASSERT_EQ(stored["sources"].size(), 1u) << stored.dump();
  EXPECT_EQ(stored["sources"][0]["kind"], "manual");
  EXPECT_EQ(stored["accountEmail"], "me@acme.com");

  result = people({"add", path, "Ann Lee <ann.lee@acme.com>"});
  EXPECT_EQ(result["participants"].size(), 2u) << "e-mails are compared before names";

  result = people({"add", path, "ANN@ACME.COM"});
  EXPECT_EQ(result["changed"], true);
  EXPECT_EQ(result["participants"][0]["display"], "ann lee <ANN@ACME.COM>");
  EXPECT_EQ(result["revision"], 7);
}

TEST_F(PeopleCommandTest, RemovingAndAddingBack) {
  session(path);
  storeContext("me@acme.com", Json::array({participant("Ann Lee", "ann@acme.com", "internal"),
                                           participant("Bob", "bob@other.org", "external"),
                                           participant("Cy", nullptr, "unknown")}));
  const auto text = runTool({"people", "remove", path, "ANN@acme.com"});
  EXPECT_EQ(text.exitStatus, 0);
  EXPECT_EQ(text.standardOutput,
            "Removed Ann Lee <ann@acme.com>\n"
            "  Bob <bob@other.org>  external \u00b7 manual\n"
            "  Cy  unknown \u00b7 manual\n"
            "context revision 2\n");
  EXPECT_EQ(storedContext()["excluded"], Json{"ann@acme.com"});

  EXPECT_EQ(people({"remove", path, "bob", "<BOB@other.org>"})["removed"], "Bob <bob@other.org>");
  const Json last = people({"remove", path, "cy"});
  EXPECT_EQ(last["removed"], "Cy");
  EXPECT_EQ(last["participants"], Json::array());
  EXPECT_EQ(last["revision"], 4);
  EXPECT_EQ(runTool({"people", "list", path}).standardOutput,
            "No people attached to this session.\n"
            "Add one with: murmelvane people add 2026/03/18/10-00-00 \"Name <email>\"\n");

  const Json back = people({"add", path, "ann@acme.com"});
  EXPECT_EQ(back["participants"].size(), 1u);
  EXPECT_EQ(back["participants"][0]["affiliation"], "internal");
  EXPECT_EQ(storedContext()["excluded"], (Json{"bob@other.org", "cy"}))
      << "adding lifts that person's exclusion";
}

TEST_F(PeopleCommandTest, TheAccountAddressIsAdoptedFromARecentSession) {
  session(path);
  session(
      "work/2026/03/19/09-00-00",
      {{"recording.wav", "x"},
       {"metadata.json",
        R"({"meetingContext": {"title": "", "accountEmail": "me@acme.com", "participants": [], "sources": []}})"}});
  storeContext(std::nullopt, Json::array({participant(nullptr, "old@acme.com", "unknown")}));

  const Json result = people({"add", path, "new@acme.com"});
  EXPECT_EQ(result["changed"], true);
  EXPECT_EQ(result["participants"],
            (Json{{{"display", "old@acme.com"}, {"affiliation", "internal"}, {"source", "manual"}},
                  {{"display", "new@acme.com"}, {"affiliation", "internal"}, {"source", "manual"}}}));
  EXPECT_EQ(storedContext()["accountEmail"], "me@acme.com");

  // Adoption alone is a change worth storing.
  storeContext(std::nullopt, Json::array({participant(nullptr, "old@acme.com", "unknown")}), 3);
  const Json adopted = people({"add", path, "old@acme.com"});
  EXPECT_EQ(adopted["changed"], true);
  EXPECT_EQ(adopted["revision"], 4);
}

TEST_F(PeopleCommandTest, FailuresAreReportedInTheChosenForm) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // No session at all yet.
  EXPECT_EQ(runTool({"people", "list", "--json"}).standardOutput,
            platform::JsonFile::pretty(Json{{"error", "Session not found: latest"}}) + "\n");

  session(path);
  session("2026/03/18/11-00-00");
  testing::writeFile(data() / "2026/03/18/11-00-00/metadata.json",
                     R"({"meetingContext": {"title": "T", "participants": [], "sources": []}})");
  const std::vector<Case> cases = {
      {{"add", path, "Ann", "--internal", "--external"}, "Pass either --internal or --external, not both."},
      {{"add", "2026/03/18/12-00-00", "Ann"}, "Session not found: 2026/03/18/12-00-00"},
      {{"add", path, "   "}, "Could not read a person from \"   \"."},
      {{"add", path, "<>"}, "Could not read a person from \"<>\"."},
      {{"remove", path, "Ann"}, "This session has no people attached."},
      {{"remove", "2026/03/18/11-00-00", "Ann"}, "No participant matching \"Ann\"."},
  };
  for (const auto& c : cases) {
    auto arguments = c.arguments;
    arguments.insert(arguments.begin(), "people");
    const auto text = runTool(arguments);
    EXPECT_EQ(text.exitStatus, 1);
    EXPECT_EQ(text.standardOutput, "");
    EXPECT_EQ(text.standardError, "Error: " + c.message + "\n");

    arguments.push_back("--json");
    const auto json = runTool(arguments);
    EXPECT_EQ(json.exitStatus, 1);
    EXPECT_EQ(platform::JsonFile::parse(json.standardOutput), (Json{{"error", c.message}}))
        << json.standardOutput;
  }
  EXPECT_FALSE(fs::exists(metadataFile())) << "no failure writes";

  storeContext(std::nullopt, Json::array({participant("Ann Lee", "ann@acme.com", "unknown")}));
  const std::string bytes = readFile(metadataFile());
  for (const char* partial : {"Ann", "Ann Lee<ann@acme.com>", "acme.com"}) {
    const auto result = runTool({"people", "remove", path, partial});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, std::string("Error: No participant matching \"") + partial + "\".\n");
  }
  EXPECT_EQ(readFile(metadataFile()), bytes);
  EXPECT_EQ(people({"remove", path, "ann lee <ANN@acme.com>"})["removed"], "Ann Lee <ann@acme.com>");
}

TEST_F(PeopleCommandTest, MetadataThatCannotBeReadIsNeverReplaced) {
  session(path);
  for (const char* contents : {"{\"recordedAt\": \"2026-03-18T10:00:00Z\", broken", "[1, 2]"}) {
    testing::writeFile(metadataFile(), contents);
    for (const char* command : {"add", "remove"}) {
      const auto result = runTool({"people", command, path, "Ann", "--json"});
      EXPECT_EQ(result.exitStatus, 1);
      const Json answer = platform::JsonFile::parse(result.standardOutput);
      EXPECT_TRUE(answer["error"].get<std::string>().starts_with(
          "The session metadata could not be read, so it was left unchanged: "))
          << result.standardOutput;
      EXPECT_EQ(readFile(metadataFile()), contents);
    }
    EXPECT_EQ(runTool({"people", "list", path}).exitStatus, 0) << "listing reads it as having no people";
  }
}

TEST_F(PeopleCommandTest, ATitledSessionGetsATitledMetadataFile) {
  const std::string titled = "2026/03/18/10-00-00 - Weekly sync";
  const fs::path folder = session(titled);
  EXPECT_EQ(people({"add", titled, "Ann"})["path"], titled);
  EXPECT_TRUE(fs::exists(folder / "2026-03-18_10-00_weekly-sync.metadata.json"));
  EXPECT_FALSE(fs::exists(folder / "metadata.json"));
}

TEST_F(PeopleCommandTest, LatestAndFolders) {
  session(path);
  session("work/2026/03/17/09-00-00");
  EXPECT_EQ(people({"list"})["path"], path);
  EXPECT_EQ(people({"list", "--folder", "work"})["path"], "work/2026/03/17/09-00-00");
  EXPECT_EQ(people({"add", "latest", "Ann", "--category", "work"})["path"], "work/2026/03/17/09-00-00");
  EXPECT_EQ(people({"list", path, "--folder", "work"})["path"], path) << "the folder only matters for latest";
}

TEST_F(PeopleCommandTest, ConcurrentRunsKeepEveryChange) {
  session(path);
  constexpr int processes = 6;
  std::vector<int> statuses(processes, -1);
  std::vector<std::thread> threads;
  for (int index = 0; index < processes; ++index) {
    threads.emplace_back([&, index] {
      statuses[index] =
          runTool({"people", "add", path, "Person" + std::to_string(index), "--json"}).exitStatus;
    });
  }
  for (auto& thread : threads) thread.join();
  for (const int status : statuses) EXPECT_EQ(status, 0);
  const Json result = people({"list", path});
  EXPECT_EQ(result["participants"].size(), static_cast<std::size_t>(processes)) << result.dump();
  EXPECT_EQ(result["revision"], processes) << "each stored change raised the revision once";
}

TEST_F(PeopleCommandTest, TheGroupShowsItsHelp) {
  const auto help = runTool({"people"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(help.standardOutput.starts_with(
      "OVERVIEW: Attach people to a session, with or without a Calendar event\n\n"
      "A recording does not need a Calendar event to have participants. Attach\n"))
      << help.standardOutput;
  EXPECT_NE(help.standardOutput.find("\nSUBCOMMANDS:\n  list  "), std::string::npos) << help.standardOutput;

  const auto addHelp = runTool({"people", "add", "--help"});
  EXPECT_NE(addHelp.standardOutput.find("\"Name <email>\", a bare email, or just a name"), std::string::npos)
      << addHelp.standardOutput;
  EXPECT_EQ(addHelp.standardOutput.find("A recording does not need"), std::string::npos) << "no discussion";

  const auto missing = runTool({"people", "add", "latest"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_TRUE(missing.standardError.starts_with("Error: ")) << missing.standardError;
}

}  // namespace
}  // namespace murmelvane::cli
