// A fixture for running the recording commands as the built tool on a private PulseAudio server (a
// tone on the default input, a null sink as the default output): the tool started in the
// background with its output in files, its first JSON event, and its exit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/SessionToolFixture.h"
#include "platform/Json.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"

extern char** environ;

namespace murmelvane::cli::testsupport {

class RecordingToolFixture : public SessionToolFixture {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(pulse_.isRunning(), "PulseAudio");
  }

  // The tool started in the background, its standard output and error going to files.
  struct Running {
    pid_t pid = -1;
    fs::path out;
    fs::path err;
  };
  // `oneCore`: through taskset on one of this test's cores, so the tool decodes with one thread (a
  // busy test machine needs that; the process is the tool itself, taskset replaces itself with it).
  Running spawnTool(const std::vector<std::string>& arguments, const std::string& name,
                    bool oneCore = false) const {
    return spawnThrough(oneCore ? testing::onOneOfOurCores() : std::vector<std::string>{}, arguments, name);
  }
  // The same through `launcher`, a command that runs the tool's path and arguments given after it.
  Running spawnThrough(const std::vector<std::string>& launcher, const std::vector<std::string>& arguments,
                       const std::string& name) const {
    Running running;
    running.out = home_.path() / (name + ".out");
    running.err = home_.path() / (name + ".err");
    std::vector<std::string> all = launcher;
    all.push_back(MURMELVANE_CLI_PATH);
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, running.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, running.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int result = posix_spawnp(&running.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(result, 0);
    return running;
  }

  // The recording_started event, once the tool has written it.
  static platform::Json waitForStart(const Running& running) {
    for (int i = 0; i < 600; ++i) {
      const std::string err = fs::exists(running.err) ? testing::readFile(running.err) : "";
      const auto line = err.substr(0, err.find('\n'));
      if (err.find('\n') != std::string::npos) return platform::JsonFile::parse(line);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the tool did not start recording";
    return platform::Json();
  }

  static int wait(const Running& running) {
    int status = 0;
    ::waitpid(running.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  fs::path tone(double seconds) const { return toneWav(home_.path() / "tone.wav", seconds); }

  testing::PrivatePulseAudio pulse_;
};

}  // namespace murmelvane::cli::testsupport
