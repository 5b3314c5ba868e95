// Runs a voice diarization operation on a worker raced against its time limit, blocking the caller
// until the first of the two: the caller gets exactly one outcome, the operation's or the timeout's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "core/speakers/VoiceDiarizationDocument.h"
#include "platform/Error.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

struct VoiceDiarizationGuard {
  using Operation = std::function<VoiceDiarizationDocument(std::stop_token)>;
  // `document` on success; otherwise `error` (the operation's, a VoiceDiarizationTimeoutError, or
  // platform::TaskCancelled when the caller stopped first).
  struct Outcome {
    std::optional<VoiceDiarizationDocument> document;
    std::shared_ptr<const Error> error;
  };

  // Blocks (never on the main thread). The operation runs in `tasks`; on timeout or stop it is asked
  // to stop and its late result is dropped; `finished` (optional) runs on the worker when the
  // operation has really returned, which may be after this returns (the scope's owner waits for it).
  static Outcome runWithTimeout(platform::TaskScope tasks, double seconds, Operation operation,
                                std::stop_token stop = {}, std::function<void()> finished = {});
};

}  // namespace murmelvane::app
