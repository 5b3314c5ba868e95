// The preferences' note of the recordings that stopped because of their folder: both causes read
// back as written, an entry of an earlier version (a date alone) reads as a folder that went away,
// unreadable entries are left out, and the note keeps the latest few.
#include <gtest/gtest.h>

#include "core/session/StoppedRecordingFolders.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/TempDir.h"

namespace murmelvane {
namespace {

using Cause = StoppedRecordingFolders::Cause;
using platform::Json;

class StoppedRecordingFoldersTest : public ::testing::Test {
 protected:
  platform::TempDir folder_;
  platform::Preferences preferences_{platform::Preferences::appDomain, folder_.path() / "prefs"};
  const platform::TimePoint at_ = platform::TimePoint{std::chrono::seconds(1'800'000'000)};
};

TEST_F(StoppedRecordingFoldersTest, ReadsBothCausesAndTheEarlierVersionsDatesBack) {
  StoppedRecordingFolders::remember(preferences_, "/media/usb/Recordings/2026/12/14/10-00-00/", at_,
                                    Cause::notWritable);
  StoppedRecordingFolders::remember(preferences_, "/media/usb/Recordings/2026/12/14/11-00-00", at_,
                                    Cause::wentAway);
  // What an earlier version noted, and what nobody can read.
  Json noted = *preferences_.dictionaryValue(StoppedRecordingFolders::preferenceKey);
  EXPECT_TRUE(noted["/media/usb/Recordings/2026/12/14/11-00-00"].is_string()) << noted.dump();
  noted["/old/12-00-00"] = platform::Dates::iso8601(at_, true);
  noted["/bad/one"] = 5;
  noted["/bad/two"] = Json{{"cause", "notWritable"}};
  preferences_.setJson(StoppedRecordingFolders::preferenceKey, noted);

  const auto notes = StoppedRecordingFolders::read(preferences_);
  const StoppedRecordingFolders::Notes expected{
      {"/media/usb/Recordings/2026/12/14/10-00-00", {at_, Cause::notWritable}},
      {"/media/usb/Recordings/2026/12/14/11-00-00", {at_, Cause::wentAway}},
      {"/old/12-00-00", {at_, Cause::wentAway}},
  };
  EXPECT_EQ(notes, expected);
  StoppedRecordingFolders::write(preferences_, {});
  EXPECT_FALSE(preferences_.dictionaryValue(StoppedRecordingFolders::preferenceKey));
}

TEST_F(StoppedRecordingFoldersTest, KeepsTheLatestWithinItsLimit) {
  const auto limit = static_cast<int>(StoppedRecordingFolders::rememberedLimit);
  for (int i = 0; i <= limit; ++i)
    StoppedRecordingFolders::remember(preferences_, "/disk/" + std::to_string(100 + i),
                                      at_ + std::chrono::seconds(i), Cause::wentAway);
  const auto notes = StoppedRecordingFolders::read(preferences_);
  EXPECT_EQ(notes.size(), StoppedRecordingFolders::rememberedLimit);
  EXPECT_FALSE(notes.contains("/disk/100")) << "the oldest goes";
  EXPECT_TRUE(notes.contains("/disk/" + std::to_string(100 + limit)));
}

}  // namespace
}  // namespace murmelvane
