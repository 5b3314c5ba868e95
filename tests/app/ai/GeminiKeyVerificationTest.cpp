// label: integration
// The Gemini key's state over a loopback Gemini: valid, refused (invalid), unverifiable for now
// (unverified), and a working key the keyring would not keep (not saved).
#include "app/ai/GeminiKeyVerification.h"

#include <gtest/gtest.h>

#include "app/ai/AIServiceFixture.h"

namespace murmelvane::app::aitest {
namespace {

class GeminiKeyVerificationTest : public AIServiceTest {
 protected:
  GeminiKeyVerification verification(AISummaryService& service) {
    return GeminiKeyVerification(service, {[this] { return stored_; },
                                           [this](const std::optional<std::string>& key) {
                                             if (refuseWrites_) return false;
                                             stored_ = key;
                                             return true;
                                           }});
  }
  std::optional<std::string> stored_;
  bool refuseWrites_ = false;
};

TEST_F(GeminiKeyVerificationTest, StatesOfTheSavedAndTheEnteredKey) {
  AISummaryService gemini = service();
  EXPECT_EQ(verification(gemini).checkSavedKey(), (GeminiKeyCheck{GeminiKeyState::missing, std::nullopt}));
  EXPECT_EQ(verification(gemini).verifyKey(" \n"),
            (GeminiKeyCheck{GeminiKeyState::invalid, std::string("Paste a Gemini API key first.")}));

  gemini_.on("GET", "/v1beta/models", FakeResponse::json(200, "{}"));
  gemini_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent",
             FakeResponse::json(200, geminiReply("ok")));
  EXPECT_EQ(verification(gemini).verifyKey(" good-key\n").state, GeminiKeyState::valid);
  EXPECT_EQ(stored_, "good-key");
  EXPECT_EQ(verification(gemini).checkSavedKey().state, GeminiKeyState::valid);

  // A working key the keyring refused is not reported as saved, and the old one stays.
  refuseWrites_ = true;
  const GeminiKeyCheck notSaved = verification(gemini).verifyKey("other-key");
  EXPECT_EQ(notSaved.state, GeminiKeyState::notSaved);
  EXPECT_EQ(stored_, "good-key");
  refuseWrites_ = false;

  // A refusal makes the key invalid; the stored key is left as it was.
  gemini_.on("GET", "/v1beta/models",
             FakeResponse::json(400, R"({"error": {"message": "API key not valid."}})"));
  const GeminiKeyCheck refused = verification(gemini).verifyKey("bad-key");
  EXPECT_EQ(refused.state, GeminiKeyState::invalid);
  EXPECT_EQ(refused.message, AIServiceError::invalidKeyText);
  EXPECT_EQ(stored_, "good-key");

  // A service failure or no network at all leave the saved key unverified, not invalid.
  gemini_.on("GET", "/v1beta/models", FakeResponse::json(503, "busy"));
  EXPECT_EQ(verification(gemini).checkSavedKey().state, GeminiKeyState::unverified);
  AISummaryService offline("http://127.0.0.1:1/v1beta/models", 0, environment());
  EXPECT_EQ(verification(offline).checkSavedKey().state, GeminiKeyState::unverified);

  verification(gemini).removeKey();
  EXPECT_EQ(stored_, std::nullopt);
}

}  // namespace
}  // namespace murmelvane::app::aitest
