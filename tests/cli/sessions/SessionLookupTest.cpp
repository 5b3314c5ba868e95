// Finding sessions in the data directory: arguments, date trees of the main folder and the recording
// folders, "latest", sessions of a date and the folder a session belongs to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "cli/sessions/SessionDates.h"
#include "cli/sessions/SessionLookup.h"
#include "core/session/RecordingCategory.h"
#include "platform/Dates.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::TemporaryHome;

class SessionLookupTest : public ::testing::Test {
 protected:
  fs::path data() const { return home_.path() / "Documents/Murmelvane-App"; }

  // A folder under the data directory holding the named files.
  fs::path session(const std::string& relative,
                   std::initializer_list<const char*> files = {"recording.wav"}) const {
    const fs::path folder = data() / relative;
    fs::create_directories(folder);
    for (const char* name : files) {
      testing::writeFile(folder / name, "x");
    }
    return folder;
  }

  void recordedAt(const std::string& relative, const std::string& date) const {
    testing::writeFile(data() / relative / "metadata.json", R"({"recordedAt": ")" + date + "\"}");
  }

  void settings(const std::string& json) const {
    home_.writeFile(".config/murmelvane-app/settings.json", json);
  }

  static std::vector<std::string> paths(const std::vector<SessionEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
      result.push_back(entry.path);
    }
    return result;
  }

  TemporaryHome home_;
  ScopedEnvironment zone_{"TZ", "UTC"};
};

using Paths = std::vector<std::string>;

TEST_F(SessionLookupTest, OnlyFoldersWithAudioAreSessions) {
  session("2026/03/18/09-00-00", {"recording.wav"});
  session("2026/03/18/10-00-00", {"transcript.md"});
  session("2026/03/18/11-00-00 - Review", {"2026-03-18_11-00_review.recording.m4a"});
  session("2026/03/18/12-00-00", {"notes - recording.wav.bak"});
  testing::writeFile(data() / "2026/03/18/13-00-00", "a plain file");
  EXPECT_EQ(paths(SessionLookup::sessionsForDate("2026-03-18")),
            (Paths{"2026/03/18/09-00-00", "2026/03/18/11-00-00 - Review"}));
  EXPECT_EQ(paths(SessionLookup::allSessions()),
            (Paths{"2026/03/18/11-00-00 - Review", "2026/03/18/09-00-00"}));
}

TEST_F(SessionLookupTest, ResolvingArguments) {
  session("2026/03/18/10-14-43");
  EXPECT_EQ(SessionLookup::resolveSession("/tmp/x"), fs::path("/tmp/x")) << "absolute paths are not checked";
  EXPECT_EQ(SessionLookup::resolveSession("2026/03/18/10-14-43"), data() / "2026/03/18/10-14-43");
  EXPECT_EQ(SessionLookup::resolveSession("2026/03/18/nothing"), std::nullopt);

  EXPECT_EQ(SessionLookup::relativeSessionPath(data() / "2026/03/18/10-14-43"), "2026/03/18/10-14-43");
  EXPECT_EQ(SessionLookup::relativeSessionPath(data() / "2026/03/18/10-14-43/"), "2026/03/18/10-14-43");
  EXPECT_EQ(SessionLookup::relativeSessionPath(data() / "2026/../2026/03"), "2026/03");
  EXPECT_EQ(SessionLookup::relativeSessionPath(data()), std::nullopt);
  EXPECT_EQ(SessionLookup::relativeSessionPath(data().string() + "-other/2026"), std::nullopt);
  EXPECT_EQ(SessionLookup::relativeSessionPath("/elsewhere/2026/03/18/x"), std::nullopt);
}

TEST_F(SessionLookupTest, WalkingRootsNewestFirstMainFolderFirst) {
  settings(R"({"categories": [{"slug": "client-work"}, {"slug": "empty"}]})");
  session("2025/12/31/23-00-00");
  session("2026/01/02/08-00-00");
  session("2026/01/02/09-00-00");
  session("client-work/2026/03/18/10-14-43 - Weekly sync");
  session("Side Project/2024/05/06/07-08-09");  // discovered: holds a year folder
  session("notes/misc/x/y");                    // no year child: not a folder root
  session(".hidden/2026/01/01/00-00-00");
  EXPECT_EQ(paths(SessionLookup::allSessions()),
            (Paths{"2026/01/02/09-00-00", "2026/01/02/08-00-00", "2025/12/31/23-00-00",
                   "client-work/2026/03/18/10-14-43 - Weekly sync"}))
      << "a discovered folder is searched under its slug, which differs from its name on disk";
  const auto slugs = SessionLookup::allCategorySlugs();
  EXPECT_EQ(slugs, (std::vector<std::string>{"client-work", "empty", "side-project"}));

  EXPECT_EQ(paths(SessionLookup::allSessions("Client Work")),
            (Paths{"client-work/2026/03/18/10-14-43 - Weekly sync"}));
  EXPECT_EQ(paths(SessionLookup::allSessions("legacy")),
            (Paths{"2026/01/02/09-00-00", "2026/01/02/08-00-00", "2025/12/31/23-00-00"}));
  EXPECT_TRUE(SessionLookup::allSessions("unknown").empty());
}

TEST_F(SessionLookupTest, DiscoveredFolderWithTheSameSlugIsSearched) {
  session("side-project/2024/05/06/07-08-09");
  session("notes/readme", {"recording.wav"});
  EXPECT_EQ(paths(SessionLookup::allSessions()), (Paths{"side-project/2024/05/06/07-08-09"}));
  EXPECT_FALSE(SessionLookup::directoryContainsYearChild(data() / "notes"));
  EXPECT_TRUE(SessionLookup::directoryContainsYearChild(data() / "side-project"));
}

TEST_F(SessionLookupTest, LatestBySortDate) {
  settings(R"({"categories": [{"slug": "client-work"}]})");
  EXPECT_EQ(SessionLookup::latestSession(), std::nullopt);

  session("2026/03/18/10-00-00");
  session("client-work/2026/03/18/10-00-00");
  // Equal dates: the main folder's session is listed first and wins.
  EXPECT_EQ(SessionLookup::latestSession()->path, "2026/03/18/10-00-00");
  recordedAt("2026/03/18/10-00-00", "2026-03-18T10:00:00Z");
  recordedAt("client-work/2026/03/18/10-00-00", "2026-03-18T10:00:00+00:00");
  EXPECT_EQ(SessionLookup::latestSession()->path, "2026/03/18/10-00-00");

  // Metadata beats the folder name: an older name recorded later is newer.
  session("2026/03/17/23-00-00");
  recordedAt("2026/03/17/23-00-00", "2026-03-19T08:00:00+01:00");
  EXPECT_EQ(SessionLookup::latestSession()->path, "2026/03/17/23-00-00");
  EXPECT_EQ(SessionLookup::latestSession("client-work")->path, "client-work/2026/03/18/10-00-00");

  // A date with fractional seconds is not accepted, so the path date decides.
  recordedAt("2026/03/17/23-00-00", "2026-03-19T08:00:00.500Z");
  EXPECT_EQ(SessionLookup::latestSession()->path, "2026/03/18/10-00-00");
}

// "latest" reads only the newest date folders; on libraries built to trip that shortcut it must
// still choose what comparing every session's sort date chooses.
TEST_F(SessionLookupTest, LatestReadsNewestFoldersAndAgreesWithTheFullComparison) {
  const auto audioTime = [&](const std::string& relative, const char* iso) {
    const auto when = std::chrono::system_clock::to_time_t(*platform::Dates::parseISO8601(iso));
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (data() / relative / "recording.wav").c_str(), times, 0), 0);
  };
  const struct Library {
    const char* name;
    std::function<void()> build;
    const char* expected;  // with no folder given
  } libraries[] = {
      {"equal dates: the main folder, then the greater name, wins",
       [&] {
         session("2026/03/18/10-00-00");
         session("client-work/2026/03/18/10-00-00");
         session("2026/03/18/10-00-00 - Sync");
         recordedAt("2026/03/18/10-00-00 - Sync", "2026-03-18T10:00:00Z");
         session("2026/03/17/09-00-00");
       },
       "2026/03/18/10-00-00 - Sync"},
      {"equal dates across roots only: the main folder wins although its day folder is older",
       [&] {
         session("client-work/2026/03/18/10-00-00");
         session("2026/03/17/22-00-00");
         recordedAt("2026/03/17/22-00-00", "2026-03-18T10:00:00Z");
       },
       "2026/03/17/22-00-00"},
      {"missing and damaged metadata fall back to the folder name",
       [&] {
         session("2026/03/18/08-00-00");
         recordedAt("2026/03/18/08-00-00", "2026-03-18T23:30:00Z");
         session("2026/03/18/09-00-00");
         testing::writeFile(data() / "2026/03/18/09-00-00/metadata.json", "{not json");
         session("2026/03/18/11-00-00");
         recordedAt("2026/03/18/11-00-00", "2026-03-18T22:00:00.500Z");
         session("2026/03/18/12-00-00");
         testing::writeFile(data() / "2026/03/18/12-00-00/metadata.json", R"({"recordedAt": 5})");
       },
       "2026/03/18/08-00-00"},
      {"a session recorded late in an older day folder",
       [&] {
         session("2026/03/19/07-00-00");
         session("2026/03/18/23-50-00");
         recordedAt("2026/03/18/23-50-00", "2026-03-19T08:00:00+00:00");
         session("2026/02/28/10-00-00");
         session("2025/12/31/23-59-59");
       },
       "2026/03/18/23-50-00"},
      {"renamed folders: a title, a name without time, metadata or only the audio's time",
       [&] {
         session("2026/03/18/10-00-00 - Weekly sync");
         session("2026/03/18/meeting");
         recordedAt("2026/03/18/meeting", "2026-03-18T11:00:00Z");
         session("2026/03/18/imported");
         audioTime("2026/03/18/imported", "2026-03-18T12:00:00Z");
         session("2026/03/18/nothing", {});
       },
       "2026/03/18/imported"},
      {"folders whose names are no dates are always read",
       [&] {
         session("2026/03/18/10-00-00");
         session("2026/3/01/meeting");
         audioTime("2026/3/01/meeting", "2026-03-20T00:00:00Z");
         session("2026/02/xx/09-00-00");
         recordedAt("2026/02/xx/09-00-00", "2026-03-19T00:00:00Z");
         testing::writeFile(data() / "2026/04", "a file where a month would be");
       },
       "2026/3/01/meeting"},
      {"a newer folder without any session leaves the older one",
       [&] {
         fs::create_directories(data() / "2026/12/31");
         session("2026/12/30/10-00-00", {"transcript.md"});
         session("2026/01/05/10-00-00");
         session("client-work/2025/11/05/10-00-00");
       },
       "2026/01/05/10-00-00"},
      {"no dates at all: the first listed session",
       [&] {
         session("2026/03/18/b", {});
         testing::writeFile(data() / "2026/03/18/b/transcript.md", "x");
         session("2026/xx/yy/a");
         audioTime("2026/xx/yy/a", "1970-01-01T00:00:00Z");
         session("2026/xx/yy/c");
         audioTime("2026/xx/yy/c", "1970-01-01T00:00:00Z");
       },
       "2026/xx/yy/c"},
  };
  for (const auto& library : libraries) {
    fs::remove_all(data());
    settings(R"({"categories": [{"slug": "client-work"}]})");
    library.build();
    ASSERT_TRUE(SessionLookup::latestSession()) << library.name;
    EXPECT_EQ(SessionLookup::latestSession()->path, library.expected) << library.name;
    for (const auto& category : std::vector<std::optional<std::string>>{std::nullopt, "client-work", "legacy"}) {
      EXPECT_EQ(SessionLookup::latestSession(category),
                SessionLookup::latestSessionOf(SessionLookup::allSessions(category)))
          << library.name << " in " << category.value_or("every folder");
    }
  }

  // The shortcut itself: a folder two days older than the best date is never opened, so a stored
  // time far outside its own folder (edited by hand) does not make an old session the newest.
  fs::remove_all(data());
  session("2026/03/18/10-00-00");
  session("2026/03/10/10-00-00");
  recordedAt("2026/03/10/10-00-00", "2030-01-01T00:00:00Z");
  EXPECT_EQ(SessionLookup::latestSessionOf(SessionLookup::allSessions())->path, "2026/03/10/10-00-00");
  EXPECT_EQ(SessionLookup::latestSession()->path, "2026/03/18/10-00-00");
}

TEST_F(SessionLookupTest, SortDateFallsBackToPathThenAudioTimeThenDistantPast) {
  const fs::path titled = session("2026/03/18/10-14 - Sync");
  EXPECT_EQ(SessionDates::sessionSortDate(titled, "2026/03/18/10-14 - Sync"),
            platform::Dates::parseISO8601("2026-03-18T10:14:00Z"));

  const fs::path named = session("2026/03/18/meeting");
  struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (named / "recording.wav").c_str(), times, 0), 0);
  EXPECT_EQ(SessionDates::sessionSortDate(named, "2026/03/18/meeting"),
            platform::Dates::fromSecondsSince1970(1700000000));

  const fs::path silent = session("2026/03/18/nothing", {});
  EXPECT_EQ(SessionDates::sessionSortDate(silent, "2026/03/18/nothing"), SessionDates::distantPast());

  testing::writeFile(titled / "metadata.json", "{not json");
  EXPECT_EQ(SessionDates::sessionSortDate(titled, "2026/03/18/10-14 - Sync"),
            platform::Dates::parseISO8601("2026-03-18T10:14:00Z"));
}

TEST_F(SessionLookupTest, DatesOfStoredValuesAndPaths) {
  const struct {
    const char* text;
    const char* expected;  // nullptr: none
  } stored[] = {
      {"2026-03-18T10:14:43Z", "2026-03-18T10:14:43Z"},
      {"2026-03-18T10:14:43+02:00", "2026-03-18T08:14:43Z"},
      {"2026-03-18T10:14:43.123Z", nullptr},
      {"2026-03-18 10:14:43", nullptr},
      {"yesterday", nullptr},
  };
  for (const auto& c : stored) {
    const auto parsed = SessionDates::parseDate(c.text);
    if (c.expected == nullptr) {
      EXPECT_EQ(parsed, std::nullopt) << c.text;
    } else {
      EXPECT_EQ(parsed, platform::Dates::parseISO8601(c.expected)) << c.text;
    }
  }
  const struct {
    const char* path;
    const char* expected;
  } fromPaths[] = {
      {"2026/03/18/10-14-43", "2026-03-18T10:14:43Z"},
      {"client-work/2026/03/18/10-14-43 - Weekly sync", "2026-03-18T10:14:43Z"},
      {"2026/03/18/10-14", "2026-03-18T10:14:00Z"},
      {"2026/03/18/meeting", nullptr},
      {"03/18/10-14-43", nullptr},
      {"x/26/03/18/10-14-43", nullptr},
      {"2026/13/18/10-14-43", nullptr},
  };
  for (const auto& c : fromPaths) {
    const auto parsed = SessionDates::parseDateFromSessionPath(c.path);
    if (c.expected == nullptr) {
      EXPECT_EQ(parsed, std::nullopt) << c.path;
    } else {
      EXPECT_EQ(parsed, platform::Dates::parseISO8601(c.expected)) << c.path;
    }
  }
}

TEST_F(SessionLookupTest, SessionsOfADate) {
  settings(R"({"categories": [{"slug": "client-work"}]})");
  session("2026/03/18/11-00-00");
  session("2026/03/18/09-00-00");
  session("2026/03/19/08-00-00");
  session("2026/04/01/08-00-00");
  session("client-work/2026/03/18/10-00-00");
  recordedAt("2026/03/18/11-00-00", "2026-03-18T07:00:00Z");  // recorded earliest of the day

  const Paths day{"2026/03/18/11-00-00", "2026/03/18/09-00-00", "client-work/2026/03/18/10-00-00"};
  for (const char* argument : {"2026-03-18", "2026/03/18/", " 2026/03/18 \n", "/2026/03/18"}) {
    EXPECT_EQ(paths(SessionLookup::sessionsForDate(argument)), day) << argument;
  }
  EXPECT_EQ(paths(SessionLookup::sessionsForDate("  2026/03  ")),
            (Paths{"2026/03/18/11-00-00", "2026/03/18/09-00-00", "client-work/2026/03/18/10-00-00",
                   "2026/03/19/08-00-00"}));
  EXPECT_EQ(SessionLookup::sessionsForDate("2026").size(), 5u);
  EXPECT_TRUE(SessionLookup::sessionsForDate("2026/3").empty()) << "month pieces are not padded";
  EXPECT_TRUE(SessionLookup::sessionsForDate("26/03/18").empty());
  EXPECT_TRUE(SessionLookup::sessionsForDate("2026/03/18/extra").empty());

  EXPECT_EQ(paths(SessionLookup::sessionsForDate("client-work/2026-03-18")),
            (Paths{"client-work/2026/03/18/10-00-00"}));
  EXPECT_EQ(paths(SessionLookup::sessionsForDate("Client Work/2026/03")),
            (Paths{"client-work/2026/03/18/10-00-00"}));
  EXPECT_EQ(paths(SessionLookup::sessionsForDate("legacy/2026/03/18")),
            (Paths{"2026/03/18/11-00-00", "2026/03/18/09-00-00"}));
  EXPECT_TRUE(SessionLookup::sessionsForDate("client-work/2026/03/19").empty())
      << "a folder-prefixed date searches that folder only, even when it holds no such date";
  EXPECT_EQ(paths(SessionLookup::sessionsForDate("2026-03-18", "client-work")),
            (Paths{"client-work/2026/03/18/10-00-00"}));
  EXPECT_EQ(paths(SessionLookup::sessionsForDate("2026-03-18", "legacy")),
            (Paths{"2026/03/18/11-00-00", "2026/03/18/09-00-00"}));
}

TEST_F(SessionLookupTest, FolderOfAPath) {
  settings(R"({"categories": [{"slug": "client-work", "name": "Clients"}]})");
  EXPECT_EQ(SessionLookup::categoryForSessionPath("2026/03/18/10-14-43"),
            (RecordingCategory{"", "Main Folder", std::nullopt}));
  EXPECT_EQ(SessionLookup::categoryForSessionPath("client-work/2026/03/18/10-14-43"),
            (RecordingCategory{"client-work", "Clients", std::nullopt}));
  EXPECT_EQ(SessionLookup::categoryForSessionPath("/other-thing/x"),
            (RecordingCategory{"other-thing", "Other Thing", std::nullopt}));
  EXPECT_EQ(SessionLookup::categoryForSessionPath("///"), std::nullopt);

  EXPECT_TRUE(SessionLookup::sessionPathMatchesCategory("2026/03/18/10-14-43", "legacy"));
  EXPECT_FALSE(SessionLookup::sessionPathMatchesCategory("client-work/2026/03/18/10-14-43", "legacy"));
  EXPECT_TRUE(SessionLookup::sessionPathMatchesCategory("client-work/2026/03/18/10-14-43", "Client Work"));
  EXPECT_FALSE(SessionLookup::sessionPathMatchesCategory("2026/03/18/10-14-43", "client-work"));
  EXPECT_FALSE(SessionLookup::sessionPathMatchesCategory("", "legacy"));
}

TEST_F(SessionLookupTest, TodayIsAZeroPaddedDatePath) {
  ScopedEnvironment zone("TZ", "Pacific/Kiritimati");
  const auto now = platform::Dates::civil(std::chrono::system_clock::now());
  char expected[32];
  std::snprintf(expected, sizeof expected, "%04d/%02d/%02d", now.year, now.month, now.day);
  EXPECT_EQ(SessionLookup::todayDatePath(), expected);
}

}  // namespace
}  // namespace murmelvane::cli
