// The glossary prompt over a real recognizer's tokenizer: the tiny fixture model on the whisper.cpp engine.
// label: integration
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/transcription/WhisperAudioHygiene.h"
#include "core/transcription/WhisperGlossaryPrompt.h"
#include "platform/speech/WhisperRecognizer.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane {
namespace {

using platform::WhisperRecognizer;

class WhisperGlossaryPromptModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { recognizer_ = WhisperRecognizer::load(testing::tinyWhisperModelPath()); }
  static void TearDownTestSuite() { recognizer_.reset(); }
  static std::shared_ptr<WhisperRecognizer> recognizer_;
};

std::shared_ptr<WhisperRecognizer> WhisperGlossaryPromptModelTest::recognizer_;

TEST_F(WhisperGlossaryPromptModelTest, PromptHoldsTheTextTokensOfTheLeadingTermsWithinTheBudget) {
  const auto& tokenizer = *recognizer_;
  const auto terms = WhisperSessionGlossary::mergedTerms(
      {"Acme", "Kubernetes", "PostgreSQL", "Elasticsearch", "RabbitMQ", "Cassandra", "Zookeeper", "Memcached",
       "MongoDB", "Airflow", "Snowflake", "Databricks"},
      {"Ana Lopez <ana@example.com>", "Remote 2"},
      "Project Atlas kickoff with Grafana, Prometheus, Terraform, Ansible, Jenkins, Docker and Nginx teams");
  const auto prompt = WhisperGlossaryPrompt::make(terms, WhisperGlossaryPrompt::maxTokens, tokenizer);
  ASSERT_TRUE(prompt.has_value());
  EXPECT_GE(prompt->includedTermCount, 1);
  EXPECT_EQ(prompt->totalTermCount, static_cast<int>(terms.size()));
  EXPECT_LE(prompt->tokens.size(), static_cast<std::size_t>(WhisperGlossaryPrompt::maxTokens));
  EXPECT_TRUE(prompt->text.starts_with("Acme, Kubernetes, PostgreSQL, Elasticsearch"));

  const int specialTokenBegin = tokenizer.specialTokens().specialTokenBegin;
  std::string decoded;
  for (const int token : prompt->tokens) {
    EXPECT_LT(token, specialTokenBegin);
    decoded += tokenizer.tokenText(token);
  }
  // The tokens spell the prompt with its single leading space.
  EXPECT_EQ(decoded, " " + prompt->text);

  // The long term list is cut at the budget: the next term would have gone over it.
  ASSERT_TRUE(prompt->isTruncated()) << prompt->text;
  {
    const std::string next =
        " " + prompt->text + ", " + terms[static_cast<std::size_t>(prompt->includedTermCount)];
    EXPECT_GT(WhisperGlossaryPrompt::textTokenEncoder(tokenizer)(next).size(),
              static_cast<std::size_t>(WhisperGlossaryPrompt::maxTokens));
  }
}

TEST_F(WhisperGlossaryPromptModelTest, OverlongTermsNeverReachTheTokenizer) {
  // One word of 30,000 letters once overflowed the stack inside the tokenizer's word split; the same
  // text came in as a person's name or a meeting title of up to 60,000 characters.
  const std::string word(30000, 'a');
  const std::string title(60000, 'b');
  const auto terms = WhisperSessionGlossary::mergedTerms({word}, {std::string(60000, 'c')}, title);
  EXPECT_FALSE(
      WhisperGlossaryPrompt::make(terms, WhisperGlossaryPrompt::maxTokens, *recognizer_).has_value());

  // A usable term before the long one still makes a prompt of that term alone.
  const auto prompt =
      WhisperGlossaryPrompt::make({"Acme", word, "Zed"}, WhisperGlossaryPrompt::maxTokens, *recognizer_);
  ASSERT_TRUE(prompt.has_value());
  EXPECT_EQ(prompt->text, "Acme");
  EXPECT_EQ(prompt->includedTermCount, 1);
  EXPECT_EQ(prompt->totalTermCount, 3);
}

TEST_F(WhisperGlossaryPromptModelTest, DecodingValuesComeFromTheModel) {
  const auto special = WhisperPromptedDecoding::SpecialTokens::from(*recognizer_);
  EXPECT_EQ(special, (WhisperPromptedDecoding::SpecialTokens{50361, 50258, 50363, 50364}));
}

TEST_F(WhisperGlossaryPromptModelTest, TheDecoderAcceptsThePromptOnGatedAudio) {
  // Two seconds of a loud tone: enough "speech" for the gate.
  std::vector<float> samples(2 * WhisperRecognizer::sampleRate);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 440 * i / WhisperRecognizer::sampleRate));
  }
  samples = WhisperAudioPreprocessor::prepareForTranscription(samples, WhisperRecognizer::sampleRate);
  ASSERT_TRUE(WhisperGlossaryAudioGate::allowsPrompt(samples, WhisperRecognizer::sampleRate));

  const auto prompt =
      WhisperGlossaryPrompt::make({"Acme", "Kubernetes"}, WhisperGlossaryPrompt::maxTokens, *recognizer_);
  ASSERT_TRUE(prompt.has_value());
  platform::WhisperDecodeOptions options;
  options.language = "en";
  options.promptTokens = prompt->tokens;
  // Random weights ramble to the token limit; end each window after a few tokens to keep the test quick.
  const int endOfText = recognizer_->specialTokens().endOfText;
  options.logitsFilter = [endOfText](const std::vector<int>& tokensSoFar, float* logits, int) {
    if (tokensSoFar.size() >= 4) logits[endOfText] = 1e9f;
  };
  const auto result = recognizer_->decode(samples, options);
  for (const auto& segment : result.segments) {
    EXPECT_LE(segment.start, segment.end);
  }
}

}  // namespace
}  // namespace murmelvane
