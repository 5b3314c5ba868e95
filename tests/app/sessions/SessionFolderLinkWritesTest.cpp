// The application's writers of an existing session (its title and rename, its people, its tags, its
// recap's regeneration) over a session folder planted as a link out of the data folder: each refuses
// it, says so, and leaves where the link leads as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/people/SessionPeopleService.h"
#include "app/sessions/SessionTitle.h"
#include "core/session/SessionTags.h"
#include "platform/DataFolderLinks.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;

// Every file below a folder and what it holds.
std::map<std::string, std::string> linkWritesTree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    files[name] = entry.is_regular_file() ? testing::readFile(entry.path()) : std::string("<folder>");
  }
  return files;
}

class SessionFolderLinkWritesTest : public ::testing::Test {
 protected:
  SessionFolderLinkWritesTest() {
    home_.writeFile(".config/murmelvane-app/settings.json", Json{{"dataDirectory", data().string()}}.dump());
    fs::create_directories(link().parent_path());
    testing::writeFile(outside() / "metadata.json",
                       R"({"recordedAt": "2025-03-04T10:00:00Z", "meetingContext": {"title": "Standup",
                           "revision": 1, "participants": [{"name": "Ana", "affiliation": "internal", "source": "manual"}]}})");
    testing::writeFile(outside() / "transcript.md", "T");
    testing::writeFile(outside() / "tags.txt", "planning\n");
    fs::create_symlink(outside(), link());
  }

  fs::path data() const { return home_.path() / "data"; }
  fs::path outside() const { return home_.path() / "elsewhere" / "standup"; }
  fs::path link() const { return data() / "2025/03/04/10-00 - Standup"; }
  std::string refusal() const {
    return "The folder “" + link().string() + "” is a link to “" + outside().string() +
           "”, which leads outside the data folder “" + data().string() + "”, so nothing is written there.";
  }
  // A tool that would write a recap into the folder it is given.
  fs::path recapTool() const {
    const fs::path tool = home_.writeFile(
        "tools/murmelvane",
        "#!/bin/sh\nif [ \"$2\" = --help ]; then echo 'USAGE: murmelvane recap --if-stale'; exit 0; fi\n"
        "echo written > \"$2/recap.md\"\necho '{\"regenerated\": true}'\n");
    ::chmod(tool.c_str(), 0755);
    return tool;
  }

  testing::TemporaryHome home_;
};

TEST_F(SessionFolderLinkWritesTest, EveryWriterRefusesTheLinkAndSaysSo) {
  const auto recordedAt = *platform::Dates::parseISO8601("2025-03-04T10:00:00Z");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> write;
  };
  const std::vector<Case> cases = {
      {"storing the title the Recaps page renames to",
       [](const fs::path& folder) { SessionTitle::setUserTitle("Weekly sync", folder); }},
      {"adding a person",
       [](const fs::path& folder) {
         SessionPeopleService::addPerson("Bo <bo@example.com>", std::nullopt, folder, std::nullopt);
       }},
      {"removing a person",
       [](const fs::path& folder) { SessionPeopleService::removePerson("Ana", folder); }},
      {"saving the tags",
       [](const fs::path& folder) {
         SessionTags::edit(folder, [](std::vector<std::string>& tags) {
           tags.push_back("secret");
           return true;
         });
       }},
      {"regenerating the recap",
       [this](const fs::path& folder) {
         SessionPeopleService::regenerateRecap(folder, std::nullopt, {recapTool()}, std::chrono::seconds(30));
       }},
  };
  const auto before = linkWritesTree(outside());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.write(link());
      ADD_FAILURE() << "written through the link";
    } catch (const platform::DataFolderLinkError& refused) {
      EXPECT_EQ(refused.description(), refusal());
    }
    EXPECT_EQ(linkWritesTree(outside()), before) << "nothing changes where the link leads";
  }

  // The rename itself never throws: the folder keeps its name and its files theirs.
  EXPECT_EQ(SessionTitle::applyTitle("Weekly sync", link(), recordedAt), link());
  EXPECT_TRUE(fs::is_symlink(link()));
  EXPECT_EQ(linkWritesTree(outside()), before);
}

// A link that stays inside the data folder leads nowhere new: the writers follow it as before.
TEST_F(SessionFolderLinkWritesTest, ALinkInsideTheDataFolderIsFollowed) {
  const fs::path inside = data() / "2025/03/05/09-00 - Moved";
  fs::create_directories(inside.parent_path());
  fs::rename(outside(), inside);
  fs::remove(link());
  fs::create_symlink(inside, link());
  SessionTags::edit(link(), [](std::vector<std::string>& tags) {
    tags.push_back("kept");
    return true;
  });
  SessionPeopleService::addPerson("Bo <bo@example.com>", std::nullopt, link(), std::nullopt);
  EXPECT_EQ(testing::readFile(inside / "tags.txt"), "planning\nkept");
  ASSERT_EQ(SessionPeopleService::people(inside).size(), 2u);
}

}  // namespace
}  // namespace murmelvane::app
