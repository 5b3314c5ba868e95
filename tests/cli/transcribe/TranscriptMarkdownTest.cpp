// transcript.md byte for byte: fixture sessions with their channel files and meeting context, a
// transcription result each, and the expected Markdown beside them.
#include <gtest/gtest.h>

#include "cli/transcribe/TranscribeCommand.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::path(MURMELVANE_TEST_FIXTURES) / "transcribe";

CLIWhisperTranscriptionResult readResult(const fs::path& file) {
  const auto json = platform::JsonFile::readValue(file);
  CLIWhisperTranscriptionResult result;
  result.language = json.at("language");
  result.requestedLanguage = json.at("requestedLanguage");
  result.detectedLanguage = result.language;
  for (const auto& [code, count] : json.at("detectedLanguages").items())
    result.detectedLanguages[code] = count;
  for (const auto& segment : json.at("segments")) {
    CLIWhisperTranscriptionResult::Segment kept;
    kept.start = segment.at("start");
    kept.end = segment.at("end");
    kept.text = segment.at("text");
    result.segments.push_back(std::move(kept));
  }
  return result;
}

TEST(TranscriptMarkdownTest, FixtureSessionsRenderTheirExpectedTranscripts) {
  testing::TemporaryHome home;  // no recent sessions: no account e-mail from elsewhere
  const CLIWhisperModels::PreparedModel model{"openai_whisper-tiny", "Tiny", "/models/tiny"};
  const auto generated = *platform::Dates::parseISO8601("2026-03-18T09:20:00Z");
  for (const char* name : {"call-with-voices/2026/03/18/10-14-43 - Budget review",
                           "one-on-one/2026/04/02/16-00-05", "plain/2026/05/01/09-30-00"}) {
    SCOPED_TRACE(name);
    const fs::path session = fixtures / name;
    const auto attribution = TranscribeCommand::speakerAttributionContext(session);
    const std::string markdown = TranscribeCommand::transcriptMarkdown(
        readResult(session / "result.json"), session.filename().string(), model, attribution, generated);
    const fs::path expected = session / "transcript.expected.md";
    if (!fs::exists(expected)) {
      testing::writeFile(expected, markdown);
      ADD_FAILURE() << "wrote " << expected << "; check it by hand";
      continue;
    }
    EXPECT_EQ(markdown, testing::readFile(expected));
  }
}

}  // namespace
}  // namespace murmelvane::cli
