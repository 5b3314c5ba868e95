// The tool's transcriber over a scripted decoder: the prompt from glossary, people and title, the
// segment filter, language counts and the dominant language, and the glossary usage record.
#include "cli/transcribe/CLIWhisperTranscriber.h"

#include <gtest/gtest.h>

#include "platform/TempDir.h"
#include "support/ScriptedWhisperDecoder.h"
#include "support/TestAudio.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedDecodeCall;
using testing::ScriptedWhisperDecoder;

TEST(CLIWhisperTranscriberTest, TranscribesAFileWithThePromptAndTheToolsSettings) {
  platform::TempDir folder;
  const fs::path audio = folder.path() / "recording.wav";
  testing::writeWav(audio, testing::tone(4, 0.3f), 16000);
  ScriptedWhisperDecoder decoder([](const ScriptedDecodeCall&) {
    return ScriptedWhisperDecoder::segmentResult(" Acme budget review.", 0.2, 2.0, -0.2f, 0.01f, "es");
  });
  const auto result =
      CLIWhisperTranscriber::transcribe(decoder, audio, " ES ", {"Acme", "acme", "Zed"},
                                        {"Ben Ode <ben@partner.org>"}, std::string("Budget review"));
  const auto calls = decoder.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].language, "es");
  EXPECT_EQ(calls[0].suppressTokens, (std::vector<int>{'[', ']'}));
  // The prompt is " " + the merged terms, one token per byte with this tokenizer.
  const std::string promptText(calls[0].promptTokens.begin(), calls[0].promptTokens.end());
  EXPECT_TRUE(promptText.starts_with(" Acme, Zed, Ben Ode")) << promptText;
  ASSERT_EQ(result.segments.size(), 1u);
  EXPECT_EQ(result.segments[0].text, "Acme budget review.");
  EXPECT_EQ(result.requestedLanguage, "es");
  EXPECT_EQ(result.language, "es");
  ASSERT_TRUE(result.glossaryPrompt.has_value());
  EXPECT_EQ(result.glossaryPrompt->promptedChunks, 1);
  EXPECT_EQ(result.glossaryPrompt->totalChunks, 1);

  // No terms, people or title: no prompt and no usage record.
  ScriptedWhisperDecoder plain(
      [](const ScriptedDecodeCall&) { return ScriptedWhisperDecoder::segmentResult(" Hello.", 0.2, 2.0); });
  const auto bare = CLIWhisperTranscriber::transcribe(plain, audio, "auto", {}, {}, std::nullopt);
  EXPECT_TRUE(plain.calls()[0].promptTokens.empty());
  EXPECT_EQ(plain.calls()[0].language, "");
  EXPECT_FALSE(bare.glossaryPrompt.has_value());
  EXPECT_EQ(bare.requestedLanguage, "auto");

  // Everything filtered out: the requested language stands, or "unknown" for automatic detection.
  ScriptedWhisperDecoder silent([](const ScriptedDecodeCall&) {
    return ScriptedWhisperDecoder::segmentResult(" Thank you.", 0.2, 2.0, -1.5f, 0.95f);
  });
  auto empty = CLIWhisperTranscriber::transcribe(silent, audio, "de", {}, {}, std::nullopt);
  EXPECT_TRUE(empty.segments.empty());
  EXPECT_TRUE(empty.text.empty());
  EXPECT_TRUE(empty.detectedLanguages.empty());
  EXPECT_EQ(empty.language, "de");
  empty = CLIWhisperTranscriber::transcribe(silent, audio, "auto", {}, {}, std::nullopt);
  EXPECT_EQ(empty.language, "unknown");
}

}  // namespace
}  // namespace murmelvane::cli
