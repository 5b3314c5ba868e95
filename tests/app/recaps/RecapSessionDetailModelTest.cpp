// The shown meeting's pane: the date chip in the user's locale, the providers' icons, which Drive
// links open, and a failed upload's banner and chip over a real data directory and library.
// label: integration
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/recaps/RecapsPageFixture.h"
#include "app/sessions/RecapLibraryScan.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

class RecapSessionDetailModelTest : public recapstest::RecapsPageFixture {};

// The detail's date chip is the medium date and short time of the user's locale, in the local zone.
TEST(RecapSessionDetailRulesTest, TheDateChipSpeaksTheUsersLocale) {
  testing::ScopedEnvironment zone("TZ", "Europe/Berlin");
  const auto recorded = *platform::Dates::parseISO8601("2025-03-04T14:05:00Z");
  const struct {
    const char* locale;
    std::string expected;
  } cases[] = {
      {"de_DE.UTF-8", "04.03.2025, 15:05"},
      {"fr_FR.UTF-8", "4 mars 2025, 15:05"},
      {"en_GB.UTF-8", "4 Mar 2025, 15:05"},
  };
  for (const auto& c : cases) {
    testing::ScopedEnvironment locale("LC_ALL", c.locale);
    EXPECT_EQ(RecapSessionDetailModel::detailDateText(recorded), c.expected) << c.locale;
  }
  testing::ScopedEnvironment american("LC_ALL", "en_US.UTF-8");
  const std::string english = RecapSessionDetailModel::detailDateText(recorded);
  EXPECT_TRUE(english.starts_with("Mar 4, 2025, 3:05")) << english;
  EXPECT_TRUE(english.ends_with("PM")) << english;
  EXPECT_EQ(RecapSessionDetailModel::detailDateText(RecapLibraryScan::distantPast()), "");
}

TEST(RecapSessionDetailRulesTest, ProvidersAndDriveLinks) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> providers = {
      {"Claude Code", "ProviderClaude"}, {"claude", "ProviderClaude"},       {"ChatGPT", "ProviderOpenAI"},
      {"OpenAI", "ProviderOpenAI"},      {"Antigravity", "ProviderAntigravity"}, {"Codex", "ProviderCodex"},
      {"Gemini 2", std::nullopt},        {"Whisper", std::nullopt},
  };
  for (const auto& [name, asset] : providers) EXPECT_EQ(RecapSessionDetailModel::providerAssetName(name), asset) << name;
  EXPECT_EQ(RecapSessionDetailModel::normalizedProviderKey("Claude Code"), "claudecode");

  for (const char* link : {"https://drive.google.com/file/d/1/view", "https://docs.google.com/document/d/2"}) {
    EXPECT_TRUE(RecapSessionDetailModel::isOpenableDriveLink(link)) << link;
  }
  for (const char* link : {"http://drive.google.com/x", "file:///etc/passwd", "https://evil.example/drive.google.com",
                           "https://drive.google.com.evil.example/x", "javascript:alert(1)", "https://user@drive.google.com/x",
                           "sh -c x"}) {
    EXPECT_FALSE(RecapSessionDetailModel::isOpenableDriveLink(link)) << link;
  }
}

// A failed upload shows its banner with the upload's error, and its chip keeps no link that is not
// https on Drive.
TEST_F(RecapSessionDetailModelTest, AFailedUploadsBannerAndChip) {
  failedDriveUpload();
  page();
  EXPECT_TRUE(detail().showsDriveBanner());
  EXPECT_EQ(detail().driveBannerMessage(), "Token expired");
  const auto chips = detail().metadataChips(*detail().selectedSession());
  ASSERT_EQ(chips.back().key, "drive");
  EXPECT_EQ(chips.back().text, "Drive failed");
  EXPECT_EQ(chips.back().help, "Drive upload failed: Token expired");
  EXPECT_EQ(chips.back().link, std::nullopt) << "the primary link is not https on Drive; it is not replaced";
}

}  // namespace
}  // namespace murmelvane::app
