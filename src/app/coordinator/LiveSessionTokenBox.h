// The live-transcription session token, readable from the recorder's audio-processing queue: the
// audio callback compares it there to tell whether its samples still belong to the running session.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace murmelvane::app {

// Threading: any thread; the lock is held only for the read or the assignment.
class LiveSessionTokenBox {
 public:
  void set(std::optional<std::string> token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
  }
  bool holds(const std::string& token) const {
    std::lock_guard lock(mutex_);
    return token_ && *token_ == token;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> token_;
};

}  // namespace murmelvane::app
