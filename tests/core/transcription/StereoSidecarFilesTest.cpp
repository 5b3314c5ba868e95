// Where a session keeps its two-channel sidecar, and its removal once the session is done with it.
#include "core/transcription/StereoSidecarFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/TempDir.h"
#include "support/TestAudio.h"

namespace murmelvane {
namespace {

namespace fs = std::filesystem;

TEST(StereoSidecarFilesTest, OnlySessionsDoneWithTheirSidecarLoseIt) {
  platform::TempDir folder;
  const fs::path root = folder.path();
  const auto session = [&](const std::string& name, bool hasWav, bool complete) {
    const fs::path path = root / "2026" / name;
    fs::create_directories(path / ".channels");
    testing::writeWav(path / ".channels" / "channels.wav", testing::silence(0.1), 16000, 2);
    if (hasWav) testing::writeWav(path / "meeting.wav", testing::silence(0.1), 16000);
    if (complete) std::ofstream(path / ".processing-complete.json") << "{}";
    return path;
  };
  const fs::path done = session("done", false, true);
  const fs::path waiting = session("waiting", false, false);
  const fs::path stillWav = session("still-wav", true, true);
  const fs::path kept = session("kept", false, true);
  EXPECT_EQ(StereoSidecarFiles::path(done), done / ".channels" / "channels.wav");

  EXPECT_EQ(StereoSidecarFiles::removeLeftovers(root, {kept.lexically_normal().string()}), 1);
  EXPECT_FALSE(fs::exists(StereoSidecarFiles::path(done)));
  EXPECT_TRUE(fs::exists(StereoSidecarFiles::path(waiting)));
  EXPECT_TRUE(fs::exists(StereoSidecarFiles::path(stillWav)));
  EXPECT_TRUE(fs::exists(StereoSidecarFiles::path(kept)));

  StereoSidecarFiles::remove(waiting);
  EXPECT_FALSE(fs::exists(StereoSidecarFiles::path(waiting)));
  StereoSidecarFiles::remove(waiting);  // gone already: no error
  EXPECT_EQ(StereoSidecarFiles::removeLeftovers(root / "missing", {}), 0);
}

}  // namespace
}  // namespace murmelvane
