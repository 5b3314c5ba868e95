// The Gemini key's standing as the settings page and the pipeline see it: whether the stored key
// passed its check, whether a check runs, and the status line. The checks themselves (and where
// the key is kept) are GeminiKeyVerification's; this keeps their outcome as state. A check that
// could not reach a verdict leaves the key "unverified", and whoever must not treat a key that is
// still being checked as invalid (the launch recovery sweep) waits for the check to settle.
//
// Threading: the object, its fields and its callbacks belong to the main thread; the checks, and
// every read and removal of the stored key (the keyring), run on worker threads and report back
// through MainThread::post. Destruction stops them and waits for them: they use what the owner
// lent (the keyring store, the preferences).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/ai/GeminiKeyVerification.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

// What the pages and notices say of the stored key: it passed its check; Gemini refused it; it is
// stored but no check reached a verdict; none is stored. A running check leaves the last one's.
enum class GeminiKeyStanding { passed, refused, unchecked, missing };

class GeminiKeyStatus {
 public:
  static constexpr const char* checkingSavedText = "Checking saved Gemini key...";
  static constexpr const char* checkingEnteredText = "Checking Gemini key...";
  static constexpr const char* savedNeedsVerificationText = "Gemini API key needs verification.";
  static constexpr const char* enteredNotVerifiedText = "Gemini API key could not be verified.";

  struct Fields {
    bool isAPIKeyValid = false;
    bool isGeminiAPIKeyChecking = false;
    std::optional<std::string> geminiAPIKeyStatusMessage;
    GeminiKeyState state = GeminiKeyState::missing;  // of the last check that ended
    // A key is stored, but its check reached no verdict (no network): it is neither usable nor
    // missing, and the views say so instead of offering an empty field.
    bool hasUnverifiedStoredKey = false;
    // The stored key's own check ended with Gemini refusing it (an entered key's refusal leaves this
    // as it was: that key was never stored).
    bool storedKeyRefused = false;
    bool operator==(const Fields&) const = default;
  };

  // The blocking operations behind the three entry points (GeminiKeyVerification's, or stand-ins),
  // all run on workers.
  struct Operations {
    std::function<GeminiKeyCheck(std::stop_token)> checkSavedKey;
    std::function<GeminiKeyCheck(const std::string& entered, std::stop_token)> verifyKey;
    std::function<void()> removeKey;
    std::function<std::optional<std::string>()> storedKey;  // the keyring item or preference
  };
  static Operations operations(std::shared_ptr<const GeminiKeyVerification> verification,
                               std::function<std::optional<std::string>()> storedKey);

  // The checks and the removal run in `tasks` (required): the status stops and joins its own as it
  // goes, and the scope's owner all of them.
  GeminiKeyStatus(Operations operations, platform::TaskScope tasks);
  ~GeminiKeyStatus();
  GeminiKeyStatus(const GeminiKeyStatus&) = delete;
  GeminiKeyStatus& operator=(const GeminiKeyStatus&) = delete;

  const Fields& fields() const { return fields_; }
  // Called after every change of the fields.
  std::function<void(const Fields&)> onChanged;

  // The saved key's check (at construction of the coordinator). It shows "checking" until the
  // keyring has answered; without a stored key it then settles as missing.
  void checkSavedGeminiAPIKey();
  // Checks the entered key and stores it once it works; `done` gets whether it was accepted and
  // stored. The stored key stays as it was when the check fails.
  void verifyGeminiAPIKey(const std::string& entered, std::function<void(bool)> done = {});
  // Deletes the stored key (on a worker; the fields say at once that it is gone); an answer of a
  // check that was still running is dropped.
  void removeGeminiAPIKey();

  // No check is running.
  bool isSettled() const { return !fields_.isGeminiAPIKeyChecking; }
  // Runs `work` once no check is running: at once when settled, else when the running checks end.
  void whenSettled(std::function<void()> work);
  // The stored key when it passed its check: the key the check read, kept, so that asking never
  // waits for the keyring.
  std::optional<std::string> validatedGeminiAPIKey() const;
  // The key passed its check and a non-empty key is stored.
  bool isUsable() const;
  GeminiKeyStanding standing() const { return standingOf(fields_); }
  static GeminiKeyStanding standingOf(const Fields& fields);

 private:
  // A check's verdict with the key it found good (nullopt unless valid).
  struct Outcome {
    GeminiKeyCheck check;
    std::optional<std::string> key;
    // What the check learnt of the stored key; nullopt: it was not about the stored key (an entered
    // key that was not stored leaves the stored one as it was).
    std::optional<bool> storedKeyUnverified;
  };
  void start(const std::string& checkingText, std::function<Outcome(std::stop_token)> check,
             std::string fallbackMessage, std::function<void(bool)> done);
  void settle(const Outcome& outcome, const std::string& fallbackMessage);
  void publish(Fields fields);

  Operations operations_;
  Fields fields_;
  std::optional<std::string> validatedKey_;
  platform::TaskScope workers_;
  unsigned long long generation_ = 0;  // a newer check or a removal makes older answers stale
  int running_ = 0;
  std::vector<std::function<void()>> waiting_;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
