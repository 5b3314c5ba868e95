// What the media tools (ffmpeg, ffprobe) get of our environment: only the search path, home, locale,
// time zone and temporary folder. Checked with stand-ins on PATH that write down what they were given.
// label: integration
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/audio/AudioContentProbe.h"
#include "platform/audio/AudioFileDuration.h"
#include "platform/audio/M4AConverter.h"
#include "platform/speech/WhisperAudioLoader.h"
#include "support/PlantedSecrets.h"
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
  testing::PlantedEnvironment planted;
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
    // Neither a secret nor any other variable of the session (a proxy, the desktop's token).
    for (const auto* table : {&testing::plantedSecrets(), &testing::plantedSessionVariables()}) {
      for (const auto& variable : *table)
        EXPECT_EQ(("\n" + seen).find("\n" + variable.name + "="), std::string::npos) << name << ": " << variable.name;
    }
    for (const auto& variable : testing::plantedSecrets())
      EXPECT_EQ(seen.find(variable.secret), std::string::npos) << name << ": " << variable.name;
    EXPECT_NE(seen.find("PATH=" + scripts.folder().string()), std::string::npos) << name;
    EXPECT_NE(seen.find("LC_ALL=C.UTF-8"), std::string::npos) << name;
    EXPECT_NE(seen.find("HOME="), std::string::npos) << name;
  }

}

}  // namespace
}  // namespace murmelvane::platform
