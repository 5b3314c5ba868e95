// Session folder paths below the data directory: whole components, the data directory itself,
// folders outside it, and links resolved or kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/session/SessionPath.h"
#include "platform/TempDir.h"

namespace murmelvane {
namespace {

namespace fs = std::filesystem;
using Links = SessionPath::Links;

TEST(SessionPath, RelativeToTheDataDirectory) {
  const struct {
    fs::path folder;
    fs::path data;
    std::optional<std::string> relative;
  } cases[] = {
      {"/data/2026/03/18/10-14-43", "/data", "2026/03/18/10-14-43"},
      {"/data/acme/./2026/03/18/10-14-43/", "/data/", "acme/2026/03/18/10-14-43"},
      {"/data/x/../2026//03", "/data", "2026/03"},
      {"/data", "/data", ""},
      {"/data/", "/data", ""},
      {"/data2/2026/03", "/data", std::nullopt},
      {"/srv/2026/03", "/data", std::nullopt},
      {"/", "/data", std::nullopt},
      {"/data/2026", "/", "data/2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SessionPath::relative(c.folder, c.data), c.relative) << c.folder << " in " << c.data;
  }
}

TEST(SessionPath, LinksAreResolvedOnlyWhenAsked) {
  platform::TempDir root;
  const fs::path data = root.path() / "data";
  fs::create_directories(data / "2026/03/18/10-14-43");
  fs::create_directories(root.path() / "elsewhere/10-00-00");
  fs::create_directory_symlink(data / "2026/03/18/10-14-43", root.path() / "shortcut");
  fs::create_directory_symlink(root.path() / "elsewhere", data / "2026/03/19");

  EXPECT_EQ(SessionPath::relative(root.path() / "shortcut", data), std::nullopt);
  EXPECT_EQ(SessionPath::relative(root.path() / "shortcut", data, Links::resolved), "2026/03/18/10-14-43");
  EXPECT_EQ(SessionPath::relative(data / "2026/03/19/10-00-00", data), "2026/03/19/10-00-00");
  EXPECT_EQ(SessionPath::relative(data / "2026/03/19/10-00-00", data, Links::resolved), std::nullopt);
}

TEST(SessionPath, YearsAndPieces) {
  EXPECT_TRUE(SessionPath::isYear("2026"));
  for (const char* notAYear : {"202", "20261", "２０２６", "20a6", ""})
    EXPECT_FALSE(SessionPath::isYear(notAYear));
  EXPECT_EQ(SessionPath::pieces("/acme//2026/03/"), (std::vector<std::string>{"acme", "2026", "03"}));
  EXPECT_TRUE(SessionPath::pieces("///").empty());
}

}  // namespace
}  // namespace murmelvane
