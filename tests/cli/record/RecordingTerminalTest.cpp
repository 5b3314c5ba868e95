// The recording commands' small routines: time limits, the clock text, the level bar, JSON event
// lines and error.txt.
// label: unit
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "cli/record/RecordingTerminal.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t found = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++found;
  return found;
}

TEST(RecordingTerminalTest, Durations) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"30s", 30}, {"60m", 3600},   {"2h", 7200}, {"1.5h", 5400}, {"90", 5400}, {" 2H ", 7200}, {"\t45S", 45},
      {"0", 0},    {"-5m", -300},   {"1e1s", 10}, {"1h30m", {}},  {"5ms", {}},  {"1 h", {}},    {"", {}},
      {"h", {}},   {"forever", {}}, {"inf", {}},  {"nan", {}},    {"0x10", {}}, {"1e400", {}},  {"2h\n", {}},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = RecordingTerminal::parseDuration(text);
    ASSERT_EQ(parsed.has_value(), expected.has_value()) << '"' << text << '"';
    if (expected) {
      EXPECT_DOUBLE_EQ(*parsed, *expected) << text;
    }
  }
}

TEST(RecordingTerminalTest, ClockTexts) {
  const std::pair<double, const char*> cases[] = {
      {0, "0:00"},       {5, "0:05"},       {59.9, "0:59"}, {65, "1:05"},  {3599, "59:59"},
      {3600, "1:00:00"}, {3725, "1:02:05"}, {-3, "0:00"},   {NAN, "0:00"}, {360000, "100:00:00"},
  };
  for (const auto& [seconds, expected] : cases)
    EXPECT_EQ(RecordingTerminal::formatTime(seconds), expected) << seconds;
}

TEST(RecordingTerminalTest, LevelBars) {
  testing::ScopedEnvironment noColor("NO_COLOR", "1");
  const std::pair<float, std::size_t> cases[] = {{0, 0},  {0.1f, 5}, {0.019f, 0}, {0.4f, 20},
                                                 {1, 20}, {-1, 0},   {NAN, 0}};
  for (const auto& [level, filled] : cases) {
    const auto bar = RecordingTerminal::makeLevel(level);
    EXPECT_EQ(count(bar, "█"), filled) << level;
    EXPECT_EQ(count(bar, "░"), 20 - filled) << level;
    EXPECT_EQ(bar.find('\x1b'), std::string::npos);
  }
}

TEST(RecordingTerminalTest, ErrorFileDescribesTheFailureAndTheAudio) {
  testing::TemporaryHome home;
  const fs::path wav = home.writeFile("session/recording.wav", std::string(3000, 'x'));
  RecordingTerminal::saveRecordingError(Error("CLIAudioRecorder", 2, "Audio writing stalled for 12 seconds."),
                                        wav.parent_path(), wav);
  const std::string text = testing::readFile(wav.parent_path() / "error.txt");
  EXPECT_EQ(
      text.rfind("Error: Audio writing stalled for 12 seconds.\n\nFile: recording.wav (2 KB)\nDetails: ", 0),
      0u)
      << text;
  EXPECT_NE(text.find("\n\nTimestamp: "), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  // A folder that cannot take the file is no failure of the reporting itself.
  RecordingTerminal::saveRecordingError(Error("CLIAudioRecorder", 2, "x"), home.path() / "missing", wav);
}

}  // namespace
}  // namespace murmelvane::cli
