// What the glossary prompt and the prompted decoder need of the recognizer's tokenizer.
// WhisperRecognizer implements it over a loaded model; tests may supply their own. Implementations are
// immutable once made: every function may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace murmelvane::platform {

struct WhisperSpecialTokenIds {
  int endOfText = 0;
  int startOfTranscript = 0;
  int startOfPrevious = 0;  // opens a prompt
  int noSpeech = 0;
  int noTimestamps = 0;
  int timestampBegin = 0;     // first timestamp token; every id at or above it is a timestamp
  int specialTokenBegin = 0;  // the first special token (end-of-text); text tokens lie below it
  int transcribe = 0;
  int translate = 0;
};

class WhisperTokenizer {
 public:
  virtual ~WhisperTokenizer() = default;
  // Text to token ids (may include ids of any range; callers keep those below specialTokenBegin).
  virtual std::vector<int> encode(std::string_view text) const = 0;
  // The bytes of one token: "" for special tokens and ids outside the vocabulary. A token may hold only
  // part of a UTF-8 character; the texts of consecutive tokens concatenate to the encoded text.
  virtual std::string tokenText(int token) const = 0;
  virtual WhisperSpecialTokenIds specialTokens() const = 0;
  // The decoder's maximum token context (n_text_ctx, 448 for the released models).
  virtual int textContextSize() const = 0;
  virtual int vocabularySize() const = 0;
};

}  // namespace murmelvane::platform
