// The info command run as the built tool over fixture data directories: the labelled lines, the
// JSON object with the whole metadata, "latest" within a folder and the lookup failures.
// label: integration
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/SessionToolFixture.h"
#include "platform/Json.h"
#include "support/ToolRun.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testsupport::SessionToolFixture;

class InfoCommandTest : public SessionToolFixture {
 protected:
  InfoCommandTest() {
    settings(Json{{"categories", Json::array({{{"slug", "work"}, {"name", "Client Work"}}})}});
  }
};

// A key pasted where it does not belong (a tag) is printed nowhere while the tool holds it: what
// the tool prints passes through the process's known secrets, whatever line carries them.
TEST_F(InfoCommandTest, AKeyTheToolHoldsIsNeverPrinted) {
  const std::string key = "AIzaPastedAsATag-0123456789";
  session("2026/03/18/10-14-43", {{"recording.m4a", "a"}, {"tags.txt", ("sales\n" + key + "\n").c_str()}});
  testing::ToolOptions options;
  options.environment["GEMINI_API_KEY"] = key;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"info", "2026/03/18/10-14-43"},
        std::vector<std::string>{"info", "2026/03/18/10-14-43", "--json"}}) {
    const auto result = testing::runTool(arguments, options);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput.find(key), std::string::npos) << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("[redacted]"), std::string::npos) << result.standardOutput;
  }
}

TEST_F(InfoCommandTest, LabelledLinesForAFullSession) {
  const std::string metadata =
      R"({"durationSeconds": "125", "processingMode": "local", "recordedAt": "2026-03-18T10:14:43+01:00", "x": [1]})";
  const fs::path folder =
      session("work/2026/03/18/10-14-43", {{"recording.m4a", std::string(157287, 'a').c_str()},
                                           {"transcript.md", "t"},
                                           {"tags.txt", "sales\nq1\n"},
                                           {"metadata.json", metadata.c_str()}});
  const auto text = runTool({"info", "work/2026/03/18/10-14-43"});
  ASSERT_EQ(text.exitStatus, 0) << text.standardError;
  EXPECT_EQ(text.standardOutput,
            "Session: work/2026/03/18/10-14-43\n"
            "Path:    " +
                folder.string() +
                "\n"
                "Folder: Client Work (work)\n"
                "Audio:   recording.m4a (154 kB)\n"
                "Duration: 2m 5s\n"
                "Mode:    local\n"
                "Recorded: 2026-03-18T10:14:43+01:00\n"
                "Recap:      no\n"
                "Transcript: yes\n"
                "Tags:    sales, q1\n");

  const Json object = runJson({"info", "work/2026/03/18/10-14-43", "--json"});
  EXPECT_EQ(object, (Json{{"path", "work/2026/03/18/10-14-43"},
                          {"fullPath", folder.string()},
                          {"category", "work"},
                          {"folderName", "Client Work"},
                          {"audioFile", "recording.m4a"},
                          {"audioSizeMB", 0.2},
                          {"hasRecap", false},
                          {"hasSummary", false},
                          {"hasTranscript", true},
                          {"tags", {"sales", "q1"}},
                          {"durationSeconds", 125},
                          {"metadata", platform::JsonFile::parse(metadata)}}));
}

TEST_F(InfoCommandTest, MainFolderSessionWithAnEmptyMetadataObject) {
  const fs::path folder = session("2026/03/18/09-00-00", {{"recording.wav", ""}, {"metadata.json", "{}"}});
  const auto text = runTool({"info", "2026/03/18/09-00-00"});
  EXPECT_EQ(text.standardOutput,
            "Session: 2026/03/18/09-00-00\n"
            "Path:    " +
                folder.string() +
                "\n"
                "Folder: Main Folder\n"
                "Audio:   recording.wav (0 kB)\n"
                "Recap:      no\n"
                "Transcript: no\n");
  const Json object = runJson({"info", "2026/03/18/09-00-00", "--json"});
  EXPECT_EQ(object["category"], "");
  EXPECT_EQ(object["folderName"], "Main Folder");
  EXPECT_EQ(object["metadata"], Json::object());
  EXPECT_FALSE(object.contains("durationSeconds"));
}

TEST_F(InfoCommandTest, LatestWithinAFolder) {
  session("2026/03/18/09-00-00");
  session("work/2026/03/17/09-00-00");
  session("work/2026/03/17/15-00-00");
  EXPECT_EQ(runJson({"info", "latest", "--json"})["path"], "2026/03/18/09-00-00");
  EXPECT_EQ(runJson({"info", "latest", "--folder", "work", "--json"})["path"], "work/2026/03/17/15-00-00");
  EXPECT_EQ(runJson({"info", "latest", "--category", "legacy", "--json"})["path"], "2026/03/18/09-00-00");
  // The folder only matters for "latest".
  EXPECT_EQ(runJson({"info", "2026/03/18/09-00-00", "--folder", "work", "--json"})["path"],
            "2026/03/18/09-00-00");
}

TEST_F(InfoCommandTest, LookupFailuresArePlainTextWithStatusOne) {
  session("2026/03/18/09-00-00");
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"info", "latest", "--folder", "empty"}, "No sessions found\n"},
      {{"info", "Latest"}, "Session not found: Latest\n"},
      {{"info", "2026/03/18/10-00-00"}, "Session not found: 2026/03/18/10-00-00\n"},
  };
  for (const auto& c : cases) {
    for (const bool json : {false, true}) {
      auto arguments = c.arguments;
      if (json) arguments.push_back("--json");
      const auto result = runTool(arguments);
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.standardOutput, c.line);
      EXPECT_EQ(result.standardError, "");
    }
  }
}

TEST_F(InfoCommandTest, AbsolutePathsAreTakenAsTheyAre) {
  const fs::path inside = session("2026/03/18/09-00-00", {{"recap.md", "r"}});
  EXPECT_EQ(runJson({"info", inside.string(), "--json"})["path"], "2026/03/18/09-00-00");

  const fs::path missing = home_.path() / "elsewhere/work/2026/03/18/08-00-00";
  const auto text = runTool({"info", missing.string()});
  ASSERT_EQ(text.exitStatus, 0);
  // The folder fields are read from the path as typed: its first component names the folder.
  const std::string first = missing.relative_path().begin()->string();
  const std::string folderLine = text.standardOutput.substr(0, text.standardOutput.find("Recap:"));
  EXPECT_TRUE(folderLine.starts_with("Session: " + missing.string() + "\nPath:    " + missing.string() +
                                     "\nFolder: "))
      << text.standardOutput;
  EXPECT_TRUE(folderLine.ends_with(" (" + first + ")\n")) << text.standardOutput;
  EXPECT_TRUE(text.standardOutput.ends_with("\nRecap:      no\nTranscript: no\n")) << text.standardOutput;
  const Json object = runJson({"info", missing.string(), "--json"});
  EXPECT_EQ(object["audioFile"], "");
  EXPECT_EQ(object["hasRecap"], false);
  EXPECT_FALSE(object.contains("metadata"));
  EXPECT_FALSE(fs::exists(missing)) << "info only reads";
}

}  // namespace
}  // namespace murmelvane::cli
