// Starting and stopping a private PulseAudio server for one test.
#include "support/PrivatePulseAudio.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/Error.h"
#include "platform/Process.h"
#include "platform/Text.h"

extern char** environ;

namespace murmelvane::testing {

namespace fs = std::filesystem;

PrivatePulseAudio::PrivatePulseAudio() : folder_("murmelvane-pulse-") {
  const auto pulseaudio = platform::Process::findExecutable("pulseaudio");
  if (!pulseaudio) return;
  const fs::path runtime = folder_.path() / "runtime";
  fs::create_directories(runtime / "pulse");
  fs::permissions(runtime, fs::perms::owner_all);
  const fs::path socket = folder_.path() / "native";
  address_ = "unix:" + socket.string();

  std::vector<std::string> arguments{
      pulseaudio->string(),
      "--daemonize=no",
      "--exit-idle-time=-1",
      "--disallow-exit",
      "--use-pid-file=no",
      "--system=false",
      "-n",
      "--load=module-native-protocol-unix socket=" + socket.string() + " auth-anonymous=1",
      "--load=module-null-sink sink_name=speakers sink_properties=device.description=Speakers",
      // The microphone is a 440 Hz tone played into a sink of its own and taken from that sink's
      // monitor through a plain source: it delivers in real time, as a real microphone does
      // (the server's sine source hands out seconds of audio ahead of time).
      "--load=module-null-sink sink_name=microphone_feed sink_properties=device.description=Feed",
      "--load=module-sine sink=microphone_feed frequency=440",
      "--load=module-remap-source master=microphone_feed.monitor source_name=microphone "
      "source_properties=device.description=Microphone",
      "--log-target=file:" + (folder_.path() / "pulse.log").string(),
  };
  // The server gets a home and runtime folder of its own and no session bus, so nothing of it
  // meets the session's own server.
  std::vector<std::string> environment{
      "HOME=" + folder_.path().string(), "XDG_RUNTIME_DIR=" + runtime.string(),
      "PULSE_RUNTIME_PATH=" + (runtime / "pulse").string(),
      "PULSE_STATE_PATH=" + (folder_.path() / "state").string(), "PATH=/usr/bin:/bin"};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int status = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) {
    pid_ = -1;
    return;
  }
  server_ = std::make_unique<ScopedEnvironment>("PULSE_SERVER", address_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    try {
      pactl({"info"});
      running_ = true;
      break;
    } catch (const Error&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (running_) {
    pactl({"set-default-sink", "speakers"});
    pactl({"set-default-source", "microphone"});
  }
}

PrivatePulseAudio::~PrivatePulseAudio() {
  server_.reset();
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
}

std::string PrivatePulseAudio::pactl(const std::vector<std::string>& arguments) const {
  platform::ProcessOptions options;
  options.executable = "pactl";
  options.arguments = {"--server=" + address_};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.timeout = std::chrono::seconds(10);
  const auto result = platform::Process::run(options);
  if (!result.succeeded()) {
    throw Error("PrivatePulseAudio", result.exitStatus,
                "pactl " + platform::Text::trim(arguments.empty() ? "" : arguments.front()) + ": " +
                    result.standardError);
  }
  return result.standardOutput;
}

int PrivatePulseAudio::loadModule(const std::string& name, const std::string& arguments) const {
  std::vector<std::string> command{"load-module", name};
  for (const auto& argument : platform::Text::split(arguments, " ")) {
    if (!argument.empty()) command.push_back(argument);
  }
  return std::stoi(platform::Text::trim(pactl(command)));
}

void PrivatePulseAudio::unloadModule(int index) const {
  pactl({"unload-module", std::to_string(index)});
}

int PrivatePulseAudio::plugInMicrophone(const std::string& name, const std::string& description) const {
  return loadModule("module-remap-source", "master=microphone_feed.monitor source_name=" + name +
                                               " source_properties=device.description=" + description);
}

int PrivatePulseAudio::moduleOf(const std::string& source) const {
  // "index<TAB>name<TAB>arguments" per module.
  for (const auto& line : platform::Text::split(pactl({"list", "short", "modules"}), "\n")) {
    if ((line + " ").find("source_name=" + source + " ") == std::string::npos) continue;
    return std::stoi(line.substr(0, line.find('\t')));
  }
  return -1;
}

void PrivatePulseAudio::play(const fs::path& wav, const std::string& sink) const {
  platform::ProcessOptions options;
  options.executable = "paplay";
  options.arguments = {"--server=" + address_, "--device=" + sink, wav.string()};
  options.timeout = std::chrono::seconds(120);
  const auto result = platform::Process::run(options);
  if (!result.succeeded())
    throw Error("PrivatePulseAudio", result.exitStatus, "paplay: " + result.standardError);
}

}  // namespace murmelvane::testing
