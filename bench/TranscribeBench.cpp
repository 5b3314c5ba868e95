// Transcribes ten minutes of generated speech and silence with the tiny fixture model three ways and
// prints the wall time and peak memory of each: our chunked, glossary-prompted transcription; one
// plain decode of the whole file on our recognizer; and whisper.cpp's own command-line example on
// the same model and audio. Each runs in a child process of its own so that its peak is its own.
// Usage: bench-TranscribeBench [minutes] (default 10).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/WhisperGlossaryTranscription.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/speech/WhisperAudioLoader.h"
#include "platform/speech/WhisperDecoder.h"
#include "support/TestAudio.h"
#include "support/TinyWhisperModel.h"

namespace {

namespace fs = std::filesystem;
using namespace murmelvane;
using Clock = std::chrono::steady_clock;

// One sentence spoken by espeak-ng (a tone with noise when it is missing), laid out as 8 s of speech
// and 12 s of silence, over and over.
void writeAudio(const fs::path& wav, double minutes, const fs::path& scratch) {
  std::vector<float> sentence;
  platform::ProcessOptions speak;
  speak.executable = "espeak-ng";
  const fs::path spoken = scratch / "sentence.wav";
  speak.arguments = {"-w", spoken.string(),
                     "Good morning everyone. Let us review the budget for the next quarter, and then the "
                     "hiring plan for the platform team."};
  try {
    if (platform::Process::run(speak).succeeded()) sentence = platform::WhisperAudioLoader::load(spoken);
  } catch (const std::exception&) {
  }
  if (sentence.empty()) sentence = testing::tone(6, 0.3f, 220);
  std::vector<float> samples;
  const auto total = static_cast<std::size_t>(minutes * 60 * 16000);
  while (samples.size() < total) {
    for (std::size_t i = 0; i < 8 * 16000 && samples.size() < total; ++i)
      samples.push_back(sentence[i % sentence.size()]);
    for (std::size_t i = 0; i < 12 * 16000 && samples.size() < total; ++i) samples.push_back(0.0f);
  }
  testing::writeWav(wav, samples, 16000);
}

long peakKilobytes(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

int threadsForOneDecode() {
  return WhisperGlossaryTranscription::concurrency(WhisperGlossaryTranscription::availableCores(), 1)
      .threadsPerDecode;
}

// Child modes: each prints "<seconds> <peak KB> <detail>".
int runChild(const std::string& mode, const fs::path& model, const fs::path& wav) {
  const auto start = Clock::now();
  std::string detail;
  if (mode == "ours" || mode == "plain") {
    const platform::WhisperRecognizerDecoder decoder(platform::WhisperRecognizer::load(model));
    WhisperGlossaryDecodingOptions options;
    options.decode.language = "en";
    options.decode.tokenTimestamps = true;
    if (mode == "ours") {
      const auto prompt = WhisperGlossaryTranscription::prompt(decoder, {"Acme", "budget", "platform team"});
      const auto outcome = WhisperGlossaryTranscription::transcribe(decoder, wav, options, prompt, false);
      std::size_t segments = 0;
      for (const auto& result : outcome.results) segments += result.segments.size();
      detail = std::to_string(outcome.totalChunks) + " chunks, " +
               std::to_string(outcome.skippedSilentChunks) + " silent, " + std::to_string(segments) +
               " segments";
    } else {
      const auto samples = platform::WhisperAudioLoader::load(wav);
      options.decode.threadCount = threadsForOneDecode();
      const auto result =
          platform::WhisperFallbackDecoding::decode(decoder, samples, options.decode, options.fallback);
      detail = std::to_string(result.segments.size()) + " segments";
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.3f %ld %s\n", seconds, peakKilobytes(RUSAGE_SELF), detail.c_str());
    return 0;
  }
#ifdef MURMELVANE_WHISPER_CLI
  platform::ProcessOptions reference;
  reference.executable = MURMELVANE_WHISPER_CLI;
  reference.arguments = {"-m",         model.string(), "-f",
                         wav.string(), "-l",           "en",
                         "-np",        "-t",           std::to_string(threadsForOneDecode())};
  reference.stdoutMode = platform::ProcessOptions::Output::discard;
  reference.stderrMode = platform::ProcessOptions::Output::discard;
  const auto result = platform::Process::run(reference);
  if (!result.succeeded()) {
    std::fprintf(stderr, "whisper-cli failed with status %d\n", result.exitStatus);
    return 1;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%.3f %ld whisper-cli\n", seconds, peakKilobytes(RUSAGE_CHILDREN));
  return 0;
#else
  std::fprintf(stderr, "whisper-cli was not built with this tree\n");
  return 1;
#endif
}

struct Measurement {
  bool ok = false;
  double seconds = 0;
  long peakKB = 0;
  std::string detail;
};

Measurement measure(const std::string& mode, const fs::path& model, const fs::path& wav) {
  platform::ProcessOptions options;
  options.executable = platform::Paths::executablePath();
  options.arguments = {"--child", mode, model.string(), wav.string()};
  const auto result = platform::Process::run(options);
  Measurement m;
  char detail[256] = {};
  if (result.succeeded() &&
      std::sscanf(result.standardOutput.c_str(), "%lf %ld %255[^\n]", &m.seconds, &m.peakKB, detail) >= 2) {
    m.ok = true;
    m.detail = detail;
  } else {
    std::fprintf(stderr, "%s failed: %s\n", mode.c_str(), result.standardError.c_str());
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 5 && std::string(argv[1]) == "--child") return runChild(argv[2], argv[3], argv[4]);
    const double minutes = argc > 1 ? std::stod(argv[1]) : 10.0;

    platform::TempDir scratch;
    const fs::path model = scratch.path() / "ggml-tiny.bin";
    testing::writeTinyWhisperModel(model);
    const fs::path wav = scratch.path() / "meeting.wav";
    writeAudio(wav, minutes, scratch.path());
    std::printf("Audio: %.1f min of speech (8 s) and silence (12 s); %d cores\n", minutes,
                WhisperGlossaryTranscription::availableCores());

    const auto ours = measure("ours", model, wav);
    const auto plain = measure("plain", model, wav);
    const auto reference = measure("reference", model, wav);
    auto row = [](const char* name, const Measurement& m) {
      if (m.ok) {
        std::printf("  %-34s %8.2f s  %8.1f MB  %s\n", name, m.seconds, m.peakKB / 1024.0, m.detail.c_str());
      } else {
        std::printf("  %-34s unavailable\n", name);
      }
    };
    row("chunked, glossary-prompted (ours)", ours);
    row("whole file, one decode (ours)", plain);
    row("whisper-cli, whole file", reference);
    auto ratio = [&](const char* name, const Measurement& m) {
      if (ours.ok && m.ok && m.seconds > 0 && m.peakKB > 0) {
        std::printf("Ours / %s: wall time %.2f, peak memory %.2f\n", name, ours.seconds / m.seconds,
                    static_cast<double>(ours.peakKB) / static_cast<double>(m.peakKB));
      }
    };
    ratio("whole-file decode", plain);
    ratio("whisper-cli", reference);
    if (ours.ok && plain.ok && ours.seconds > plain.seconds) {
      std::printf("SLOWER than decoding the whole file plainly\n");
      return 2;
    }
    return ours.ok ? 0 : 1;
  } catch (const Error& error) {
    std::fprintf(stderr, "%s\n", error.debugDescription().c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
