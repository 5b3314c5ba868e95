// One warning per unusable optional input, to the inputLog or to the sink the program installed.
#include "platform/UnreadableInput.h"

#include <mutex>
#include <set>

#include "platform/Log.h"

namespace murmelvane::platform {

namespace {

struct State {
  std::mutex mutex;
  std::set<std::string> reported;  // lexically normal paths; guarded by mutex
  UnreadableInput::Sink sink;      // guarded by mutex
};

State& state() {
  // Never destroyed: a worker may still report while the process exits.
  static auto* shared = new State();
  return *shared;
}

const Log& inputLog() {
  static const Log instance("platform", "Input");
  return instance;
}

}  // namespace

void UnreadableInput::report(const std::filesystem::path& file, std::string_view problem,
                             std::string_view consequence) {
  try {
    State& shared = state();
    std::lock_guard lock(shared.mutex);
    if (!shared.reported.insert(file.lexically_normal().string()).second) return;
    std::string message(problem);
    if (!consequence.empty()) {
      if (!message.empty() && message.back() == '.') message.pop_back();
      message += ". ";
      message += consequence;
    }
    const std::string text = Log::redact(message);
    if (shared.sink) {
      shared.sink(text);
    } else {
      inputLog().warning(text);
    }
  } catch (...) {
    // A warning that cannot be written must not fail the read that found the damage.
  }
}

void UnreadableInput::setSink(Sink sink) {
  State& shared = state();
  std::lock_guard lock(shared.mutex);
  shared.sink = std::move(sink);
}

void UnreadableInput::forgetReportedForTesting() {
  State& shared = state();
  std::lock_guard lock(shared.mutex);
  shared.reported.clear();
}

}  // namespace murmelvane::platform
