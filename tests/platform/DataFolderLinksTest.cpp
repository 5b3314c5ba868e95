// Links planted between the data folder and a session's files: which ones lead a writer out of the
// data folder, and a new recording's folder never made through one.
#include "platform/DataFolderLinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dates.h"
#include "platform/audio/NewSessionFolder.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;

// Every path below `folder`, links listed as links and never entered.
std::vector<std::string> treeOf(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(fs::relative(it->path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

class DataFolderLinksTest : public ::testing::Test {
 protected:
  DataFolderLinksTest() {
    fs::create_directories(data_ / "2026/03/18/10-00-00");
    fs::create_directories(outside_ / "day/10-00-00");
    fs::create_directories(outside_ / "session");
  }

  void link(const fs::path& at, const fs::path& target) const {
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
  }

  testing::TemporaryHome home_;
  fs::path data_ = home_.path() / "data";
  fs::path outside_ = home_.path() / "elsewhere";
};

TEST_F(DataFolderLinksTest, OnlyALinkThatLeadsOutOfTheDataFolderIsFound) {
  link(data_ / "2026/03/19", outside_ / "day");
  link(data_ / "2026/03/18/11-00-00", outside_ / "session");
  link(data_ / "2026/03/18/12-00-00", "10-00-00");                       // a neighbour inside the data folder
  link(data_ / "2026/03/18/13-00-00", "../../../../elsewhere/session");  // relative, still out
  link(data_ / "2026/03/18/14-00-00", outside_ / "missing");             // leads nowhere
  link(data_ / "2026/03/18/15-00-00", data_ / "2026/03/18/15-00-00");    // a loop
  link(data_ / "client-work", outside_);
  link(home_.path() / "data-link", data_);

  struct Case {
    const char* name;
    fs::path folder;
    fs::path data;
    std::optional<fs::path> found;
  };
  const std::vector<Case> cases = {
      {"a real session folder", data_ / "2026/03/18/10-00-00", data_, std::nullopt},
      {"a session inside a day folder that is a link out", data_ / "2026/03/19/10-00-00", data_,
       data_ / "2026/03/19"},
      {"the day folder itself", data_ / "2026/03/19", data_, data_ / "2026/03/19"},
      {"a session folder that is a link out", data_ / "2026/03/18/11-00-00", data_,
       data_ / "2026/03/18/11-00-00"},
      {"a link to a neighbour in the data folder", data_ / "2026/03/18/12-00-00", data_, std::nullopt},
      {"a relative link out", data_ / "2026/03/18/13-00-00", data_, data_ / "2026/03/18/13-00-00"},
      {"a link that leads nowhere", data_ / "2026/03/18/14-00-00", data_, data_ / "2026/03/18/14-00-00"},
      {"a link to itself", data_ / "2026/03/18/15-00-00", data_, data_ / "2026/03/18/15-00-00"},
      {"a recording folder that is a link out", data_ / "client-work/day/10-00-00", data_,
       data_ / "client-work"},
      {"a recording folder taken as the root: the rule starts below it", data_ / "client-work/day/10-00-00",
       data_ / "client-work", std::nullopt},
      {"folders not made yet", data_ / "2027/01/01/09-00-00", data_, std::nullopt},
      {"a data folder that is itself a link", home_.path() / "data-link/2026/03/18/10-00-00",
       home_.path() / "data-link", std::nullopt},
      {"the same link reached through a linked data folder", home_.path() / "data-link/2026/03/19/10-00-00",
       home_.path() / "data-link", home_.path() / "data-link/2026/03/19"},
      {"a folder the user named outside the data folder", outside_ / "session", data_, std::nullopt},
      {"the data folder itself", data_, data_, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DataFolderLinks::linkLeadingOut(c.folder, c.data), c.found);
    if (c.found) {
      try {
        DataFolderLinks::refuseLinkLeadingOut(c.folder, c.data);
        ADD_FAILURE() << "not refused";
      } catch (const DataFolderLinkError& refused) {
        EXPECT_EQ(refused.code(), ELOOP);
        EXPECT_NE(refused.description().find("“" + c.found->string() + "” is a link"), std::string::npos)
            << refused.description();
        EXPECT_NE(refused.description().find("outside the data folder “" + c.data.string() + "”"),
                  std::string::npos)
            << refused.description();
      }
    } else {
      EXPECT_NO_THROW(DataFolderLinks::refuseLinkLeadingOut(c.folder, c.data));
    }
  }
}

// The date folders were made with a plain "make what is missing", which walks through a link: a
// day folder planted as one received the whole recording.
TEST_F(DataFolderLinksTest, ANewSessionFolderIsNeverMadeThroughALinkOut) {
  const TimePoint date = *Dates::parseISO8601("2026-03-19T10:00:00Z");
  const fs::path day =
      fs::path(Dates::format(date, "yyyy")) / Dates::format(date, "MM") / Dates::format(date, "dd");

  const auto before = treeOf(outside_);
  for (const fs::path& planted : {day, day.parent_path(), day.parent_path().parent_path()}) {
    SCOPED_TRACE(planted.string());
    fs::remove_all(data_ / planted.begin()->string());
    link(data_ / planted, outside_ / "day");
    EXPECT_THROW(NewSessionFolder::create(data_, date), DataFolderLinkError);
    EXPECT_EQ(treeOf(outside_), before) << "nothing is made where the link leads";
  }

  // A recording folder planted as a link: refused when the data folder is known.
  fs::remove_all(data_);
  link(data_ / "client-work", outside_ / "day");
  EXPECT_THROW(NewSessionFolder::create(data_ / "client-work", date, data_), DataFolderLinkError);
  EXPECT_EQ(treeOf(outside_), before);

  // Real folders, and a data folder that is itself a link, keep working.
  fs::remove_all(data_);
  fs::create_directories(outside_ / "real-data");
  link(data_, outside_ / "real-data");
  const fs::path made = NewSessionFolder::create(data_, date);
  EXPECT_EQ(made, data_ / day / Dates::format(date, "HH-mm-ss"));
  EXPECT_TRUE(fs::is_directory(outside_ / "real-data" / day / Dates::format(date, "HH-mm-ss")));
}

}  // namespace
}  // namespace murmelvane::platform
