// The real outside world of the AI recap service.
#include "app/ai/AISummaryEnvironment.h"

#include <condition_variable>
#include <iostream>
#include <mutex>

#include "platform/Paths.h"
#include "platform/Process.h"

namespace murmelvane::app {

void AISummaryEnvironment::stoppableSleep(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, duration, [] { return false; });
}

void AISummaryEnvironment::printLine(const std::string& line) {
  std::cout << line << std::endl;
}

std::map<std::string, std::string> AISummaryEnvironment::currentEnvironment() {
  return platform::Process::currentEnvironment();
}

std::filesystem::path AISummaryEnvironment::defaultHome() {
  return platform::Paths::home();
}

}  // namespace murmelvane::app
