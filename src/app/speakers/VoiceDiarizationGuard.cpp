// The race between the diarization operation and its time limit, decided once under a lock.
#include "app/speakers/VoiceDiarizationGuard.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "app/speakers/VoiceDiarizationTimeoutError.h"
#include "platform/TaskScope.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {
namespace {

// What the worker leaves for the waiting caller; the worker may outlive the wait.
struct Box {
  std::mutex lock;
  std::condition_variable_any changed;
  bool done = false;  // guarded by lock, as is the outcome
  VoiceDiarizationGuard::Outcome outcome;
};

std::shared_ptr<const Error> asError(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const Error& e) {
    return std::make_shared<Error>(e);
  } catch (const std::exception& e) {
    return std::make_shared<Error>("VoiceDiarization", 1, e.what());
  } catch (...) {
    return std::make_shared<Error>("VoiceDiarization", 1, "Voice diarization failed.");
  }
}

}  // namespace

VoiceDiarizationGuard::Outcome VoiceDiarizationGuard::runWithTimeout(platform::TaskScope tasks,
                                                                     double seconds, Operation operation,
                                                                     std::stop_token stop,
                                                                     std::function<void()> finished) {
  platform::ThreadChecks::assertMayBlock("Voice diarization");
  auto box = std::make_shared<Box>();
  auto handle = tasks.run(
      [box, operation = std::move(operation), finished = std::move(finished)](std::stop_token token) {
        Outcome outcome;
        try {
          outcome.document = operation(token);
        } catch (...) {
          outcome.error = asError(std::current_exception());
        }
        if (finished) finished();
        {
          std::lock_guard guard(box->lock);
          if (box->done) return;  // the time limit came first: the late result is dropped
          box->done = true;
          box->outcome = std::move(outcome);
        }
        box->changed.notify_all();
      });
  const double wait = std::max(seconds, 0.05);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(wait));
  std::unique_lock guard(box->lock);
  if (box->changed.wait_until(guard, stop, deadline, [&] { return box->done; })) return std::move(box->outcome);
  box->done = true;
  guard.unlock();
  handle.requestStop();
  if (stop.stop_requested()) return {std::nullopt, std::make_shared<platform::TaskCancelled>()};
  return {std::nullopt, std::make_shared<VoiceDiarizationTimeoutError>(std::floor(wait))};
}

}  // namespace murmelvane::app
