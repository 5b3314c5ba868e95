// The rule for a chosen data directory: "~" expanded, only an absolute path of an existing
// directory taken, stored in canonical form (a link resolved); and the write probe, which leaves
// nothing behind and reports why a folder cannot be written.
#include "core/session/DataDirectoryChoice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Error.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

namespace fs = std::filesystem;

std::string reasonFor(const std::string& chosen) {
  try {
    DataDirectoryChoice::resolved(chosen);
  } catch (const Error& error) {
    return error.description();
  }
  return "";
}

TEST(DataDirectoryChoice, OnlyAnExistingAbsoluteDirectoryIsTakenInCanonicalForm) {
  testing::TemporaryHome home;
  const fs::path recordings = home.path() / "Recordings";
  fs::create_directories(recordings / "inner");
  fs::create_directory_symlink(recordings, home.path() / "Linked");
  home.writeFile("notes.txt", "a file");
  const fs::path real = fs::canonical(recordings);

  struct Case {
    std::string chosen;
    fs::path expected;
  } taken[] = {
      {recordings.string(), real},
      {(recordings / "inner" / ".." / ".").string() + "/", real},
      {(home.path() / "Linked").string(), real},
      {"~/Recordings", real},
      {"~", fs::canonical(home.path())},
  };
  for (const auto& c : taken) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(DataDirectoryChoice::resolved(c.chosen), c.expected);
  }

  struct Refused {
    std::string chosen;
    std::string reason;
  } refused[] = {
      {"", "\"\" is not an absolute path"},
      {"Recordings", "\"Recordings\" is not an absolute path"},
      {"~other/Recordings", "\"~other/Recordings\" is not an absolute path"},
      {(home.path() / "Missing").string(), "No such file or directory"},
      {(home.path() / "notes.txt").string(), "Not a directory"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(reasonFor(c.chosen), c.reason);
  }
}

TEST(DataDirectoryChoice, TheProbeLeavesNothingBehindAndTellsWhyAFolderCannotBeWritten) {
  testing::TemporaryHome home;
  const fs::path folder = home.path() / "Chosen";
  fs::create_directories(folder);
  DataDirectoryChoice::probeWritable(folder);
  EXPECT_TRUE(fs::is_empty(folder));

  try {
    DataDirectoryChoice::probeWritable(home.path() / "Missing");
    ADD_FAILURE() << "a missing folder cannot be written";
  } catch (const Error& error) {
    EXPECT_EQ(error.description(), "No such file or directory");
  }
}

}  // namespace
}  // namespace murmelvane
