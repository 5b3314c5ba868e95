// label: integration
// The coordinator's preference reads, error alerts (buttons, clipboard report, notification) and
// the error log in a temporary Application Support folder.
#include "app/coordinator/CoordinatorNotices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/recap/AIServiceError.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "support/SecretSpellings.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

class CoordinatorNoticesTest : public ::testing::Test {
 protected:
  CoordinatorNotices notices() {
    CoordinatorNotices::Environment env;
    env.preferences = &preferences_;
    env.deliverNotification = [this](const std::string& title, const std::string& body) {
      notifications_.emplace_back(title, body);
    };
    env.showAlert = [this](const std::string& title, const std::string& message,
                           std::vector<CoordinatorNotices::AlertButton> buttons) {
      alertTitle_ = title;
      alertMessage_ = message;
      buttons_ = std::move(buttons);
    };
    env.openSettings = [this](const std::string& tab) { opened_.push_back(tab); };
    env.copyToClipboard = [this](const std::string& text) { clipboard_ = text; };
    env.clock = &clock_;
    return CoordinatorNotices(env);
  }
  std::vector<std::string> buttonTitles() const {
    std::vector<std::string> titles;
    for (const auto& button : buttons_) titles.push_back(button.title);
    return titles;
  }

  testing::TemporaryHome home_;
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
  platform::FakeClock clock_;
  std::vector<std::pair<std::string, std::string>> notifications_;
  std::string alertTitle_, alertMessage_, clipboard_;
  std::vector<CoordinatorNotices::AlertButton> buttons_;
  std::vector<std::string> opened_;
};

TEST_F(CoordinatorNoticesTest, ModeAndProviderReads) {
  struct Case {
    std::optional<std::string> provider;
    std::optional<std::string> mode;
    ProcessingMode expected;
  };
  const Case cases[] = {
      {"claude", "gemini", ProcessingMode::hybrid},
      {std::nullopt, std::nullopt, ProcessingMode::gemini},
      {"openai", "record-only", ProcessingMode::recordOnly},
      {"gemini", "whisper", ProcessingMode::whisper},
      {"not-a-provider", "gemini", ProcessingMode::gemini},  // an unknown provider reads as Gemini
      {"codex", "nonsense", ProcessingMode::hybrid},
  };
  for (const Case& c : cases) {
    c.provider ? preferences_.set("ai_provider", *c.provider) : preferences_.remove("ai_provider");
    c.mode ? preferences_.set("processing_mode", *c.mode) : preferences_.remove("processing_mode");
    EXPECT_EQ(notices().selectedProcessingMode(), c.expected)
        << c.provider.value_or("-") << " " << c.mode.value_or("-");
  }
  preferences_.remove("ai_provider");
  EXPECT_EQ(notices().selectedAIProvider(), AIProvider::gemini);

  EXPECT_FALSE(notices().isLiveTranscriptAutoStartEnabled());
  preferences_.set("live_transcript_auto_start", "true");  // a string is not a switch
  EXPECT_FALSE(notices().isLiveTranscriptAutoStartEnabled());
  preferences_.set("live_transcript_auto_start", true);
  EXPECT_TRUE(notices().isLiveTranscriptAutoStartEnabled());
}

TEST_F(CoordinatorNoticesTest, AnErrorNamingAKeyOffersTheAISettings) {
  notices().presentErrorAlert("Recording Stop Failed", Error("Test", 7, "The Gemini API key is not valid."));
  EXPECT_EQ(buttonTitles(), (std::vector<std::string>{"Open AI Settings", "Copy Error", "OK"}));
  EXPECT_EQ(alertTitle_, "\u26a0\ufe0f Recording Stop Failed");
  EXPECT_EQ(alertMessage_,
            "The Gemini API key is not valid.\n\nClick 'Copy Error' to copy the full error details.");
  ASSERT_EQ(notifications_.size(), 1u);
  EXPECT_EQ(notifications_[0].first, "\u26a0\ufe0f Recording Stop Failed");
  EXPECT_EQ(notifications_[0].second, "The Gemini API key is not valid.");
  buttons_[0].action();
  EXPECT_EQ(opened_, std::vector<std::string>{"aiModel"});
  buttons_[1].action();
  EXPECT_EQ(
      clipboard_.rfind("Recording Stop Failed\n\nThe Gemini API key is not valid.\n\nTechnical detail:\n", 0),
      0u);
  EXPECT_NE(clipboard_.find("Test 7"), std::string::npos);
  EXPECT_NE(clipboard_.find("\n\nTime: "), std::string::npos);
}

TEST_F(CoordinatorNoticesTest, RecoveryButtonsFollowTheErrorsWords) {
  EXPECT_EQ(CoordinatorNotices::errorRecoveryAction("open settings > ai to fix it"),
            (ErrorRecoveryAction{"Open AI Settings", "aiModel"}));
  EXPECT_EQ(CoordinatorNotices::errorRecoveryAction("Your OPENAI API KEY expired"),
            (ErrorRecoveryAction{"Open AI Settings", "aiModel"}));
  EXPECT_EQ(CoordinatorNotices::errorRecoveryAction("Download a Whisper model first"),
            (ErrorRecoveryAction{"Open Recording Settings", "recording"}));
  EXPECT_EQ(CoordinatorNotices::errorRecoveryAction("The disk is full"), std::nullopt);
  notices().presentErrorAlert("Live Transcription Failed", std::runtime_error("The disk is full"));
  EXPECT_EQ(buttonTitles(), (std::vector<std::string>{"Copy Error", "OK"}));
}

TEST_F(CoordinatorNoticesTest, TheErrorLogGrowsOneLineAnErrorWithoutSecrets) {
  const std::string secret = "sk-test-0123456789abcdef";
  platform::Log::registerSecret(secret);
  auto service = notices();
  const fs::path log = home_.path() / ".local/share/Quillhaven/error.log";
  EXPECT_FALSE(fs::exists(log));
  service.presentErrorAlert("Recording Start Failed", std::runtime_error("first"));
  clock_.advance(std::chrono::seconds(61));
  service.presentErrorAlert("Recording Stop Failed",
                            Error("Net", 3, "request to https://example.test/?token=" + secret + " failed"));
  service.waitForPendingWrites();
  const std::string text = testing::readFile(log);
  EXPECT_EQ(text.rfind(
                "[2027-01-15T08:00:00Z] Recording Start Failed: first\n[2027-01-15T08:01:01Z] Recording Stop "
                "Failed: Net 3: ",
                0),
            0u)
      << text;
  EXPECT_EQ(text.find(secret), std::string::npos);
  EXPECT_EQ(clipboard_.find(secret), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::others_read, fs::perms::none);
  platform::Log::forgetSecretsForTesting();
}

TEST_F(CoordinatorNoticesTest, CopyErrorCopiesTheReportRedactedLikeTheErrorLog) {
  // Neither value was ever registered as a secret: they name themselves secrets.
  auto service = notices();
  service.presentErrorAlert(
      "Recap Failed",
      Error("Net", 4, "request to https://x.test/v1?key=AIzaUnregistered1 failed (Authorization: Bearer ya29.q)",
            std::make_shared<Error>("Token", 1, R"({"refresh_token": "1//unregistered"})")));
  const auto copy = std::find_if(buttons_.begin(), buttons_.end(),
                                 [](const auto& button) { return button.title == "Copy Error"; });
  ASSERT_NE(copy, buttons_.end());
  copy->action();
  service.waitForPendingWrites();
  const std::string log = testing::readFile(home_.path() / ".local/share/Quillhaven/error.log");
  for (const std::string& text : {clipboard_, log, alertMessage_}) {
    EXPECT_EQ(text.find("AIzaUnregistered1"), std::string::npos) << text;
    EXPECT_EQ(text.find("ya29.q"), std::string::npos) << text;
    EXPECT_EQ(text.find("1//unregistered"), std::string::npos) << text;
  }
  EXPECT_NE(clipboard_.find("key=[redacted]"), std::string::npos) << clipboard_;
  EXPECT_NE(clipboard_.find("Bearer [redacted]"), std::string::npos) << clipboard_;
}

// Every spelling of a secret, in an error text of our own and in a Gemini error body as the recap
// stage raises it, reaches neither the notification, the alert, Copy Error nor error.log.
TEST_F(CoordinatorNoticesTest, NoSpellingOfASecretReachesANoticeOrTheErrorLog) {
  auto service = notices();
  const fs::path log = home_.path() / ".local/share/Quillhaven/error.log";
  for (const auto& spelling : testing::secretSpellings()) {
    const Error own("Net", 4, "request failed: " + spelling.text);
    const AIServiceError gemini = AIServiceError::api(400, testing::googleErrorBody(400, spelling.text));
    for (const Error* error : {&own, static_cast<const Error*>(&gemini)}) {
      notifications_.clear();
      clipboard_.clear();
      service.presentErrorAlert("Recap Failed", *error);
      const auto copy = std::find_if(buttons_.begin(), buttons_.end(),
                                     [](const auto& button) { return button.title == "Copy Error"; });
      ASSERT_NE(copy, buttons_.end());
      copy->action();
      ASSERT_EQ(notifications_.size(), 1u);
      for (const std::string& text : {notifications_[0].second, alertMessage_, clipboard_}) {
        EXPECT_EQ(text.find(spelling.secret), std::string::npos) << text;
        EXPECT_NE(text.find("[redacted]"), std::string::npos) << text;
      }
    }
  }
  service.waitForPendingWrites();
  const std::string written = testing::readFile(log);
  for (const auto& spelling : testing::secretSpellings())
    EXPECT_EQ(written.find(spelling.secret), std::string::npos) << spelling.text;
}

}  // namespace
}  // namespace murmelvane::app
