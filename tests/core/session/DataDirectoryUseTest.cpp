// The rule for making the data folder for a recording: a folder recorded into before that is missing
// now is never made again, what is there or was never used is, and the memory of the folders used
// stays small and survives a damaged preferences file.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "core/session/DataDirectoryUse.h"
#include "platform/Dates.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

namespace fs = std::filesystem;
using platform::Json;

class DataDirectoryUseTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home_;
  platform::Preferences shared_{platform::Preferences::appDomain, home_.path() / "prefs"};
};

TEST_F(DataDirectoryUseTest, AFolderUsedBeforeThatIsMissingIsNeverMadeAgain) {
  // The first start: the folder is made, private, and remembered.
  const fs::path folder = home_.path() / "media" / "usb" / "Murmelvane";
  DataDirectoryUse::prepareForRecording(folder, shared_);
  ASSERT_TRUE(fs::is_directory(folder));
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(DataDirectoryUse::wasUsed(folder, shared_));
  EXPECT_TRUE(DataDirectoryUse::wasUsed(folder.string() + "/", shared_)) << "one folder, however spelled";

  // Its disk goes away: the mount point is left empty, and nothing is made under it.
  fs::remove_all(home_.path() / "media" / "usb" / "Murmelvane");
  try {
    DataDirectoryUse::prepareForRecording(folder, shared_);
    ADD_FAILURE() << "the missing folder was accepted";
  } catch (const Error& error) {
    EXPECT_TRUE(DataDirectoryUse::isMissing(error));
    EXPECT_EQ(error.description(), "The data folder \u201c" + folder.string() +
                                       "\u201d is missing, so nothing was recorded: its disk may not be "
                                       "connected. Connect the disk and record again, or choose another data "
                                       "folder.");
  }
  EXPECT_TRUE(fs::is_empty(home_.path() / "media" / "usb"));

  // A link left pointing at the folder is the folder missing; back, it is used again.
  const fs::path link = home_.path() / "Recordings";
  fs::create_symlink(folder, link);
  DataDirectoryUse::remember(link, shared_);
  EXPECT_THROW(DataDirectoryUse::prepareForRecording(link, shared_), Error);
  fs::create_directories(folder);
  EXPECT_NO_THROW(DataDirectoryUse::prepareForRecording(link, shared_));
  EXPECT_NO_THROW(DataDirectoryUse::prepareForRecording(folder, shared_));

  // A folder just chosen, never recorded into, is made, whatever else went away.
  fs::remove_all(folder);
  const fs::path chosen = home_.path() / "Chosen";
  DataDirectoryUse::prepareForRecording(chosen, shared_);
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_THROW(DataDirectoryUse::prepareForRecording(folder, shared_), Error);
}

TEST_F(DataDirectoryUseTest, TheOtherProgramsMemoryCountsAndAFolderThatExistsIsRememberedOnce) {
  const fs::path folder = home_.path() / "Data";
  fs::create_directories(folder);
  DataDirectoryUse::prepareForRecording(folder, shared_);
  const auto first = shared_.dictionaryValue(DataDirectoryUse::preferenceKey);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 1u);
  DataDirectoryUse::prepareForRecording(folder, shared_);
  EXPECT_EQ(shared_.dictionaryValue(DataDirectoryUse::preferenceKey), first) << "the first use's date stays";

  // The other program, with its own view of the same file, refuses the folder once it is gone.
  fs::remove(folder);
  platform::Preferences other(platform::Preferences::appDomain, home_.path() / "prefs");
  EXPECT_THROW(DataDirectoryUse::prepareForRecording(folder, other), Error);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(DataDirectoryUseTest, TheMemoryKeepsTheFoldersUsedLast) {
  // Stored in the order of the names, used in another: the dates decide.
  const auto base = *platform::Dates::parseISO8601("2026-01-01T00:00:00Z");
  Json noted = Json::object();
  for (std::size_t i = 0; i < DataDirectoryUse::rememberedLimit; ++i)
    noted["/disk/" + std::to_string(i)] =
        platform::Dates::iso8601(base + std::chrono::hours(i == 0 ? 0 : 100 - static_cast<int>(i)), true);
  noted["/disk/5"] = "not a date";
  shared_.setJson(DataDirectoryUse::preferenceKey, noted);
  DataDirectoryUse::remember("/disk/new", shared_);
  EXPECT_FALSE(DataDirectoryUse::wasUsed("/disk/5", shared_)) << "a value that is no date goes first";
  DataDirectoryUse::remember("/disk/newer", shared_);
  EXPECT_FALSE(DataDirectoryUse::wasUsed("/disk/0", shared_)) << "then the oldest";
  EXPECT_TRUE(DataDirectoryUse::wasUsed("/disk/1", shared_));
  EXPECT_TRUE(DataDirectoryUse::wasUsed("/disk/new", shared_));
  EXPECT_TRUE(DataDirectoryUse::wasUsed("/disk/newer", shared_));
  EXPECT_EQ(shared_.dictionaryValue(DataDirectoryUse::preferenceKey)->size(),
            DataDirectoryUse::rememberedLimit);
}

// Every writer keeps to the one rule, and its refusal says what was not done.
TEST_F(DataDirectoryUseTest, EachWriterIsRefusedInItsOwnWords) {
  using Purpose = DataDirectoryUse::Purpose;
  const struct {
    Purpose purpose;
    std::string outcome;
    std::string again;
  } cases[] = {
      {Purpose::recording, "nothing was recorded", "record again"},
      {Purpose::import, "nothing was imported", "import again"},
      {Purpose::modelDownload, "no Whisper model was downloaded", "download the model again"},
  };
  for (const auto& c : cases) {
    const fs::path folder = home_.path() / c.again / "Murmelvane";
    DataDirectoryUse::prepare(c.purpose, folder, shared_);
    ASSERT_TRUE(fs::is_directory(folder)) << c.again;
    fs::remove_all(home_.path() / c.again);
    for (const Purpose other : {Purpose::recording, Purpose::import, Purpose::modelDownload})
      EXPECT_THROW(DataDirectoryUse::prepare(other, folder, shared_), Error) << "used by any writer is used";
    try {
      DataDirectoryUse::prepare(c.purpose, folder, shared_);
      ADD_FAILURE() << c.again;
    } catch (const Error& error) {
      EXPECT_TRUE(DataDirectoryUse::isMissing(error));
      EXPECT_TRUE(DataDirectoryUse::isMissing(static_cast<const std::exception&>(error)));
      EXPECT_EQ(error.description(), "The data folder \u201c" + folder.string() + "\u201d is missing, so " +
                                         c.outcome +
                                         ": its disk may not be connected. Connect the disk and " + c.again +
                                         ", or choose another data folder.");
    }
    EXPECT_FALSE(fs::exists(home_.path() / c.again));
  }
  EXPECT_FALSE(DataDirectoryUse::isMissing(std::runtime_error("another failure")));
}

TEST_F(DataDirectoryUseTest, ADamagedPreferencesFileStillLetsTheFirstStartRecord) {
  testing::writeFile(shared_.filePath(), "{broken");
  const fs::path folder = home_.path() / "Fresh";
  EXPECT_NO_THROW(DataDirectoryUse::prepareForRecording(folder, shared_));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(testing::readFile(shared_.filePath()), "{broken") << "the damaged file is left as it is";
}

}  // namespace
}  // namespace murmelvane
