// Measures what the transcription paths cost in terms that hold for real Whisper models, not only for the
// random-weight fixture: encoder passes and seconds of audio encoded per minute of input, decoder steps
// with the generated tokens scripted alike for every path, CPU time, wall time and peak memory, the
// speed-up of decoding chunks in parallel, the application's separated-channel path, and live
// transcription (its CPU share while recording and the delay from audio to live text). Inputs are two
// generated meetings of two voices: one speech-dense, one half silent.
// Each path runs in a child process of its own, so that its peak memory is its own. It reports; it
// never fails on a slow or busy machine, but a path that fails fails it.
// Usage: bench-TranscribeBench [--smoke] [minutes] [threads per decode]: 10 minutes by default, and the
// threads the application chooses (the smoke run: 1 minute, 1 thread per decode). On a machine busy
// with other work, 1 thread per decode keeps the engine's spinning threads from waiting on each
// other; the counts do not depend on it.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "Smoke.h"
#include "core/transcription/LiveAudioBuffer.h"
#include "core/transcription/LiveTranscript.h"
#include "core/transcription/LiveWindowTranscription.h"
#include "core/transcription/WhisperAudioHygiene.h"
#include "core/transcription/WhisperGlossaryTranscription.h"
#include "core/transcription/WhisperTranscription.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/speech/WhisperAudioLoader.h"
#include "platform/speech/WhisperDecoder.h"
#include "platform/speech/WhisperEnergyVAD.h"
#include "support/TestAudio.h"
#include "support/TinyWhisperModel.h"

namespace {

namespace fs = std::filesystem;
using namespace murmelvane;
using Clock = std::chrono::steady_clock;

constexpr int rate = 16000;
constexpr std::size_t window = platform::WhisperRecognizer::windowSampleCount;
// One timestamp token of the engine covers 20 ms.
constexpr std::size_t samplesPerTimestamp = rate / 50;
// Real models write about three tokens per second of speech; the script writes as many, at most this.
constexpr double tokensPerSpokenSecond = 3.0;
constexpr int maxTextTokensPerWindow = 100;

const std::vector<std::string> glossary = {"Acme", "Murmelvane", "roadmap", "platform team"};

// --- Generated meetings -------------------------------------------------------------------------------

const std::vector<std::string> sentences = {
    "Good morning everyone, let us start with the budget for the next quarter.",
    "The platform team finished the migration last week.",
    "I think we should move the launch to the end of the month.",
    "Can you share the numbers from the pilot with Acme?",
    "We saw fewer errors after the release, about half as many as before.",
    "The roadmap still lists the export feature for the spring.",
    "Let me check with the design team and come back to you.",
    "That sounds reasonable, but we need the contract signed first.",
    "Our hiring plan adds two engineers and one designer.",
    "Who owns the follow up with the customer?",
    "I will write the summary and send it around tomorrow.",
    "The servers were busy during the demo, so it felt slow.",
    "Do we have a date for the next review?",
    "Please keep the notes short and list the decisions at the top.",
    "We can talk about the travel budget next week.",
    "Thanks, that was helpful, let us stop here.",
};

// One sentence as 16 kHz samples in one of two voices; a noisy tone when espeak-ng is missing.
std::vector<float> speak(const std::string& text, int voice, const fs::path& scratch) {
  const fs::path spoken = scratch / "sentence.wav";
  platform::ProcessOptions options;
  options.executable = "espeak-ng";
  options.arguments = {
      "-v", voice == 0 ? "en-us" : "en-gb", "-s", voice == 0 ? "165" : "150", "-w", spoken.string(), text};
  options.stdoutMode = platform::ProcessOptions::Output::discard;
  options.stderrMode = platform::ProcessOptions::Output::discard;
  try {
    if (platform::Process::run(options).succeeded()) return platform::WhisperAudioLoader::load(spoken);
  } catch (const std::exception&) {
  }
  auto samples =
      testing::tone(1.5 + 0.1 * static_cast<double>(text.size() % 20), 0.3f, voice == 0 ? 180 : 240);
  std::mt19937 noise(static_cast<unsigned>(text.size()));
  std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
  for (auto& sample : samples) sample += jitter(noise);
  return samples;
}

struct Meeting {
  std::vector<float> local, remote, mix;
};

// Turns of one to three sentences, the two voices taking turns. Between turns a short pause, or, in a
// half-silent meeting, silence of 5 to 60 s (people reading, a shared screen, waiting for someone).
Meeting makeMeeting(double minutes, bool halfSilent, const std::vector<std::vector<float>>& voices) {
  const std::size_t total = static_cast<std::size_t>(minutes * 60 * rate);
  std::mt19937 random(halfSilent ? 11 : 7);
  Meeting meeting;
  meeting.local.reserve(total);
  meeting.remote.reserve(total);
  std::size_t next = 0;
  int speaker = 0;
  const auto silence = [&](double seconds) {
    const std::size_t count = static_cast<std::size_t>(seconds * rate);
    meeting.local.insert(meeting.local.end(), count, 0.0f);
    meeting.remote.insert(meeting.remote.end(), count, 0.0f);
  };
  std::size_t spoken = 0;
  while (meeting.local.size() < total) {
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) {
      const auto& sentence = voices[(next++ % sentences.size()) * 2 + static_cast<std::size_t>(speaker)];
      auto& own = speaker == 0 ? meeting.local : meeting.remote;
      auto& other = speaker == 0 ? meeting.remote : meeting.local;
      own.insert(own.end(), sentence.begin(), sentence.end());
      other.insert(other.end(), sentence.size(), 0.0f);
      spoken += sentence.size();
      silence(0.3 + 0.1 * static_cast<double>(random() % 4));
    }
    speaker = 1 - speaker;
    if (halfSilent && spoken * 2 > meeting.local.size()) {
      silence(5 + static_cast<double>(random() % 56));
    } else {
      silence(0.4);
    }
  }
  meeting.local.resize(total);
  meeting.remote.resize(total);
  meeting.mix.resize(total);
  for (std::size_t i = 0; i < total; ++i) meeting.mix[i] = meeting.local[i] + meeting.remote[i];
  return meeting;
}

double voicedShare(const std::vector<float>& samples) {
  const auto activity = platform::WhisperEnergyVAD().voiceActivity(samples);
  if (activity.empty()) return 0;
  return static_cast<double>(std::count(activity.begin(), activity.end(), true)) /
         static_cast<double>(activity.size());
}

// --- The scripted decoder --------------------------------------------------------------------------------

struct Counts {
  std::atomic<long> passes{0};          // encoder passes: one per 30-s window the engine decodes
  std::atomic<long> encodedSamples{0};  // audio in those windows (the engine pads the rest with silence)
  std::atomic<long> steps{0};           // decoder steps: one per generated token
  std::atomic<long> calls{0};           // decode calls
};

// Drives the engine's choices within one decode call as a real model on clean speech would make them:
// every window opens with a timestamp, writes text in proportion to the speech it covers, and closes
// like a real model does, which decides where the engine looks next. A window whose audio runs on past
// its end stops at the start of the last, unfinished sentence (a lone opening timestamp: the engine
// continues there); one that ends in silence or holds the rest of the audio closes its last sentence
// (the engine moves a whole window on). Every choice is forced through the logits filter; the text is a
// stretch of the meeting's own sentences, so it reads (and compresses) like a real transcript and no
// decode is judged a failure because of the random weights.
class WindowScript {
 public:
  WindowScript(std::span<const float> samples, const platform::WhisperSpecialTokenIds& tokens,
               const std::vector<int>& text)
      : tokens_(tokens),
        text_(text),
        size_(samples.size()),
        activity_(platform::WhisperEnergyVAD().voiceActivity(samples)) {}

  void skipText(std::size_t count) { textOffset_ = count; }

  void step(const std::vector<int>& soFar, float* logits, int vocabularySize, Counts& counts) {
    std::lock_guard lock(mutex_);
    if (soFar.empty()) openWindow(counts);
    ++counts.steps;
    const std::size_t i = soFar.size();
    const int text = plan_.textTokens;
    if (i == 0) return force(logits, vocabularySize, tokens_.timestampBegin);
    if (i <= static_cast<std::size_t>(text)) {
      return force(logits, vocabularySize, text_[(textOffset_ + i - 1) % text_.size()]);
    }
    const int closing = tokens_.timestampBegin + plan_.closingTimestamp;
    if (i == static_cast<std::size_t>(text) + 1) return force(logits, vocabularySize, closing);
    if (i == static_cast<std::size_t>(text) + 2 && plan_.continues)
      return force(logits, vocabularySize, closing);
    force(logits, vocabularySize, tokens_.endOfText);
  }

 private:
  struct Plan {
    int textTokens = 1;
    int closingTimestamp = 1;  // in 20-ms steps from the window's start
    bool continues = false;    // the window stops at an unfinished sentence
    std::size_t advance = 0;   // where the engine looks next, in samples from the window's start
  };

  static void force(float* logits, int vocabularySize, int token) {
    for (int id = 0; id < vocabularySize; ++id) {
      if (id != token) logits[id] = -INFINITY;
    }
  }

  std::size_t frameOf(std::size_t sample) const { return sample / frame_; }
  bool voiced(std::size_t f) const { return f < activity_.size() && activity_[f]; }
  double voicedSeconds(std::size_t from, std::size_t to) const {
    std::size_t count = 0;
    for (std::size_t f = frameOf(from); f < frameOf(to) && f < activity_.size(); ++f)
      count += voiced(f) ? 1 : 0;
    return static_cast<double>(count * frame_) / rate;
  }

  void openWindow(Counts& counts) {
    if (opened_) {
      seek_ += plan_.advance;
      textOffset_ += static_cast<std::size_t>(plan_.textTokens);
    }
    opened_ = true;
    const std::size_t remaining = seek_ < size_ ? size_ - seek_ : 0;
    ++counts.passes;
    counts.encodedSamples += static_cast<long>(std::min(remaining, window));

    Plan plan;
    const std::size_t end = seek_ + std::min(remaining, window);
    std::size_t covered = end;
    if (remaining > window) {
      // Speech running on past the window: the last pause of at least 0.3 s in it is where the
      // unfinished sentence starts.
      const std::size_t last = frameOf(end);
      const bool endsInSilence = !voiced(last - 1) && !voiced(last - 2) && !voiced(last - 3);
      std::optional<std::size_t> pause;
      for (std::size_t f = last; f > frameOf(seek_ + rate) + 3 && !endsInSilence; --f) {
        if (!voiced(f - 1) && !voiced(f - 2) && !voiced(f - 3)) {
          pause = (f - 2) * frame_;
          break;
        }
      }
      if (pause) {
        plan.continues = true;
        covered = *pause;
      }
    }
    if (!plan.continues) {
      // The last sentence closes where its speech ends.
      std::size_t lastVoiced = seek_;
      for (std::size_t f = frameOf(end); f > frameOf(seek_); --f) {
        if (voiced(f - 1)) {
          lastVoiced = std::min(end, f * frame_);
          break;
        }
      }
      covered = std::max(lastVoiced, seek_ + samplesPerTimestamp);
    }
    plan.closingTimestamp = static_cast<int>(
        std::clamp<std::size_t>((covered - seek_) / samplesPerTimestamp, 1, window / samplesPerTimestamp));
    plan.advance = plan.continues ? static_cast<std::size_t>(plan.closingTimestamp) * samplesPerTimestamp
                                  : std::min(remaining, window);
    plan.textTokens =
        std::clamp(static_cast<int>(std::lround(tokensPerSpokenSecond * voicedSeconds(seek_, covered))), 1,
                   maxTextTokensPerWindow);
    plan_ = plan;
  }

  const platform::WhisperSpecialTokenIds tokens_;
  const std::vector<int>& text_;
  const std::size_t size_;
  const std::vector<bool> activity_;
  const std::size_t frame_ = static_cast<std::size_t>(platform::WhisperEnergyVAD().frameLengthSamples());
  std::mutex mutex_;
  bool opened_ = false;
  std::size_t seek_ = 0;
  std::size_t textOffset_ = 0;
  Plan plan_;
};

// The real engine under a script, counting what it does. Its results read as a confident model's
// (clear speech, no fallback to higher temperatures, no silence verdict), so every path decodes each
// piece once, as it would with a real model on clean audio.
class ScriptedDecoder final : public platform::WhisperDecoder {
 public:
  ScriptedDecoder(std::shared_ptr<const platform::WhisperRecognizer> recognizer, int threads)
      : inner_(std::move(recognizer)), threads_(threads) {
    std::string joined;
    for (const auto& sentence : sentences) joined += " " + sentence;
    for (const int token : inner_.tokenizer()->encode(joined)) {
      if (token < inner_.recognizer().specialTokens().endOfText) text_.push_back(token);
    }
  }

  const platform::WhisperTokenizer* tokenizer() const override { return inner_.tokenizer(); }
  bool isMultilingual() const override { return inner_.isMultilingual(); }
  platform::WhisperDecodeResult decode(std::span<const float> samples,
                                       const platform::WhisperDecodeOptions& options,
                                       std::stop_token stop) const override {
    ++counts.calls;
    // Each call starts its text somewhere else, as each piece of a meeting says something else.
    auto script = std::make_shared<WindowScript>(samples, inner_.recognizer().specialTokens(), text_);
    script->skipText(static_cast<std::size_t>(counts.calls.load()) * 37);
    platform::WhisperDecodeOptions scripted = options;
    scripted.bestOf = 1;
    scripted.beamSize = 1;
    if (threads_ > 0) scripted.threadCount = threads_;
    scripted.logitsFilter = [script, this](const std::vector<int>& soFar, float* logits, int vocabularySize) {
      script->step(soFar, logits, vocabularySize, counts);
    };
    auto result = inner_.decode(samples, scripted, stop);
    for (auto& segment : result.segments) {
      segment.noSpeechProb = 0.01f;
      segment.avgLogProb = std::log(0.9f);
      for (auto& token : segment.tokens) {
        token.p = 0.9f;
        token.plog = std::log(0.9f);
      }
    }
    return result;
  }

  mutable Counts counts;

 private:
  platform::WhisperRecognizerDecoder inner_;
  int threads_;
  std::vector<int> text_;
};

// --- Child processes ------------------------------------------------------------------------------------

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long peakKilobytes(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

int threadsForOneDecode(int threads) {
  return threads > 0
             ? threads
             : WhisperGlossaryTranscription::concurrency(WhisperGlossaryTranscription::availableCores(), 1)
                   .threadsPerDecode;
}

WhisperGlossaryDecodingOptions appOptions(const platform::WhisperDecoder& decoder) {
  return WhisperTranscription::decodingOptions(
      "en", WhisperGlossaryTranscription::nonSpeechSuppressTokens(decoder), false, 0);
}

// Runs one path and prints "key=value ..." on one line.
int runChild(const std::string& path, const fs::path& model, const fs::path& input, int threads) {
  const auto mix = platform::WhisperAudioLoader::load(input.string() + ".wav");
  ScriptedDecoder decoder(platform::WhisperRecognizer::load(model), threads);
  std::ostringstream extra;

  const double cpuStart = cpuSeconds(RUSAGE_SELF);
  const auto start = Clock::now();
  if (path == "chunks" || path == "chunks-prompted" || path == "chunks-serial") {
    auto options = appOptions(decoder);
    if (path == "chunks-serial") options.maxParallelDecodes = 1;
    const auto prompt =
        path == "chunks-prompted" ? WhisperGlossaryTranscription::prompt(decoder, glossary) : std::nullopt;
    const auto outcome = WhisperGlossaryTranscription::transcribe(decoder, mix, options, prompt, false);
    extra << " chunks=" << outcome.totalChunks << " silent=" << outcome.skippedSilentChunks;
  } else if (path == "whole") {
    auto options = appOptions(decoder);
    options.decode.threadCount = threadsForOneDecode(threads);
    // One call at one temperature: the fallback judgement belongs to our chunk loop, not to the engine.
    const auto prepared = WhisperAudioPreprocessor::prepareForTranscription(mix, rate);
    decoder.decode(prepared, options.decode, {});
  } else if (path == "app") {
    const auto local = platform::WhisperAudioLoader::load(input.string() + "-local.wav");
    const auto remote = platform::WhisperAudioLoader::load(input.string() + "-remote.wav");
    const auto result = WhisperTranscription::transcribeSeparatedChannels(
        decoder, local, remote, "en", false, {"Dana", "Lee"}, "Quarterly planning", glossary);
    extra << " segments=" << result.segments.size();
  } else if (path == "live" || path == "live-tool") {
    // The recording in steps of the live interval: each step appends what was recorded and
    // transcribes the newest window. The application's live service does so every 30 s; the tool's
    // `live` every 5 s (its default), from where its running transcript last settled.
    const bool tool = path == "live-tool";
    LiveAudioBuffer buffer;
    LiveTranscript transcript;
    const std::size_t interval = (tool ? 5 : 30) * rate;
    double maxPass = 0, sumPass = 0;
    int passes = 0;
    for (std::size_t at = 0; at < mix.size(); at += interval) {
      buffer.append(std::span<const float>(mix).subspan(at, std::min(interval, mix.size() - at)));
      const auto settled = std::llround(transcript.lastConfirmedEndSeconds() * rate);
      const auto window = tool ? buffer.takeWindow(settled) : buffer.takeWindow();
      if (!window) continue;
      const auto passStart = Clock::now();
      const auto results = LiveWindowTranscription::transcribe(decoder, window->samples, "en", glossary);
      if (tool) transcript.merge(results, static_cast<double>(window->firstSample) / rate);
      const double seconds = std::chrono::duration<double>(Clock::now() - passStart).count();
      maxPass = std::max(maxPass, seconds);
      sumPass += seconds;
      ++passes;
    }
    extra << " windows=" << passes << " meanpass=" << (passes > 0 ? sumPass / passes : 0)
          << " maxpass=" << maxPass;
  } else {
    std::fprintf(stderr, "unknown path %s\n", path.c_str());
    return 1;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("wall=%.3f cpu=%.3f peak=%ld passes=%ld encoded=%.1f steps=%ld calls=%ld%s\n", wall,
              cpuSeconds(RUSAGE_SELF) - cpuStart, peakKilobytes(RUSAGE_SELF), decoder.counts.passes.load(),
              static_cast<double>(decoder.counts.encodedSamples.load()) / rate, decoder.counts.steps.load(),
              decoder.counts.calls.load(), extra.str().c_str());
  return 0;
}

// whisper.cpp's own command-line example on the whole file, greedy, one temperature, no carried text,
// as our decodes run. Its tokens are the random model's own, not scripted: its passes and steps say
// what the example does with this model, not what it would do with a real one.
int runReference(const fs::path& model, const fs::path& input, int threads) {
#ifdef MURMELVANE_WHISPER_CLI
  platform::ProcessOptions reference;
  reference.executable = MURMELVANE_WHISPER_CLI;
  reference.arguments = {"-m",  model.string(),
                         "-f",  input.string() + ".wav",
                         "-l",  "en",
                         "-t",  std::to_string(threadsForOneDecode(threads)),
                         "-bo", "1",
                         "-bs", "1",
                         "-nf", "-mc",
                         "0"};
  reference.stdoutMode = platform::ProcessOptions::Output::discard;
  const auto start = Clock::now();
  const auto result = platform::Process::run(reference);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!result.succeeded()) {
    std::fprintf(stderr, "whisper-cli failed with status %d\n", result.exitStatus);
    return 1;
  }
  // "whisper_print_timings:   encode time =    12.34 ms /     3 runs (...)"
  const auto runs = [&](const std::string& name) {
    const auto at = result.standardError.find(name + " time =");
    if (at == std::string::npos) return 0L;
    const auto slash = result.standardError.find('/', at);
    return slash == std::string::npos ? 0L
                                      : std::strtol(result.standardError.c_str() + slash + 1, nullptr, 10);
  };
  std::printf("wall=%.3f cpu=%.3f peak=%ld passes=%ld encoded=0 steps=%ld calls=1\n", wall,
              cpuSeconds(RUSAGE_CHILDREN), peakKilobytes(RUSAGE_CHILDREN), runs("encode"),
              runs("decode") + runs("batchd"));
  return 0;
#else
  (void)model;
  (void)input;
  (void)threads;
  std::fprintf(stderr, "whisper-cli was not built with this tree\n");
  return 1;
#endif
}

using Measurement = std::map<std::string, double>;

std::optional<Measurement> measure(const std::string& path, const fs::path& model, const fs::path& input,
                                   int threads) {
  platform::ProcessOptions options;
  options.executable = platform::Paths::executablePath();
  options.arguments = {"--child", path, model.string(), input.string(), std::to_string(threads)};
  const auto result = platform::Process::run(options);
  if (!result.succeeded()) {
    std::fprintf(stderr, "%s failed: %s\n", path.c_str(), result.standardError.c_str());
    return std::nullopt;
  }
  Measurement m;
  std::istringstream fields(result.standardOutput);
  for (std::string field; fields >> field;) {
    const auto equals = field.find('=');
    if (equals != std::string::npos) m[field.substr(0, equals)] = std::atof(field.c_str() + equals + 1);
  }
  return m;
}

// --- Report ---------------------------------------------------------------------------------------------

// False when a path failed (it says why).
bool report(const std::string& name, const fs::path& model, const fs::path& input, double minutes,
            int threads) {
  struct Row {
    const char* label;
    const char* path;
    std::optional<Measurement> m;
  };
  std::vector<Row> rows = {{"chunk loop", "chunks", {}},
                           {"chunk loop, glossary prompt (20-s pieces)", "chunks-prompted", {}},
                           {"chunk loop, one decode at a time", "chunks-serial", {}},
                           {"one whole-file decode (one whisper_full)", "whole", {}},
                           {"whisper-cli, whole file (its own tokens)", "reference", {}},
                           {"application: separated channels + merge", "app", {}},
                           {"live transcription (45-s window / 30 s)", "live", {}},
                           {"the tool's live (unsettled audio / 5 s)", "live-tool", {}}};
  bool measured = true;
  for (auto& row : rows) {
    row.m = measure(row.path, model, input, threads);
    measured = measured && row.m.has_value();
  }

  std::printf("\n%s\n", name.c_str());
  std::printf("  %-43s %8s %10s %9s %8s %8s %8s\n", "path, per minute of input:", "passes", "encoded s",
              "steps", "wall s", "CPU s", "peak MB");
  for (const auto& row : rows) {
    if (!row.m) {
      std::printf("  %-43s unavailable\n", row.label);
      continue;
    }
    const auto& m = *row.m;
    // The example does not tell how much audio its windows held.
    const std::string encoded = std::string(row.path) == "reference" ? "-" : [&] {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", m.at("encoded") / minutes);
      return std::string(text);
    }();
    std::printf("  %-43s %8.2f %10s %9.1f %8.2f %8.2f %8.1f", row.label, m.at("passes") / minutes,
                encoded.c_str(), m.at("steps") / minutes, m.at("wall"), m.at("cpu"), m.at("peak") / 1024.0);
    if (m.contains("chunks")) std::printf("  %g chunks, %g silent", m.at("chunks"), m.at("silent"));
    std::printf("\n");
  }
  const auto& chunks = rows[0].m;
  const auto& prompted = rows[1].m;
  const auto& serial = rows[2].m;
  const auto& whole = rows[3].m;
  const auto& live = rows[6].m;
  const auto& liveTool = rows[7].m;
  const auto compare = [&](const char* label, const std::optional<Measurement>& m) {
    if (!m || !whole || whole->at("passes") <= 0) return;
    const double ratio = m->at("passes") / whole->at("passes");
    std::printf("  %s encodes %.2f times the windows of one whole-file decode: %s\n", label, ratio,
                ratio <= 1.0 ? "no more" : "MORE");
  };
  compare("The chunk loop", chunks);
  compare("The prompted chunk loop", prompted);
  compare("The application's separated channels", rows[5].m);
  if (chunks && serial && chunks->at("wall") > 0) {
    std::printf("  Parallel decoding of a batch: %.2f times as fast as one chunk at a time (%d cores)\n",
                serial->at("wall") / chunks->at("wall"), WhisperGlossaryTranscription::availableCores());
  }
  if (live && live->at("windows") > 0) {
    // Audio waits for the next tick of the timer (every 30 s), then for its window's decode.
    std::printf(
        "  Live: %.1f %% of one core while recording; audio to live text %.1f s on average, %.1f s at "
        "most\n",
        100.0 * live->at("cpu") / (minutes * 60), 15.0 + live->at("meanpass"), 30.0 + live->at("maxpass"));
  }
  if (liveTool && liveTool->at("windows") > 0) {
    std::printf(
        "  The tool's live: %.1f %% of one core while recording; audio to live text %.1f s on average, %.1f s "
        "at most\n",
        100.0 * liveTool->at("cpu") / (minutes * 60), 2.5 + liveTool->at("meanpass"), 5.0 + liveTool->at("maxpass"));
  }
  return measured;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 6 && std::string(argv[1]) == "--child") {
      const int threads = std::stoi(argv[5]);
      if (std::string(argv[2]) == "reference") return runReference(argv[3], argv[4], threads);
      return runChild(argv[2], argv[3], argv[4], threads);
    }
    const bool smoke = bench::takeSmoke(argc, argv);
    const double minutes = argc > 1 ? std::stod(argv[1]) : smoke ? 1.0 : 10.0;
    // The smoke run shares the machine with the rest of the test run: one thread per decode.
    const int threads = argc > 2 ? std::max(0, std::stoi(argv[2])) : smoke ? 1 : 0;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    platform::TempDir scratch;
    const fs::path model = scratch.path() / "ggml-tiny.bin";
    fs::copy_file(testing::tinyWhisperModelPath(), model);
    std::vector<std::vector<float>> voices;
    for (const auto& sentence : sentences) {
      for (int voice = 0; voice < 2; ++voice) voices.push_back(speak(sentence, voice, scratch.path()));
    }
    std::printf("Tiny fixture model (random weights) under a script of real-model behaviour; %d cores, %s.\n",
                WhisperGlossaryTranscription::availableCores(),
                threads > 0 ? (std::to_string(threads) + " thread(s) per decode").c_str()
                            : "threads per decode as the application chooses");
    std::printf(
        "passes: encoder passes (one per 30-s window); encoded s: audio in those windows; steps: decoder "
        "steps (about %g tokens per second of speech, at most %d per window, alike for every path but "
        "whisper-cli).\n",
        tokensPerSpokenSecond, maxTextTokensPerWindow);
    int status = 0;
    for (const bool halfSilent : {false, true}) {
      const auto meeting = makeMeeting(minutes, halfSilent, voices);
      const std::string name = halfSilent ? "half-silent" : "dense";
      const fs::path input = scratch.path() / name;
      testing::writeWav(input.string() + ".wav", meeting.mix, rate);
      testing::writeWav(input.string() + "-local.wav", meeting.local, rate);
      testing::writeWav(input.string() + "-remote.wav", meeting.remote, rate);
      char title[160];
      std::snprintf(
          title, sizeof title,
          "%s meeting: %.1f min, speech in %.0f %% of it (microphone %.0f %%, system audio %.0f %%)",
          halfSilent ? "Half-silent" : "Speech-dense", minutes, 100 * voicedShare(meeting.mix),
          100 * voicedShare(meeting.local), 100 * voicedShare(meeting.remote));
      if (!report(title, model, input, minutes, threads)) status = 1;
    }
    return status;
  } catch (const Error& error) {
    std::fprintf(stderr, "%s\n", error.debugDescription().c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
