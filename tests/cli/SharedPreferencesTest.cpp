// The boolean preferences the tool shares with the application: the application's domain, then
// the tool's, then settings.json.
#include <gtest/gtest.h>

#include <string>

#include "cli/SharedPreferences.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

using testing::TemporaryHome;

void writeSettings(const TemporaryHome& home, const std::string& json) {
  home.writeFile(".config/murmelvane-app/settings.json", json);
}

TEST(SharedPreferencesTest, BooleanPreferencesLookInTheApplicationThenTheToolThenSettings) {
  TemporaryHome home;
  const std::string key = "audio_channel_activity_enabled";
  EXPECT_TRUE(SharedPreferences::boolSetting(key, true));
  EXPECT_FALSE(SharedPreferences::boolSetting(key, false));

  writeSettings(home, R"({"audio_channel_activity_enabled": "yes", "other": false})");
  EXPECT_TRUE(SharedPreferences::boolSetting(key, true)) << "a text in settings.json is not a boolean";
  EXPECT_FALSE(SharedPreferences::boolSetting("other", true));

  writeSettings(home, R"({"audio_channel_activity_enabled": true})");
  EXPECT_TRUE(SharedPreferences::boolSetting(key, false));

  platform::Preferences tool(platform::Preferences::cliDomain);
  tool.set(key, false);
  EXPECT_FALSE(SharedPreferences::boolSetting(key, true)) << "the tool's domain comes before settings.json";

  platform::Preferences app(platform::Preferences::appDomain);
  app.set(key, true);
  EXPECT_TRUE(SharedPreferences::boolSetting(key, false)) << "the application's domain comes first";
  app.set(key, false);
  tool.set(key, true);
  EXPECT_FALSE(SharedPreferences::boolSetting(key, true));

  // Values of other types are read as the preferences system reads a boolean.
  const struct {
    platform::Json stored;
    bool expected;
  } readings[] = {
      {1, true},     {0, false},   {2.5, true},   {"YES", true}, {"true", true},
      {"no", false}, {"0", false}, {"  7", true}, {"", false},   {platform::Json::array({1}), false},
  };
  for (const auto& c : readings) {
    app.setJson(key, c.stored);
    EXPECT_EQ(SharedPreferences::boolSetting(key, !c.expected), c.expected) << c.stored.dump();
  }
}

TEST(SharedPreferencesTest, AMalformedApplicationDomainIsPassedOver) {
  TemporaryHome home;
  home.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json", "{broken");
  writeSettings(home, R"({"flag": false})");
  EXPECT_FALSE(SharedPreferences::boolSetting("flag", true));
}

}  // namespace
}  // namespace murmelvane::cli
