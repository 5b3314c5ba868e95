// The transcribe command's speaker labels read from a session folder: which channel files count, and
// damaged ones named rather than silently dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/transcribe/TranscribeCommand.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

TEST(TranscribeSpeakerLabelsTest, OnlyUsableChannelFilesCount) {
  testing::TemporaryHome home;
  namespace fs = std::filesystem;
  const fs::path session = home.path() / "session";
  const auto write = [&](const char* name, const std::string& text) {
    testing::writeFile(session / ".channels" / name, text);
  };
  const std::string bins =
      R"("bins": [{"start": 0, "end": 10, "local": {"rms": 0}, "remote": {"rms": 0.1}}])";
  EXPECT_FALSE(TranscribeCommand::speakerAttributionContext(session).has_value());
  write("activity.json", "{" + bins + "}");  // containsAudio missing
  EXPECT_FALSE(TranscribeCommand::speakerAttributionContext(session).has_value());
  write("activity.json", R"({"containsAudio": true, )" + bins + "}");
  EXPECT_FALSE(TranscribeCommand::speakerAttributionContext(session).has_value());
  write("activity.json", R"({"containsAudio": false, "bins": []})");
  EXPECT_FALSE(TranscribeCommand::speakerAttributionContext(session).has_value());
  write("activity.json", R"({"containsAudio": false, )" + bins + "}");
  ASSERT_TRUE(TranscribeCommand::speakerAttributionContext(session).has_value());
  EXPECT_EQ(TranscribeCommand::speakerAttributionContext(session)->labelForSegment(1, 2), "Remote");

  // A speakers file with no samples is ignored even with participants; one with samples names Dana.
  write("speakers.json", R"({"containsAudio": false, "participants": ["Dana"], "samples": []})");
  EXPECT_EQ(TranscribeCommand::speakerAttributionContext(session)->labelForSegment(1, 2), "Remote");
  write("speakers.json", R"({"containsAudio": false, "participants": ["Dana"], "samples": [{"t": 0}]})");
  EXPECT_EQ(TranscribeCommand::speakerAttributionContext(session)->labelForSegment(1, 2), "Dana");
  // A voice file that does not decode leaves no detected-voices line.
  write("voice-diarization.json",
        R"({"containsAudio": false, "segments": [{"start": "0", "end": 1, "clusterId": 1}]})");
  EXPECT_EQ(
      TranscribeCommand::speakerAttributionContext(session)->headerMarkdown.find("Detected remote voices"),
      std::string::npos);
}

TEST(TranscribeSpeakerLabelsTest, DamagedChannelFilesAreNamedAndSkipped) {
  testing::TemporaryHome home;
  const auto session = home.path() / "session";
  std::vector<std::string> warnings;
  const auto warn = [&](const std::string& line) { warnings.push_back(line); };

  testing::writeFile(session / ".channels" / "activity.json", "{\"containsAudio\": false, \"bins\": [");
  EXPECT_FALSE(TranscribeCommand::speakerAttributionContext(session, warn).has_value());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with(".channels/activity.json: ")) << warnings[0];

  // A usable activity file with a wrong-typed speakers file: labels still come, the speakers file is named.
  warnings.clear();
  testing::writeFile(session / ".channels" / "activity.json",
                     R"({"containsAudio": false, "bins": [{"start": 0, "end": 10, "remote": {"rms": 0.1}, )"
                     R"("local": {"rms": 0}}]})");
  testing::writeFile(session / ".channels" / "speakers.json", R"({"containsAudio": false, "samples": 3})");
  const auto context = TranscribeCommand::speakerAttributionContext(session, warn);
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->labelForSegment(1, 2), "Remote");
  EXPECT_EQ(warnings,
            std::vector<std::string>{".channels/speakers.json: a field is missing or has the wrong type"});

  // A file that says it holds audio is not damaged: nothing is named.
  warnings.clear();
  testing::writeFile(session / ".channels" / "speakers.json", R"({"containsAudio": true, "samples": []})");
  EXPECT_TRUE(TranscribeCommand::speakerAttributionContext(session, warn).has_value());
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace murmelvane::cli
