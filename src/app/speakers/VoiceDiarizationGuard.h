// Runs a voice diarization operation on a worker raced against a timer: the caller gets exactly
// one outcome on the main thread, the operation's or the timeout's, whichever comes first.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "core/speakers/VoiceDiarizationDocument.h"
#include "platform/Error.h"

namespace murmelvane::app {

struct VoiceDiarizationGuard {
  using Operation = std::function<VoiceDiarizationDocument(std::stop_token)>;
  // `document` on success; otherwise `error` (the operation's, or a VoiceDiarizationTimeoutError).
  using Outcome = std::function<void(std::optional<VoiceDiarizationDocument> document,
                                     std::shared_ptr<const Error> error)>;

  // Never blocks. On timeout the operation is asked to stop and its late result is discarded;
  // `finished` (optional) runs on the worker when the operation has really returned.
  static void runWithTimeout(double seconds, Operation operation, Outcome outcome,
                             std::function<void()> finished = {});
};

}  // namespace murmelvane::app
