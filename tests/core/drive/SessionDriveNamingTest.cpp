// Drive file names of session files: stamp, title slug, suffix.
#include "core/drive/SessionDriveNaming.h"

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

using platform::Json;

Json withCalendarTitle(const Json& title) {
  return Json{{"calendarEvent", {{"title", title}}}};
}

struct NameCase {
  const char* name;
  std::string folder;
  std::string localFile;
  std::string suffix;
  std::optional<Json> metadata;
  const char* zone;
  std::string expected;
};

TEST(SessionDriveNamingTest, UploadNames) {
  const std::string data = "/home/ana/Murmelvane-App";
  const std::vector<NameCase> cases = {
      {"folder with a title", data + "/2025/03/14/09-05-30 - Weekly Sync", "transcript.md", "transcript.md",
       std::nullopt, "UTC", "2025-03-14_09-05_weekly-sync.transcript.md"},
      {"calendar title when the folder has none", data + "/2025/03/14/09-05-30", "recap.md", "recap",
       withCalendarTitle("Q3 Planning & Review: Ünïcode"), "UTC",
       "2025-03-14_09-05_q3-planning-and-review-unicode.recap"},
      {"the folder title wins over the calendar title", data + "/2025/03/14/09-05-30 - Weekly Sync",
       "metadata.json", "metadata.json", withCalendarTitle("Board meeting"), "UTC",
       "2025-03-14_09-05_weekly-sync.metadata.json"},
      {"a blank folder title gives way to the calendar title", data + "/2025/03/14/09-05-30 -  ",
       "transcript.md", "transcript.md", withCalendarTitle("  Board meeting "), "UTC",
       "2025-03-14_09-05_board-meeting.transcript.md"},
      {"no title at all", data + "/2025/03/14/09-05-30", "transcript.md", "transcript.md", std::nullopt,
       "UTC", "2025-03-14_09-05_sin-titulo.transcript.md"},
      {"a blank or non-text calendar title", data + "/2025/03/14/09-05-30", "transcript.md", "transcript.md",
       withCalendarTitle("   "), "UTC", "2025-03-14_09-05_sin-titulo.transcript.md"},
      {"a calendar title that is not text", data + "/2025/03/14/09-05-30", "transcript.md", "transcript.md",
       withCalendarTitle(42), "UTC", "2025-03-14_09-05_sin-titulo.transcript.md"},
      {"a calendar event that is not an object", data + "/2025/03/14/09-05-30", "transcript.md",
       "transcript.md", Json{{"calendarEvent", "Board meeting"}}, "UTC",
       "2025-03-14_09-05_sin-titulo.transcript.md"},
      {"a title of another script", data + "/2025/03/14/09-05-30 - 定例会議", "transcript.md",
       "transcript.md", std::nullopt, "UTC", "2025-03-14_09-05_sin-titulo.transcript.md"},
      {"a Cyrillic calendar title", data + "/2025/03/14/09-05-30", "transcript.md", "transcript.md",
       withCalendarTitle("Встреча команды"), "UTC", "2025-03-14_09-05_sin-titulo.transcript.md"},
      {"a file that already carries a Drive name keeps its stem", data + "/2025/06/01/10-00 - Other",
       "2025-03-14_09-05_weekly-sync.transcript.md", "transcript.md", std::nullopt, "UTC",
       "2025-03-14_09-05_weekly-sync.transcript.md"},
      {"the stem is kept with any suffix", "/elsewhere/folder", "2025-03-14_09-05_weekly-sync.recording.m4a",
       "m4a", std::nullopt, "UTC", "2025-03-14_09-05_weekly-sync.m4a"},
      {"a stamp-shaped name without a dot is not a stem", data + "/2025/06/01/10-00-00",
       "2025-03-14_09-05_weekly", "md", std::nullopt, "UTC", "2025-06-01_10-00_sin-titulo.md"},
      {"the folder stamp copies the digits as they stand", data + "/2025/13/45/99-99 - Odd", "transcript.md",
       "transcript.md", std::nullopt, "UTC", "2025-13-45_99-99_odd.transcript.md"},
      {"the folder stamp wins over recordedAt", data + "/2025/03/14/09-05-30", "transcript.md",
       "transcript.md", Json{{"recordedAt", "2024-01-01T00:00:00Z"}}, "UTC",
       "2025-03-14_09-05_sin-titulo.transcript.md"},
      {"recordedAt with fractional seconds, written in the zone", "/elsewhere/folder", "transcript.md",
       "transcript.md", Json{{"recordedAt", "2025-03-14T08:05:30.250Z"}}, "Europe/Madrid",
       "2025-03-14_09-05_sin-titulo.transcript.md"},
      {"recordedAt without fractional seconds and with an offset", "/elsewhere/folder", "transcript.md",
       "transcript.md", Json{{"recordedAt", "2025-03-14T23:05:30+01:00"}}, "UTC",
       "2025-03-14_22-05_sin-titulo.transcript.md"},
      {"recordedAt crossing midnight in the zone", "/elsewhere/folder", "transcript.md", "transcript.md",
       Json{{"recordedAt", "2025-03-14T23:30:00Z"}}, "Asia/Tokyo",
       "2025-03-15_08-30_sin-titulo.transcript.md"},
      {"recordedAt that does not parse: no date", "/elsewhere/folder", "transcript.md", "transcript.md",
       Json{{"recordedAt", "yesterday"}, {"calendarEvent", {{"title", "Weekly"}}}}, "UTC",
       "weekly.transcript.md"},
      {"recordedAt that is not text: no date", "/elsewhere/folder", "transcript.md", "transcript.md",
       Json{{"recordedAt", 1741943130}}, "UTC", "sin-titulo.transcript.md"},
      {"a folder title needs the time shape", "/elsewhere/Weekly - Sync", "transcript.md", "transcript.md",
       std::nullopt, "UTC", "sin-titulo.transcript.md"},
      {"too few components for a stamp", "/2025/03/14", "transcript.md", "transcript.md", std::nullopt, "UTC",
       "sin-titulo.transcript.md"},
      {"the stamp needs the last four components", data + "/2025/03/14/09-05-30/transcripts", "transcript.md",
       "transcript.md", std::nullopt, "UTC", "sin-titulo.transcript.md"},
      {"the folder is standardised first", data + "/2025/03/14/09-05-30 - Weekly Sync/sub/..",
       "transcript.md", "transcript.md", std::nullopt, "UTC", "2025-03-14_09-05_weekly-sync.transcript.md"},
      {"a trailing slash", data + "/2025/03/14/09-05 - Weekly Sync/", "recording.m4a", "recording.m4a",
       std::nullopt, "UTC", "2025-03-14_09-05_weekly-sync.recording.m4a"},
      {"metadata that is not an object", data + "/2025/03/14/09-05-30", "transcript.md", "transcript.md",
       Json::array({1, 2}), "UTC", "2025-03-14_09-05_sin-titulo.transcript.md"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SessionDriveNaming::uploadName(c.suffix, c.localFile, c.folder, c.metadata, c.zone), c.expected)
        << c.name;
    EXPECT_EQ(SessionDriveNaming::prefix(c.localFile, c.folder, c.metadata, c.zone) + "." + c.suffix,
              c.expected)
        << c.name;
  }
}

TEST(SessionDriveNamingTest, RecordedAtIsWrittenInTheCurrentZoneWhenNoneIsGiven) {
  const testing::ScopedEnvironment zone("TZ", "America/New_York");
  EXPECT_EQ(SessionDriveNaming::prefix("transcript.md", "/elsewhere/folder",
                                       Json{{"recordedAt", "2025-03-14T13:05:30Z"}}, ""),
            "2025-03-14_09-05_sin-titulo");
}

TEST(SessionDriveNamingTest, Slugs) {
  struct Case {
    std::string text;
    int maxLength;
    std::string expected;
  };
  const std::string longTitle =
      "Quarterly business review with the regional sales leadership team and the product marketing "
      "group for EMEA";  // 109 characters
  const std::vector<Case> cases = {
      {"Weekly Sync", 90, "weekly-sync"},
      {"Q3 Planning & Review: Ünïcode", 90, "q3-planning-and-review-unicode"},
      {"R&D", 90, "r-and-d"},
      {"  --Ärger!!  über   Straße__ ", 90, "arger-uber-strasse"},
      {"José & Zoë’s 1:1", 90, "jose-and-zoe-s-1-1"},
      {"定例会議", 90, "sin-titulo"},
      {"Встреча", 90, "sin-titulo"},
      {"!!! ---", 90, "sin-titulo"},
      {"", 90, "sin-titulo"},
      {longTitle, 90,
       "quarterly-business-review-with-the-regional-sales-leadership-team-and-the-product-marketin"},
      // The 91st character is a hyphen: cutting at 90 leaves one at the end, which goes.
      {std::string(89, 'a') + " bcd", 90, std::string(89, 'a')},
      {"abc def", 4, "abc"},
      {"abc def", 3, "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SessionDriveNaming::slug(c.text, c.maxLength), c.expected) << c.text;
  }
}

TEST(SessionDriveNamingTest, ALongTitleIsCutToNinetySlugCharacters) {
  const std::string title(120, 'x');
  const auto name =
      SessionDriveNaming::prefix("transcript.md", "/data/2025/03/14/09-05 - " + title, std::nullopt, "UTC");
  EXPECT_EQ(name, "2025-03-14_09-05_" + std::string(90, 'x'));
  EXPECT_EQ(SessionDriveNaming::untitledSlug, "sin-titulo");
}

}  // namespace
}  // namespace murmelvane
