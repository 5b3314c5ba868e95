// The rule for making the data folder for a recording: a folder recorded into before that is missing
// now is never made again, what is there or was never used is, and the memory of the folders used
// stays small and survives a damaged preferences file.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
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

constexpr const char* systemDiskLine = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
constexpr const char* recordingsDiskLine =
    "40 22 8:17 / /mnt/recordings rw,relatime shared:30 - ext4 /dev/sdb1 rw\n";
constexpr const char* listedDisks =
    "# <file system> <mount point> <type> <options> <dump> <pass>\n"
    "UUID=aaaa /               ext4 errors=remount-ro 0 1\n"
    "UUID=bbbb /mnt/recordings ext4 defaults,nofail   0 2\n"
    "UUID=cccc /media/back\\040up ext4 noauto,user    0 2\n"
    "/swapfile none swap sw 0 0\n";
constexpr std::uint64_t systemDisk = 0xa;
constexpr std::uint64_t recordingsDisk = 0xb;

// The disk's own mount point as the data folder: what tells it from the empty folder its disk leaves
// on the system disk, with and without a place remembered, and the changes that are no disk gone.
TEST(DataDirectoryUseDiskTest, AFolderFoundAboveItsDisksMountPointIsAway) {
  using Place = DataDirectoryUse::Place;
  const std::string bothMounted = std::string(systemDiskLine) + recordingsDiskLine;
  const struct {
    const char* what;
    std::string mountInfo;
    fs::path folder;
    std::optional<Place> used;
    std::uint64_t idNow;
    bool away;
  } cases[] = {
      {"its disk mounted", bothMounted, "/mnt/recordings", Place{"/mnt/recordings", recordingsDisk},
       recordingsDisk, false},
      {"its disk unmounted", systemDiskLine, "/mnt/recordings", Place{"/mnt/recordings", recordingsDisk},
       systemDisk, true},
      {"a folder of it left on the system disk", systemDiskLine, "/mnt/recordings/Murmelvane",
       Place{"/mnt/recordings", recordingsDisk}, systemDisk, true},
      {"the disk's id unknown", systemDiskLine, "/mnt/recordings", Place{"/mnt/recordings", std::nullopt},
       systemDisk, true},
      {"the same file system mounted higher", systemDiskLine, "/mnt/recordings",
       Place{"/mnt/recordings", recordingsDisk}, recordingsDisk, false},
      {"a link to it leading elsewhere now", systemDiskLine, "/home/ada/Recordings",
       Place{"/mnt/recordings", recordingsDisk}, systemDisk, false},
      {"its home given a disk of its own",
       std::string(systemDiskLine) + "41 22 8:33 / /home rw - ext4 /dev/sdc1 rw\n", "/home/ada/Murmelvane",
       Place{"/", systemDisk}, 0xc, false},
      {"nothing remembered, the listed disk unmounted", systemDiskLine, "/mnt/recordings", std::nullopt,
       systemDisk, true},
      {"nothing remembered, under the listed disk unmounted", systemDiskLine, "/mnt/recordings/Murmelvane",
       std::nullopt, systemDisk, true},
      {"nothing remembered, the listed disk mounted", bothMounted, "/mnt/recordings/Murmelvane", std::nullopt,
       recordingsDisk, false},
      {"nothing remembered, the listed disk mounted elsewhere",
       std::string(systemDiskLine) + "42 22 8:17 / /media/ada/DISK rw - ext4 /dev/sdb1 rw\n",
       "/mnt/recordings", std::nullopt, systemDisk, true},
      {"nothing remembered, a disk waiting to be mounted on first use",
       std::string(systemDiskLine) + "43 22 0:50 / /mnt/recordings rw - autofs systemd-1 rw\n",
       "/mnt/recordings", std::nullopt, 0x32, false},
      {"nothing remembered, a listed mount point with a space", systemDiskLine, "/media/back up/Murmelvane",
       std::nullopt, systemDisk, true},
      {"nothing remembered, a folder beside the listed mount point", systemDiskLine, "/mnt/recordings2",
       std::nullopt, systemDisk, false},
      {"nothing remembered, on the system disk", systemDiskLine, "/home/ada/Murmelvane", std::nullopt,
       systemDisk, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto mounts = platform::Mounts::parse(c.mountInfo, listedDisks);
    const auto* holding = mounts.holding(c.folder);
    ASSERT_NE(holding, nullptr);
    EXPECT_EQ(DataDirectoryUse::isAwayFromItsDisk(c.folder, c.used, Place{holding->mountPoint, c.idNow}, mounts),
              c.away);
  }
}

class DataDirectoryUseTablesTest : public DataDirectoryUseTest {
 protected:
  platform::Mounts::Files tables(const fs::path& listedMountPoint) {
    platform::Mounts::Files files{home_.path() / "mountinfo", home_.path() / "fstab"};
    std::ofstream(files.mountInfo) << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    std::ofstream(files.table) << "UUID=bbbb " << listedMountPoint.string() << " ext4 defaults,nofail 0 2\n";
    return files;
  }
};

// Read from the tables themselves: a folder at or under a listed mount point that is not mounted is
// never used nor made, and a folder an older version remembered by its date alone keeps working and
// learns its place.
TEST_F(DataDirectoryUseTablesTest, AListedDiskNotMountedIsRefusedAndAnOlderMemoryIsRead) {
  const fs::path mountPoint = home_.path() / "mnt" / "recordings";
  fs::create_directories(mountPoint);
  const auto files = tables(mountPoint);
  for (const fs::path& folder : {mountPoint, mountPoint / "Murmelvane"}) {
    SCOPED_TRACE(folder);
    try {
      DataDirectoryUse::prepare(DataDirectoryUse::Purpose::recording, folder, shared_, files);
      ADD_FAILURE() << "the empty mount point was used";
    } catch (const Error& error) {
      EXPECT_TRUE(DataDirectoryUse::isMissing(error)) << error.description();
      EXPECT_EQ(error.description(), DataDirectoryUse::missing(folder).description());
    }
    EXPECT_FALSE(DataDirectoryUse::wasUsed(folder, shared_));
  }
  EXPECT_TRUE(fs::is_empty(mountPoint)) << "nothing made under the mount point";

  const fs::path elsewhere = home_.path() / "Data";
  fs::create_directories(elsewhere);
  shared_.setJson(DataDirectoryUse::preferenceKey, Json{{elsewhere.string(), "2025-03-01T09:00:00.000Z"}});
  DataDirectoryUse::prepare(DataDirectoryUse::Purpose::import, elsewhere, shared_, files);
  const auto entry = shared_.dictionaryValue(DataDirectoryUse::preferenceKey)->at(elsewhere.string());
  EXPECT_EQ(entry.at("firstUsed"), "2025-03-01T09:00:00.000Z");
  const auto place = DataDirectoryUse::usedPlace(elsewhere, shared_);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->mountPoint, "/");
  EXPECT_EQ(place->filesystemId, platform::Mounts::filesystemId(elsewhere));
}

}  // namespace
}  // namespace murmelvane
