// The tag command run as the built tool: reading and writing the tags file, the output forms,
// the lookup failures, and concurrent edits that must all survive.
// label: integration
#include <gtest/gtest.h>

#include <set>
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

constexpr const char* taggedPath = "2026/03/18/10-00-00";

class TagCommandTest : public SessionToolFixture {
 protected:
  fs::path tags() const { return data() / taggedPath / "tags.txt"; }
  void setTags(const std::string& contents) const { testing::writeFile(tags(), contents); }

  // Runs tag on the session with --json and the given edits; returns (tags, changed).
  std::pair<Json, bool> edit(std::vector<std::string> edits) const {
    std::vector<std::string> arguments{"tag", taggedPath};
    arguments.insert(arguments.end(), edits.begin(), edits.end());
    arguments.push_back("--json");
    const Json result = runJson(arguments);
    EXPECT_EQ(result["path"], taggedPath);
    return {result["tags"], result["changed"].get<bool>()};
  }
};

TEST_F(TagCommandTest, EditingRules) {
  session(taggedPath);
  struct Case {
    const char* name;
    std::string before;
    std::vector<std::string> edits;
    Json tags;
    bool changed;
    std::string after;  // the file afterwards
  };
  const std::vector<Case> cases = {
      {"added tags are lower-cased and trimmed",
       "",
       {"--add", "  Urgent  ", "Sales"},
       {"urgent", "sales"},
       true,
       "urgent\nsales"},
      {"the file's tags keep their case, so Work and work are two",
       "Work\n",
       {"--add", "Work"},
       {"Work", "work"},
       true,
       "Work\nwork"},
      {"removing work leaves the file's Work", "Work\n", {"--remove", "work"}, {"Work"}, false, "Work\n"},
      {"the same value twice is stored once", "", {"--add", "x", "--add", "X"}, {"x"}, true, "x"},
      {"duplicates are read as they are; one remove takes the first",
       "a\na\nb",
       {"--remove", "a"},
       {"a", "b"},
       true,
       "a\nb"},
      {"adds come before removes", "a", {"--remove", "x", "--add", "x"}, {"a"}, true, "a"},
      {"removing the last tag leaves an empty file", "solo\n", {"--remove", "solo"}, Json::array(), true, ""},
      {"blank lines and spaces are dropped on reading",
       "a\n\n  b \t\n",
       {"--add", "c"},
       {"a", "b", "c"},
       true,
       "a\nb\nc"},
      {"a carriage return stays part of its tag",
       "a\r\nb",
       {"--add", "c"},
       {"a\r", "b", "c"},
       true,
       "a\r\nb\nc"},
      {"a remove that matches nothing writes nothing", "a", {"--remove", "zzz"}, {"a"}, false, "a"},
      {"a value that is blank once trimmed names no tag",
       "a",
       {"--add", " \t ", "--remove", ""},
       {"a"},
       false,
       "a"},
  };
  for (const auto& c : cases) {
    setTags(c.before);
    const auto [tags, changed] = edit(c.edits);
    EXPECT_EQ(tags, c.tags) << c.name;
    EXPECT_EQ(changed, c.changed) << c.name;
    EXPECT_EQ(readFile(this->tags()), c.after) << c.name;
  }
}

TEST_F(TagCommandTest, TextForms) {
  session(taggedPath);
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"tag", taggedPath}, std::string("No tags for ") + taggedPath + "\n"},
      {{"tag", taggedPath, "--remove", "a"}, "Tags updated: \n"},
      {{"tag", taggedPath, "--add", "a", "B"}, "Tags updated: a, b\n"},
      {{"tag", taggedPath, "--remove", "nothing"}, "Tags updated: a, b\n"},
      {{"tag", taggedPath}, std::string("Tags for ") + taggedPath + ": a, b\n"},
  };
  for (const auto& c : cases) {
    const auto result = runTool(c.arguments);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, c.output);
  }
}

TEST_F(TagCommandTest, ListingNeverCreatesTheFile) {
  session(taggedPath);
  EXPECT_EQ(runJson({"tag", taggedPath, "--json"}),
            (Json{{"path", taggedPath}, {"tags", Json::array()}, {"changed", false}}));
  EXPECT_FALSE(fs::exists(tags()));
  EXPECT_EQ(edit({"--remove", "x"}).second, false);
  EXPECT_FALSE(fs::exists(tags())) << "nothing changed, nothing written";
}

TEST_F(TagCommandTest, ATitledTagsFileIsTheOneEdited) {
  const std::string titled = "2026/03/18/10-00-00 - Weekly sync";
  const fs::path folder = session(titled);
  EXPECT_EQ(runJson({"tag", titled, "--add", "x", "--json"})["tags"], Json{"x"});
  EXPECT_EQ(readFile(folder / "2026-03-18_10-00_weekly-sync.tags.txt"), "x")
      << "a new file takes the titled name";
  testing::writeFile(folder / "2026-03-18_10-00_weekly-sync.tags.txt", "kept\n");
  EXPECT_EQ(runJson({"tag", titled, "--add", "y", "--json"})["tags"], (Json{"kept", "y"}));
  EXPECT_FALSE(fs::exists(folder / "tags.txt"));
}

TEST_F(TagCommandTest, SessionLookup) {
  session("2026/03/18/09-00-00");
  session("work/2026/03/19/09-00-00");
  EXPECT_EQ(runJson({"tag", "latest", "--json"})["path"], "work/2026/03/19/09-00-00");
  EXPECT_EQ(runJson({"tag", "latest", "--folder", "legacy", "--json"})["path"], "2026/03/18/09-00-00");
  EXPECT_EQ(runJson({"tag", "2026/03/18/09-00-00", "--folder", "work", "--json"})["path"],
            "2026/03/18/09-00-00");

  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"tag", "latest", "--folder", "nothing-here"}, "No sessions found\n"},
      {{"tag", "2026/03/18/11-11-11", "--add", "x"}, "Session not found: 2026/03/18/11-11-11\n"},
  };
  for (const auto& c : cases) {
    for (const bool json : {false, true}) {
      auto arguments = c.arguments;
      if (json) arguments.push_back("--json");
      const auto result = runTool(arguments);
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.standardOutput, c.line);
    }
  }
  EXPECT_FALSE(fs::exists(data() / "2026/03/18/11-11-11"));
}

TEST_F(TagCommandTest, AnAbsolutePathToAMissingFolderListsNothingAndCannotBeWritten) {
  const fs::path missing = home_.path() / "gone/2026/03/18/10-00-00";
  const auto listing = runTool({"tag", missing.string()});
  EXPECT_EQ(listing.exitStatus, 0);
  EXPECT_EQ(listing.standardOutput, "No tags for " + missing.string() + "\n");

  const auto text = runTool({"tag", missing.string(), "--add", "x"});
  EXPECT_EQ(text.exitStatus, 1);
  EXPECT_EQ(text.standardOutput, "");
  EXPECT_TRUE(text.standardError.starts_with("Error: ")) << text.standardError;
  // The same under --json: an error that leaves the command has no JSON form.
  const auto json = runTool({"tag", missing.string(), "--add", "x", "--json"});
  EXPECT_EQ(json.exitStatus, 1);
  EXPECT_EQ(json.standardOutput, "");
  EXPECT_TRUE(json.standardError.starts_with("Error: ")) << json.standardError;
  EXPECT_FALSE(fs::exists(missing)) << "the folder is not created";
}

// A tags file that is not UTF-8 still holds the user's tags: an edit refuses instead of replacing it
// with the new tag alone, and a listing goes on but says why it shows none.
TEST_F(TagCommandTest, ATagsFileThatIsNotUtf8IsNeverOverwritten) {
  session(taggedPath);
  const std::string latin1 = "caf\xE9\nbudget";
  setTags(latin1);
  for (const bool json : {false, true}) {
    std::vector<std::string> arguments{"tag", taggedPath, "--add", "new"};
    if (json) arguments.push_back("--json");
    const auto result = runTool(arguments);
    EXPECT_EQ(result.exitStatus, 1);
    const std::string message = result.standardOutput + result.standardError;
    EXPECT_NE(message.find("not UTF-8"), std::string::npos) << message;
    EXPECT_NE(message.find("left unchanged"), std::string::npos) << message;
    EXPECT_EQ(readFile(tags()), latin1);
  }
  const auto listing = runTool({"tag", taggedPath, "--json"});
  EXPECT_EQ(listing.exitStatus, 0);
  EXPECT_EQ(platform::JsonFile::parse(listing.standardOutput)["tags"], Json::array());
  EXPECT_TRUE(listing.standardError.starts_with("Warning: ")) << listing.standardError;
  EXPECT_EQ(readFile(tags()), latin1);
}

TEST_F(TagCommandTest, ConcurrentEditsAreAllKept) {
  session(taggedPath);
  setTags("start");
  constexpr int processes = 8;
  std::vector<std::thread> threads;
  std::vector<int> statuses(processes, -1);
  for (int index = 0; index < processes; ++index) {
    threads.emplace_back([&, index] {
      statuses[index] = runTool({"tag", taggedPath, "--add", "t" + std::to_string(index), "--json"}).exitStatus;
    });
  }
  for (auto& thread : threads) thread.join();
  for (const int status : statuses) EXPECT_EQ(status, 0);
  const Json final = runJson({"tag", taggedPath, "--json"})["tags"];
  std::set<std::string> found;
  for (const auto& tag : final) found.insert(tag.get<std::string>());
  EXPECT_EQ(found.size(), static_cast<std::size_t>(processes + 1)) << final.dump();
  EXPECT_EQ(final[0], "start");
}

}  // namespace
}  // namespace murmelvane::cli
