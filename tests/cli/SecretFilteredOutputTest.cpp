// The tool's output filter: a held secret that the tool's writes split (mid-key, across a line
// break, across the filter's blocks) never reaches the streams, a flushed prompt comes out at
// once, and a large answer goes on while it is written rather than whole at the end.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "cli/Output.h"
#include "platform/Log.h"

namespace murmelvane::cli {
namespace {

// std::cout and std::cerr into strings while one lives, beneath the filter made after it.
class CapturedStreams {
 public:
  CapturedStreams() : out_(std::cout.rdbuf(outText_.rdbuf())), err_(std::cerr.rdbuf(errText_.rdbuf())) {}
  ~CapturedStreams() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
  }
  std::string out() const { return outText_.str(); }
  std::string err() const { return errText_.str(); }

 private:
  std::ostringstream outText_;
  std::ostringstream errText_;
  std::streambuf* out_;
  std::streambuf* err_;
};

class SecretFilteredOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::Log::registerSecret(key_); }
  void TearDown() override { platform::Log::forgetSecretsForTesting(); }

  const std::string key_ = "AIzaSyFilteredOutputKey0123456789abcd";
};

TEST_F(SecretFilteredOutputTest, AHeldKeySplitBetweenWritesNeverPasses) {
  CapturedStreams captured;
  {
    const SecretFilteredOutput filtered;
    std::cout << "Error body: " << key_.substr(0, 11);
    std::cout << key_.substr(11, 9) << "\n";
    std::cout << "    " << key_.substr(20) << " was refused\n";
    std::cerr << "Warning: " << key_ << '\n' << std::flush;
    // A prompt is flushed, so it is out before the answer is typed.
    std::cout << "Continue? " << std::flush;
    EXPECT_TRUE(captured.out().ends_with("Continue? ")) << captured.out();
  }
  EXPECT_EQ(captured.out(), "Error body: [redacted] was refused\nContinue? ");
  EXPECT_EQ(captured.err(), "Warning: [redacted]\n");
}

// Standard error flushes after every write of its own: while the filter lives it holds back what
// could begin a secret as standard output does, so a key two writes split never passes, and its
// flush after every write is given back at the end.
TEST_F(SecretFilteredOutputTest, AHeldKeySplitBetweenWritesToStandardErrorNeverPasses) {
  ASSERT_NE(std::cerr.flags() & std::ios_base::unitbuf, 0);
  CapturedStreams captured;
  {
    const SecretFilteredOutput filtered;
    std::cerr << "Error: AI provider error: " << key_.substr(0, 15);
    std::cerr << key_.substr(15, 10);
    std::cerr << key_.substr(25) << " not valid\n";
    std::cerr << "Gemini API key: " << std::flush;
    EXPECT_TRUE(captured.err().ends_with("Gemini API key: ")) << captured.err();
  }
  EXPECT_EQ(captured.err(), "Error: AI provider error: [redacted] not valid\nGemini API key: ");
  EXPECT_NE(std::cerr.flags() & std::ios_base::unitbuf, 0);
}

TEST_F(SecretFilteredOutputTest, ALargeAnswerGoesOnWhileItIsWritten) {
  CapturedStreams captured;
  const std::size_t block = platform::Log::KnownSecretsStream::blockSize;
  std::string answer(64 * block, 'x');
  // Across the edge of the filter's first block, and of its fifth.
  answer.replace(block - 5, key_.size(), key_);
  answer.replace(5 * block - 20, key_.size(), key_);
  std::string expected = answer;
  expected.replace(5 * block - 20, key_.size(), platform::Log::redactedMarker);
  expected.replace(block - 5, key_.size(), platform::Log::redactedMarker);
  {
    const SecretFilteredOutput filtered;
    std::cout << answer;
    // All but what could begin a secret is out before the flush: the filter never holds the answer.
    EXPECT_GE(captured.out().size() + block + 2 * key_.size(), expected.size());
  }
  EXPECT_EQ(captured.out(), expected);
}

}  // namespace
}  // namespace murmelvane::cli
