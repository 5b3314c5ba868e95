// Generic passwords by (service, account) in the Secret Service (libsecret), schema
// "com.quillhaven.murmelvane.GenericPassword" with the attributes service and account.
// Reads never prompt: a locked item or collection, or no Secret Service, is reported as a status.
// Writes never prompt and never fall back to a plain file.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murmelvane::platform {

enum class KeychainStatus {
  ok,
  notFound,
  locked,        // the item or its collection is locked; reading would need interaction
  noService,     // no Secret Service on the session bus
  accessDenied,  // the service refused
  failure,       // anything else; see message
};

const char* keychainStatusName(KeychainStatus status);

struct KeychainResult {
  KeychainStatus status = KeychainStatus::failure;
  std::optional<std::string> secret;  // for reads with status ok
  std::string message;                // what went wrong, never the secret
  bool ok() const { return status == KeychainStatus::ok; }
};

class Keychain {
 public:
  static constexpr const char* schemaName = "com.quillhaven.murmelvane.GenericPassword";

  virtual ~Keychain() = default;
  virtual KeychainResult read(const std::string& service, const std::string& account) = 0;
  // Creates or replaces the item. A locked collection fails with status locked.
  virtual KeychainResult write(const std::string& service, const std::string& account,
                               const std::string& secret, const std::string& label) = 0;
  // Deleting a missing item is ok; a matching item that is locked fails with status locked.
  virtual KeychainResult remove(const std::string& service, const std::string& account) = 0;
  // The accounts that have items under the service (unlocked items only), sorted.
  virtual std::vector<std::string> accounts(const std::string& service) = 0;
  // Asks the Secret Service to unlock the default collection (this may show a prompt).
  virtual KeychainResult unlock() = 0;

  // The Secret Service backend, shared by the process.
  static Keychain& system();
};

// The Secret Service backend. Callable from any thread, but never from the main thread of a GUI:
// every call makes synchronous D-Bus calls while holding the one lock of this object, so a call
// waits for the calls before it as well as for the service. To keep a hung Secret Service from
// stalling callers forever, each call gives up after its timeout in all (waiting for the lock
// included): its D-Bus calls are cancelled and it fails with status failure and a message saying
// the service did not answer in time; accounts() then lists nothing. Only unlock() may show a
// prompt, so it has a longer limit of its own. Every query goes to the service itself (no cached
// lock state), and nothing is asked of a bus that has no Secret Service running, so that D-Bus
// activation never starts a keyring daemon from a read. A secret read is registered with
// Log::registerSecret, so it never shows in a log line.
class SecretServiceKeychain final : public Keychain {
 public:
  static constexpr std::chrono::milliseconds defaultTimeout{10'000};
  static constexpr std::chrono::milliseconds defaultUnlockTimeout{120'000};
  explicit SecretServiceKeychain(std::chrono::milliseconds timeout = defaultTimeout,
                                 std::chrono::milliseconds unlockTimeout = defaultUnlockTimeout);

  KeychainResult read(const std::string& service, const std::string& account) override;
  KeychainResult write(const std::string& service, const std::string& account, const std::string& secret,
                       const std::string& label) override;
  KeychainResult remove(const std::string& service, const std::string& account) override;
  std::vector<std::string> accounts(const std::string& service) override;
  KeychainResult unlock() override;

 private:
  std::timed_mutex mutex_;
  std::chrono::milliseconds timeout_;
  std::chrono::milliseconds unlockTimeout_;
};

}  // namespace murmelvane::platform
