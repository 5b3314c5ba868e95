// A program run in the background for a test.
#include "support/BackgroundApp.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace murmelvane::testing {

using namespace std::chrono_literals;

namespace {
#ifdef MURMELVANE_APP_PATH
const char* const backgroundAppPath = MURMELVANE_APP_PATH;
#else
const char* const backgroundAppPath = "murmelvane-app";
#endif
}  // namespace

BackgroundApp::BackgroundApp(std::vector<std::string> arguments, std::string executable)
    : executable_(executable.empty() ? std::string(backgroundAppPath) : std::move(executable)) {
  thread_ = std::thread([this, arguments = std::move(arguments)] {
    platform::ProcessOptions options;
    options.executable = executable_;
    options.arguments = arguments;
    // The application ends at a broken thread contract (a blocking call on its GUI thread, say)
    // instead of writing it to its log: the test fails there.
    if (executable_ == backgroundAppPath) {
      options.environment = platform::Process::currentEnvironment();
      (*options.environment)["MURMELVANE_FATAL_THREAD_CONTRACTS"] = "1";
    }
    options.onStderr = [this](std::string_view chunk) {
      std::lock_guard lock(mutex_);
      stderr_.append(chunk);
    };
    // Guards only: a program that hangs ends the test in a failure instead of never.
    options.timeout = 240s;
    options.terminationGrace = 30s;
    auto result = platform::Process::run(options, stop_.get_token());
    {
      std::lock_guard lock(mutex_);
      result_ = std::move(result);
    }
    done_ = true;
  });
}

BackgroundApp::~BackgroundApp() { stop(); }

std::string BackgroundApp::standardError() const {
  std::lock_guard lock(mutex_);
  return stderr_;
}

bool BackgroundApp::waitFor(const std::string& text, std::chrono::seconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const bool ended = done_;
    if (standardError().find(text) != std::string::npos) return true;
    if (ended || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

bool BackgroundApp::waitForExit(std::chrono::seconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  return done_;
}

pid_t childProcessNamed(const std::string& name) {
  const std::string command = name.substr(0, 15);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ..."; comm may hold spaces, so read around its parentheses.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == command) {
      return static_cast<pid_t>(std::stol(line.substr(0, open)));
    }
  }
  return -1;
}

pid_t BackgroundApp::pid() const {
  return childProcessNamed(std::filesystem::path(executable_).filename().string());
}

void BackgroundApp::stop() {
  stop_.request_stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace murmelvane::testing
