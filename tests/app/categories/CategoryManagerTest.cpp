// Recording folders in settings.json: adding, renaming, removing, the active folder, retention
// policies, which folder a session lies in, moving sessions, the published snapshot, and the views'
// edits called as QML calls them.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <array>
#include <filesystem>
#include <optional>
#include <tuple>
#include <vector>

#include "app/categories/CategoryManager.h"
#include "core/session/SettingsFile.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::readFile;
using testing::TemporaryHome;

class CategoryManagerTest : public ::testing::Test {
 protected:
  fs::path settingsPath() const { return home.path() / ".config/murmelvane-app/settings.json"; }
  void writeSettings(const std::string& json) const {
    home.writeFile(".config/murmelvane-app/settings.json", json);
  }
  Json settings() const { return SettingsFile::readOrEmpty(); }
  fs::path dataDirectory() const { return home.path() / "Documents/Murmelvane-App"; }
  std::vector<std::string> slugs() const {
    std::vector<std::string> result;
    for (const auto& category : RecordingCategory::categories(settings())) result.push_back(category.slug);
    return result;
  }

  TemporaryHome home;
};

TEST_F(CategoryManagerTest, AddSortsByNameActivatesAndRefusesDuplicatesAndReservedNames) {
  const auto first = CategoryManager::addCategory("  Zulu Team ");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, (RecordingCategory{"zulu-team", "Zulu Team", std::nullopt}));
  const auto added = CategoryManager::addCategory("Client Work");
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->slug, "client-work");
  EXPECT_EQ(settings()["activeCategory"], "client-work");
  CategoryManager::addCategory("beta");
  EXPECT_EQ(slugs(), (std::vector<std::string>{"beta", "client-work", "zulu-team"}));

  EXPECT_EQ(CategoryManager::addCategory("CLIENT work"), std::nullopt);
  EXPECT_EQ(settings()["activeCategory"], "beta");
  for (const char* refused : {"Legacy", "---", "   ", ""}) {
    EXPECT_EQ(CategoryManager::addCategory(refused), std::nullopt) << refused;
  }
  EXPECT_EQ(slugs(), (std::vector<std::string>{"beta", "client-work", "zulu-team"}));
}

TEST_F(CategoryManagerTest, NoFileIsCreatedForRefusedNamesAndBrokenFilesStayAsTheyAre) {
  EXPECT_EQ(CategoryManager::addCategory("legacy"), std::nullopt);
  EXPECT_FALSE(fs::exists(settingsPath()));

  writeSettings(R"(["not", "an", "object"])");
  EXPECT_EQ(CategoryManager::addCategory("Acme"), std::nullopt);
  CategoryManager::setDefaultRetentionPolicy({true, true});
  CategoryManager::setActiveCategorySlug("");
  EXPECT_EQ(readFile(settingsPath()), R"(["not", "an", "object"])");
  EXPECT_THROW(CategoryManager::normalizeStoredCategories(), Error);
  EXPECT_EQ(readFile(settingsPath()), R"(["not", "an", "object"])");
}

TEST_F(CategoryManagerTest, RenameRemoveAndActiveFolder) {
  writeSettings(R"({"categories": [{"slug": "b", "name": "Bravo"}, {"slug": "a", "name": "Alpha"},
                                   {"slug": "c", "name": "Charlie"}],
                    "activeCategory": "a", "future": {"kept": true}})");
  CategoryManager::renameCategory("A", "  Zz Alpha ");
  EXPECT_EQ(RecordingCategory::categories(settings())[1], (RecordingCategory{"a", "Zz Alpha", std::nullopt}));
  EXPECT_EQ(slugs(), (std::vector<std::string>{"b", "a", "c"}));  // renaming never re-sorts
  CategoryManager::renameCategory("a", "   ");
  CategoryManager::renameCategory("legacy", "X");
  EXPECT_EQ(RecordingCategory::categories(settings())[1].name, "Zz Alpha");

  CategoryManager::setActiveCategorySlug("unknown");
  EXPECT_EQ(settings()["activeCategory"], "a");
  CategoryManager::setActiveCategorySlug("legacy");
  EXPECT_EQ(settings()["activeCategory"], "a");

  // Removing the active folder activates the first that remains, in stored order.
  CategoryManager::removeCategory("a");
  EXPECT_EQ(slugs(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(settings()["activeCategory"], "b");
  CategoryManager::removeCategory("c");
  EXPECT_EQ(settings()["activeCategory"], "b");
  CategoryManager::removeCategory("b");
  EXPECT_FALSE(settings().contains("activeCategory"));
  EXPECT_TRUE(settings()["categories"].empty());

  CategoryManager::addCategory("Delta");
  CategoryManager::setActiveCategorySlug("");
  EXPECT_FALSE(settings().contains("activeCategory"));
  EXPECT_EQ(settings()["future"]["kept"], true);
}

TEST_F(CategoryManagerTest, CleanUpRepairsTheStoredListAndActiveFolder) {
  struct Case {
    const char* active;  // JSON value of activeCategory, nullptr for none
    Json expected;       // nullptr: the key is gone
  } cases[] = {
      {R"("Client-Work")", "Client-Work"},  // names a folder: the stored spelling stays
      {R"("gone")", "client-work"},
      {R"("legacy")", "client-work"},
      {R"("---")", nullptr},
  };
  for (const auto& c : cases) {
    writeSettings(
        std::string(R"({"categories": [{"slug": "Client Work"}, {"slug": "client-work", "name": "Dup"},
                                               {"slug": "x", "name": "X"}], "activeCategory": )") +
        c.active + "}");
    CategoryManager::normalizeStoredCategories();
    const Json stored = settings();
    EXPECT_EQ(stored["categories"], Json::parse(R"([{"slug": "client-work", "name": "Client Work"},
                                                     {"slug": "x", "name": "X"}])"));
    if (c.expected.is_null()) {
      EXPECT_FALSE(stored.contains("activeCategory")) << c.active;
    } else {
      EXPECT_EQ(stored["activeCategory"], c.expected) << c.active;
    }
  }
  // A value of the wrong type is damage: the clean-up refuses rather than rewriting the folders.
  const std::string damaged =
      R"({"categories": [{"slug": "x", "name": "X"}, {"slug": "x"}], "activeCategory": 5})";
  writeSettings(damaged);
  EXPECT_THROW(CategoryManager::normalizeStoredCategories(), SettingsError);
  EXPECT_EQ(readFile(settingsPath()), damaged);

  // A list that is clean already stays as it was written, layout and all.
  const std::string clean = R"({"activeCategory":"x","categories":[{"name":"X","slug":"x"}]})";
  writeSettings(clean);
  CategoryManager::normalizeStoredCategories();
  EXPECT_EQ(readFile(settingsPath()), clean);

  writeSettings(R"({"activeCategory": "gone"})");
  CategoryManager::normalizeStoredCategories();
  EXPECT_EQ(settings(), Json::parse(R"({"categories": []})"));
  fs::remove(settingsPath());
  CategoryManager::normalizeStoredCategories();
  EXPECT_EQ(settings(), Json::parse(R"({"categories": []})"));
}

TEST_F(CategoryManagerTest, ANewRecordingGoesIntoTheActiveFoldersFolder) {
  EXPECT_EQ(CategoryManager::newRecordingFolder(dataDirectory()), dataDirectory());
  const fs::path data = home.path() / "Recordings";
  writeSettings(Json{{"dataDirectory", data.string()},
                     {"categories", Json::array({{{"slug", "Client Calls - Q3"}, {"name", "Client"}}})},
                     {"activeCategory", "client-calls-q3"}}
                    .dump());
  EXPECT_EQ(CategoryManager::newRecordingFolder(data), data / "client-calls-q3");
  // The stored list was brought into shape on the way.
  EXPECT_EQ(settings()["categories"], Json::parse(R"([{"slug": "client-calls-q3", "name": "Client"}])"));
  // A damaged settings.json stops the start with its error, and stays as it is.
  const std::string damaged = Json{{"dataDirectory", data.string()}, {"activeCategory", 5}}.dump();
  writeSettings(damaged);
  EXPECT_THROW(CategoryManager::newRecordingFolder(data), SettingsError);
  EXPECT_EQ(readFile(settingsPath()), damaged);
  // A folder list with an element that is not an object is no list: the recording goes into the
  // main folder, the sound-looking folder beside it is neither listed nor active, and the file
  // stays as it is.
  const std::string voided =
      Json{{"dataDirectory", data.string()},
           {"categories", Json::array({{{"slug", "a"}}, "oops"})},
           {"activeCategory", "a"}}
          .dump();
  writeSettings(voided);
  EXPECT_EQ(CategoryManager::newRecordingFolder(data), data);
  EXPECT_TRUE(RecordingCategory::categories(settings()).empty());
  EXPECT_EQ(CategoryManager::storedActiveCategory(RecordingCategory::categories(settings())),
            RecordingCategory::mainFolder());
  EXPECT_EQ(readFile(settingsPath()), voided);
}

TEST_F(CategoryManagerTest, SessionsBelongToFoldersByTheirPath) {
  writeSettings(R"({"categories": [{"slug": "acme", "name": "ACME Corp"}]})");
  const fs::path data = dataDirectory();
  EXPECT_EQ(CategoryManager::category(data / "2025/03/01/10-00-00", data), std::nullopt);
  EXPECT_EQ(CategoryManager::category(data / "acme/2025/03/01/10-00-00", data),
            (RecordingCategory{"acme", "ACME Corp", std::nullopt}));
  EXPECT_EQ(CategoryManager::category(data / "side-project/2025/03/01/10-00-00/", data),
            (RecordingCategory{"side-project", "Side Project", std::nullopt}));
  EXPECT_EQ(CategoryManager::category(data, data), std::nullopt);
  EXPECT_EQ(CategoryManager::relativeSessionPath(data / "acme/./2025/03/01/10-00-00", data),
            "acme/2025/03/01/10-00-00");
  EXPECT_EQ(CategoryManager::relativeSessionPath("/x/y/acme/2025/03/01/10-00-00", data),
            "acme/2025/03/01/10-00-00");
  EXPECT_EQ(CategoryManager::category("/x/y/acme/2025/03/01/10-00-00", data)->name, "ACME Corp");
  // A sibling folder whose name starts like the data directory is outside it.
  EXPECT_EQ(CategoryManager::relativeSessionPath(data.string() + "-old/2025/03/01/10-00-00", data),
            "Murmelvane-App-old/2025/03/01/10-00-00");
}

TEST_F(CategoryManagerTest, RetentionPolicyInForce) {
  writeSettings(R"({"retentionPolicy": {"deleteAudioAfterRecap": true},
                    "categories": [{"slug": "own", "name": "Own",
                                    "retentionPolicy": {"moveTranscriptToTrashAfterRecap": true}},
                                   {"slug": "keep", "name": "Keep", "retentionPolicy": {}},
                                   {"slug": "plain", "name": "Plain"}],
                    "activeCategory": "own"})");
  const fs::path data = dataDirectory();
  const StorageRetentionPolicy defaults{true, false};
  EXPECT_EQ(CategoryManager::storedDefaultRetentionPolicy(), defaults);
  EXPECT_EQ(CategoryManager::retentionPolicy(data / "2025/03/01/10-00-00", data), defaults);  // whatever is active
  EXPECT_EQ(CategoryManager::retentionPolicy(data / "own/2025/03/01/10-00-00", data),
            (StorageRetentionPolicy{false, true}));
  EXPECT_EQ(CategoryManager::retentionPolicy(data / "keep/2025/03/01/10-00-00", data), (StorageRetentionPolicy{}));
  EXPECT_EQ(CategoryManager::retentionPolicy(data / "plain/2025/03/01/10-00-00", data), defaults);
  EXPECT_EQ(CategoryManager::retentionPolicy(data / "unlisted/2025/03/01/10-00-00", data), defaults);

  CategoryManager::setRetentionPolicy(std::nullopt, "own");
  CategoryManager::setRetentionPolicy(StorageRetentionPolicy{true, true}, "Plain");
  CategoryManager::setDefaultRetentionPolicy({false, false});
  const Json stored = settings();
  EXPECT_EQ(stored["retentionPolicy"], Json::parse(R"({"moveAudioToTrashAfterRecap": false,
                                                       "moveTranscriptToTrashAfterRecap": false})"));
  EXPECT_FALSE(stored["categories"][0].contains("retentionPolicy"));
  EXPECT_EQ(stored["categories"][2]["retentionPolicy"], StorageRetentionPolicy({true, true}).toJson());
  EXPECT_EQ(CategoryManager::retentionPolicy(data / "own/2025/03/01/10-00-00", data), (StorageRetentionPolicy{}));

  writeSettings(R"({"retentionPolicy": "everything"})");
  EXPECT_THROW(CategoryManager::storedDefaultRetentionPolicy(), SettingsError);
}

TEST_F(CategoryManagerTest, MovingASessionToAnotherFolder) {
  const fs::path data = dataDirectory();
  const fs::path session = data / "2025/03/01/10-00-00";
  EXPECT_EQ(CategoryManager::destinationFolder(session, "acme", data), data / "acme/2025/03/01/10-00-00");
  EXPECT_EQ(CategoryManager::destinationFolder(data / "acme/2025/03/01/10-00-00", "", data), session);
  EXPECT_EQ(CategoryManager::destinationFolder(session, "legacy", data), std::nullopt);
  EXPECT_EQ(CategoryManager::destinationFolder(data / "25/03/01/10-00-00", "acme", data), std::nullopt);
  EXPECT_EQ(CategoryManager::destinationFolder(data / "2025/3/01/10-00-00", "acme", data), std::nullopt);
  EXPECT_EQ(CategoryManager::destinationFolder("03/01/10-00-00", "acme", data), std::nullopt);

  const fs::path wanted = data / "acme/2025/03/01/10-00-00";
  EXPECT_EQ(CategoryManager::uniqueDestination(wanted), wanted);
  fs::create_directories(wanted);
  EXPECT_EQ(CategoryManager::uniqueDestination(wanted), data / "acme/2025/03/01/10-00-00-2");
  for (int n = 2; n <= 99; ++n)
    fs::create_directories(data / ("acme/2025/03/01/10-00-00-" + std::to_string(n)));
  const std::string last = CategoryManager::uniqueDestination(wanted).filename().string();
  ASSERT_EQ(last.size(), std::string("10-00-00-").size() + 8) << last;
  EXPECT_EQ(last.substr(0, 9), "10-00-00-");
  EXPECT_EQ(last.substr(9).find_first_not_of("0123456789ABCDEF"), std::string::npos) << last;
}

// The application side of the data directory: a chosen folder written as "~/…" lies in the home
// folder, so sessions there are filed by their real place and moved within it.
TEST_F(CategoryManagerTest, DataDirectoryWithTildeIsTheHomeFolder) {
  writeSettings(R"({"dataDirectory": "~/Meetings", "categories": [{"slug": "acme", "name": "Acme"}]})");
  const fs::path data = home.path() / "Meetings";
  ASSERT_EQ(SettingsFile::dataDirectory(), data);
  EXPECT_EQ(CategoryManager::relativeSessionPath(data / "2025/03/01/10-00-00", data), "2025/03/01/10-00-00");
  EXPECT_EQ(CategoryManager::category(data / "2025/03/01/10-00-00", data), std::nullopt);
  EXPECT_EQ(CategoryManager::destinationFolder(data / "2025/03/01/10-00-00", "acme", data),
            data / "acme/2025/03/01/10-00-00");
  EXPECT_TRUE(CategoryManager::destinationFolder(data / "2025/03/01/10-00-00", "acme", data)->is_absolute());
}

TEST_F(CategoryManagerTest, ReloadPublishesOnlyRealChanges) {
  platform::MainThread::resetForTesting();
  CategoryManager manager;
  // The file is read on the manager's queue; the published fields change once the reload has ended.
  int reloads = 0;
  QObject::connect(&manager, &CategoryManager::reloaded, [&] { ++reloads; });
  auto reload = [&] {
    const int before = reloads;
    manager.reload();
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return reloads > before; }, 20'000));
  };
  int slugSignals = 0, listSignals = 0, policySignals = 0, activeSignals = 0;
  QObject::connect(&manager, &CategoryManager::activeCategorySlugChanged, [&] { ++slugSignals; });
  QObject::connect(&manager, &CategoryManager::categoriesChanged, [&] { ++listSignals; });
  QObject::connect(&manager, &CategoryManager::defaultRetentionPolicyChanged, [&] { ++policySignals; });
  QObject::connect(&manager, &CategoryManager::activeCategoryChanged, [&] { ++activeSignals; });

  // Until the first reload the folders are none and the main folder is active.
  EXPECT_TRUE(manager.categories().empty());
  EXPECT_EQ(manager.activeCategory(), RecordingCategory::mainFolder());
  reload();  // no file: the empty snapshot it started with
  EXPECT_EQ(slugSignals + listSignals + policySignals + activeSignals, 0);
  EXPECT_EQ(manager.activeCategory(), RecordingCategory::mainFolder());

  writeSettings(R"({"categories": [{"slug": "a", "name": "Alpha"}, {"slug": "b", "name": "Bravo"}],
                    "activeCategory": "B", "retentionPolicy": {"moveAudioToTrashAfterRecap": true}})");
  reload();
  EXPECT_EQ(manager.activeCategorySlug(), "b");
  EXPECT_EQ(manager.activeCategory().name, "Bravo");
  EXPECT_EQ(manager.defaultRetentionPolicy(), (StorageRetentionPolicy{true, false}));
  EXPECT_EQ((std::array{slugSignals, listSignals, policySignals, activeSignals}), (std::array{1, 1, 1, 1}));

  reload();
  EXPECT_EQ((std::array{slugSignals, listSignals, policySignals, activeSignals}), (std::array{1, 1, 1, 1}));

  CategoryManager::renameCategory("a", "Alpha Two");
  reload();
  EXPECT_EQ((std::array{slugSignals, listSignals, policySignals, activeSignals}), (std::array{1, 2, 1, 1}));

  // What views see through the properties.
  EXPECT_EQ(manager.property("activeCategorySlug").toString(), "b");
  auto* categories = qobject_cast<KeyedListModel*>(manager.property("categories").value<QObject*>());
  ASSERT_NE(categories, nullptr);
  ASSERT_EQ(categories->rowCount(), 2);
  EXPECT_EQ(categories->get(0)["name"].toString(), "Alpha Two");
  const QVariantMap policy = manager.property("defaultRetentionPolicy").toMap();
  EXPECT_TRUE(policy["moveAudioToTrashAfterRecap"].toBool());
  EXPECT_EQ(policy["summary"].toString(),
            "Keep recap, metadata, transcript after recap.md is created. Move audio to Trash.");
  EXPECT_EQ(manager.property("activeCategory").toMap()["slug"].toString(), "b");

  // A stored active folder that is not in the list leaves the main folder active.
  writeSettings(R"({"categories": [{"slug": "a", "name": "Alpha Two"}], "activeCategory": "b"})");
  reload();
  EXPECT_EQ(manager.activeCategorySlug(), "");
  EXPECT_EQ(manager.activeCategory(), RecordingCategory::mainFolder());
  EXPECT_EQ(CategoryManager::storedActiveCategory(manager.categories()), RecordingCategory::mainFolder());
}

TEST_F(CategoryManagerTest, AFolderListPastTheLimitIsCutWithTheActiveFolderKeptAndSaysSo) {
  struct Notice {
    std::size_t stored, listed;
    const char* text;
  };
  for (const Notice& row : {Notice{0, 0, ""}, Notice{5, 5, ""},
                            Notice{1001, 1000, "Only 1,000 of the 1,001 folders in settings.json are listed. The "
                                               "others are kept in the file."},
                            Notice{200000, 1000, "Only 1,000 of the 200,000 folders in settings.json are listed. "
                                                 "The others are kept in the file."}}) {
    EXPECT_EQ(CategoryManager::folderLimitNotice(row.stored, row.listed), row.text) << row.stored;
  }

  platform::MainThread::resetForTesting();
  // 1,500 folders, the active one far past the limit.
  Json list = Json::array();
  for (int i = 0; i < 1500; ++i)
    list.push_back({{"slug", "f" + std::to_string(i)}, {"name", "Folder " + std::to_string(i)}});
  writeSettings(Json{{"categories", list}, {"activeCategory", "f1400"}}.dump());
  CategoryManager manager;
  auto* rows = qobject_cast<KeyedListModel*>(manager.property("categories").value<QObject*>());
  ASSERT_NE(rows, nullptr);
  QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
  int reloads = 0, notices = 0;
  QObject::connect(&manager, &CategoryManager::reloaded, [&] { ++reloads; });
  QObject::connect(&manager, &CategoryManager::folderLimitNoticeChanged, [&] { ++notices; });
  auto reload = [&] {
    const int before = reloads;
    manager.reload();
    ASSERT_TRUE(platform::MainThread::pumpUntil([&] { return reloads > before; }, 60'000));
  };
  reload();

  EXPECT_EQ(manager.storedFolderCount(), 1500u);
  ASSERT_EQ(manager.categories().size(), CategoryManager::folderLimit + 1);
  EXPECT_EQ(manager.categories().front().slug, "f0");
  EXPECT_EQ(manager.categories()[CategoryManager::folderLimit - 1].slug, "f999");
  EXPECT_EQ(manager.categories().back().slug, "f1400") << "the active folder stays listed";
  EXPECT_EQ(manager.activeCategorySlug(), "f1400");
  EXPECT_EQ(manager.activeCategory().name, "Folder 1400");
  EXPECT_EQ(manager.omittedFolderCount(), 499u);
  EXPECT_EQ(rows->rowCount(), 1001);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(manager.property("folderLimitNotice").toString().toStdString(),
            "Only 1,001 of the 1,500 folders in settings.json are listed. The others are kept in the file.");

  // An edit through the manager rewrites the file with every folder in it.
  int edits = 0;
  QObject::connect(&manager, &CategoryManager::edited, [&] { ++edits; });
  QMetaObject::invokeMethod(&manager, "rename", Q_ARG(QString, "f3"), Q_ARG(QString, "Three"));
  ASSERT_TRUE(platform::MainThread::pumpUntil([&] { return edits == 1; }, 60'000));
  EXPECT_EQ(slugs().size(), 1500u);
  EXPECT_EQ(manager.categories()[3].name, "Three");

  // Back under the limit: the whole list, and no notice.
  writeSettings(R"({"categories": [{"slug": "a", "name": "Alpha"}], "activeCategory": "a"})");
  reload();
  EXPECT_EQ(manager.categories().size(), 1u);
  EXPECT_EQ(manager.omittedFolderCount(), 0u);
  EXPECT_EQ(manager.property("folderLimitNotice").toString(), "");
  EXPECT_EQ(notices, 2);
}

TEST_F(CategoryManagerTest, TheViewsEditsRunInOrderOffTheMainThreadAndEndInAReload) {
  platform::MainThread::resetForTesting();
  CategoryManager manager;
  auto* list = qobject_cast<KeyedListModel*>(manager.property("categories").value<QObject*>());
  ASSERT_NE(list, nullptr);
  QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::Fatal);
  using Outcome = std::tuple<std::string, std::string, bool>;
  std::vector<Outcome> outcomes;
  std::vector<bool> listedWhenTold;
  QObject::connect(&manager, &CategoryManager::edited, [&](const QString& action, const QString& slug, bool stored) {
    outcomes.emplace_back(action.toStdString(), slug.toStdString(), stored);
    listedWhenTold.push_back(list->indexOf(slug) >= 0);
  });
  // As QML calls them: by name, through the meta-object.
  auto call = [&](const char* method, const QString& first, const QString& second = {}) {
    const bool called = second.isNull()
                            ? QMetaObject::invokeMethod(&manager, method, Q_ARG(QString, first))
                            : QMetaObject::invokeMethod(&manager, method, Q_ARG(QString, first), Q_ARG(QString, second));
    ASSERT_TRUE(called) << method;
  };
  auto callWithFlags = [&](const char* method, std::optional<QString> slug, bool audio, bool transcript) {
    const bool called =
        slug ? QMetaObject::invokeMethod(&manager, method, Q_ARG(QString, *slug), Q_ARG(bool, audio),
                                         Q_ARG(bool, transcript))
             : QMetaObject::invokeMethod(&manager, method, Q_ARG(bool, audio), Q_ARG(bool, transcript));
    ASSERT_TRUE(called) << method;
  };
  auto settle = [&](std::size_t count) {
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return outcomes.size() >= count; }, 20'000));
  };

  // Asked one after another without waiting: they run in that order.
  call("add", QString("Client Work"));
  call("add", QString("Beta"));
  call("rename", QString("client-work"), QString("Clients"));
  callWithFlags("setFolderRetention", QString("beta"), true, false);
  call("activate", QString("Client-Work"));
  call("add", QString("legacy"));
  settle(6);
  EXPECT_EQ(outcomes, (std::vector<Outcome>{{"add", "client-work", true},
                                            {"add", "beta", true},
                                            {"rename", "client-work", true},
                                            {"folderRetention", "beta", true},
                                            {"activate", "client-work", true},
                                            {"add", "", false}}));
  // Each outcome is told once the published snapshot shows it.
  EXPECT_TRUE(listedWhenTold[0]);
  EXPECT_TRUE(listedWhenTold[1]);
  EXPECT_EQ(manager.activeCategorySlug(), "client-work");
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(list->get(0)["name"].toString(), "Beta");
  EXPECT_TRUE(list->get(0)["retentionPolicy"].toMap()["moveAudioToTrashAfterRecap"].toBool());
  EXPECT_EQ(list->get(1)["name"].toString(), "Clients");
  EXPECT_EQ(slugs(), (std::vector<std::string>{"beta", "client-work"}));

  call("clearFolderRetention", QString("beta"));
  callWithFlags("setDefaultRetention", std::nullopt, true, true);
  call("remove", QString("client-work"));
  settle(9);
  EXPECT_FALSE(list->get(0)["retentionPolicy"].isValid());
  EXPECT_EQ(manager.defaultRetentionPolicy(), (StorageRetentionPolicy{true, true}));
  EXPECT_EQ(list->rowCount(), 1);
  EXPECT_EQ(manager.activeCategorySlug(), "beta");  // the removed folder was the active one

  // A settings.json that is not an object is never written over: the edit says it was not stored.
  writeSettings(R"(["not", "an", "object"])");
  callWithFlags("setDefaultRetention", std::nullopt, false, false);
  settle(10);
  EXPECT_EQ(outcomes.back(), (Outcome{"defaultRetention", "", false}));
  EXPECT_EQ(readFile(settingsPath()), R"(["not", "an", "object"])");
}

}  // namespace
}  // namespace murmelvane::app
