// The list command run as the built tool over fixture data directories: date forms, folders, the
// limit, the table and the JSON records.
// label: integration
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/SessionToolFixture.h"
#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane::cli {
namespace {

using platform::Json;
using testsupport::SessionToolFixture;

class ListCommandTest : public SessionToolFixture {
 protected:
  static std::vector<std::string> paths(const Json& list) {
    std::vector<std::string> result;
    for (const auto& record : list) result.push_back(record["path"]);
    return result;
  }
};

using Paths = std::vector<std::string>;

TEST_F(ListCommandTest, DateArgumentForms) {
  session("2026/03/18/10-00-00");
  session("2026/03/19/09-00-00");
  const std::string today = platform::Dates::format(std::chrono::system_clock::now(), "yyyy/MM/dd");
  session(today + "/08-00-00");

  EXPECT_EQ(paths(runJson({"list", "--date", "2026-03", "--json"})),
            (Paths{"2026/03/18/10-00-00", "2026/03/19/09-00-00"}));
  EXPECT_EQ(paths(runJson({"list", "--date", "/2026/03/18 ", "--json"})), (Paths{"2026/03/18/10-00-00"}));
  EXPECT_EQ(paths(runJson({"list", "--date", "2026-03-18", "--json"})), (Paths{"2026/03/18/10-00-00"}));
  EXPECT_EQ(paths(runJson({"list", "--today", "--date", "2026/03/18", "--json"})),
            (Paths{today + "/08-00-00"}));
  EXPECT_EQ(paths(runJson({"list", "--json"})), (Paths{today + "/08-00-00"})) << "today by default";

  const auto text = runTool({"list", "--date", "2026-03"});
  EXPECT_TRUE(text.standardOutput.starts_with("Sessions for 2026/03:\n\n")) << text.standardOutput;
}

// After a folder slug the dashed forms are the same dates; unpadded pieces are looked up as written,
// so they find folders named that way and not the padded ones.
TEST_F(ListCommandTest, FolderLedAndUnpaddedDates) {
  session("2026/03/18/10-00-00");
  session("work/2026/03/18/11-00-00");
  session("work/2026/03/20/12-00-00");
  session("2026/3/7/13-00-00");

  const struct {
    const char* date;
    Paths expected;
  } cases[] = {
      {"work/2026-03-18", {"work/2026/03/18/11-00-00"}},
      {"work/2026-03", {"work/2026/03/18/11-00-00", "work/2026/03/20/12-00-00"}},
      {"legacy/2026-03", {"2026/03/18/10-00-00"}},
      {"legacy/2026-03-18", {"2026/03/18/10-00-00"}},
      {"2026/3", {"2026/3/7/13-00-00"}},
      {"2026/3/7", {"2026/3/7/13-00-00"}},
      {"2026/03/07", {}},
      {"2026/3/18", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths(runJson({"list", "--date", c.date, "--json"})), c.expected) << c.date;
  }
  const auto text = runTool({"list", "--date", "work/2026-03-18"});
  EXPECT_EQ(text.exitStatus, 0) << text.standardError;
  EXPECT_TRUE(text.standardOutput.starts_with("Sessions for work/2026-03-18:\n\n  work/2026/03/18/11-00-00"))
      << text.standardOutput;
}

TEST_F(ListCommandTest, LimitKeepsTheNewestAndSaysSo) {
  for (const char* time : {"09-00-00", "10-00-00", "11-00-00", "12-00-00", "13-00-00"}) {
    session(std::string("2026/03/18/") + time);
  }
  const auto limited = runTool({"list", "--date", "2026/03/18", "--limit", "2"});
  ASSERT_EQ(limited.exitStatus, 0);
  EXPECT_EQ(limited.standardOutput,
            "Sessions for 2026/03/18 (latest 2 of 5):\n\n"
            "  2026/03/18/12-00-00 (1 kB)\n"
            "  2026/03/18/13-00-00 (1 kB)\n"
            "\nTotal: 2 session(s)\nLegend: T=transcript R=recap\n");
  EXPECT_EQ(paths(runJson({"list", "--date", "2026/03/18", "--limit", "2", "--json"})),
            (Paths{"2026/03/18/12-00-00", "2026/03/18/13-00-00"}));

  const auto generous = runTool({"list", "--date", "2026/03/18", "--limit", "10"});
  EXPECT_TRUE(generous.standardOutput.starts_with("Sessions for 2026/03/18 (latest 5 of 5):\n"))
      << generous.standardOutput;
}

TEST_F(ListCommandTest, ALimitBelowOneIsAUsageError) {
  session("2026/03/18/10-00-00");
  for (const char* limit : {"0", "-3"}) {
    for (const bool json : {false, true}) {
      std::vector<std::string> arguments{"list", "--date", "2026/03/18", "--limit", limit};
      if (json) arguments.push_back("--json");
      const auto result = runTool(arguments);
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.standardOutput, "") << "no JSON error object either";
      EXPECT_TRUE(
          result.standardError.starts_with("Error: --limit must be greater than 0\nUsage: murmelvane list"))
          << result.standardError;
    }
  }
}

TEST_F(ListCommandTest, ADateThatNamesNoDayIsAUsageError) {
  session("2026/02/28/10-00-00");
  for (const char* date : {"2026/13/45", "yesterday", "2026/02/30", "2026/00", "2025/02/29", "2026/13",
                           "2026/03/32", "2026/3/0", "work/2026-13", "2026/march", "2026/03/18/10",
                           "sales/yesterday", "26/03/18"}) {
    for (const bool json : {false, true}) {
      std::vector<std::string> arguments{"list", "--date", date};
      if (json) arguments.push_back("--json");
      const auto result = runTool(arguments);
      EXPECT_EQ(result.exitStatus, 1) << date;
      EXPECT_EQ(result.standardOutput, "") << date;
      EXPECT_TRUE(result.standardError.starts_with(std::string("Error: --date: invalid date \"") + date + "\""))
          << result.standardError;
    }
  }
  // Every real day, month and year still lists, leap days, unpadded pieces and folder slugs included.
  for (const char* date : {"2024/02/29", "2026", "2026/02", "2026-02-28", "sales/2026/02/28", "legacy/2026/02",
                           "2026/3/18", "2026/3", "2026/003/07", "work/2026-03-18", "legacy/2026-03"}) {
    EXPECT_EQ(runTool({"list", "--date", date, "--json"}).exitStatus, 0) << date;
  }
}

TEST_F(ListCommandTest, TableLinesAndJsonRecords) {
  settings(Json{{"categories", Json::array({{{"slug", "work"}, {"name", "Work"}}})}});
  session("2026/03/18/09-00-00",
          {{"recording.m4a", std::string(1048576 + 52429, 'x').c_str()},
           {"transcript.md", "t"},
           {"recap.md", "r"},
           {"tags.txt", "Sales\n\n  urgent \n"},
           {"metadata.json", R"({"durationSeconds": 3725, "processingMode": "local"})"}});
  session("2026/03/18/10-00-00", {{"recording.wav", ""}, {"summary.md", "legacy recap"}});
  session("work/2026/03/18/11-00-00",
          {{"recording.wav", "x"}, {"metadata.json", R"({"durationSeconds": "nan"})"}});
  session("2026/03/18/12-00-00", {{"recording.wav", "x"}, {"metadata.json", "{broken"}});

  const auto text = runTool({"list", "--date", "2026/03/18"});
  ASSERT_EQ(text.exitStatus, 0);
  EXPECT_EQ(text.standardOutput,
            "Sessions for 2026/03/18:\n\n"
            "  2026/03/18/09-00-00 (1h 2m, 1.1 MB) [TR] #Sales #urgent\n"
            "  2026/03/18/10-00-00 (0 kB) [R]\n"
            "  work/2026/03/18/11-00-00 (1 kB)\n"
            "  2026/03/18/12-00-00 (1 kB)\n"
            "\nTotal: 4 session(s)\nLegend: T=transcript R=recap\n");

  const Json list = runJson({"list", "--date", "2026/03/18", "--json"});
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], (Json{{"path", "2026/03/18/09-00-00"},
                           {"category", ""},
                           {"audioFile", "recording.m4a"},
                           {"audioSizeMB", 1.1},
                           {"hasRecap", true},
                           {"hasSummary", true},
                           {"hasTranscript", true},
                           {"tags", {"Sales", "urgent"}},
                           {"durationSeconds", 3725},
                           {"processingMode", "local"}}));
  EXPECT_EQ(list[1]["hasRecap"], true);
  EXPECT_EQ(list[1]["hasSummary"], true);
  EXPECT_EQ(list[1]["hasTranscript"], false);
  EXPECT_EQ(list[1]["audioSizeMB"], 0.0);
  EXPECT_FALSE(list[1].contains("durationSeconds"));
  EXPECT_FALSE(list[1].contains("processingMode"));
  EXPECT_EQ(list[2]["category"], "work");
  EXPECT_FALSE(list[2].contains("durationSeconds")) << "a duration that is not a finite number is left out";
  EXPECT_EQ(list[3]["tags"], Json::array());

  EXPECT_EQ(paths(runJson({"list", "--date", "2026/03/18", "--folder", "Work", "--json"})),
            (Paths{"work/2026/03/18/11-00-00"}));
  EXPECT_EQ(paths(runJson({"list", "--date", "work/2026/03/18", "--json"})),
            (Paths{"work/2026/03/18/11-00-00"}));
  EXPECT_EQ(paths(runJson({"list", "--date", "2026/03/18", "--category", "legacy", "--json"})).size(), 3u);
}

TEST_F(ListCommandTest, NothingFoundIsNotAFailure) {
  session("2026/03/18/10-00-00");
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"list", "--date", "2026/03/19"}, "No sessions found for 2026/03/19\n"},
      {{"list", "--date", "2026/03/18", "--folder", "Wörk Stuff"},
       "No sessions found for work-stuff / 2026/03/18\n"},
      {{"list", "--date", "2026/03/19", "--folder", ""}, "No sessions found for 2026/03/19\n"},
  };
  for (const auto& c : cases) {
    const auto text = runTool(c.arguments);
    EXPECT_EQ(text.exitStatus, 0);
    EXPECT_EQ(text.standardOutput, c.line);
    auto json = c.arguments;
    json.push_back("--json");
    EXPECT_EQ(runJson(json), Json::array());
  }
}

}  // namespace
}  // namespace murmelvane::cli
