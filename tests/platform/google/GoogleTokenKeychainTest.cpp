// label: integration
// Google token items in the test session's keyring: current before legacy, writes to the current
// service only, the locked-keyring answer, and updates that keep what another writer stored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/google/GoogleTokenKeychain.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

class GoogleTokenKeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string suffix =
        std::to_string(::getpid()) + "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    current_ = "test.google.current." + suffix;
    legacy_ = "test.google.legacy." + suffix;
  }
  void TearDown() override {
    Keychain::system().remove(current_, account_);
    Keychain::system().remove(legacy_, account_);
  }
  GoogleTokenKeychain keychain() { return GoogleTokenKeychain(Keychain::system(), current_, legacy_); }

  testing::TemporaryHome home_;
  std::string current_, legacy_;
  std::string account_ = "calendar-google-accounts";
};

TEST_F(GoogleTokenKeychainTest, CurrentServiceFirstLegacyUntouched) {
  auto items = keychain();
  EXPECT_FALSE(items.read(account_).data);
  EXPECT_FALSE(items.read(account_).locked);
  ASSERT_TRUE(Keychain::system().write(legacy_, account_, "legacy", "test").ok());
  EXPECT_EQ(items.read(account_).data, "legacy");
  items.write(account_, "current", "test");
  EXPECT_EQ(items.read(account_).data, "current");
  EXPECT_EQ(Keychain::system().read(legacy_, account_).secret, "legacy");
}

TEST_F(GoogleTokenKeychainTest, UpdatesUnderTheLockLoseNoWrite) {
  auto items = keychain();
  items.write(account_, "", "test");
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([this, i] {
      auto own = keychain();
      own.update(account_, "test", [i](const std::optional<std::string>& stored) {
        return std::optional<std::string>(stored.value_or("") + std::to_string(i));
      });
    });
  }
  for (auto& writer : writers) writer.join();
  const auto stored = items.read(account_).data.value_or("");
  EXPECT_EQ(stored.size(), 4u);
  for (char digit : std::string("0123")) EXPECT_NE(stored.find(digit), std::string::npos);

  EXPECT_FALSE(items.update(account_, "test", [](const auto&) { return std::nullopt; }));
  EXPECT_EQ(items.read(account_).data, stored);
}

}  // namespace
}  // namespace murmelvane::platform
