// The Secret Service keychain against the test session's real gnome-keyring: storing, reading,
// replacing and deleting, the locked keyring, and a bus without a Secret Service.
// label: integration
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <iostream>
#include <sstream>

#include "platform/Keychain.h"
#include "platform/Process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using murmelvane::platform::Keychain;
using murmelvane::platform::KeychainResult;
using murmelvane::platform::KeychainStatus;
using murmelvane::platform::keychainStatusName;
using murmelvane::platform::Process;
using murmelvane::platform::ProcessOptions;
using murmelvane::platform::ProcessResult;

namespace {

// The no-service cases run this program again with MURMELVANE_TEST_CHILD set, under another
// bus address: it tries every operation before any test runs, prints the statuses and exits.
class ChildProcessMode : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* mode = std::getenv("MURMELVANE_TEST_CHILD");
    if (mode == nullptr || std::string(mode) != "keychain-probe") return;
    Keychain& keychain = Keychain::system();
    std::cout << "read=" << keychainStatusName(keychain.read("probe.service", "probe")) << "\n";
    std::cout << "write=" << keychainStatusName(keychain.write("probe.service", "probe", "s3cret", "Probe").status)
              << "\n";
    std::cout << "remove=" << keychainStatusName(keychain.remove("probe.service", "probe").status) << "\n";
    std::cout << "accounts=" << keychain.accounts("probe.service").size() << "\n";
    // Had the first read started a keyring daemon through D-Bus activation, this would differ.
    std::cout << "again=" << keychainStatusName(keychain.read("probe.service", "probe")) << "\n";
    std::cout.flush();
    std::_Exit(0);
  }

 private:
  static const char* keychainStatusName(const KeychainResult& result) {
    return murmelvane::platform::keychainStatusName(result.status);
  }
  static const char* keychainStatusName(KeychainStatus status) {
    return murmelvane::platform::keychainStatusName(status);
  }
};
[[maybe_unused]] const auto* const childMode = ::testing::AddGlobalTestEnvironment(new ChildProcessMode);

// Locks or unlocks the default collection from outside, as the desktop would. Unlocking uses
// gnome-keyring's own master-password call with the test session's throwaway password.
constexpr const char* lockScript = R"(
import os, sys, dbus
bus = dbus.SessionBus()
service = bus.get_object('org.freedesktop.secrets', '/org/freedesktop/secrets')
secrets = dbus.Interface(service, 'org.freedesktop.Secret.Service')
collection = secrets.ReadAlias('default')
if sys.argv[1] == 'lock':
    secrets.Lock([collection])
else:
    _, session = secrets.OpenSession('plain', dbus.String('', variant_level=1))
    password = os.environ['MURMELVANE_TEST_KEYRING_PASSWORD'].encode()
    dbus.Interface(service, 'org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface').UnlockWithMasterPassword(
        collection, dbus.Struct((session, dbus.ByteArray(b''), dbus.ByteArray(password), 'text/plain'),
                                signature='oayays'))
)";

ProcessResult run(std::string executable, std::vector<std::string> arguments,
                  std::optional<std::map<std::string, std::string>> environment = std::nullopt,
                  std::optional<std::string> input = std::nullopt) {
  ProcessOptions options;
  options.executable = std::move(executable);
  options.arguments = std::move(arguments);
  options.environment = std::move(environment);
  if (input) options.input = *input;
  options.timeout = 60s;
  return Process::run(options);
}

void setDefaultCollectionLocked(bool locked) {
  auto outcome = run("/usr/bin/python3", {"-c", lockScript, locked ? "lock" : "unlock"});
  ASSERT_TRUE(outcome.succeeded()) << outcome.standardError;
}

// Runs a keychain call on another thread, so that a call that hangs fails the test instead.
template <typename Call>
auto withinLimit(Call call) {
  auto future = std::async(std::launch::async, call);
  if (future.wait_for(60s) != std::future_status::ready) {
    ADD_FAILURE() << "the keychain call did not return";
    std::_Exit(1);
  }
  return future.get();
}

class KeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Never run against a real user's keyring: only inside scripts/with-test-session.
    if (std::getenv("MURMELVANE_TEST_KEYRING_PASSWORD") == nullptr) {
      GTEST_SKIP() << "needs the private test session (scripts/with-test-session)";
    }
  }
  void TearDown() override {
    for (const auto& [service, account] : written_) keychain.remove(service, account);
  }
  std::string service(const std::string& name) {
    return "com.quillhaven.murmelvane.test." + std::to_string(getpid()) + "." + name;
  }
  KeychainResult write(const std::string& service, const std::string& account, const std::string& secret) {
    written_.emplace_back(service, account);
    return keychain.write(service, account, secret, "Murmelvane test " + account);
  }

  Keychain& keychain = Keychain::system();

 private:
  std::vector<std::pair<std::string, std::string>> written_;
};

}  // namespace

TEST_F(KeychainTest, WriteReadReplaceRemoveAndListAccounts) {
  const std::string credentials = service("credentials");
  EXPECT_EQ(keychain.read(credentials, "openai").status, KeychainStatus::notFound);
  EXPECT_TRUE(keychain.accounts(credentials).empty());

  ASSERT_TRUE(write(credentials, "openai", "sk-first").ok());
  auto read = keychain.read(credentials, "openai");
  ASSERT_EQ(read.status, KeychainStatus::ok) << read.message;
  EXPECT_EQ(read.secret, "sk-first");

  // Replacing keeps one item with the new secret; secrets are bytes, kept whole.
  const std::string unusual = std::string("zwei\nZeilen – äöü ") + '\0' + "nach NUL";
  ASSERT_TRUE(write(credentials, "openai", unusual).ok());
  EXPECT_EQ(keychain.read(credentials, "openai").secret, unusual);
  ASSERT_TRUE(write(credentials, "gemini", "g-key").ok());
  EXPECT_EQ(keychain.accounts(credentials), (std::vector<std::string>{"gemini", "openai"}));

  ASSERT_TRUE(keychain.remove(credentials, "openai").ok());
  EXPECT_EQ(keychain.read(credentials, "openai").status, KeychainStatus::notFound);
  EXPECT_TRUE(keychain.remove(credentials, "openai").ok());  // already gone: still ok
  EXPECT_EQ(keychain.accounts(credentials), (std::vector<std::string>{"gemini"}));
  EXPECT_EQ(keychain.read(credentials, "gemini").secret, "g-key");
}

TEST_F(KeychainTest, ServicesAndForeignItemsAreKeptApart) {
  const std::string current = service("credentials");
  const std::string legacy = service("secrets");
  ASSERT_TRUE(write(current, "drive", "new-token").ok());
  ASSERT_TRUE(write(legacy, "drive", "old-token").ok());
  EXPECT_EQ(keychain.read(current, "drive").secret, "new-token");
  EXPECT_EQ(keychain.read(legacy, "drive").secret, "old-token");
  ASSERT_TRUE(keychain.remove(legacy, "drive").ok());
  EXPECT_EQ(keychain.read(current, "drive").secret, "new-token");
  EXPECT_EQ(keychain.read(legacy, "drive").status, KeychainStatus::notFound);

  // An item of another program with the same attributes but no schema of ours is neither read
  // nor replaced nor deleted.
  const std::string shared = service("shared");
  auto stored = run("secret-tool", {"store", "--label=Other program", "service", shared, "account", "me"}, std::nullopt,
                    std::string("theirs"));
  ASSERT_TRUE(stored.succeeded()) << stored.standardError;
  EXPECT_EQ(keychain.read(shared, "me").status, KeychainStatus::notFound);
  ASSERT_TRUE(write(shared, "me", "ours").ok());
  EXPECT_EQ(keychain.read(shared, "me").secret, "ours");
  ASSERT_TRUE(keychain.remove(shared, "me").ok());
  auto theirs = run("secret-tool", {"lookup", "service", shared, "account", "me"});
  EXPECT_EQ(theirs.standardOutput, "theirs");
  run("secret-tool", {"clear", "service", shared, "account", "me"});
}

TEST_F(KeychainTest, LockedKeyringIsReportedWithoutPrompting) {
  const std::string credentials = service("locked");
  ASSERT_TRUE(write(credentials, "openai", "sk-locked").ok());
  ASSERT_NO_FATAL_FAILURE(setDefaultCollectionLocked(true));
  struct Relock {
    ~Relock() { setDefaultCollectionLocked(false); }
  } unlockAtEnd;

  auto read = withinLimit([&] { return keychain.read(credentials, "openai"); });
  EXPECT_EQ(read.status, KeychainStatus::locked) << read.message;
  EXPECT_FALSE(read.secret.has_value());
  auto written = withinLimit([&] { return write(credentials, "gemini", "g-key"); });
  EXPECT_EQ(written.status, KeychainStatus::locked) << written.message;
  EXPECT_EQ(written.message.find("g-key"), std::string::npos);
  auto removed = withinLimit([&] { return keychain.remove(credentials, "openai"); });
  EXPECT_EQ(removed.status, KeychainStatus::locked) << removed.message;
  EXPECT_TRUE(keychain.accounts(credentials).empty());

  ASSERT_NO_FATAL_FAILURE(setDefaultCollectionLocked(false));
  // The locked remove deleted nothing, and the locked write stored nothing.
  EXPECT_EQ(keychain.read(credentials, "openai").secret, "sk-locked");
  EXPECT_EQ(keychain.read(credentials, "gemini").status, KeychainStatus::notFound);
  EXPECT_TRUE(keychain.unlock().ok());  // already unlocked: nothing to ask
}

TEST_F(KeychainTest, NoSecretServiceOnTheBus) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string expected = "read=noService\nwrite=noService\nremove=noService\naccounts=0\nagain=noService\n";

  // What the child printed after the test runner's own banner.
  auto probed = [](const ProcessResult& result) {
    const auto start = result.standardOutput.find("read=");
    return start == std::string::npos ? result.standardOutput : result.standardOutput.substr(start);
  };
  auto environment = Process::currentEnvironment();
  environment["MURMELVANE_TEST_CHILD"] = "keychain-probe";

  // A bus address that leads nowhere.
  environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/murmelvane-test-bus";
  auto nowhere = run(self, {}, environment);
  EXPECT_TRUE(nowhere.succeeded()) << nowhere.standardError;
  EXPECT_EQ(probed(nowhere), expected);

  // No session bus at all.
  environment.erase("DBUS_SESSION_BUS_ADDRESS");
  auto noBus = run(self, {}, environment);
  EXPECT_TRUE(noBus.succeeded()) << noBus.standardError;
  EXPECT_EQ(probed(noBus), expected);

  // A fresh bus where the Secret Service could be activated but is not running: it must stay so.
  auto fresh = run("dbus-run-session", {"--", self}, environment);
  EXPECT_TRUE(fresh.succeeded()) << fresh.standardError;
  EXPECT_EQ(probed(fresh), expected);
}
