// The recording's channel activity classified bin by bin into local, remote, overlapping speech and
// silence after calibrating floors, thresholds, bleed and gain on the recording itself; and what the
// rest of the system asks of it: remote speech, sample masks, labels of stretches, and transcript
// segments split into turns by side and by remote speaker.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/speakers/CallSpeakerNaming.h"
#include "core/speakers/ChannelDiarizerCalibration.h"
#include "core/speakers/DiarizedWordTurn.h"
#include "core/transcription/ChannelActivityFile.h"
#include "core/transcription/TimedTranscriptWord.h"

namespace murmelvane {

class RemoteVoiceClusterAttributor;

class ChannelDiarizer {
 public:
  struct ClassifiedBin {
    double start = 0;
    double end = 0;
    std::string label;  // "local", "remote", "overlap" or "silence"
    double localEnergy = 0;
    double remoteEnergy = 0;
    bool isEchoTail = false;
    bool operator==(const ClassifiedBin&) const = default;
  };

  // Never fails; an empty document gives an empty diarizer.
  explicit ChannelDiarizer(const ChannelActivityFile& document);

  const ChannelDiarizerCalibration& calibration() const { return calibration_; }
  const std::vector<ClassifiedBin>& bins() const { return bins_; }

  // Sorted ascending, element trunc(p × n) clamped to the list; 0 for an empty list.
  static double percentile(std::vector<double> values, double p);
  // "local", "remote", "overlap" kept (trimmed, lower-cased); anything else "silence".
  static std::string normalizedLabel(const std::optional<std::string>& dominant);
  // "Local", "Remote", "Overlap" for the bin labels, nullopt otherwise.
  static std::optional<std::string> displayLabel(const std::string& label);

  bool hasRemoteSpeech() const;
  double remoteSpeechSeconds() const;
  // Silences remote speech and echo tails (with padding next to local speech and a fade); the
  // masked seconds.
  double maskSamples(std::vector<float>& samples, double sampleRate, double padding, double fade) const;
  // Silences local speech (with padding next to any other sound); the masked seconds.
  double maskLocalSamples(std::vector<float>& samples, double sampleRate, double padding) const;

  std::optional<std::string> channelLabel(double from, double to, double minimumDuration) const;
  std::optional<std::string> nearestChannelLabel(double from, double to) const;

  // One segment split into "Local", "Remote" and "Overlap" turns; never empty.
  std::vector<DiarizedWordTurn> turns(const std::vector<TimedTranscriptWord>& words, const std::string& text,
                                      double start, double end) const;
  // A remote segment split by named speaker or voice cluster: two turns or more, or nullopt.
  std::optional<std::vector<DiarizedWordTurn>> remoteTurns(
      const std::vector<TimedTranscriptWord>& words, const CallSpeakerNaming* attributor,
      const RemoteVoiceClusterAttributor* voiceDiarization, double start, double end) const;

  // Word helpers shared by both splitters.
  struct Run {
    std::optional<std::string> label;
    std::size_t startIdx = 0;
    std::size_t endIdx = 0;  // inclusive
  };
  static std::vector<Run> runs(const std::vector<std::optional<std::string>>& labels);
  static std::optional<DiarizedWordTurn> makeTurn(const Run& run,
                                                  const std::vector<TimedTranscriptWord>& words);
  static std::string joinedText(const std::vector<TimedTranscriptWord>& words);
  // As above, with the spacing rule given: the words carry their own spaces, or get them here.
  static std::string joinedText(const std::vector<TimedTranscriptWord>& words, bool carrySpaces);
  static bool endsSentence(const TimedTranscriptWord& word);
  static bool isStandaloneRun(std::size_t first, std::size_t last,
                              const std::vector<TimedTranscriptWord>& words);

 private:
  ChannelDiarizerCalibration calibration_;
  std::vector<ClassifiedBin> bins_;
};

}  // namespace murmelvane
