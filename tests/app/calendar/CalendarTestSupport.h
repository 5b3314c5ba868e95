// What the calendar tests share: a temporary home with the OAuth client in settings.json, a keyring
// store under services of the test's own, and calendar API items.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "app/calendar/CalendarCredentialsStore.h"
#include "app/calendar/GoogleCalendarService.h"
#include "core/session/KeyringNames.h"
#include "platform/Clock.h"
#include "platform/Dates.h"
#include "platform/Keychain.h"
#include "platform/MainThread.h"
#include "platform/TaskScope.h"
#include "platform/google/GoogleCalendarAPIEvent.h"
#include "support/FakeGoogle.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app::calendartest {

inline platform::Json timedItem(const std::string& id, const std::string& start, const std::string& end,
                                platform::Json extra = platform::Json::object()) {
  platform::Json item = {{"id", id},
                         {"summary", "Meeting " + id},
                         {"start", {{"dateTime", start}}},
                         {"end", {{"dateTime", end}}}};
  item.update(extra);
  return item;
}

class CalendarFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MainThread::resetForTesting();
    home.writeFile(
        ".config/murmelvane-app/settings.json",
        R"({"googleOAuthClient":{"clientId":"123-test.apps.example","clientSecret":"TEST-secret"}})");
    const std::string suffix =
        std::to_string(::getpid()) + "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    currentService = "test.calendar.current." + suffix;
    legacyService = "test.calendar.legacy." + suffix;
    preferences = std::make_unique<platform::Preferences>("test.calendar", home.path() / "prefs");
    credentials = std::make_unique<SecureCredentialStore>(currentService, legacyService,
                                                          platform::Keychain::system(), preferences.get());
    store = std::make_unique<CalendarCredentialsStore>(*credentials, preferences.get(),
                                                       home.path() / "backup.json");
    service = std::make_unique<GoogleCalendarService>(*store, http, clock);
  }
  void TearDown() override {
    platform::MainThread::pump();
    platform::Keychain::system().remove(currentService, KeyringNames::calendarGoogleAccounts);
    platform::Keychain::system().remove(legacyService, KeyringNames::calendarGoogleAccounts);
  }

  platform::GoogleAccount account(const std::string& email, const std::string& accessToken = "at-1",
                                  std::chrono::seconds left = std::chrono::hours(1)) const {
    return {email, email, accessToken, "rt-" + email, clock.now() + left, {"primary"}};
  }
  std::optional<std::string> storedText() {
    return platform::Keychain::system().read(currentService, KeyringNames::calendarGoogleAccounts).secret;
  }

  murmelvane::testing::TemporaryHome home;
  murmelvane::testing::FakeGoogle google;
  platform::FakeClock clock;
  platform::HttpClient http;
  std::string currentService, legacyService;
  std::unique_ptr<platform::Preferences> preferences;
  std::unique_ptr<SecureCredentialStore> credentials;
  std::unique_ptr<CalendarCredentialsStore> store;
  std::unique_ptr<GoogleCalendarService> service;
  // The managers' work ends before the keyring and the folders it reaches go.
  platform::TaskRoot tasks;
};

}  // namespace murmelvane::app::calendartest
