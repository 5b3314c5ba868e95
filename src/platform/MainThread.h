// The main thread's queue: the application installs Qt's event loop as the poster; the tool and
// the tests use the pumpable queue below.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "platform/ThreadChecks.h"

namespace murmelvane::platform {

// Threading: post() and isCurrent() may be called from any thread; pump() and pumpUntil() run
// work on the calling thread (the main thread, by convention). Before install() or
// resetForTesting(), the main thread is the one that started the process.
struct MainThread {
  using Poster = std::function<void(std::function<void()>)>;
  // Installs how work reaches the main thread and marks the calling thread as the main thread.
  static void install(Poster poster);
  // Posts work to the main thread (to the pumpable queue when nothing is installed).
  static void post(std::function<void()> work);
  static bool isCurrent();

  // The pumpable queue: runs the work posted so far on the calling thread; returns how many ran.
  // Work that throws is logged and the rest still runs.
  static int pump();
  // Pumps until `done` returns true or the timeout passes; returns done(). Sleeps on a condition
  // variable between posts (rechecking `done` now and then for conditions set without a post).
  static bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds = 5000);
  // Back to the pumpable queue with the caller as the main thread; pending work is dropped (for tests).
  static void resetForTesting();

  // A worker's question to the main thread: the main thread answers it once, at once or later.
  // Copies share one answer; the first one given counts. When every copy is gone unanswered (its
  // owner went away, the posted work was dropped), the question ends without an answer.
  template <typename T>
  class Reply {
   public:
    void operator()(T value) const { answer_->exchange->answer(std::move(value)); }
    void fail(std::exception_ptr error) const { answer_->exchange->fail(std::move(error)); }

   private:
    friend struct MainThread;
    struct Exchange;
    struct Answer;
    explicit Reply(std::shared_ptr<Answer> answer) : answer_(std::move(answer)) {}
    std::shared_ptr<Answer> answer_;
  };

  // The one way a worker asks the main thread and waits: runs `ask` there with a reply, and waits
  // for its answer. Gives nullopt when `stop` is requested before the answer or when the question
  // ends unanswered; rethrows what `ask` throws or the reply fails with. Refused on the main thread,
  // which would wait for itself. With a stop token the caller may be gone by the time `ask` runs:
  // it must own what it uses (copies, weak references), never refer to the caller's frame.
  template <typename T>
  static std::optional<T> await(std::stop_token stop, std::function<void(Reply<T>)> ask);
  // The answer `work` gives at once on the main thread (as await).
  template <typename T>
  static std::optional<T> call(std::stop_token stop, std::function<T()> work) {
    return await<T>(std::move(stop), [work = std::move(work)](Reply<T> reply) { reply(work()); });
  }
};

template <typename T>
struct MainThread::Reply<T>::Exchange {
  std::mutex mutex;
  std::condition_variable_any changed;
  bool ended = false;  // guarded by mutex, as are the two below
  std::optional<T> value;
  std::exception_ptr error;

  void end(std::optional<T> answer, std::exception_ptr failure) {
    {
      std::lock_guard lock(mutex);
      if (ended) return;
      ended = true;
      value = std::move(answer);
      error = std::move(failure);
    }
    changed.notify_all();
  }
  void answer(T answer) { end(std::move(answer), nullptr); }
  void fail(std::exception_ptr failure) { end(std::nullopt, std::move(failure)); }
};

// Held by the reply's copies; the last one to go ends the question, answered or not.
template <typename T>
struct MainThread::Reply<T>::Answer {
  std::shared_ptr<Exchange> exchange;
  explicit Answer(std::shared_ptr<Exchange> shared) : exchange(std::move(shared)) {}
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  ~Answer() { exchange->end(std::nullopt, nullptr); }
};

template <typename T>
std::optional<T> MainThread::await(std::stop_token stop, std::function<void(Reply<T>)> ask) {
  using Exchange = typename Reply<T>::Exchange;
  using Answer = typename Reply<T>::Answer;
  auto exchange = std::make_shared<Exchange>();
  if (isCurrent()) {
    ThreadChecks::assertNotMainThread("MainThread::await");
    // Where the check only logs, the main thread still never waits for itself: an answer given at
    // once counts, one that would come later is not waited for.
    try {
      ask(Reply<T>(std::make_shared<Answer>(exchange)));
    } catch (...) {
      exchange->fail(std::current_exception());
    }
    std::unique_lock lock(exchange->mutex);
    if (!exchange->ended) return std::nullopt;
    if (exchange->error) std::rethrow_exception(exchange->error);
    return std::move(exchange->value);
  }
  post([reply = Reply<T>(std::make_shared<Answer>(exchange)), ask = std::move(ask)]() mutable {
    try {
      ask(reply);
    } catch (...) {
      reply.fail(std::current_exception());
    }
  });
  std::unique_lock lock(exchange->mutex);
  if (!exchange->changed.wait(lock, stop, [&] { return exchange->ended; })) return std::nullopt;
  if (exchange->error) std::rethrow_exception(exchange->error);
  return std::move(exchange->value);
}

}  // namespace murmelvane::platform
