// The coordinator's call-speaker port over the real call-window tracker: the local user's names
// kept ready off the main thread, and the final write of a stop awaited on a worker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/callspeakers/CallSpeakerTracker.h"
#include "app/coordinator/ports/CoordinatorPorts.h"
#include "platform/TaskScope.h"
#include "platform/Tasks.h"

namespace murmelvane::app {

// Threading: main thread. `knownNames` runs on a worker (it may scan the data directory).
class CallSpeakerTrackerPort : public CallSpeakerTrackingPort {
 public:
  // The names' reads and the timeline's writes run in `tasks` (required).
  CallSpeakerTrackerPort(std::shared_ptr<CallSpeakerTracker> tracker,
                         std::function<std::vector<std::string>()> knownNames, platform::TaskScope tasks);
  // Waits for the workers it started, so none outlives what they use.
  ~CallSpeakerTrackerPort() override;
  CallSpeakerTrackerPort(const CallSpeakerTrackerPort&) = delete;
  CallSpeakerTrackerPort& operator=(const CallSpeakerTrackerPort&) = delete;

  void start(const std::filesystem::path& sessionFolder,
             std::function<platform::LiveAudioChannelActivity()> liveActivity) override;
  void pause() override;
  void resume() override;
  std::optional<std::uint64_t> takeActiveGeneration() override;
  void stop(std::uint64_t generation, const std::optional<std::filesystem::path>& destination) override;
  void cancel() override;
  void stopAndFlush(std::uint64_t generation, const std::filesystem::path& destination,
                    std::function<void(std::optional<std::string> meetingURL)> done) override;

  // Loads the names again on a worker; a start uses the last names loaded (none before the first).
  void refreshKnownNames();
  std::vector<std::string> knownNames() const;

 private:
  struct Names {
    mutable std::mutex lock;
    std::vector<std::string> names;  // guarded by lock
  };
  std::shared_ptr<CallSpeakerTracker> tracker_;
  std::function<std::vector<std::string>()> loadNames_;
  std::shared_ptr<Names> names_ = std::make_shared<Names>();
  platform::TaskScope workers_;
};

}  // namespace murmelvane::app
