// Recording start dates read back from session-folder paths.
#include "core/session/SessionFolderTimestamp.h"

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

using platform::Dates;

// Seconds since 1970 of 2025-03-14 09:05:30 UTC.
constexpr long long march14 = 1741943130;

std::optional<long long> epoch(const std::filesystem::path& path, std::string_view zone) {
  const auto date = SessionFolderTimestamp::date(path, zone);
  if (!date) return std::nullopt;
  return static_cast<long long>(Dates::secondsSince1970(*date));
}

TEST(SessionFolderTimestampTest, ReadsTheFolderAsWallClockTimeInTheZone) {
  struct Case {
    const char* path;
    const char* zone;
    std::optional<long long> expected;
  };
  const std::string data = "/home/ana/Murmelvane-App";
  const std::vector<Case> cases = {
      {"/home/ana/Murmelvane-App/2025/03/14/09-05-30", "UTC", march14},
      {"/home/ana/Murmelvane-App/2025/03/14/09-05-30", "Europe/Madrid", march14 - 3600},
      {"/home/ana/Murmelvane-App/2025/03/14/09-05-30", "America/New_York", march14 + 4 * 3600},
      {"/home/ana/Murmelvane-App/2025/03/14/09-05", "UTC", march14 - 30},
      {"/home/ana/Murmelvane-App/2025/03/14/09-05 Weekly sync", "UTC", march14 - 30},
      {"/home/ana/Murmelvane-App/2025/03/14/09-05-30 - Weekly sync", "UTC", march14},
      {"/home/ana/Murmelvane-App/2025/03/14/09-05-30-extra", "UTC", march14},
      {"/home/ana/Murmelvane-App/2025/03/14/09-05-Weekly", "UTC", std::nullopt},
      {"/home/ana/Murmelvane-App/2025/03/14/09-05-3", "UTC", march14 - 30},  // too short for seconds
      {"/home/ana/Murmelvane-App/2025/3/14/09-05", "UTC", std::nullopt},
      {"/home/ana/Murmelvane-App/2025/02/30/10-00", "UTC", std::nullopt},
      {"/home/ana/Murmelvane-App/2025/13/01/10-00", "UTC", std::nullopt},
      {"/home/ana/Murmelvane-App/2025/03/14/24-00", "UTC", std::nullopt},
      {"/home/ana/Murmelvane-App/2025/03/14/09-60", "UTC", std::nullopt},
      {"/home/ana/Murmelvane-App/2025/03/14/09-05-60", "UTC", std::nullopt},
      {"/home/ana/Murmelvane-App/2025/03/14/9-05-30", "UTC", std::nullopt},
      {"/home/ana/Murmelvane-App/2025/03/14/09:05:30", "UTC", std::nullopt},
      {"/home/ana/Murmelvane-App/2025/+3/14/09-05", "UTC", std::nullopt},
      {"/home/ana/Murmelvane-App/2024/02/29/23-59-59", "UTC", 1709251199},
      // Wall-clock times skipped when daylight-saving time starts do not exist.
      {"/home/ana/Murmelvane-App/2025/03/30/02-30", "Europe/Madrid", std::nullopt},
      {"/home/ana/Murmelvane-App/2025/03/09/02-30", "America/New_York", std::nullopt},
      {"/home/ana/Murmelvane-App/2025/03/30/02-30", "UTC", 1743301800},
      // The folder may sit at any depth, with a recording folder or files below it.
      {"/2025/03/14/09-05-30", "UTC", march14},
      {"/mnt/a/b/c/d/e/Work/2025/03/14/09-05-30 - Weekly sync/transcript.md", "UTC", march14},
      {"/data/2024/01/02/03-04-05/archive/2025/03/14/09-05-30", "UTC", 1704164645},
      // An invalid stretch nearer the root is skipped and the scan goes on.
      {"/data/2025/02/30/10-00/2025/03/14/09-05-30", "UTC", march14},
      {"/data/2025/03/14/09-05-30/sub/..", "UTC", march14},
      {"/data/2025/03/14/./09-05-30/", "UTC", march14},
      {"/data/2025/03/14", "UTC", std::nullopt},
      {"/2025/03/14", "UTC", std::nullopt},
      {"/", "UTC", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(epoch(c.path, c.zone), c.expected) << c.path << " in " << c.zone;
  }
}

TEST(SessionFolderTimestampTest, AnEmptyZoneMeansTheCurrentOne) {
  const testing::ScopedEnvironment zone("TZ", "Asia/Tokyo");
  EXPECT_EQ(epoch("/data/2025/03/14/09-05-30", ""), march14 - 9 * 3600);
}

TEST(SessionFolderTimestampTest, AmbiguousWallClockTimesStillHaveADate) {
  // 02:30 happens twice when daylight-saving time ends; either instant reads back the same.
  const auto date = SessionFolderTimestamp::date("/data/2025/10/26/02-30", "Europe/Madrid");
  ASSERT_TRUE(date.has_value());
  const auto civil = Dates::civil(*date, "Europe/Madrid");
  EXPECT_EQ(civil.hour, 2);
  EXPECT_EQ(civil.minute, 30);
}

}  // namespace
}  // namespace murmelvane
