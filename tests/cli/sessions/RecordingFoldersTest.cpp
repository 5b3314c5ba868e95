// The tool's recording folders from settings.json: the cleaned list, the active folder, a new
// recording's folder and folder names.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/sessions/RecordingFolders.h"
#include "cli/sessions/SessionLookup.h"
#include "core/session/SettingsFile.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TemporaryHome;

void writeSettings(const TemporaryHome& home, const std::string& json) {
  home.writeFile(".config/murmelvane-app/settings.json", json);
}

TEST(RecordingFoldersTest, WithoutSettingsTheMainFolderIsActive) {
  TemporaryHome home;
  EXPECT_TRUE(RecordingFolders::configuredCategories().empty());
  EXPECT_EQ(RecordingFolders::activeCategorySlug(), "");
  EXPECT_EQ(RecordingFolders::recordingCategorySlug(std::nullopt), std::optional<std::string>(""));
}

TEST(RecordingFoldersTest, ConfiguredFoldersAreCleanedInSettingsOrder) {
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
  const std::vector<RecordingCategory> expected = {{"client-work", "Client Work", std::nullopt},
                                                   {"sales", "Sales Team", std::nullopt},
                                                   {"ops", "Ops", std::nullopt},
                                                   {"hr", "Hr", std::nullopt}};
  EXPECT_EQ(RecordingFolders::configuredCategories(), expected);

  // A list of the wrong type is damage, reported rather than read as no folders.
  for (const char* json : {R"({"categories": {"slug": "a"}})", R"({"categories": "a"})"}) {
    writeSettings(home, json);
    EXPECT_THROW(RecordingFolders::configuredCategories(), SettingsError) << json;
  }
  // An object with an unusable slug or name costs only itself; an element that is not an object
  // voids the whole list.
  const struct {
    const char* json;
    std::vector<RecordingCategory> expected;
  } damaged[] = {
      {R"({"categories": [{"slug": "a"}, "b"]})", {}},
      {R"({"categories": [{"slug": 3}, {"slug": "a"}]})", {{"a", "A", std::nullopt}}},
      {R"({"categories": [{"slug": "hr", "name": 5}]})", {{"hr", "Hr", std::nullopt}}},
  };
  for (const auto& c : damaged) {
    writeSettings(home, c.json);
    EXPECT_EQ(RecordingFolders::configuredCategories(), c.expected) << c.json;
  }
}

TEST(RecordingFoldersTest, ActiveFolderAndNewRecordingFolder) {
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
    EXPECT_EQ(RecordingFolders::activeCategorySlug(), c.expected) << json;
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
    EXPECT_EQ(RecordingFolders::recordingCategorySlug(c.argument), c.expected)
        << c.argument.value_or("<none>");
  }
}

TEST(RecordingFoldersTest, FolderNames) {
  TemporaryHome home;
  writeSettings(home, R"({"categories": [{"slug": "client-work", "name": "Clients"}]})");
  EXPECT_EQ(RecordingFolders::categoryName("client-work"), "Clients");
  EXPECT_EQ(RecordingFolders::categoryName("legacy"), "Main Folder");
  EXPECT_EQ(RecordingFolders::categoryName(""), "Main Folder");
  // No normalisation here: an unconfigured spelling is named from the slug alone.
  EXPECT_EQ(RecordingFolders::categoryName("Client-Work"), "Client Work");
  EXPECT_EQ(RecordingFolders::categoryName("side-project"), "Side Project");
}

// 200,000 configured folders once made every command take over half a minute: repeated slugs
// were found by comparing each entry with every one kept before it.
TEST(RecordingFoldersTest, ManyConfiguredFoldersAreCleanedInOnePass) {
  TemporaryHome home;
  constexpr int count = 200000;
  std::string json = R"({"activeCategory": "folder-199999", "categories": [)";
  for (int i = 0; i < count; ++i) {
    json += R"({"slug": "Folder )" + std::to_string(i) + R"("},)";
    json += R"({"slug": "folder-)" + std::to_string(i) + R"(", "name": "Repeat"},)";
  }
  json += R"({"slug": "last"}]})";
  writeSettings(home, json);

  const std::vector<RecordingCategory> folders = RecordingFolders::configuredCategories();
  ASSERT_EQ(folders.size(), static_cast<std::size_t>(count) + 1);
  EXPECT_EQ(folders.front().slug, "folder-0");
  EXPECT_EQ(folders.front().name, "Folder 0");
  EXPECT_EQ(folders[count - 1].slug, "folder-199999");
  EXPECT_EQ(folders[count - 1].name, "Folder 199999");
  EXPECT_EQ(folders.back().slug, "last");
  EXPECT_EQ(folders.back().name, "Last");
  EXPECT_EQ(RecordingFolders::activeCategorySlug(), "folder-199999");
  EXPECT_EQ(RecordingFolders::categoryName("folder-123456"), "Folder 123456");
  EXPECT_EQ(SessionLookup::allCategorySlugs().size(), static_cast<std::size_t>(count) + 1);
}

}  // namespace
}  // namespace murmelvane::cli
