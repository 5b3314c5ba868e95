// Two-channel conversations spoken by espeak-ng voices, with the known turns, for diarization tests
// and benchmarks: who spoke when on each channel, overlaps, and the local voice leaking into the
// remote channel; and the diarization error rate of a hypothesis against that answer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murmelvane::testing {

struct SyntheticVoice {
  std::string name;  // espeak-ng voice, e.g. "en-us+m3"
  int pitch = 50;    // espeak-ng -p (0…99)
  int speed = 160;   // words per minute
};

// The voices the tests use: clearly different in timbre, pitch and pace.
const std::vector<SyntheticVoice>& syntheticVoices();

struct SyntheticTurn {
  int speaker = 0;     // index into the conversation's voices
  bool remote = true;  // on the remote channel, else on the local one
  double start = 0;    // seconds; ignored when afterPrevious is set
  std::string text;
  // Starts this long after the previous turn's speech ends (negative: overlaps its end).
  std::optional<double> afterPrevious;
};

struct ReferenceTurn {
  int speaker = 0;
  bool remote = true;
  double start = 0;
  double end = 0;  // where the voice's audible speech ends
};

struct SyntheticConversation {
  std::vector<float> local;   // 16 kHz mono
  std::vector<float> remote;  // 16 kHz mono
  std::vector<ReferenceTurn> reference;
  double seconds() const { return double(std::max(local.size(), remote.size())) / 16000.0; }

  // Speaks each turn with its voice (espeak-ng, resampled to 16 kHz, cached per process in
  // `cacheFolder`). `echoGain` > 0 copies the local channel into the remote one at that gain,
  // `echoDelaySeconds` later, as a loudspeaker call app would leak it.
  static SyntheticConversation make(const std::vector<SyntheticVoice>& voices,
                                    const std::vector<SyntheticTurn>& turns,
                                    const std::filesystem::path& cacheFolder, double echoGain = 0,
                                    double echoDelaySeconds = 0.05, double tailSeconds = 1.0);
  // A scripted meeting of about `seconds`: turns of `remoteSpeakers` remote voices and one local
  // voice, from a fixed seed, some overlapping.
  static std::vector<SyntheticTurn> scriptedMeeting(double seconds, int remoteSpeakers, std::uint32_t seed);
  // The cache folder the tests share: speaking an utterance is slow, and every test run of this
  // user speaks the same ones.
  static std::filesystem::path sharedCacheFolder();
};

// One hypothesised stretch of one voice.
struct HypothesisSegment {
  double start = 0;
  double end = 0;
  std::int64_t cluster = 0;
};

struct DiarizationScore {
  double errorRate = 0;  // (missed + false alarm + confusion) / reference speech
  double missed = 0;     // seconds
  double falseAlarm = 0;
  double confusion = 0;
  double referenceSpeech = 0;
  std::size_t hypothesisClusters = 0;
  std::size_t referenceSpeakers = 0;
};

// Scores the remote channel's turns against the hypothesis, 10 ms frames, with a collar of
// `collarSeconds` around every reference boundary left out; clusters map to speakers one to one so
// that the most time agrees.
DiarizationScore scoreDiarization(const std::vector<ReferenceTurn>& reference,
                                  const std::vector<HypothesisSegment>& hypothesis,
                                  double collarSeconds = 0.25);

}  // namespace murmelvane::testing
