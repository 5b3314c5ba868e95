// The tool's settings: data directory, recording folders, the active folder, a new recording's
// folder, shared boolean preferences and the first-use copy of shared files.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "cli/Config.h"
#include "core/SettingsFile.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TemporaryHome;

void writeSettings(const TemporaryHome& home, const std::string& json) {
  home.writeFile(".config/murmelvane-app/settings.json", json);
}

TEST(ConfigTest, WithoutSettingsTheDefaultsHold) {
  TemporaryHome home;
  EXPECT_EQ(Config::settingsFile(), home.path() / ".config/murmelvane-app/settings.json");
  EXPECT_EQ(Config::dataDirectory(), home.path() / "Documents/Murmelvane-App");
  EXPECT_EQ(Config::applicationSupportDirectory(), home.path() / ".local/share/Quillhaven");
  EXPECT_TRUE(Config::configuredCategories().empty());
  EXPECT_EQ(Config::activeCategorySlug(), "");
  EXPECT_EQ(Config::recordingCategorySlug(std::nullopt), std::optional<std::string>(""));
  EXPECT_FALSE(fs::exists(Config::dataDirectory())) << "looking up the data directory must not create it";
}

TEST(ConfigTest, DataDirectoryFromSettings) {
  TemporaryHome home;
  const fs::path fallback = home.path() / "Documents/Murmelvane-App";
  const struct {
    const char* json;
    fs::path expected;
  } cases[] = {
      {R"({"dataDirectory": "/srv/meetings"})", "/srv/meetings"},
      // A stored "~" means the home folder, never a folder named "~" under the working directory.
      {R"({"dataDirectory": "~/Meetings"})", home.path() / "Meetings"},
      {R"({"dataDirectory": ""})", fallback},
  };
  for (const auto& c : cases) {
    writeSettings(home, c.json);
    EXPECT_EQ(Config::dataDirectory(), c.expected) << c.json;
  }
  // A damaged file never reads as the default: the sessions would silently go elsewhere.
  for (const char* damaged : {R"({"dataDirectory": 7})", R"({"dataDirectory": )", R"(["/srv/meetings"])"}) {
    writeSettings(home, damaged);
    EXPECT_THROW(Config::dataDirectory(), SettingsError) << damaged;
  }
}

TEST(ConfigTest, SlugsAndDisplayNames) {
  const struct {
    const char* text;
    const char* slug;
  } slugs[] = {
      {"Équipe Sales", "equipe-sales"},
      {"--Team_A--", "team-a"},
      {"Client Work", "client-work"},
      {"", ""},
      {"!!!", ""},
      {"Q3 Review", "q3-review"},
  };
  for (const auto& c : slugs) {
    EXPECT_EQ(Config::normalizedFolderSlug(c.text), c.slug) << c.text;
  }
  const struct {
    const char* slug;
    const char* name;
  } names[] = {
      {"client-work", "Client Work"},
      {"q3-review", "Q3 Review"},
      {"a--b", "A B"},
      {"", "Main Folder"},
      {"-x-", "X"},
      {"équipe", "Équipe"},
  };
  for (const auto& c : names) {
    EXPECT_EQ(Config::displayName(c.slug), c.name) << c.slug;
  }
}

TEST(ConfigTest, ConfiguredFoldersAreCleanedInSettingsOrder) {
  TemporaryHome home;
  writeSettings(home, R"({"categories": [
      {"slug": "Client Work"},
      {"slug": "client-work", "name": "Dup"},
      {"slug": "legacy", "name": "Old"},
      {"slug": "", "name": "Empty"},
      {"name": "No slug"},
      {"slug": "sales", "name": "  Sales Team \n"},
      {"slug": "ops", "name": "   "},
      {"slug": "hr", "color": "red"}
  ]})");
  const std::vector<RecordingFolder> expected = {
      {"client-work", "Client Work"}, {"sales", "Sales Team"}, {"ops", "Ops"}, {"hr", "Hr"}};
  EXPECT_EQ(Config::configuredCategories(), expected);

  // A value of the wrong type is damage, reported rather than read as no folders.
  for (const char* json : {R"({"categories": [{"slug": "a"}, "b"]})", R"({"categories": {"slug": "a"}})",
                           R"({"categories": "a"})", R"({"categories": [{"slug": 3}]})",
                           R"({"categories": [{"slug": "hr", "name": 5}]})"}) {
    writeSettings(home, json);
    EXPECT_THROW(Config::configuredCategories(), SettingsError) << json;
  }
}

// 200,000 configured folders once made every command take over half a minute: repeated slugs
// were found by comparing each entry with every one kept before it.
TEST(ConfigTest, ManyConfiguredFoldersAreCleanedInOnePass) {
  TemporaryHome home;
  constexpr int count = 200000;
  std::string json = R"({"activeCategory": "folder-199999", "categories": [)";
  for (int i = 0; i < count; ++i) {
    json += R"({"slug": "Folder )" + std::to_string(i) + R"("},)";
    json += R"({"slug": "folder-)" + std::to_string(i) + R"(", "name": "Repeat"},)";
  }
  json += R"({"slug": "last"}]})";
  writeSettings(home, json);

  const std::vector<RecordingFolder> folders = Config::configuredCategories();
  ASSERT_EQ(folders.size(), static_cast<std::size_t>(count) + 1);
  EXPECT_EQ(folders.front(), (RecordingFolder{"folder-0", "Folder 0"}));
  EXPECT_EQ(folders[count - 1], (RecordingFolder{"folder-199999", "Folder 199999"}));
  EXPECT_EQ(folders.back(), (RecordingFolder{"last", "Last"}));
  EXPECT_EQ(Config::activeCategorySlug(), "folder-199999");
  EXPECT_EQ(Config::categoryName("folder-123456"), "Folder 123456");
  EXPECT_EQ(Config::allCategorySlugs().size(), static_cast<std::size_t>(count) + 1);
}

TEST(ConfigTest, ActiveFolderAndNewRecordingFolder) {
  TemporaryHome home;
  const struct {
    const char* active;  // nullptr: key absent
    const char* expected;
  } cases[] = {
      {nullptr, "a"}, {"B", "b"}, {"legacy", "a"}, {"", "a"}, {"unknown", "a"}, {"  b ", "b"},
  };
  for (const auto& c : cases) {
    std::string json = R"({"categories": [{"slug": "a"}, {"slug": "b"}])";
    if (c.active != nullptr) {
      json += R"(, "activeCategory": ")" + std::string(c.active) + "\"";
    }
    writeSettings(home, json + "}");
    EXPECT_EQ(Config::activeCategorySlug(), c.expected) << json;
  }

  writeSettings(home, R"({"categories": [{"slug": "client-work"}, {"slug": "b"}], "activeCategory": "b"})");
  const struct {
    std::optional<std::string> argument;
    std::optional<std::string> expected;
  } destinations[] = {
      {std::nullopt, "b"},
      {"", "b"},
      {"Client Work", "client-work"},
      {"CLIENT_work", "client-work"},
      {"legacy", std::nullopt},
      {"nothing", std::nullopt},
      {"???", std::nullopt},
  };
  for (const auto& c : destinations) {
    EXPECT_EQ(Config::recordingCategorySlug(c.argument), c.expected) << c.argument.value_or("<none>");
  }
}

TEST(ConfigTest, FolderNames) {
  TemporaryHome home;
  writeSettings(home, R"({"categories": [{"slug": "client-work", "name": "Clients"}]})");
  EXPECT_EQ(Config::categoryName("client-work"), "Clients");
  EXPECT_EQ(Config::categoryName("legacy"), "Main Folder");
  EXPECT_EQ(Config::categoryName(""), "Main Folder");
  // No normalisation here: an unconfigured spelling is named from the slug alone.
  EXPECT_EQ(Config::categoryName("Client-Work"), "Client Work");
  EXPECT_EQ(Config::categoryName("side-project"), "Side Project");
}

TEST(ConfigTest, BooleanPreferencesLookInTheApplicationThenTheToolThenSettings) {
  TemporaryHome home;
  const std::string key = "audio_channel_activity_enabled";
  EXPECT_TRUE(Config::boolSetting(key, true));
  EXPECT_FALSE(Config::boolSetting(key, false));

  writeSettings(home, R"({"audio_channel_activity_enabled": "yes", "other": false})");
  EXPECT_TRUE(Config::boolSetting(key, true)) << "a text in settings.json is not a boolean";
  EXPECT_FALSE(Config::boolSetting("other", true));

  writeSettings(home, R"({"audio_channel_activity_enabled": true})");
  EXPECT_TRUE(Config::boolSetting(key, false));

  platform::Preferences tool(platform::Preferences::cliDomain);
  tool.set(key, false);
  EXPECT_FALSE(Config::boolSetting(key, true)) << "the tool's domain comes before settings.json";

  platform::Preferences app(platform::Preferences::appDomain);
  app.set(key, true);
  EXPECT_TRUE(Config::boolSetting(key, false)) << "the application's domain comes first";
  app.set(key, false);
  tool.set(key, true);
  EXPECT_FALSE(Config::boolSetting(key, true));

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
    EXPECT_EQ(Config::boolSetting(key, !c.expected), c.expected) << c.stored.dump();
  }
}

TEST(ConfigTest, AMalformedApplicationDomainIsPassedOver) {
  TemporaryHome home;
  home.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json", "{broken");
  writeSettings(home, R"({"flag": false})");
  EXPECT_FALSE(Config::boolSetting("flag", true));
}

TEST(ConfigTest, FirstUseCopyOfSharedFiles) {
  TemporaryHome home;
  const fs::path data = home.path() / "Documents/Murmelvane-App";
  const fs::path destination = Config::applicationSupportDirectory() / "prompts.json";

  // Nothing to copy: the folder is made, no file appears.
  Config::migrateDataDirectoryFileIfNeeded("prompts.json", destination);
  EXPECT_TRUE(fs::is_directory(Config::applicationSupportDirectory()));
  EXPECT_FALSE(fs::exists(destination));

  testing::writeFile(data / "prompts.json", "old");
  Config::migrateDataDirectoryFileIfNeeded("prompts.json", destination);
  EXPECT_EQ(readFile(destination), "old");
  EXPECT_EQ(readFile(data / "prompts.json"), "old") << "the source stays in place";

  // An existing destination is never replaced, even by a newer source.
  testing::writeFile(data / "prompts.json", "newer");
  Config::migrateDataDirectoryFileIfNeeded("prompts.json", destination);
  EXPECT_EQ(readFile(destination), "old");

  // Source and destination the same file: nothing happens and nothing is lost.
  writeSettings(home, R"({"dataDirectory": ")" + Config::applicationSupportDirectory().string() + "\"}");
  const fs::path same = Config::applicationSupportDirectory() / "model-settings.json";
  Config::migrateDataDirectoryFileIfNeeded("model-settings.json", same);
  EXPECT_FALSE(fs::exists(same));
}

}  // namespace
}  // namespace murmelvane::cli
