// The Secret Service keychain against the test session's real gnome-keyring: storing, reading,
// replacing and deleting, the locked keyring, a bus without a Secret Service, and a Secret Service
// that never answers.
// label: integration
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/Keychain.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "support/TestKeyring.h"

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
ProcessResult run(std::string executable, std::vector<std::string> arguments,
                  std::optional<std::map<std::string, std::string>> environment = std::nullopt,
                  std::optional<std::string> input = std::nullopt);
// Returns "ok", or "failed" after telling why on stderr.
std::string setDefaultCollectionLocked(bool locked);

// Some cases run this program again with MURMELVANE_TEST_CHILD set, under another bus: the
// child does its part before any test runs, prints the statuses it saw and exits.
class ChildProcessMode : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* mode = std::getenv("MURMELVANE_TEST_CHILD");
    // Other files of this program have child modes of their own.
    if (mode == nullptr || !std::string(mode).starts_with("keychain-")) return;
    if (std::string(mode) == "keychain-probe") probeWithoutService();
    if (std::string(mode) == "keychain-locked") lockedKeyring();
    if (std::string(mode) == "keychain-hung") hungService();
    std::cout.flush();
    std::_Exit(0);
  }

 private:
  static const char* name(const KeychainResult& result) { return keychainStatusName(result.status); }

  static void probeWithoutService() {
    Keychain& keychain = Keychain::system();
    std::cout << "read=" << name(keychain.read("probe.service", "probe")) << "\n";
    std::cout << "write=" << name(keychain.write("probe.service", "probe", "s3cret", "Probe")) << "\n";
    std::cout << "remove=" << name(keychain.remove("probe.service", "probe")) << "\n";
    std::cout << "accounts=" << keychain.accounts("probe.service").size() << "\n";
    // Had the first read started a keyring daemon through D-Bus activation, this would differ.
    std::cout << "again=" << name(keychain.read("probe.service", "probe")) << "\n";
  }

  // Runs in a private keyring of its own, so that locking it disturbs no other test.
  static void lockedKeyring() {
    Keychain& keychain = Keychain::system();
    const std::string service = "com.quillhaven.murmelvane.test.locked";
    std::cout << "write=" << name(keychain.write(service, "openai", "sk-locked", "Locked test")) << "\n";
    std::cout << "lock=" << setDefaultCollectionLocked(true) << "\n";
    auto read = keychain.read(service, "openai");
    std::cout << "read=" << name(read) << (read.secret ? " with secret" : "") << "\n";
    auto written = keychain.write(service, "gemini", "g-key", "Locked test");
    std::cout << "locked write=" << name(written)
              << (written.message.find("g-key") != std::string::npos ? " showing the secret" : "") << "\n";
    std::cout << "locked remove=" << name(keychain.remove(service, "openai")) << "\n";
    std::cout << "locked accounts=" << keychain.accounts(service).size() << "\n";
    std::cout << "unlock from outside=" << setDefaultCollectionLocked(false) << "\n";
    // The locked remove deleted nothing, and the locked write stored nothing.
    auto after = keychain.read(service, "openai");
    std::cout << "unlocked read=" << name(after) << " " << after.secret.value_or("") << "\n";
    std::cout << "unlocked other=" << name(keychain.read(service, "gemini")) << "\n";
    std::cout << "unlock=" << name(keychain.unlock()) << "\n";  // already unlocked: nothing to ask
  }

  // Runs on a bus where the Secret Service's name is owned by a process that never answers.
  static void hungService() {
    murmelvane::platform::SecretServiceKeychain keychain(300ms, 300ms);
    auto told = [](const KeychainResult& result) {
      const bool inTime = result.message.find("did not answer within 1 second") != std::string::npos;
      return std::string(name(result)) + (inTime ? " in time" : " [" + result.message + "]");
    };
    // Two callers at once: the second waits for the lock no longer than its own limit.
    std::string first;
    std::string second;
    std::thread reader([&] { first = told(keychain.read("hung.service", "a")); });
    std::thread writer([&] { second = told(keychain.write("hung.service", "b", "secret-value", "Hung")); });
    reader.join();
    writer.join();
    std::cout << "read=" << first << "\n";
    std::cout << "write=" << second << "\n";
    std::cout << "remove=" << told(keychain.remove("hung.service", "a")) << "\n";
    std::cout << "accounts=" << keychain.accounts("hung.service").size() << "\n";
    std::cout << "unlock=" << told(keychain.unlock()) << "\n";
    // The next call starts afresh and gives up in time again.
    std::cout << "again=" << told(keychain.read("hung.service", "a")) << "\n";
  }
};
[[maybe_unused]] const auto* const childMode = ::testing::AddGlobalTestEnvironment(new ChildProcessMode);

ProcessResult run(std::string executable, std::vector<std::string> arguments,
                  std::optional<std::map<std::string, std::string>> environment,
                  std::optional<std::string> input) {
  ProcessOptions options;
  options.executable = std::move(executable);
  options.arguments = std::move(arguments);
  options.environment = std::move(environment);
  if (input) options.input = *input;
  options.timeout = 60s;
  return Process::run(options);
}

std::string setDefaultCollectionLocked(bool locked) {
  const std::string failure = murmelvane::testing::setDefaultKeyringLocked(locked);
  if (failure.empty()) return "ok";
  std::cerr << failure;
  return "failed";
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
  auto stored = run("secret-tool", {"store", "--label=Other program", "service", shared, "account", "me"},
                    std::nullopt, std::string("theirs"));
  ASSERT_TRUE(stored.succeeded()) << stored.standardError;
  EXPECT_EQ(keychain.read(shared, "me").status, KeychainStatus::notFound);
  ASSERT_TRUE(write(shared, "me", "ours").ok());
  EXPECT_EQ(keychain.read(shared, "me").secret, "ours");
  ASSERT_TRUE(keychain.remove(shared, "me").ok());
  auto theirs = run("secret-tool", {"lookup", "service", shared, "account", "me"});
  EXPECT_EQ(theirs.standardOutput, "theirs");
  run("secret-tool", {"clear", "service", shared, "account", "me"});
}

TEST(Keychain, LockedKeyringIsReportedWithoutPrompting) {
  murmelvane::platform::TempDir folder;
  const fs::path home = folder.path() / "home";
  const fs::path runtime = folder.path() / "runtime";
  fs::create_directories(home);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  auto environment = Process::currentEnvironment();
  environment.erase("DBUS_SESSION_BUS_ADDRESS");
  environment.erase("GNOME_KEYRING_CONTROL");
  environment["HOME"] = home.string();
  environment["XDG_DATA_HOME"] = (home / ".local/share").string();
  environment["XDG_CONFIG_HOME"] = (home / ".config").string();
  environment["XDG_CACHE_HOME"] = (home / ".cache").string();
  environment["XDG_RUNTIME_DIR"] = runtime.string();
  environment["MURMELVANE_TEST_KEYRING_PASSWORD"] =
      "murmelvane-test-" + murmelvane::platform::TempDir::uuid();
  environment["MURMELVANE_TEST_CHILD"] = "keychain-locked";
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  auto outcome =
      run("dbus-run-session",
          {"--", "/bin/sh", "-c", murmelvane::testing::privateKeyringScript(), "sh", self}, environment);
  EXPECT_FALSE(outcome.timedOut) << "a keychain call did not return";
  EXPECT_TRUE(outcome.succeeded()) << outcome.standardError;
  const auto start = outcome.standardOutput.find("write=");
  EXPECT_EQ(start == std::string::npos ? outcome.standardOutput : outcome.standardOutput.substr(start),
            "write=ok\n"
            "lock=ok\n"
            "read=locked\n"
            "locked write=locked\n"
            "locked remove=locked\n"
            "locked accounts=0\n"
            "unlock from outside=ok\n"
            "unlocked read=ok sk-locked\n"
            "unlocked other=notFound\n"
            "unlock=ok\n");
  // The bus logs every service it starts: a prompt would have started the keyring's prompter.
  EXPECT_EQ(outcome.standardError.find("Prompter"), std::string::npos) << outcome.standardError;
}

TEST_F(KeychainTest, NoSecretServiceOnTheBus) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string expected =
      "read=noService\nwrite=noService\nremove=noService\naccounts=0\nagain=noService\n";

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

TEST(Keychain, ASecretServiceThatNeverAnswersCostsEachCallOnlyItsTimeout) {
  // Owns the Secret Service's name on a private bus, then runs the child while never reading a
  // message: every call to the service stays unanswered.
  constexpr const char* silentOwner = R"(
import dbus, subprocess, sys
bus = dbus.SessionBus()
if bus.request_name('org.freedesktop.secrets') != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
    sys.exit(3)
sys.exit(subprocess.run(sys.argv[1:]).returncode)
)";
  auto environment = Process::currentEnvironment();
  environment["MURMELVANE_TEST_CHILD"] = "keychain-hung";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  auto outcome = run("dbus-run-session", {"--", "/usr/bin/python3", "-c", silentOwner, self}, environment);
  ASSERT_FALSE(outcome.timedOut) << "a keychain call waited for the silent service";
  EXPECT_TRUE(outcome.succeeded()) << outcome.standardError;
  const auto start = outcome.standardOutput.find("read=");
  EXPECT_EQ(start == std::string::npos ? outcome.standardOutput : outcome.standardOutput.substr(start),
            "read=failure in time\n"
            "write=failure in time\n"
            "remove=failure in time\n"
            "accounts=0\n"
            "unlock=failure in time\n"
            "again=failure in time\n");
}
