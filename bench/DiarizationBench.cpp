// Diarizes one hour of a generated two-channel call (espeak-ng voices, three remote speakers, the
// local voice leaking into the remote channel) in a child process and reports the wall time, the
// child's peak memory and the diarization error rate, then the error rate on a small generated set.
// The anchor: the best open pipelines diarize an hour in under a minute on a laptop CPU. It reports
// and never fails on a slow or busy machine; a child that fails, or an error, fails it.
// Usage: bench-DiarizationBench [--smoke] [seconds] (default 3600; the smoke run: a call of 30 s, and
// the set of one call of 30 s for each number of remote voices).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Smoke.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/speech/DiarizationParameters.h"
#include "platform/speech/CepstralDiarizationEngine.h"
#include "platform/speech/WhisperAudioLoader.h"
#include "support/SyntheticConversation.h"
#include "support/TestAudio.h"

namespace {

using namespace murmelvane;
namespace fs = std::filesystem;

platform::DiarizationParameters shipped() {
  return platform::DiarizationParameters::load(fs::path(MURMELVANE_SOURCE_DIR) /
                                               "resources/diarization/parameters.json");
}

fs::path cache() {
  return fs::temp_directory_path() / ("murmelvane-utterances-" + std::to_string(::getuid()));
}

// The child: load the remote channel, diarize it, write one "start end cluster" line per segment.
int diarizeInChild(const fs::path& wav, const fs::path& out) {
  const auto started = std::chrono::steady_clock::now();
  const auto samples = platform::WhisperAudioLoader::load(wav);
  const auto loaded = std::chrono::steady_clock::now();
  platform::CepstralDiarizationEngine engine(shipped());
  const auto result = engine.diarize(samples);
  const auto done = std::chrono::steady_clock::now();
  std::ofstream file(out);
  for (const auto& s : result.segments) {
    if (s.speakers.size() == 1) file << s.start << ' ' << s.end << ' ' << s.speakers.front() << '\n';
  }
  std::printf("child: %.0f MB of samples loaded in %.2f s, diarized in %.2f s, %lld voices, %zu segments\n",
              double(samples.size() * sizeof(float)) / (1024.0 * 1024.0),
              std::chrono::duration<double>(loaded - started).count(),
              std::chrono::duration<double>(done - loaded).count(),
              static_cast<long long>(result.speakerCount), result.segments.size());
  return 0;
}

std::vector<testing::HypothesisSegment> readHypothesis(const fs::path& file) {
  std::vector<testing::HypothesisSegment> out;
  std::ifstream in(file);
  testing::HypothesisSegment s;
  while (in >> s.start >> s.end >> s.cluster) out.push_back(s);
  return out;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc == 4 && std::string(argv[1]) == "--diarize") return diarizeInChild(argv[2], argv[3]);
  const bool smoke = bench::takeSmoke(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : smoke ? 30 : 3600;
  const auto& voices = testing::syntheticVoices();

  platform::TempDir dir;
  std::vector<testing::ReferenceTurn> reference;
  {
    const auto turns = testing::SyntheticConversation::scriptedMeeting(seconds, 3, 42);
    const auto call = testing::SyntheticConversation::make(voices, turns, cache(), 0.02);
    reference = call.reference;
    testing::writeWav(dir.path() / "remote.wav", call.remote, 16000);
    std::printf("generated %.0f s of two-channel audio, %zu turns\n", call.seconds(), call.reference.size());
  }
  platform::ProcessOptions options;
  options.executable = platform::Process::findExecutable(argv[0]).value_or(argv[0]);
  options.arguments = {"--diarize", (dir.path() / "remote.wav").string(),
                       (dir.path() / "segments.txt").string()};
  options.stdoutMode = platform::ProcessOptions::Output::pipe;
  const auto started = std::chrono::steady_clock::now();
  const auto run = platform::Process::run(options);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s", run.standardOutput.c_str());
  if (!run.succeeded()) {
    std::fprintf(stderr, "the child failed (status %d): %s\n", run.exitStatus, run.combinedOutput().c_str());
    return 1;
  }
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  const auto score = testing::scoreDiarization(reference, readHypothesis(dir.path() / "segments.txt"));
  std::printf(
      "%.0f s of audio: wall %.1f s (anchor for an hour: under 60 s), peak RSS %.0f MB, DER %.1f%%, %zu "
      "voices for %zu speakers\n",
      reference.empty() ? 0.0 : reference.back().end, wall, double(children.ru_maxrss) / 1024.0,
      100 * score.errorRate, score.hypothesisClusters, score.referenceSpeakers);

  // The small generated set the tests use.
  double total = 0;
  int count = 0;
  const std::vector<std::uint32_t> seeds =
      smoke ? std::vector<std::uint32_t>{1} : std::vector<std::uint32_t>{1, 2, 3};
  for (const int remoteSpeakers : {2, 3}) {
    for (const std::uint32_t seed : seeds) {
      const auto turns =
          testing::SyntheticConversation::scriptedMeeting(smoke ? 30 : 60, remoteSpeakers, seed);
      const auto call = testing::SyntheticConversation::make(voices, turns, cache(), 0.02);
      platform::CepstralDiarizationEngine engine(shipped());
      std::vector<testing::HypothesisSegment> hypothesis;
      for (const auto& s : engine.diarize(call.remote).segments)
        hypothesis.push_back({s.start, s.end, s.speakers.front()});
      const auto s = testing::scoreDiarization(call.reference, hypothesis);
      std::printf("set: %d remote voices, seed %u: DER %.1f%%, %zu voices\n", remoteSpeakers, seed,
                  100 * s.errorRate, s.hypothesisClusters);
      total += s.errorRate;
      ++count;
    }
  }
  std::printf("generated set: mean DER %.1f%% over %d calls\n", 100 * total / count, count);
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "bench-DiarizationBench: %s\n", error.what());
  return 1;
}
