// label: integration
// shares: gemini-key
// The Gemini key's state over the loopback Gemini and the test keyring: the saved key's check at
// launch (and what waits for it), entered keys, the older preference, removal during a check, and
// a check that could not reach a verdict; the whole of it on a main thread that must not block, as the
// keyring is only ever asked from workers.
#include "app/coordinator/GeminiKeyStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/ai/AIServiceFixture.h"
#include "app/credentials/SecureCredentialStore.h"
#include "platform/MainThread.h"
#include "platform/ThreadChecks.h"
#include "support/TestKeyring.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app::aitest {
namespace {

class GeminiKeyStatusTest : public AIServiceTest {
 protected:
  void SetUp() override {
    if (!testing::inTestKeyringSession()) GTEST_SKIP() << "needs the test session's throwaway keyring";
    platform::MainThread::resetForTesting();
    store(std::nullopt);
  }
  void TearDown() override {
    if (testing::inTestKeyringSession()) store(std::nullopt);
  }
  // The test's own look into the keyring, done as a worker would.
  void store(const std::optional<std::string>& key) {
    platform::ThreadChecks::ScopedAllowBlockingForTesting allow;
    ASSERT_TRUE(credentials_->setString(key, SecureCredentialKey::gemini));
  }
  void acceptKeys() {
    gemini_.on("GET", "/v1beta/models", FakeResponse::json(200, "{}"));
    gemini_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent",
               FakeResponse::json(200, geminiReply("ok")));
  }
  std::unique_ptr<GeminiKeyStatus> status() {
    verification_ = std::make_shared<GeminiKeyVerification>(*service_, GeminiKeyVerification::keyringStorage(credentials_));
    auto made = std::make_unique<GeminiKeyStatus>(
        GeminiKeyStatus::operations(verification_,
                                    [this] {
                                      return credentials_->string(SecureCredentialKey::gemini,
                                                                  std::string("gemini_api_key"));
                                    }),
        tasks_);
    made->onChanged = [this](const GeminiKeyStatus::Fields& fields) { seen_.push_back(fields); };
    return made;
  }
  void settle(GeminiKeyStatus& key) {
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return key.isSettled(); }, 20'000));
  }
  std::optional<std::string> stored() {
    platform::ThreadChecks::ScopedAllowBlockingForTesting allow;
    return credentials_->string(SecureCredentialKey::gemini, std::nullopt);
  }

  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;

  // The application's keyring item in the test session's keyring.
  std::shared_ptr<SecureCredentialStore> credentials_ = std::make_shared<SecureCredentialStore>();
  std::unique_ptr<AISummaryService> service_ = std::make_unique<AISummaryService>(service());
  std::shared_ptr<GeminiKeyVerification> verification_;
  std::vector<GeminiKeyStatus::Fields> seen_;
  platform::TaskRoot tasks_;
};

TEST_F(GeminiKeyStatusTest, WhatWaitsForTheSavedKeysCheckRunsOnlyOnceItEnded) {
  auto noKey = status();
  bool ranWithoutKey = false;
  noKey->checkSavedGeminiAPIKey();
  // Whether a key is stored is the keyring's answer, which is awaited like a check.
  EXPECT_TRUE(noKey->fields().isGeminiAPIKeyChecking);
  EXPECT_EQ(noKey->fields().geminiAPIKeyStatusMessage, "Checking saved Gemini key...");
  noKey->whenSettled([&] { ranWithoutKey = true; });
  settle(*noKey);
  EXPECT_TRUE(ranWithoutKey);
  EXPECT_EQ(noKey->fields(), (GeminiKeyStatus::Fields{false, false, std::nullopt, GeminiKeyState::missing}));
  EXPECT_TRUE(gemini_.requests().empty());  // nothing to check

  acceptKeys();
  store(std::string("saved-key"));
  auto key = status();
  std::optional<bool> usableWhenSettled;
  key->checkSavedGeminiAPIKey();
  EXPECT_TRUE(key->fields().isGeminiAPIKeyChecking);
  EXPECT_EQ(key->fields().geminiAPIKeyStatusMessage, "Checking saved Gemini key...");
  // While the check runs the key is not yet known to be good, but not known to be bad either.
  key->whenSettled([&] { usableWhenSettled = key->isUsable(); });
  EXPECT_FALSE(usableWhenSettled);
  settle(*key);
  EXPECT_EQ(usableWhenSettled, true);
  EXPECT_EQ(key->fields(), (GeminiKeyStatus::Fields{true, false, std::nullopt, GeminiKeyState::valid}));
  EXPECT_EQ(key->validatedGeminiAPIKey(), "saved-key");
}

TEST_F(GeminiKeyStatusTest, EnteredKeysAreTrimmedAndStoredOnlyWhenAccepted) {
  auto key = status();
  std::optional<bool> accepted;
  key->verifyGeminiAPIKey("  \n", [&](bool ok) { accepted = ok; });
  EXPECT_EQ(accepted, false);
  EXPECT_EQ(key->fields().geminiAPIKeyStatusMessage, "Paste a Gemini API key first.");
  EXPECT_EQ(stored(), std::nullopt);

  acceptKeys();
  accepted.reset();
  key->verifyGeminiAPIKey(" good-key\n", [&](bool ok) { accepted = ok; });
  EXPECT_EQ(key->fields().geminiAPIKeyStatusMessage, "Checking Gemini key...");
  settle(*key);
  EXPECT_EQ(accepted, true);
  EXPECT_EQ(stored(), "good-key");
  EXPECT_TRUE(key->fields().isAPIKeyValid);
  EXPECT_EQ(gemini_.requests().back().header("x-goog-api-key"), "good-key");

  // A refused key is not stored; the key stored before stays, but is no longer reported valid.
  gemini_.on("GET", "/v1beta/models",
             FakeResponse::json(400, R"({"error": {"message": "API key not valid."}})"));
  accepted.reset();
  key->verifyGeminiAPIKey("bad-key", [&](bool ok) { accepted = ok; });
  settle(*key);
  EXPECT_EQ(accepted, false);
  EXPECT_EQ(stored(), "good-key");
  EXPECT_FALSE(key->fields().isAPIKeyValid);
  EXPECT_EQ(key->fields().state, GeminiKeyState::invalid);
  EXPECT_TRUE(key->fields().geminiAPIKeyStatusMessage);
  EXPECT_EQ(key->validatedGeminiAPIKey(), std::nullopt);
  // The key refused was the entered one, never stored: the stored key is not said to be refused.
  EXPECT_NE(key->standing(), GeminiKeyStanding::refused);
}

// The saved key's own refusal is the stored key's standing until a working key replaces it; the
// pages and the notices say "refused", not "missing".
TEST_F(GeminiKeyStatusTest, ASavedKeyGeminiRefusesStandsAsRefusedUntilAWorkingOneIsStored) {
  store("refused-key");
  gemini_.on("GET", "/v1beta/models",
             FakeResponse::json(400, R"({"error": {"code": 400, "message": "API key not valid. Please pass a valid )"
                                     R"(API key.", "details": [{"reason": "API_KEY_INVALID"}]}})"));
  auto key = status();
  EXPECT_EQ(key->standing(), GeminiKeyStanding::missing) << "nothing checked yet";
  key->checkSavedGeminiAPIKey();
  settle(*key);
  EXPECT_EQ(key->fields().state, GeminiKeyState::invalid);
  EXPECT_EQ(key->standing(), GeminiKeyStanding::refused);

  // An empty entry changes nothing of it.
  key->verifyGeminiAPIKey("  ");
  EXPECT_EQ(key->standing(), GeminiKeyStanding::refused);

  acceptKeys();
  key->verifyGeminiAPIKey("good-key");
  settle(*key);
  EXPECT_EQ(key->standing(), GeminiKeyStanding::passed);
  key->removeGeminiAPIKey();
  EXPECT_EQ(key->standing(), GeminiKeyStanding::missing);
}

TEST_F(GeminiKeyStatusTest, AKeyInTheOlderPreferenceMovesToTheKeyringOnVerification) {
  acceptKeys();
  platform::Preferences legacy(platform::Preferences::appDomain);
  legacy.set("gemini_api_key", "legacy-key");
  auto key = status();
  key->checkSavedGeminiAPIKey();
  settle(*key);
  EXPECT_TRUE(key->fields().isAPIKeyValid);
  EXPECT_EQ(gemini_.requests().front().header("x-goog-api-key"), "legacy-key");

  key->verifyGeminiAPIKey("new-key");
  settle(*key);
  EXPECT_EQ(stored(), "new-key");
  legacy.reload();
  EXPECT_FALSE(legacy.contains("gemini_api_key"));
}

TEST_F(GeminiKeyStatusTest, ARemovalIsNotUndoneByTheAnswerOfACheckStillRunning) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  gemini_.on("GET", "/v1beta/models", [released](const testing::RecordedRequest&) {
    released.wait();
    return FakeResponse::json(200, "{}");
  });
  gemini_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent",
             FakeResponse::json(200, geminiReply("ok")));
  store(std::string("saved-key"));
  auto key = status();
  key->checkSavedGeminiAPIKey();
  key->removeGeminiAPIKey();
  EXPECT_EQ(key->fields(), (GeminiKeyStatus::Fields{false, false, std::nullopt, GeminiKeyState::missing}));
  // The keyring item goes on a worker.
  EXPECT_TRUE(murmelvane::testing::pumpUntil([&] { return !stored(); }, 20'000));
  bool ended = false;
  key->whenSettled([&] { ended = true; });
  release.set_value();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return ended; }, 20'000));
  EXPECT_FALSE(key->fields().isAPIKeyValid);
  EXPECT_EQ(key->validatedGeminiAPIKey(), std::nullopt);
}

TEST_F(GeminiKeyStatusTest, AnUnreachableServiceLeavesTheKeyUnverified) {
  gemini_.on("GET", "/v1beta/models", FakeResponse::json(503, "busy"));
  store(std::string("saved-key"));
  auto key = status();
  key->checkSavedGeminiAPIKey();
  settle(*key);
  EXPECT_EQ(key->fields().state, GeminiKeyState::unverified);
  EXPECT_FALSE(key->fields().isAPIKeyValid);
  EXPECT_TRUE(key->fields().geminiAPIKeyStatusMessage);
  EXPECT_EQ(stored(), "saved-key");  // the check never changes the stored key
  // The views learn that a key is stored, only not checked.
  EXPECT_TRUE(key->fields().hasUnverifiedStoredKey);
  EXPECT_EQ(key->standing(), GeminiKeyStanding::unchecked);

  // An entered key that cannot be checked either leaves the stored one as it was, unverified.
  key->verifyGeminiAPIKey("entered-key");
  settle(*key);
  EXPECT_TRUE(key->fields().hasUnverifiedStoredKey);
  EXPECT_EQ(stored(), "saved-key");
  key->verifyGeminiAPIKey("   ");
  EXPECT_TRUE(key->fields().hasUnverifiedStoredKey);

  // Checked again once the service answers, it is connected; removed, nothing is stored.
  acceptKeys();
  key->checkSavedGeminiAPIKey();
  settle(*key);
  EXPECT_TRUE(key->fields().isAPIKeyValid);
  EXPECT_FALSE(key->fields().hasUnverifiedStoredKey);
  gemini_.on("GET", "/v1beta/models", FakeResponse::json(503, "busy"));
  key->checkSavedGeminiAPIKey();
  settle(*key);
  EXPECT_TRUE(key->fields().hasUnverifiedStoredKey);
  key->removeGeminiAPIKey();
  EXPECT_FALSE(key->fields().hasUnverifiedStoredKey);

  // Without a stored key, an entered key that cannot be checked is no stored key.
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !stored(); }, 20'000));
  auto fresh = status();
  fresh->checkSavedGeminiAPIKey();
  settle(*fresh);
  fresh->verifyGeminiAPIKey("entered-key");
  settle(*fresh);
  EXPECT_EQ(fresh->fields().state, GeminiKeyState::unverified);
  EXPECT_FALSE(fresh->fields().hasUnverifiedStoredKey);
}

// Its workers use what the owner lent (the keyring store, the preferences): destruction stops them
// and waits, and nothing they find comes back to the object that is gone.
TEST_F(GeminiKeyStatusTest, DestructionStopsTheRunningCheckAndWaitsForIt) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  GeminiKeyStatus::Operations operations;
  operations.storedKey = [] { return std::optional<std::string>("saved-key"); };
  operations.checkSavedKey = [ended](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // still working after the stop was asked
    ended->store(true);
    return GeminiKeyCheck{GeminiKeyState::valid, std::nullopt};
  };
  auto key = std::make_unique<GeminiKeyStatus>(operations, tasks_);
  int changes = 0;
  key->onChanged = [&](const GeminiKeyStatus::Fields&) { ++changes; };
  key->checkSavedGeminiAPIKey();
  EXPECT_EQ(changes, 1);  // checking
  key.reset();
  EXPECT_TRUE(ended->load());
  platform::MainThread::pump();
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace murmelvane::app::aitest
