// The input-device list and the user's microphone choice.
#include "app/audio/AudioInputDeviceManager.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::AudioInputDevice;

namespace {

const platform::Log& deviceManagerLog() {
  static const platform::Log instance("AudioInputDeviceManager", "AudioInputDeviceManager");
  return instance;
}

}  // namespace

std::optional<AudioInputDevice> AudioInputDeviceManager::SelectionSnapshot::resolvedDevice() const {
  if (auto selected = AudioInputDevice::device(selectedUID, devices)) return selected;
  if (auto fallback = AudioInputDevice::device(defaultDeviceUID, devices)) return fallback;
  if (!devices.empty()) return devices.front();
  return std::nullopt;
}

std::shared_ptr<AudioInputDeviceManager> AudioInputDeviceManager::create(
    std::shared_ptr<platform::CaptureBackend> backend, platform::Preferences& preferences,
    platform::TaskScope tasks) {
  if (!tasks) throw std::invalid_argument("AudioInputDeviceManager needs a task scope");
  std::shared_ptr<AudioInputDeviceManager> manager(
      new AudioInputDeviceManager(std::move(backend), std::move(tasks), preferences));
  manager->refreshDevices();
  std::weak_ptr<AudioInputDeviceManager> weak = manager;
  manager->listenerToken_ = manager->backend_->addListener([weak](platform::CaptureBackendEvent event) {
    if (event != platform::CaptureBackendEvent::devicesChanged &&
        event != platform::CaptureBackendEvent::defaultInputChanged) {
      return;
    }
    platform::MainThread::post([weak] {
      if (auto self = weak.lock()) self->refreshDevices();
    });
  });
  return manager;
}

AudioInputDeviceManager::AudioInputDeviceManager(std::shared_ptr<platform::CaptureBackend> backend,
                                                 platform::TaskScope tasks,
                                                 platform::Preferences& preferences)
    : backend_(std::move(backend)), tasks_(std::move(tasks)), preferences_(preferences) {
  const auto stored = preferences_.stringValue(preferenceKey);
  selectionID_ = stored && !stored->empty() ? *stored : systemDefaultID;
  selectionMirror_ = selectionID_;
}

AudioInputDeviceManager::~AudioInputDeviceManager() {
  if (listenerToken_ != 0) backend_->removeListener(listenerToken_);
}

std::optional<std::string> AudioInputDeviceManager::selectedUID() const {
  if (selectionID_ == systemDefaultID) return std::nullopt;
  return selectionID_;
}

std::optional<AudioInputDevice> AudioInputDeviceManager::defaultDevice() const {
  return AudioInputDevice::device(defaultDeviceUID_, devices_);
}

std::optional<AudioInputDevice> AudioInputDeviceManager::currentDevice() const {
  if (auto selected = AudioInputDevice::device(selectedUID(), devices_)) return selected;
  if (auto fallback = defaultDevice()) return fallback;
  if (!devices_.empty()) return devices_.front();
  return std::nullopt;
}

bool AudioInputDeviceManager::isSelectedDeviceMissing() const {
  return AudioInputDevice::isMissing(selectedUID(), devices_);
}

void AudioInputDeviceManager::refreshDevices(std::function<void()> then) {
  std::weak_ptr<AudioInputDeviceManager> weak = weak_from_this();
  if (!platform::MainThread::isCurrent()) {
    platform::MainThread::post([weak, then = std::move(then)]() mutable {
      if (auto self = weak.lock()) self->refreshDevices(std::move(then));
    });
    return;
  }
  const std::uint64_t refresh = ++lastRefresh_;
  ++refreshesUnderWay_;
  // The worker holds the backend, never the manager: a manager gone meanwhile publishes nothing.
  tasks_.run<Listing>([backend = backend_](std::stop_token) { return list(*backend); },
                      [weak, refresh, then = std::move(then)](Listing listing) {
                        const auto self = weak.lock();
                        if (!self) return;
                        --self->refreshesUnderWay_;
                        if (refresh == self->lastRefresh_) self->publish(std::move(listing));
                        if (then) then();
                      });
}

AudioInputDeviceManager::Listing AudioInputDeviceManager::list(platform::CaptureBackend& backend) {
  Listing listing;
  try {
    listing.devices = backend.inputDevices();
    listing.defaultUID = backend.defaultInputDeviceUID();
  } catch (const Error& error) {
    // A server that does not answer has no devices; the next change or refresh tries again.
    deviceManagerLog().debug("Input devices unavailable: " + error.description());
    listing = {};
  } catch (const std::exception& error) {
    deviceManagerLog().debug(std::string("Input devices unavailable: ") + error.what());
    listing = {};
  }
  return listing;
}

void AudioInputDeviceManager::publish(Listing listing) {
  const auto& listed = listing.devices;
  const auto& defaultUID = listing.defaultUID;
  std::vector<AudioInputDevice> sorted = listed;
  std::stable_sort(sorted.begin(), sorted.end(), [&](const AudioInputDevice& a, const AudioInputDevice& b) {
    const bool aDefault = defaultUID && a.id == *defaultUID;
    const bool bDefault = defaultUID && b.id == *defaultUID;
    if (aDefault != bDefault) return aDefault;
    return platform::Text::compareLocalizedCaseInsensitive(a.name, b.name) < 0;
  });
  const auto published = AudioInputDevice::device(defaultUID, listed) ? defaultUID : std::nullopt;
  if (sorted == devices_ && published == defaultDeviceUID_) return;
  devices_ = std::move(sorted);
  defaultDeviceUID_ = published;
  if (observer_) observer_();
}

void AudioInputDeviceManager::select(const std::string& uid) {
  {
    std::lock_guard lock(selectionLock_);
    if (uid == selectionMirror_) return;
    selectionMirror_ = uid;
  }
  try {
    if (uid == systemDefaultID) {
      preferences_.remove(preferenceKey);
    } else {
      preferences_.set(preferenceKey, uid);
    }
  } catch (const Error& error) {
    deviceManagerLog().error("Could not store the microphone choice: " + error.description());
  }
  if (platform::MainThread::isCurrent()) {
    publishSelection();
  } else {
    std::weak_ptr<AudioInputDeviceManager> weak = weak_from_this();
    platform::MainThread::post([weak] {
      if (auto self = weak.lock()) self->publishSelection();
    });
  }
}

void AudioInputDeviceManager::publishSelection() {
  const std::string mirror = selectionMirror();
  if (mirror == selectionID_) return;
  selectionID_ = mirror;
  if (observer_) observer_();
}

std::string AudioInputDeviceManager::selectionMirror() const {
  std::lock_guard lock(selectionLock_);
  return selectionMirror_;
}

AudioInputDeviceManager::SelectionSnapshot AudioInputDeviceManager::selectionSnapshot() const {
  SelectionSnapshot snapshot;
  const std::string selection = selectionMirror();
  if (selection != systemDefaultID) snapshot.selectedUID = selection;
  try {
    snapshot.devices = backend_->inputDevices();
    snapshot.defaultDeviceUID = backend_->defaultInputDeviceUID();
  } catch (const Error&) {
    snapshot.devices.clear();
    snapshot.defaultDeviceUID.reset();
  }
  if (!AudioInputDevice::device(snapshot.defaultDeviceUID, snapshot.devices))
    snapshot.defaultDeviceUID.reset();
  return snapshot;
}

}  // namespace murmelvane::app
