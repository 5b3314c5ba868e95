// Recording folders as both programs read them from settings.json: slugs, display names, the
// cleaned list and its written form.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/session/RecordingCategory.h"
#include "platform/Json.h"

using murmelvane::RecordingCategory;
using murmelvane::StorageRetentionPolicy;
using murmelvane::platform::Json;

namespace {

TEST(RecordingCategory, SlugsAndDisplayNames) {
  EXPECT_EQ(RecordingCategory::normalizedSlug("Équipe Sales"), "equipe-sales");
  EXPECT_EQ(RecordingCategory::normalizedSlug("--Team_A--"), "team-a");
  EXPECT_EQ(RecordingCategory::normalizedSlug("Ünïcode Team!"), "unicode-team");
  EXPECT_EQ(RecordingCategory::normalizedSlug("---"), "");
  EXPECT_EQ(RecordingCategory::displayName("client-work"), "Client Work");
  EXPECT_EQ(RecordingCategory::displayName("q3"), "Q3");
  EXPECT_EQ(RecordingCategory::displayName("a--b"), "A B");
  EXPECT_EQ(RecordingCategory::displayName(""), "");
  EXPECT_EQ(RecordingCategory::mainFolder(), (RecordingCategory{"", "Main Folder", std::nullopt}));
  const struct {
    const char* text;
    const char* slug;
    const char* name;  // the display name of the slug
  } cases[] = {
      {"Client Work", "client-work", "Client Work"},
      {"Q3 Review", "q3-review", "Q3 Review"},
      {"!!!", "", ""},
      {"-x-", "x", "X"},
      {"équipe", "equipe", "Equipe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecordingCategory::normalizedSlug(c.text), c.slug) << c.text;
    EXPECT_EQ(RecordingCategory::displayName(c.slug), c.name) << c.slug;
  }
  // The first character of a slug that keeps one is upper-cased whole.
  EXPECT_EQ(RecordingCategory::displayName("équipe"), "Équipe");
}

TEST(RecordingCategory, NamesActiveFolderAndTheFolderOfASessionPath) {
  const std::vector<RecordingCategory> listed = {{"client-work", "Clients", std::nullopt},
                                                 {"b", "B", StorageRetentionPolicy{true, false}}};
  EXPECT_EQ(RecordingCategory::nameForSlug("client-work", listed), "Clients");
  EXPECT_EQ(RecordingCategory::nameForSlug("legacy", listed), "Main Folder");
  EXPECT_EQ(RecordingCategory::nameForSlug("", listed), "Main Folder");
  // No normalisation: an unlisted spelling is named from the slug alone.
  EXPECT_EQ(RecordingCategory::nameForSlug("Client-Work", listed), "Client Work");
  EXPECT_EQ(RecordingCategory::nameForSlug("side-project", listed), "Side Project");

  const struct {
    Json settings;
    std::optional<std::string> active;
  } actives[] = {
      {Json::object(), std::nullopt},
      {Json{{"activeCategory", "B"}}, "b"},
      {Json{{"activeCategory", "  Client Work "}}, "client-work"},
      {Json{{"activeCategory", "legacy"}}, std::nullopt},
      {Json{{"activeCategory", "gone"}}, std::nullopt},
      {Json{{"activeCategory", ""}}, std::nullopt},
  };
  for (const auto& c : actives) {
    EXPECT_EQ(RecordingCategory::storedActiveSlug(c.settings, listed), c.active) << c.settings.dump();
  }

  EXPECT_EQ(RecordingCategory::forSessionPath("2026/03/18/10-14-43", listed),
            RecordingCategory::mainFolder());
  EXPECT_EQ(RecordingCategory::forSessionPath("b/2026/03/18/10-14-43", listed), listed[1]);
  EXPECT_EQ(RecordingCategory::forSessionPath("/side-project//2026/03/18/x", listed),
            (RecordingCategory{"side-project", "Side Project", std::nullopt}));
  EXPECT_EQ(RecordingCategory::forSessionPath("", listed), std::nullopt);
  EXPECT_EQ(RecordingCategory::forSessionPath("///", listed), std::nullopt);
}

TEST(RecordingCategory, CleansTheStoredList) {
  const Json settings = Json::parse(R"({"categories": [
    {"slug": "Client Work"},
    {"slug": "client-work", "name": "Dup"},
    {"slug": "legacy", "name": "Old"},
    {"slug": "", "name": "Empty"},
    {"name": "No slug"},
    {"slug": 7, "name": "Number"},
    {"slug": "Ünïcode Team!", "name": "  Unicode people \n"},
    {"slug": "sales-emea", "name": "   "},
    {"slug": "ops", "name": 3, "retentionPolicy": {"deleteAudioAfterRecap": true}},
    {"slug": "keep", "name": "Keep", "retentionPolicy": {}},
    {"slug": "odd", "name": "Odd", "retentionPolicy": [true]}
  ]})");
  const std::vector<RecordingCategory> expected{
      {"client-work", "Client Work", std::nullopt},
      {"unicode-team", "Unicode people", std::nullopt},
      {"sales-emea", "Sales Emea", std::nullopt},
      {"ops", "Ops", StorageRetentionPolicy{true, false}},
      {"keep", "Keep", StorageRetentionPolicy{false, false}},
      {"odd", "Odd", std::nullopt},
  };
  EXPECT_EQ(RecordingCategory::categories(settings), expected);

  // Anything but an array of objects is no list at all: one element of another kind voids the
  // sound objects beside it, wherever it stands.
  for (const char* json :
       {R"({})", R"({"categories": {"slug": "a"}})", R"([1])", R"({"categories": [{"slug": "a"}, "oops"]})",
        R"({"categories": ["b", {"slug": "a"}, 7, null]})", R"({"categories": [null, {"slug": "a"}]})",
        R"({"categories": [{"slug": "a"}, [{"slug": "b"}]]})"}) {
    EXPECT_TRUE(RecordingCategory::categories(Json::parse(json)).empty()) << json;
  }
}

// The readers that never build the whole list find what it holds: its first folders and how many
// there are, one folder by its slug, the active one, and whether the cleaning would change the list.
TEST(RecordingCategory, ReadersOfALongListAgreeWithTheWholeList) {
  const Json damaged = Json::parse(R"({"categories": [
    {"slug": "Client Work"}, {"slug": "client-work", "name": "Dup"}, {"slug": "legacy"}, {"name": "No slug"},
    {"slug": "ops", "name": "Ops", "retentionPolicy": {"deleteAudioAfterRecap": true}}, {"slug": "x", "name": "X"}
  ], "activeCategory": "X"})");
  const auto whole = RecordingCategory::categories(damaged);
  ASSERT_EQ(whole.size(), 3u);
  const auto first = RecordingCategory::listing(damaged, 1, "x");
  EXPECT_EQ(first.storedCount, 3u);
  EXPECT_EQ(first.folders, (std::vector<RecordingCategory>{whole[0], whole[2]})) << "the first, then the kept one";
  EXPECT_EQ(RecordingCategory::listing(damaged, 10).folders, whole);
  EXPECT_EQ(RecordingCategory::find(damaged, "ops"), whole[1]);
  EXPECT_EQ(RecordingCategory::find(damaged, "Ops"), std::nullopt) << "a listed slug is normalised";
  EXPECT_EQ(RecordingCategory::find(damaged, "legacy"), std::nullopt);
  EXPECT_EQ(RecordingCategory::storedActive(damaged), whole[2]);
  EXPECT_EQ(RecordingCategory::forSessionPath("ops/2026/03/18/10-00-00", damaged), whole[1]);
  EXPECT_EQ(RecordingCategory::forSessionPath("Ops/2026/03/18/10-00-00", damaged),
            (RecordingCategory{"Ops", "Ops", std::nullopt}));
  EXPECT_EQ(RecordingCategory::forSessionPath("2026/03/18/10-00-00", damaged), RecordingCategory::mainFolder());
  // The slug alone is the one the lookup gives, whatever the list holds.
  for (const Json& list : {damaged, Json::object()}) {
    for (const char* path :
         {"ops/2026/03/18/10-00-00", "Ops/2026/03/18/10-00-00", "2026/03/18/10-00-00", "legacy/2026/03/18/x",
          "Ünïcode Team!/x", "unlisted", "/side//2026/x", "", "///"}) {
      const auto folder = RecordingCategory::forSessionPath(path, list);
      EXPECT_EQ(RecordingCategory::slugForSessionPath(path), folder ? folder->slug : "") << path;
    }
  }

  // The cleaning changes the damaged list, and nothing once it wrote it.
  EXPECT_TRUE(RecordingCategory::cleansStoredList(damaged));
  const Json clean{{"categories", RecordingCategory::encodedCategories(whole)}};
  EXPECT_FALSE(RecordingCategory::cleansStoredList(clean));
  for (const char* json : {R"({})", R"({"categories": [{"slug": "a", "name": "A", "extra": 1}]})",
                           R"({"categories": [{"slug": "a", "name": "A"}, 7]})"}) {
    EXPECT_TRUE(RecordingCategory::cleansStoredList(Json::parse(json))) << json;
  }
}

TEST(RecordingCategory, WrittenFormKeepsOrderAndLeavesOutAbsentPolicies) {
  const std::vector<RecordingCategory> list{{"b", "Beta", std::nullopt},
                                            {"a", "Alpha", StorageRetentionPolicy{false, true}}};
  const Json encoded = RecordingCategory::encodedCategories(list);
  EXPECT_EQ(encoded, Json::parse(R"([
    {"slug": "b", "name": "Beta"},
    {"slug": "a", "name": "Alpha",
     "retentionPolicy": {"moveAudioToTrashAfterRecap": false, "moveTranscriptToTrashAfterRecap": true}}
  ])"));
  EXPECT_EQ(RecordingCategory::categories(Json{{"categories", encoded}}), list);

  // Equal categories hash alike; the policy takes part in both.
  std::unordered_set<RecordingCategory> set(list.begin(), list.end());
  set.insert(RecordingCategory{"a", "Alpha", StorageRetentionPolicy{false, true}});
  set.insert(RecordingCategory{"a", "Alpha", std::nullopt});
  EXPECT_EQ(set.size(), 3u);
}

}  // namespace
