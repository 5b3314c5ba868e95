// The input devices and the stored microphone choice over the scripted backend: display order,
// the choice in the preferences, snapshots for the recorder, a chosen device that is unplugged,
// and device changes that refresh the list (listed on a worker, published on the main thread, the
// last refresh asked for winning).
// label: unit
#include <gtest/gtest.h>

#include "app/audio/AudioInputDeviceManager.h"
#include "platform/MainThread.h"
#include "platform/TempDir.h"
#include "support/FakeCaptureBackend.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using testing::FakeCaptureBackend;

class AudioInputDeviceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MainThread::resetForTesting();
    preferences_ = std::make_unique<platform::Preferences>(platform::Preferences::appDomain, folder_.path());
    backend_->setDevices({FakeCaptureBackend::device("beta", 1, "beta"),
                          FakeCaptureBackend::device("zed", 2, "Zed"),
                          FakeCaptureBackend::device("alpha", 3, "Alpha", true)});
    backend_->setDefaultInput("zed");
  }
  // The list asked of the backend on a worker is published.
  void listed() {
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !manager_->isRefreshing(); }, 20'000));
  }
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& device : manager_->devices()) result.push_back(device.name);
    return result;
  }
  platform::TempDir folder_;
  std::unique_ptr<platform::Preferences> preferences_;
  std::shared_ptr<FakeCaptureBackend> backend_ = std::make_shared<FakeCaptureBackend>();
  platform::TaskRoot tasks_;
  std::shared_ptr<AudioInputDeviceManager> manager_;
};

TEST_F(AudioInputDeviceManagerTest, DefaultFirstThenByNameAndTheSystemDefaultChoice) {
  manager_ = AudioInputDeviceManager::create(backend_, *preferences_, tasks_);
  listed();
  EXPECT_EQ(names(), (std::vector<std::string>{"Zed", "Alpha", "beta"}));
  EXPECT_EQ(manager_->defaultDeviceUID(), "zed");
  EXPECT_EQ(manager_->selectionID(), "__system_default__");
  EXPECT_FALSE(manager_->selectedUID());
  EXPECT_EQ(manager_->currentDevice()->id, "zed");
  EXPECT_FALSE(manager_->isSelectedDeviceMissing());
  const auto snapshot = manager_->selectionSnapshot();
  EXPECT_EQ(snapshot.devices.front().id, "beta");  // the server's order, not the display order
  EXPECT_EQ(snapshot.resolvedDevice()->id, "zed");
  EXPECT_EQ(platform::AudioInputDevice::builtInDevice(snapshot.devices)->id, "alpha");
}

TEST_F(AudioInputDeviceManagerTest, TheChoiceIsStoredAndAnUnpluggedChoiceStays) {
  preferences_->set(AudioInputDeviceManager::preferenceKey, "");
  manager_ = AudioInputDeviceManager::create(backend_, *preferences_, tasks_);
  listed();
  EXPECT_EQ(manager_->selectionID(), "__system_default__");  // an empty stored value reads as the default
  int published = 0;
  manager_->setObserver([&] { ++published; });
  manager_->select("beta");
  EXPECT_EQ(preferences_->stringValue(AudioInputDeviceManager::preferenceKey), "beta");
  EXPECT_EQ(manager_->selectionID(), "beta");
  EXPECT_EQ(published, 1);
  manager_->select("beta");
  EXPECT_EQ(published, 1);  // the same choice again stores and publishes nothing

  backend_->setDevices({FakeCaptureBackend::device("zed", 2, "Zed")});
  backend_->raise(platform::CaptureBackendEvent::devicesChanged);
  platform::MainThread::pump();
  listed();
  EXPECT_EQ(names(), (std::vector<std::string>{"Zed"}));
  EXPECT_EQ(manager_->selectedUID(), "beta");
  EXPECT_TRUE(manager_->isSelectedDeviceMissing());
  EXPECT_EQ(manager_->currentDevice()->id, "zed");
  EXPECT_EQ(manager_->selectionSnapshot().resolvedDevice()->id, "zed");

  manager_->select(AudioInputDeviceManager::systemDefaultID);
  EXPECT_FALSE(preferences_->contains(AudioInputDeviceManager::preferenceKey));
}

TEST_F(AudioInputDeviceManagerTest, NoDefaultNoDevicesAndAServerThatDoesNotAnswer) {
  backend_->setDefaultInput(std::nullopt);
  manager_ = AudioInputDeviceManager::create(backend_, *preferences_, tasks_);
  listed();
  EXPECT_EQ(manager_->currentDevice()->name, "Alpha");                    // the first listed device
  EXPECT_EQ(manager_->selectionSnapshot().resolvedDevice()->id, "beta");  // the first enumerated one
  backend_->setAvailable(false);
  manager_->refreshDevices();
  listed();
  EXPECT_TRUE(manager_->devices().empty());
  EXPECT_FALSE(manager_->currentDevice());
  EXPECT_FALSE(manager_->selectionSnapshot().resolvedDevice());
  manager_->select("gone");
  EXPECT_TRUE(manager_->isSelectedDeviceMissing());
}

TEST_F(AudioInputDeviceManagerTest, OverlappingRefreshesPublishTheLastOneAskedFor) {
  manager_ = AudioInputDeviceManager::create(backend_, *preferences_, tasks_);
  listed();
  int told = 0;
  manager_->refreshDevices([&] { ++told; });
  backend_->setDevices({FakeCaptureBackend::device("zed", 2, "Zed")});
  manager_->refreshDevices([&] { ++told; });
  listed();
  EXPECT_EQ(told, 2);  // each refresh tells its caller, whichever was published
  EXPECT_EQ(names(), (std::vector<std::string>{"Zed"}));
}

}  // namespace
}  // namespace murmelvane::app
