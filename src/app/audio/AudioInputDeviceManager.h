// The application's one view of the input devices and of the user's microphone choice: the
// published list (default device first, then by name), the default device, the stored choice (a
// device UID or "__system_default__"), and fresh snapshots for the recorder's control queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/preferences/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/TaskScope.h"
#include "platform/audio/AudioInputDevice.h"
#include "platform/audio/CaptureBackend.h"

namespace murmelvane::app {

// Published state belongs to the main thread and changes there only; select() and
// selectionSnapshot() may be called from any thread (the choice is mirrored under a lock).
class AudioInputDeviceManager : public std::enable_shared_from_this<AudioInputDeviceManager> {
 public:
  static constexpr const char* systemDefaultID = "__system_default__";
  static constexpr const char* preferenceKey = PreferenceKeys::audioInputDeviceUID;

  struct SelectionSnapshot {
    std::vector<platform::AudioInputDevice> devices;  // in the server's order
    std::optional<std::string> defaultDeviceUID;
    std::optional<std::string> selectedUID;  // none when following the system default
    // The selected device when listed, else the default device when listed, else the first.
    std::optional<platform::AudioInputDevice> resolvedDevice() const;
  };

  // Main thread: reads the stored choice, lists the devices (on a worker in `tasks`, whose owner
  // stops and joins it) and follows the server's changes.
  static std::shared_ptr<AudioInputDeviceManager> create(std::shared_ptr<platform::CaptureBackend> backend,
                                                         platform::Preferences& preferences,
                                                         platform::TaskScope tasks);
  ~AudioInputDeviceManager();
  AudioInputDeviceManager(const AudioInputDeviceManager&) = delete;
  AudioInputDeviceManager& operator=(const AudioInputDeviceManager&) = delete;

  // Main thread.
  const std::vector<platform::AudioInputDevice>& devices() const { return devices_; }
  const std::optional<std::string>& defaultDeviceUID() const { return defaultDeviceUID_; }
  const std::string& selectionID() const { return selectionID_; }
  std::optional<std::string> selectedUID() const;
  std::optional<platform::AudioInputDevice> defaultDevice() const;
  // The selected device when listed, else the default device, else the first listed device.
  std::optional<platform::AudioInputDevice> currentDevice() const;
  bool isSelectedDeviceMissing() const;
  // Called on the main thread after the published state changed.
  void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  // Re-lists the devices on a worker (asking the sound server blocks) and publishes them on the main
  // thread, where `then` runs afterwards, changed or not. Of refreshes that overlap, the last one
  // asked for is published. Off the main thread it moves there first.
  void refreshDevices(std::function<void()> then = {});
  // Main thread: a refresh is under way.
  bool isRefreshing() const { return refreshesUnderWay_ > 0; }
  // Stores and publishes the choice; the same choice again stores and publishes nothing.
  void select(const std::string& uid);

  // Any thread: a fresh listing with the default and the choice, without touching published state.
  SelectionSnapshot selectionSnapshot() const;
  std::string selectionMirror() const;
  std::optional<bool> isInputMuted(std::uint32_t deviceID) const { return backend_->isInputMuted(deviceID); }
  platform::CaptureBackend& backend() const { return *backend_; }

 private:
  AudioInputDeviceManager(std::shared_ptr<platform::CaptureBackend> backend, platform::TaskScope tasks,
                          platform::Preferences& preferences);
  void publishSelection();
  struct Listing {
    std::vector<platform::AudioInputDevice> devices;
    std::optional<std::string> defaultUID;
  };
  static Listing list(platform::CaptureBackend& backend);
  void publish(Listing listing);

  std::shared_ptr<platform::CaptureBackend> backend_;
  platform::TaskScope tasks_;
  platform::Preferences& preferences_;
  int listenerToken_ = 0;

  std::vector<platform::AudioInputDevice> devices_;
  std::optional<std::string> defaultDeviceUID_;
  std::string selectionID_;
  std::function<void()> observer_;
  int refreshesUnderWay_ = 0;
  std::uint64_t lastRefresh_ = 0;  // the refresh asked for last; only it publishes

  mutable std::mutex selectionLock_;
  std::string selectionMirror_;
};

}  // namespace murmelvane::app
