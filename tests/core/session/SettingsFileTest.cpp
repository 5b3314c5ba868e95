// The shared settings file: reading, read-modify-write, the data directory and the migration.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/session/RecordingCategory.h"
#include "core/session/SettingsFile.h"
#include "platform/Json.h"
#include "platform/UnreadableInput.h"
#include "support/TestEnvironment.h"

using namespace murmelvane;
namespace fs = std::filesystem;
using murmelvane::testing::readFile;
using murmelvane::testing::TemporaryHome;

namespace {
// Every way into the file: a plain read, the data directory, and a read-modify-write.
std::vector<std::function<void()>> readersAndWriter() {
  return {
      [] { SettingsFile::read(); },
      [] { SettingsFile::dataDirectory(); },
      [] { SettingsFile::update([](platform::Json& s) { s["categories"] = platform::Json::array(); }); },
  };
}
}  // namespace

TEST(SettingsFile, DataDirectoryRules) {
  TemporaryHome home;
  EXPECT_EQ(SettingsFile::dataDirectory(), home.path() / "Documents/Murmelvane-App");
  struct Case {
    std::string json;
    fs::path expected;
  } cases[] = {
      {R"({"dataDirectory": "/srv/meetings"})", "/srv/meetings"},
      {R"({"dataDirectory": ""})", home.path() / "Documents/Murmelvane-App"},
      {R"({"dataDirectory": "~/Meetings"})", home.path() / "Meetings"},
      {"", home.path() / "Documents/Murmelvane-App"},
  };
  for (const auto& c : cases) {
    home.writeFile(".config/murmelvane-app/settings.json", c.json);
    EXPECT_EQ(SettingsFile::dataDirectory(), c.expected) << c.json;
  }
}

// A version read once is not parsed again, but every change of the file is read: one written in
// place with the same length before or after the version before was kept, one given the kept
// version's modification time, one replaced by a new file, one damaged after a sound read.
TEST(SettingsFile, EveryChangeIsReadAfterAnEarlierRead) {
  TemporaryHome home;
  const std::string file = ".config/murmelvane-app/settings.json";
  const fs::path path = home.path() / file;
  const auto reads = [&](const std::string& expected) {
    for (int reading = 0; reading < 2; ++reading) {
      EXPECT_EQ(SettingsFile::dataDirectory(), fs::path(expected));
      EXPECT_EQ(SettingsFile::readOrEmpty()["dataDirectory"], expected);
    }
  };
  home.writeFile(file, R"({"dataDirectory": "/srv/a"})");
  reads("/srv/a");
  home.writeFile(file, R"({"dataDirectory": "/srv/b"})");
  reads("/srv/b");
  // Until its last change is older than any clock tick, a version is parsed at every read.
  for (struct stat status {};
       ::stat(path.c_str(), &status) == 0 &&
       std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
           std::chrono::seconds(status.st_ctim.tv_sec) + std::chrono::nanoseconds(status.st_ctim.tv_nsec))) >
           std::chrono::system_clock::now() - std::chrono::milliseconds(2500);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  reads("/srv/b");
  const auto kept = fs::last_write_time(path);
  home.writeFile(file, R"({"dataDirectory": "/srv/c"})");
  fs::last_write_time(path, kept);
  reads("/srv/c");
  fs::remove(path);
  home.writeFile(file, R"({"dataDirectory": "/srv/d"})");
  fs::last_write_time(path, kept);
  reads("/srv/d");
  home.writeFile(file, R"({"dataDirectory": 42})");
  EXPECT_THROW(SettingsFile::dataDirectory(), SettingsError);
  ASSERT_TRUE(SettingsFile::damage().has_value());
  EXPECT_EQ(SettingsFile::damage()->code(), SettingsError::wrongType);
  fs::remove(path);
  EXPECT_EQ(SettingsFile::dataDirectory(), home.path() / "Documents/Murmelvane-App");
}

// A damaged settings file must never read as the defaults: a truncated one would silently move the
// data directory (and drop the folders), and the next write would make that permanent.
TEST(SettingsFile, ADamagedFileIsRefusedByEveryReaderAndWriter) {
  TemporaryHome home;
  struct Case {
    std::string json;
    int code;
  } cases[] = {
      {R"({"dataDirectory": "/srv/meet)", SettingsError::unreadable},
      {"{\"dataDirectory\": \"/srv/meetings\", \"categories\": [{\"slug\": \"a\"", SettingsError::unreadable},
      {"not json", SettingsError::unreadable},
      {R"(["not an object"])", SettingsError::notObject},
      {R"("text")", SettingsError::notObject},
      {R"({"dataDirectory": 42})", SettingsError::wrongType},
      {R"({"dataDirectory": null})", SettingsError::wrongType},
      {R"({"dataDirectory": ["/srv/meetings"]})", SettingsError::wrongType},
      {R"({"activeCategory": 1})", SettingsError::wrongType},
      {R"({"categories": {"slug": "clients"}})", SettingsError::wrongType},
      {R"({"retentionPolicy": "keep"})", SettingsError::wrongType},
      {R"({"cloudSync": []})", SettingsError::wrongType},
      // Valid, but far larger than any real settings file: every command would spend seconds on it.
      {R"({"dataDirectory": "/srv/meetings", "note": ")" + std::string(SettingsFile::sizeLimit, 'x') +
           R"("})",
       SettingsError::unreadable},
  };
  for (const auto& c : cases) {
    const auto path = home.writeFile(".config/murmelvane-app/settings.json", c.json);
    for (const auto& reader : readersAndWriter()) {
      try {
        reader();
        ADD_FAILURE() << "a damaged file was accepted: " << c.json.substr(0, 80);
      } catch (const SettingsError& error) {
        EXPECT_EQ(error.domain(), "murmelvane.Settings");
        EXPECT_EQ(error.code(), c.code) << c.json.substr(0, 80);
        if (c.json.size() > SettingsFile::sizeLimit) {
          EXPECT_NE(error.description().find("larger than"), std::string::npos) << error.description();
        }
      }
    }
    EXPECT_TRUE(readFile(path) == c.json) << c.json.substr(0, 80);
  }
}

// One damaged folder entry costs only itself when the file is read: the other folders, the data
// directory and the active folder stay. A write refuses the file, which it must not replace.
TEST(SettingsFile, ADamagedFolderEntryIsLeftToTheReadersAndRefusedByWriters) {
  TemporaryHome home;
  // An element that is not an object voids the whole list; an object costs only itself, and counts
  // where it is sound enough to name a folder.
  const struct {
    std::string entry;
    std::vector<std::string> slugs;
  } cases[] = {
      {R"("clients")", {}},
      {R"(7)", {}},
      {R"({"slug": 7, "name": "Clients"})", {"sales"}},
      {R"({"slug": "clients", "name": ["Clients"]})", {"clients", "sales"}},
      {R"({"slug": "clients", "retentionPolicy": true})", {"clients", "sales"}},
  };
  for (const auto& [entry, expected] : cases) {
    const std::string json = R"({"dataDirectory": "/srv/meetings", "activeCategory": "sales", "categories": [)" +
                             entry + R"(, {"slug": "sales", "name": "Sales"}]})";
    const auto path = home.writeFile(".config/murmelvane-app/settings.json", json);
    EXPECT_EQ(SettingsFile::dataDirectory(), "/srv/meetings") << entry;
    const auto categories = RecordingCategory::categories(SettingsFile::readOrEmpty());
    std::vector<std::string> slugs;
    for (const auto& category : categories) slugs.push_back(category.slug);
    EXPECT_EQ(slugs, expected) << entry;
    try {
      SettingsFile::update([](platform::Json& s) { s["activeCategory"] = "clients"; });
      ADD_FAILURE() << "a write replaced a damaged file: " << json;
    } catch (const SettingsError& error) {
      EXPECT_EQ(error.code(), SettingsError::wrongType) << entry;
      EXPECT_TRUE(error.description().starts_with("settings.json is damaged, so nothing was changed: "))
          << error.description();
    }
    EXPECT_EQ(readFile(path), json);
  }
}

TEST(SettingsFile, UpdateKeepsUnknownKeysAndRefusesBrokenFiles) {
  TemporaryHome home;
  SettingsFile::update([](platform::Json& s) { s["activeCategory"] = "a"; });
  EXPECT_EQ(SettingsFile::readOrEmpty(), platform::Json({{"activeCategory", "a"}}));

  home.writeFile(".config/murmelvane-app/settings.json", R"({"future": {"x": 1}, "activeCategory": "a"})");
  SettingsFile::update([](platform::Json& s) { s["dataDirectory"] = "/d"; });
  const auto settings = SettingsFile::readOrEmpty();
  EXPECT_EQ(settings["future"]["x"], 1);
  EXPECT_EQ(settings["dataDirectory"], "/d");

  home.writeFile(".config/murmelvane-app/settings.json", "");
  SettingsFile::update([](platform::Json& s) { s["k"] = true; });
  EXPECT_EQ(SettingsFile::readOrEmpty(), platform::Json({{"k", true}}));

  for (const std::string& broken : {std::string("[1, 2]"), std::string("{\"truncated\": ")}) {
    const auto path = home.writeFile(".config/murmelvane-app/settings.json", broken);
    try {
      SettingsFile::update([](platform::Json& s) { s["k"] = false; });
      ADD_FAILURE() << "update of a broken file succeeded: " << broken;
    } catch (const SettingsError& error) {
      EXPECT_EQ(error.domain(), "murmelvane.Settings");
      if (broken == "[1, 2]") {
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(), "Existing settings.json is not a JSON object.");
      }
    }
    EXPECT_EQ(readFile(path), broken);
  }
}

// A change that changes nothing leaves the file as it stands, in the layout another program wrote
// it in: a file of many folders was rewritten, pretty-printed, by every launch.
TEST(SettingsFile, AnUpdateThatChangesNothingLeavesTheFileAsItIs) {
  TemporaryHome home;
  const std::string compact = R"({"activeCategory":"a","categories":[{"name":"A","slug":"a"}],"future":[1,2]})";
  const auto path = home.writeFile(".config/murmelvane-app/settings.json", compact);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  SettingsFile::update([](platform::Json&) {});
  SettingsFile::update([](platform::Json& s) { s["activeCategory"] = "a"; });
  EXPECT_EQ(readFile(path), compact);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced either";

  SettingsFile::update([](platform::Json& s) { s["activeCategory"] = "b"; });
  EXPECT_EQ(SettingsFile::readOrEmpty()["activeCategory"], "b");
  EXPECT_EQ(SettingsFile::readOrEmpty()["future"], platform::Json::array({1, 2}));
}

// A dotfile manager's link stays a link: a write changes the file it leads to. A link that leads
// nowhere is damage like the other forms, never taken for a missing file that a write would create
// in the link's place.
TEST(SettingsFile, ALinkedFileIsWrittenThroughAndADanglingLinkIsRefused) {
  TemporaryHome home;
  const fs::path settings = home.path() / ".config/murmelvane-app/settings.json";
  const fs::path target = home.writeFile("dotfiles/settings.json", R"({"activeCategory": "a"})");
  fs::create_directories(settings.parent_path());
  fs::create_symlink(target, settings);
  SettingsFile::update([](platform::Json& s) { s["dataDirectory"] = "/srv/meetings"; });
  EXPECT_TRUE(fs::is_symlink(settings));
  EXPECT_EQ(platform::JsonFile::readValue(target), platform::Json({{"activeCategory", "a"}, {"dataDirectory", "/srv/meetings"}}));
  EXPECT_EQ(SettingsFile::dataDirectory(), "/srv/meetings");

  const fs::path gone = home.path() / "unmounted/settings.json";
  fs::remove(settings);
  fs::create_symlink(gone, settings);
  for (const auto& reader : readersAndWriter()) {
    try {
      reader();
      ADD_FAILURE() << "a dangling link was taken for a missing file";
    } catch (const SettingsError& error) {
      EXPECT_EQ(error.code(), SettingsError::unreadable);
      EXPECT_NE(error.description().find("it is a link to " + gone.string() + ", which does not exist"),
                std::string::npos)
          << error.description();
    }
  }
  EXPECT_TRUE(fs::is_symlink(settings));
  EXPECT_EQ(fs::read_symlink(settings), gone);
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(SettingsFile::damage().has_value());
}

// An empty file holds no setting: it reads as none and the next change writes it, as a missing one,
// but not without a word.
TEST(SettingsFile, AnEmptyFileIsReportedOnceAndThenWritten) {
  TemporaryHome home;
  platform::UnreadableInput::forgetReportedForTesting();
  std::vector<std::string> reports;
  platform::UnreadableInput::setSink([&](std::string_view message) { reports.emplace_back(message); });
  const auto path = home.writeFile(".config/murmelvane-app/settings.json", "");
  EXPECT_EQ(SettingsFile::read(), std::nullopt);
  EXPECT_EQ(SettingsFile::damage(), std::nullopt);
  EXPECT_EQ(SettingsFile::dataDirectory(), home.path() / "Documents/Murmelvane-App");
  SettingsFile::update([](platform::Json& s) { s["categories"] = platform::Json::array(); });
  platform::UnreadableInput::setSink({});
  EXPECT_EQ(reports, (std::vector<std::string>{path.string() +
                                               " is empty. The default settings are used, and the next change of a "
                                               "setting writes them to it."}));
  EXPECT_TRUE(SettingsFile::foundEmptyFile());
  EXPECT_EQ(SettingsFile::readOrEmpty(), platform::Json({{"categories", platform::Json::array()}}));
}

TEST(SettingsFile, ConcurrentWritersKeepEachOthersKeys) {
  TemporaryHome home;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 20; ++i) {
        SettingsFile::update(
            [&](platform::Json& s) { s["k" + std::to_string(t) + "_" + std::to_string(i)] = i; });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(SettingsFile::readOrEmpty().size(), 80u);
}

TEST(SettingsFile, MigrationCopiesOnlyMissingFiles) {
  TemporaryHome home;
  const fs::path data = home.path() / "data";
  home.writeFile(".config/murmelvane-app/settings.json", R"({"dataDirectory": ")" + data.string() + R"("})");
  home.writeFile("data/prompts.json", "from data");
  home.writeFile("data/models.json", "models");
  home.writeFile(".local/share/Quillhaven/models.json", "kept");
  SettingsFile::migrateAppFilesToApplicationSupport();
  EXPECT_EQ(readFile(home.path() / ".local/share/Quillhaven/prompts.json"), "from data");
  EXPECT_EQ(readFile(home.path() / ".local/share/Quillhaven/models.json"), "kept");
  EXPECT_TRUE(fs::exists(data / "prompts.json"));

  home.writeFile("data/model-settings.json", "ms");
  SettingsFile::migrateDataDirectoryFileIfNeeded("model-settings.json",
                                                 home.path() / ".local/share/Quillhaven/model-settings.json");
  EXPECT_EQ(readFile(home.path() / ".local/share/Quillhaven/model-settings.json"), "ms");
}

TEST(SettingsFile, WithoutAFileTheDefaultsHold) {
  TemporaryHome home;
  EXPECT_EQ(SettingsFile::path(), home.path() / ".config/murmelvane-app/settings.json");
  EXPECT_EQ(SettingsFile::dataDirectory(), home.path() / "Documents/Murmelvane-App");
  EXPECT_EQ(SettingsFile::applicationSupportDirectory(), home.path() / ".local/share/Quillhaven");
  EXPECT_FALSE(SettingsFile::read());
  EXPECT_FALSE(fs::exists(SettingsFile::dataDirectory()))
      << "looking up the data directory must not create it";
}

TEST(SettingsFile, FirstUseCopyOfASharedFile) {
  TemporaryHome home;
  const fs::path data = home.path() / "Documents/Murmelvane-App";
  const fs::path destination = SettingsFile::applicationSupportDirectory() / "prompts.json";

  // Nothing to copy: the folder is made, no file appears.
  SettingsFile::migrateDataDirectoryFileIfNeeded("prompts.json", destination);
  EXPECT_TRUE(fs::is_directory(SettingsFile::applicationSupportDirectory()));
  EXPECT_FALSE(fs::exists(destination));

  murmelvane::testing::writeFile(data / "prompts.json", "old");
  SettingsFile::migrateDataDirectoryFileIfNeeded("prompts.json", destination);
  EXPECT_EQ(readFile(destination), "old");
  EXPECT_EQ(readFile(data / "prompts.json"), "old") << "the source stays in place";

  // An existing destination is never replaced, even by a newer source.
  murmelvane::testing::writeFile(data / "prompts.json", "newer");
  SettingsFile::migrateDataDirectoryFileIfNeeded("prompts.json", destination);
  EXPECT_EQ(readFile(destination), "old");

  // Source and destination the same file: nothing happens and nothing is lost.
  home.writeFile(".config/murmelvane-app/settings.json",
                 R"({"dataDirectory": ")" + SettingsFile::applicationSupportDirectory().string() + "\"}");
  const fs::path same = SettingsFile::applicationSupportDirectory() / "model-settings.json";
  SettingsFile::migrateDataDirectoryFileIfNeeded("model-settings.json", same);
  EXPECT_FALSE(fs::exists(same));
}
