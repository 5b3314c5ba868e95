// A fixture for running the built tool's session commands on a private data directory: a
// temporary HOME whose settings.json points at it, session folders, generated audio, and runs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/Process.h"
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"

namespace murmelvane::cli::testsupport {

namespace fs = std::filesystem;

class SessionToolFixture : public ::testing::Test {
 protected:
  SessionToolFixture() {
    fs::create_directories(data());
    settings(platform::Json::object());
  }

  fs::path data() const { return home_.path() / "data"; }

  // settings.json with the data directory and whatever else is given.
  void settings(platform::Json extra) const {
    extra["dataDirectory"] = data().string();
    home_.writeFile(".config/murmelvane-app/settings.json", platform::JsonFile::pretty(extra));
  }

  // A session folder under the data directory with the named files ("recording.wav" by default).
  fs::path session(const std::string& relative,
                   std::initializer_list<std::pair<const char*, const char*>> files = {
                       {"recording.wav", "RIFF"}}) const {
    const fs::path folder = data() / relative;
    fs::create_directories(folder);
    for (const auto& [name, contents] : files) testing::writeFile(folder / name, contents);
    return folder;
  }

  static platform::ProcessResult runTool(std::vector<std::string> arguments) {
    return testing::runTool(std::move(arguments));
  }

  // Runs a command that must succeed and print one JSON value.
  static platform::Json runJson(std::vector<std::string> arguments) {
    const auto result = runTool(arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    const auto value = platform::JsonFile::parse(result.standardOutput);
    EXPECT_FALSE(value.is_discarded()) << result.standardOutput;
    return value.is_discarded() ? platform::Json() : value;
  }

  static platform::Json readJson(const fs::path& file) {
    return platform::JsonFile::parse(testing::readFile(file));
  }

  // Runs a helper program (sox, ffmpeg, espeak-ng) that must succeed.
  static void make(const std::string& program, std::vector<std::string> arguments) {
    platform::ProcessOptions options;
    options.executable = program;
    options.arguments = std::move(arguments);
    options.timeout = std::chrono::seconds(120);
    const auto result = platform::Process::run(options);
    ASSERT_EQ(result.exitStatus, 0) << program << ": " << result.standardError;
  }

  // Audio made for the test: a sine tone as WAV (sox), as M4A or MP3 (ffmpeg).
  fs::path toneWav(const fs::path& file, double seconds) const {
    make("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", file.string(), "synth", std::to_string(seconds),
                 "sine", "440"});
    return file;
  }
  fs::path toneEncoded(const fs::path& file, double seconds, const std::string& codec) const {
    make("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=16000:duration=" + std::to_string(seconds), "-c:a", codec,
                    "file:" + file.string()});
    return file;
  }

  testing::TemporaryHome home_;
  testing::ScopedEnvironment zone_{"TZ", "UTC"};
  testing::ScopedEnvironment noColor_{"NO_COLOR", std::nullopt};
};

}  // namespace murmelvane::cli::testsupport
