// The race between the diarization operation and its timer, decided once under a lock.
#include "app/speakers/VoiceDiarizationGuard.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/speakers/VoiceDiarizationTimeoutError.h"
#include "platform/MainThread.h"
#include "platform/Tasks.h"

namespace murmelvane::app {
namespace {

struct ResumeBox {
  std::mutex lock;
  std::condition_variable changed;
  bool resumed = false;
  // True for the caller that gets to deliver the outcome.
  bool claim() {
    std::lock_guard guard(lock);
    if (resumed) return false;
    resumed = true;
    changed.notify_all();
    return true;
  }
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

void VoiceDiarizationGuard::runWithTimeout(double seconds, Operation operation, Outcome outcome,
                                           std::function<void()> finished) {
  auto box = std::make_shared<ResumeBox>();
  auto deliver = std::make_shared<Outcome>(std::move(outcome));
  auto handle = std::make_shared<platform::Tasks::Handle>();
  *handle = platform::Tasks::run(
      [box, deliver, operation = std::move(operation), finished = std::move(finished)](std::stop_token stop) {
        std::optional<VoiceDiarizationDocument> document;
        std::shared_ptr<const Error> error;
        try {
          document = operation(stop);
        } catch (...) {
          error = asError(std::current_exception());
        }
        if (finished) finished();
        if (!box->claim()) return;  // the timer came first: the late result is dropped
        platform::MainThread::post(
            [deliver, document = std::move(document), error] { (*deliver)(document, error); });
      });
  const double wait = std::max(seconds, 0.05);
  std::thread([box, deliver, handle, wait] {
    {
      std::unique_lock guard(box->lock);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
      box->changed.wait_until(guard, deadline, [&] { return box->resumed; });
      if (box->resumed) return;
      box->resumed = true;
    }
    handle->requestStop();
    auto error = std::make_shared<VoiceDiarizationTimeoutError>(std::floor(wait));
    platform::MainThread::post([deliver, error] { (*deliver)(std::nullopt, error); });
  }).detach();
}

}  // namespace murmelvane::app
