// The coordinator's call-speaker port over the real call-window tracker.
#include "app/coordinator/ports/CallSpeakerTrackerPort.h"

#include <exception>
#include <stdexcept>

namespace murmelvane::app {

CallSpeakerTrackerPort::CallSpeakerTrackerPort(std::shared_ptr<CallSpeakerTracker> tracker,
                                               std::function<std::vector<std::string>()> knownNames,
                                               platform::TaskScope tasks)
    : tracker_(std::move(tracker)), loadNames_(std::move(knownNames)), workers_(std::move(tasks)) {
  if (!workers_) throw std::invalid_argument("CallSpeakerTrackerPort needs a task scope");
  workers_ = workers_.child();
  refreshKnownNames();
}

CallSpeakerTrackerPort::~CallSpeakerTrackerPort() {
  workers_.join();
}

void CallSpeakerTrackerPort::refreshKnownNames() {
  if (!loadNames_) return;
  workers_.run([load = loadNames_, names = names_](std::stop_token) {
    std::vector<std::string> loaded;
    try {
      loaded = load();
    } catch (const std::exception&) {
      return;  // the names loaded before stay
    }
    std::lock_guard lock(names->lock);
    names->names = std::move(loaded);
  });
}

std::vector<std::string> CallSpeakerTrackerPort::knownNames() const {
  std::lock_guard lock(names_->lock);
  return names_->names;
}

void CallSpeakerTrackerPort::start(const std::filesystem::path& sessionFolder,
                                   std::function<platform::LiveAudioChannelActivity()> liveActivity) {
  tracker_->start(sessionFolder, knownNames(), std::move(liveActivity));
  // New sessions and accounts change the names; the next recording gets them.
  refreshKnownNames();
}

void CallSpeakerTrackerPort::pause() {
  tracker_->pause();
}

void CallSpeakerTrackerPort::resume() {
  tracker_->resume();
}

std::optional<std::uint64_t> CallSpeakerTrackerPort::takeActiveGeneration() {
  const std::uint64_t generation = tracker_->takeActiveGeneration();
  if (generation == 0) return std::nullopt;
  return generation;
}

void CallSpeakerTrackerPort::stop(std::uint64_t generation,
                                  const std::optional<std::filesystem::path>& destination) {
  tracker_->stop(generation, destination);
}

void CallSpeakerTrackerPort::cancel() {
  tracker_->cancel();
}

void CallSpeakerTrackerPort::stopAndFlush(std::uint64_t generation, const std::filesystem::path& destination,
                                          std::function<void(std::optional<std::string>)> done) {
  // The tracker blocks until the timeline is written: never on the main thread.
  workers_.run<std::optional<std::string>>(
      [tracker = tracker_, generation, destination](std::stop_token) -> std::optional<std::string> {
        // A failed write still answers: the recording is handed to processing all the same.
        try {
          const auto file = tracker->stopAndFlush(generation, destination);
          if (file) return file->meetingURL;
        } catch (const std::exception&) {
        }
        return std::nullopt;
      },
      [done = std::move(done)](std::optional<std::string> meetingURL) {
        if (done) done(std::move(meetingURL));
      });
}

}  // namespace murmelvane::app
