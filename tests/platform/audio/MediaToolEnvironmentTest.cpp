// What the children we start get of our environment: the media tools (ffmpeg, ffprobe) only the
// search path, home, locale, time zone and temporary folder; desktop programs everything but the
// variables that hold secrets. Checked with stand-ins on PATH that write down what they were given.
// label: integration
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ChildEnvironment.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/audio/AudioContentProbe.h"
#include "platform/audio/AudioFileDuration.h"
#include "platform/audio/M4AConverter.h"
#include "platform/speech/WhisperAudioLoader.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(MediaToolEnvironmentTest, FfmpegAndFfprobeGetNoKeyOrToken) {
  TempDir folder;
  testing::ScriptsOnPath scripts;
  const fs::path dump = folder.path() / "environment.txt";
  // The stand-ins note their environment (the path is in the script: the environment may not carry
  // it) and fail, as a tool that cannot read the file would.
  for (const char* tool : {"ffmpeg", "ffprobe"})
    scripts.add(tool,
                "#!/bin/sh\nenv >> '" + dump.string() + "'\necho ==== >> '" + dump.string() + "'\nexit 1\n");
  testing::ScopedEnvironment key("GEMINI_API_KEY", "gemini-key-in-the-environment");
  testing::ScopedEnvironment token("MY_SERVICE_TOKEN", "token-in-the-environment");
  testing::ScopedEnvironment other("MURMELVANE_UNRELATED", "unrelated");
  testing::ScopedEnvironment language("LC_ALL", "C.UTF-8");
  const fs::path audio = folder.path() / "meeting.m4a";
  testing::writeFile(audio, std::string(8192, 'a'));

  const std::vector<std::pair<std::string, std::function<void()>>> callers = {
      {"M4AConverter::convert",
       [&] { M4AConverter::convert(folder.path() / "x.wav", folder.path() / "x.m4a", false, {}); }},
      {"AudioFileDuration::of", [&] { AudioFileDuration::of(audio); }},
      {"AudioContentProbe::scan", [&] { AudioContentProbe::scan(audio, 1); }},
      {"WhisperAudioLoader::load", [&] { WhisperAudioLoader::load(audio); }},
      {"WhisperAudioLoader::durationSeconds", [&] { WhisperAudioLoader::durationSeconds(audio); }},
  };
  testing::writeFile(folder.path() / "x.wav", std::string(8192, 'a'));
  for (const auto& [name, call] : callers) {
    fs::remove(dump);
    try {
      call();
    } catch (const std::exception&) {
      // The stand-in failed on purpose.
    }
    const std::string seen = testing::readFile(dump);
    ASSERT_FALSE(seen.empty()) << name << " started no tool";
    EXPECT_EQ(seen.find("GEMINI_API_KEY"), std::string::npos) << name;
    EXPECT_EQ(seen.find("MY_SERVICE_TOKEN"), std::string::npos) << name;
    EXPECT_EQ(seen.find("MURMELVANE_UNRELATED"), std::string::npos) << name;
    EXPECT_NE(seen.find("PATH=" + scripts.folder().string()), std::string::npos) << name;
    EXPECT_NE(seen.find("LC_ALL=C.UTF-8"), std::string::npos) << name;
    EXPECT_NE(seen.find("HOME="), std::string::npos) << name;
  }

  const auto desktop = ChildEnvironment::withoutSecrets();
  EXPECT_FALSE(desktop.contains("GEMINI_API_KEY"));
  EXPECT_FALSE(desktop.contains("MY_SERVICE_TOKEN"));
  EXPECT_EQ(desktop.at("MURMELVANE_UNRELATED"), "unrelated");
}

// The names a desktop program does not get, wherever the word for the secret stands in them.
TEST(MediaToolEnvironmentTest, SecretNamesWhereverTheWordStands) {
  for (const char* name : {"GEMINI_API_KEY", "MY_SERVICE_TOKEN", "SMTP_PASSWORD", "CLIENT_SECRET",
                           "AWS_SECRET_ACCESS_KEY", "GOOGLE_CLIENT_SECRET_VALUE", "SECRET_KEY_BASE"})
    EXPECT_TRUE(ChildEnvironment::namesSecret(name)) << name;
  for (const char* name : {"PATH", "HOME", "TOKENIZERS_PARALLELISM", "XDG_SESSION_TYPE", "SECRETARY", "LANG"})
    EXPECT_FALSE(ChildEnvironment::namesSecret(name)) << name;
}

}  // namespace
}  // namespace murmelvane::platform
