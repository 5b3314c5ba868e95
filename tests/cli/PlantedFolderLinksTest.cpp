// The built tool's writers of a session over a day folder or a session folder planted as a link
// out of the data folder: each refuses it, says so, and leaves where the link leads as it was.
// label: integration
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "cli/SessionToolFixture.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using testsupport::SessionToolFixture;

// Every entry below `folder` with what it holds: a file's contents, "<folder>", or a link's target.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = fs::relative(it->path(), folder).string();
    if (it->is_symlink())
      entries[name] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      entries[name] = "<folder>";
    else
      entries[name] = testing::readFile(it->path());
  }
  return entries;
}

std::string utcToday() {
  const std::time_t now = std::time(nullptr);
  std::tm civil{};
  ::gmtime_r(&now, &civil);
  char text[16];
  std::strftime(text, sizeof text, "%Y/%m/%d", &civil);
  return text;
}

class PlantedFolderLinksTest : public SessionToolFixture {
 protected:
  fs::path outside() const { return home_.path() / "elsewhere"; }

  // A session of its own where the link leads: what a writer following the link would change.
  void targetSession() const {
    fs::remove_all(outside());
    const fs::path folder = outside() / "day/10-00-00";
    fs::create_directories(folder);
    testing::writeFile(folder / "recording.wav", "RIFF");
    testing::writeFile(folder / "transcript.md", "Budget words");
    testing::writeFile(folder / "recap.md", "# Their own recap\n");
    testing::writeFile(folder / "tags.txt", "theirs\n");
  }

  void plant(const fs::path& link, const fs::path& target) const {
    fs::remove_all(data() / "2026");
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
  }

  // Both outputs, a JSON text's escaped "/" read as written.
  static std::string said(const platform::ProcessResult& result) {
    std::string text = result.standardOutput + result.standardError;
    for (auto at = text.find("\\/"); at != std::string::npos; at = text.find("\\/", at)) text.erase(at, 1);
    return text;
  }
};

TEST_F(PlantedFolderLinksTest, WritersOfASessionRefuseALinkOutOfTheDataFolder) {
  const std::string argument = "2026/03/19/10-00-00";
  struct Planted {
    const char* name;
    fs::path link;
    fs::path target;
  };
  const std::vector<Planted> planted = {
      {"a day folder", data() / "2026/03/19", outside() / "day"},
      {"a session folder", data() / argument, outside() / "day/10-00-00"},
  };
  const std::vector<std::vector<std::string>> writers = {
      {"tag", argument, "--add", "planted"},
      {"tag", argument, "--remove", "theirs", "--json"},
      {"recap", argument, "--text", "Planted recap"},
      {"recap", argument, "--text", "Planted recap", "--json"},
      {"rename", argument, "--apply"},
      {"rename", argument, "--apply", "--json"},
      {"people", "add", argument, "Ada Lovelace"},
      {"transcribe", argument},
      {"transcribe", "latest", "--json"},
      {"export", argument},
      {"export", "latest", "--format", "docx", "--json"},
      {"drive", "upload", argument},
      {"drive", "reprocess", "latest", "--json"},
      {"calendar", "link", argument, "--event-id", "planted-event"},
      {"calendar", "unlink", "latest", "--json"},
  };
  testing::ScopedEnvironment noKey("GEMINI_API_KEY", std::nullopt);
  for (const Planted& p : planted) {
    targetSession();
    plant(p.link, p.target);
    const auto before = contentsOf(outside());
    for (const auto& arguments : writers) {
      std::string command;
      for (const auto& argument : arguments) command += " " + argument;
      SCOPED_TRACE(std::string(p.name) + ":" + command);
      const auto result = runTool(arguments);
      EXPECT_EQ(result.exitStatus, 1) << said(result);
      const std::string refusal = "The folder “" + p.link.string() + "” is a link to “" + p.target.string() +
                                  "”, which leads outside the data folder “" + data().string() +
                                  "”, so nothing is written there.";
      EXPECT_NE(said(result).find(refusal), std::string::npos) << said(result);
      EXPECT_EQ(contentsOf(outside()), before) << "nothing changed where the link leads";
      EXPECT_TRUE(fs::is_symlink(p.link)) << "the link itself stays";
    }
  }

  // The plain refusal as the tag command gives it, the tool's usual error line.
  targetSession();
  plant(data() / "2026/03/19", outside() / "day");
  const auto tagged = runTool({"tag", argument, "--add", "planted"});
  EXPECT_EQ(tagged.standardOutput, "");
  EXPECT_EQ(tagged.standardError, "Error: The folder “" + (data() / "2026/03/19").string() +
                                      "” is a link to “" + (outside() / "day").string() +
                                      "”, which leads outside the data folder “" + data().string() +
                                      "”, so nothing is written there.\n");
}

// A session folder the user names by a path outside the data folder is the user's own: it is
// written as given, the link rule concerns only what the data folder leads to.
TEST_F(PlantedFolderLinksTest, ASessionGivenByAPathOutsideTheDataFolderIsWritten) {
  targetSession();
  const fs::path folder = outside() / "day/10-00-00";
  const auto exported = runTool({"export", folder.string()});
  EXPECT_EQ(exported.exitStatus, 0) << said(exported);
  EXPECT_TRUE(fs::is_regular_file(folder / "recap.pdf")) << said(exported);
}

// A new session (a recording, an import) is never made inside a day folder that leads out.
TEST_F(PlantedFolderLinksTest, NoNewSessionIsMadeThroughADayFolderThatLeadsOut) {
  targetSession();
  const fs::path source = toneWav(home_.path() / "tone.wav", 1.0);
  struct Case {
    const char* name;
    std::string day;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"record",
       utcToday(),
       {"record", "--duration", "1s", "--no-system-audio", "--no-local-remote-diarization"}},
      {"import", "2026/03/19", {"import", source.string(), "--recorded-at", "2026-03-19 10:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data());
    fs::create_directories(data());
    const fs::path link = data() / c.day;
    fs::create_directories(link.parent_path());
    fs::create_symlink(outside() / "day", link);
    const auto before = contentsOf(outside());
    const auto result = runTool(c.arguments);
    EXPECT_EQ(result.exitStatus, 1) << said(result);
    EXPECT_NE(result.standardError.find("The folder “" + link.string() + "” is a link to “"),
              std::string::npos)
        << said(result);
    EXPECT_EQ(contentsOf(outside()), before) << "no session was made where the link leads";
    EXPECT_TRUE(fs::exists(source)) << "the imported file stays where it was";
  }
}

// Links that stay inside the data folder lead nowhere new: a session folder that names another,
// and a data folder that is itself a link, are written as before.
TEST_F(PlantedFolderLinksTest, LinksInsideTheDataFolderStillWork) {
  const fs::path real = session("2026/03/18/10-00-00");
  fs::create_directories(data() / "2026/03/19");
  fs::create_symlink("../18/10-00-00", data() / "2026/03/19/10-00-00");
  const auto tagged = runTool({"tag", "2026/03/19/10-00-00", "--add", "inside"});
  EXPECT_EQ(tagged.exitStatus, 0) << said(tagged);
  EXPECT_EQ(testing::readFile(real / "tags.txt"), "inside");

  fs::create_symlink(data(), home_.path() / "data-link");
  home_.writeFile(
      ".config/murmelvane-app/settings.json",
      platform::JsonFile::pretty(platform::Json{{"dataDirectory", (home_.path() / "data-link").string()}}));
  const auto saved = runTool({"recap", "2026/03/18/10-00-00", "--text", "Kept"});
  EXPECT_EQ(saved.exitStatus, 0) << said(saved);
  EXPECT_NE(testing::readFile(real / "recap.md").find("Kept"), std::string::npos);
}

}  // namespace
}  // namespace murmelvane::cli
