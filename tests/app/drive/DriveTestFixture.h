// What the Drive tests share: a temporary home whose settings.json starts as driveTestSettings(),
// the loopback Google, a fake clock, and a keyring store under services of the test's own in which
// conn-1 holds tokens Google accepts; the tokens the test stored are removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/credentials/SecureCredentialStore.h"
#include "app/drive/DriveTestSettings.h"
#include "app/drive/GoogleDrivePickerService.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/ThreadChecks.h"
#include "platform/google/DriveCredentials.h"
#include "support/FakeGoogle.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app::drivetest {

class DriveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MainThread::resetForTesting();
    settings = testing::driveTestSettings();
    writeSettings();
    const std::string suffix =
        std::to_string(::getpid()) + "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    currentService = "test.drive.current." + suffix;
    legacyService = "test.drive.legacy." + suffix;
    preferences = std::make_unique<platform::Preferences>("test.drive", home.path() / "prefs");
    credentials = std::make_unique<SecureCredentialStore>(currentService, legacyService,
                                                          platform::Keychain::system(), preferences.get());
    storeTokens("conn-1", "at-1", "rt-1", std::chrono::hours(1));
    google.acceptAccessToken("at-1", "ana@acme.io");
  }
  // Call after the test's own objects are gone.
  void TearDown() override {
    platform::MainThread::pump();
    for (const auto& id : connectionIds) {
      platform::Keychain::system().remove(currentService, platform::DriveCredentials::keychainAccount(id));
      platform::Keychain::system().remove(legacyService, platform::DriveCredentials::keychainAccount(id));
    }
  }

  void writeSettings() { home.writeFile(".config/murmelvane-app/settings.json", settings.dump(2)); }
  std::string settingsText() const {
    return testing::readFile(home.path() / ".config/murmelvane-app/settings.json");
  }
  platform::Json readSettings() const { return platform::Json::parse(settingsText()); }
  // Starts a folder selection as a view does, on a main thread that must not block, and pumps
  // until its wait has begun: settings.json's OAuth client is read on a worker first.
  template <typename Model>
  static void beginSelection(Model& model, const std::function<void()>& start) {
    bool began = false;
    const auto watch = QObject::connect(&model, &Model::isWaitingForPickerChanged,
                                        [&began, &model] { began |= model.isWaitingForPicker(); });
    {
      platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
      start();
      EXPECT_TRUE(testing::pumpUntil([&began] { return began; }, 20000))
          << "the selection's wait never began";
    }
    QObject::disconnect(watch);
  }
  // Tokens of a connection in the keyring (the current service unless another is named).
  void storeTokens(const std::string& id, const std::string& access, const std::string& refresh,
                   std::chrono::seconds left, const std::string& service = "") {
    connectionIds.push_back(id);
    const platform::DriveCredentials tokens{access, refresh, clock.now() + left};
    ASSERT_TRUE(platform::Keychain::system()
                    .write(service.empty() ? currentService : service,
                           platform::DriveCredentials::keychainAccount(id), tokens.encode(), "test")
                    .ok());
  }
  std::optional<platform::DriveCredentials> storedTokens(const std::string& id, const std::string& service = "") {
    const auto item = platform::Keychain::system().read(service.empty() ? currentService : service,
                                                        platform::DriveCredentials::keychainAccount(id));
    return item.secret ? platform::DriveCredentials::decode(*item.secret) : std::nullopt;
  }

  testing::TemporaryHome home;
  testing::FakeGoogle google;
  platform::FakeClock clock;
  platform::Json settings;
  std::string currentService, legacyService;
  // Removed from the keyring at the end; a test adds those it made through the application.
  std::vector<std::string> connectionIds{"conn-1", "conn-2"};
  std::unique_ptr<platform::Preferences> preferences;
  std::unique_ptr<SecureCredentialStore> credentials;
  // The Drive folder picker the models use, as the application gives them one.
  platform::HttpClient pickerHttp;
  GoogleDrivePickerService picker{pickerHttp};
};

}  // namespace murmelvane::app::drivetest
