// label: integration
// The accounts in the test keyring: the keyring list first, the moves of the older copies into it,
// saving, upserting and removing by e-mail ignoring case.
#include "app/calendar/CalendarTestSupport.h"
#include "core/session/KeyringNames.h"

namespace murmelvane::app {
namespace {

using platform::GoogleAccount;
using calendartest::CalendarFixture;

class CalendarCredentialsStoreTest : public CalendarFixture {
 protected:
  std::string list(std::vector<GoogleAccount> accounts) { return GoogleAccount::encodeList(accounts); }
  void putLegacyPreference(const std::string& text) {
    preferences->setData(CalendarCredentialsStore::accountsKey,
                         std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  std::filesystem::path backup() const { return home.path() / "backup.json"; }
};

TEST_F(CalendarCredentialsStoreTest, KeyringWinsAndOlderCopiesStayUntilASave) {
  credentials->setData(list({account("a@x.io")}), KeyringNames::calendarGoogleAccounts);
  putLegacyPreference(list({account("legacy@x.io")}));
  EXPECT_EQ(store->loadAccounts().at(0).email, "a@x.io");
  EXPECT_TRUE(preferences->contains(CalendarCredentialsStore::accountsKey));
  store->saveAccounts({});
  EXPECT_EQ(storedText(), "[]");
  EXPECT_FALSE(preferences->contains(CalendarCredentialsStore::accountsKey));
}

TEST_F(CalendarCredentialsStoreTest, UnreadableKeyringTakesTheOlderPreference) {
  credentials->setData("not json", KeyringNames::calendarGoogleAccounts);
  putLegacyPreference(list({account("legacy@x.io")}));
  murmelvane::testing::writeFile(backup(), list({account("backup@x.io")}));
  EXPECT_EQ(store->loadAccounts().at(0).email, "legacy@x.io");
  EXPECT_EQ(storedText(), list({account("legacy@x.io")}));
  EXPECT_FALSE(preferences->contains(CalendarCredentialsStore::accountsKey));
  EXPECT_FALSE(std::filesystem::exists(backup()));
}

TEST_F(CalendarCredentialsStoreTest, BackupFileAloneIsMoved) {
  murmelvane::testing::writeFile(backup(), list({account("backup@x.io")}));
  EXPECT_EQ(store->loadAccounts().at(0).email, "backup@x.io");
  EXPECT_EQ(storedText(), list({account("backup@x.io")}));
  EXPECT_FALSE(std::filesystem::exists(backup()));
}

TEST_F(CalendarCredentialsStoreTest, NothingStoredWritesNothing) {
  EXPECT_TRUE(store->loadAccounts().empty());
  EXPECT_FALSE(storedText());
}

TEST_F(CalendarCredentialsStoreTest, UpsertAndRemoveByEmailIgnoringCase) {
  store->saveAccounts({account("a@x.io"), account("b@x.io")});
  auto replacement = account("A@X.io", "other");
  store->upsertAccount(replacement);
  auto accounts = store->loadAccounts();
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0].email, "A@X.io");
  EXPECT_EQ(accounts[0].accessToken, "other");
  EXPECT_EQ(store->account("a@X.IO")->accessToken, "other");

  store->saveAccounts({account("c@x.io"), account("C@x.io"), account("d@x.io")});
  store->removeAccount("c@X.io");
  EXPECT_EQ(store->loadAccounts().size(), 1u);
  putLegacyPreference("[]");
  store->removeAccount("nobody@x.io");
  EXPECT_EQ(store->loadAccounts().size(), 1u);
  EXPECT_FALSE(preferences->contains(CalendarCredentialsStore::accountsKey));
}

TEST_F(CalendarCredentialsStoreTest, RefreshedTokensReplaceOnlyThatAccountsFields) {
  store->saveAccounts({account("a@x.io"), account("b@x.io")});
  auto refreshed = account("A@x.io", "new-token");
  refreshed.enabledCalendarIds = {"ignored"};
  EXPECT_TRUE(store->storeRefreshedTokens(refreshed));
  const auto accounts = store->loadAccounts();
  EXPECT_EQ(accounts[0].accessToken, "new-token");
  EXPECT_EQ(accounts[0].email, "a@x.io");
  EXPECT_EQ(accounts[0].enabledCalendarIds, (std::set<std::string>{"primary"}));
  EXPECT_EQ(accounts[1], account("b@x.io"));
  EXPECT_FALSE(store->storeRefreshedTokens(account("gone@x.io")));
}

}  // namespace
}  // namespace murmelvane::app
