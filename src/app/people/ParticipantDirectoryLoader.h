// The people directory built from every session's metadata.json under the data directory, kept
// for a while so that repeated requests do not rescan the disk: one cache for the interface
// (5 minutes, serialised on its own queue; the engine holds the one the views use) and one for
// background work (1 minute, behind a lock).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "core/people/ParticipantDirectory.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

struct ParticipantDirectoryLoader {
  // The interface's cache. Requests run one at a time on its own serial queue, so concurrent
  // requests wait for a running scan and then get its result. The root is not compared: within
  // the lifetime every request gets the stored directory.
  class Cache {
   public:
    static constexpr std::chrono::seconds lifetime{300};

    explicit Cache(const platform::Clock& clock = platform::Clock::system());
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // Blocks until the directory is ready (a scan may run); call it off the main thread.
    ParticipantDirectory directory(const std::filesystem::path& root);
    // Empties the cache without waiting; requests made after it rescan.
    void invalidate();

   private:
    const platform::Clock& clock_;
    std::optional<ParticipantDirectory> directory_;  // touched only on queue_
    std::optional<platform::TimePoint> loadedAt_;
    platform::SerialQueue queue_;
  };

  // The background cache: the last scan for the same root (by normalised path) when it is younger
  // than 60 s. The lock is held only to copy or replace the entry, never during a scan.
  static constexpr std::chrono::seconds synchronousLifetime{60};
  static ParticipantDirectory cachedDirectory(const std::filesystem::path& root,
                                              const platform::Clock& clock = platform::Clock::system());

  // Counts every readable metadata.json object (titled copies included) under the root, at any
  // depth, skipping hidden entries; an unwalkable root gives the empty directory.
  static ParticipantDirectory buildDirectory(const std::filesystem::path& root);
};

}  // namespace murmelvane::app
