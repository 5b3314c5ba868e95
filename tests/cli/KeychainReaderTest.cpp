// Reading the application's secrets from the test session's real gnome-keyring: service order,
// trimming, undecodable and blank items, and that reading never moves or copies an item.
// label: integration
#include <gtest/gtest.h>

#include <string>

#include "cli/KeychainReader.h"
#include "core/session/KeyringNames.h"
#include "platform/Keychain.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

using platform::Keychain;

class KeychainReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Outside the test session there is no keyring to read; inside it, every failure counts.
    MURMELVANE_NEEDS_SESSION_SERVICE(
        keychain().read(KeyringNames::currentService, account_).status != platform::KeychainStatus::noService,
        "the Secret Service");
  }
  void TearDown() override {
    for (const auto& service : KeychainReader::services()) keychain().remove(service, account_);
  }
  static Keychain& keychain() { return Keychain::system(); }
  void store(const std::string& service, const std::string& secret) {
    ASSERT_TRUE(keychain().write(service, account_, secret, "Murmelvane test").ok());
  }

  // Every test has its own account, so tests that share the session's keyring never meet.
  const std::string account_ = "test-" + platform::TempDir::uuid();
};

TEST_F(KeychainReaderTest, ServicesAreTheApplicationsInLookupOrder) {
  EXPECT_EQ(KeychainReader::services(), (std::vector<std::string>{"com.quillhaven.murmelvane.credentials",
                                                                  "com.quillhaven.murmelvane.secrets"}));
}

TEST_F(KeychainReaderTest, CurrentServiceWinsOverLegacy) {
  store(KeyringNames::currentService, "current-key");
  store(KeyringNames::legacyService, "legacy-key");
  EXPECT_EQ(KeychainReader::string(account_), "current-key");
}

TEST_F(KeychainReaderTest, LegacyItemIsReadAndLeftWhereItIs) {
  store(KeyringNames::legacyService, "legacy-key");
  EXPECT_EQ(KeychainReader::string(account_), "legacy-key");
  EXPECT_EQ(keychain().read(KeyringNames::currentService, account_).status,
            platform::KeychainStatus::notFound);
  EXPECT_EQ(keychain().read(KeyringNames::legacyService, account_).secret, "legacy-key");
}

TEST_F(KeychainReaderTest, TextIsTrimmedAndBlankOrUndecodableReadsAsAbsent) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"  AIza-key\n", "AIza-key"},
      {"\t key with inner space \r\n", "key with inner space"},
      {"  \n \n", std::nullopt},
      {"", std::nullopt},
      {std::string("key\xff\xfe", 5), std::nullopt},
  };
  for (const auto& [stored, expected] : cases) {
    SCOPED_TRACE(stored);
    store(KeyringNames::currentService, stored);
    EXPECT_EQ(KeychainReader::string(account_), expected);
  }
}

TEST_F(KeychainReaderTest, AUselessCurrentItemHidesTheLegacyOne) {
  store(KeyringNames::currentService, "   ");
  store(KeyringNames::legacyService, "legacy-key");
  EXPECT_FALSE(KeychainReader::string(account_));
}

TEST_F(KeychainReaderTest, MissingEverywhereIsAbsent) {
  EXPECT_FALSE(KeychainReader::string(account_));
}

}  // namespace
}  // namespace murmelvane::cli
