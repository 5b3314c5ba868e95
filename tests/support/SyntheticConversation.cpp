// espeak-ng conversations with known turns, and the diarization error rate against them.
#include "support/SyntheticConversation.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>

#include "platform/Process.h"
#include "platform/speech/WhisperAudioLoader.h"

namespace murmelvane::testing {
namespace {

constexpr int rate = 16000;

// The utterance without the silence espeak-ng puts around it.
std::vector<float> trimmed(std::vector<float> samples) {
  auto loud = [](float v) { return std::abs(v) > 0.01f; };
  const auto first = std::find_if(samples.begin(), samples.end(), loud);
  if (first == samples.end()) return {};
  const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
  return std::vector<float>(first, last);
}

std::vector<float> speak(const SyntheticVoice& voice, const std::string& text,
                         const std::filesystem::path& cache) {
  static std::mutex mutex;
  static std::map<std::string, std::vector<float>> spoken;
  const std::string key =
      voice.name + "/" + std::to_string(voice.pitch) + "/" + std::to_string(voice.speed) + "/" + text;
  {
    std::lock_guard lock(mutex);
    if (const auto it = spoken.find(key); it != spoken.end()) return it->second;
  }
  std::filesystem::create_directories(cache);
  // The folder is shared by every test process, and two threads may synthesise one utterance at
  // once: a file of this call's own, so that no other writer rewrites it while it is read here.
  static std::atomic<unsigned> calls{0};
  const auto file = cache / ("utterance-" + std::to_string(std::hash<std::string>{}(key)) + "-" +
                             std::to_string(::getpid()) + "-" + std::to_string(calls++) + ".wav");
  platform::ProcessOptions options;
  options.executable = "espeak-ng";
  options.arguments = {
      "-v", voice.name,    "-p", std::to_string(voice.pitch), "-s", std::to_string(voice.speed),
      "-w", file.string(), text};
  const auto result = platform::Process::run(options);
  if (!result.succeeded()) throw std::runtime_error("espeak-ng failed: " + result.combinedOutput());
  auto samples = trimmed(platform::WhisperAudioLoader::load(file));
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  // Speech at an ordinary call level rather than espeak-ng's full scale.
  float peak = 0;
  for (const float v : samples) peak = std::max(peak, std::abs(v));
  if (peak > 0) {
    for (auto& v : samples) v *= 0.5f / peak;
  }
  std::lock_guard lock(mutex);
  spoken[key] = samples;
  return samples;
}

void mixInto(std::vector<float>& track, const std::vector<float>& samples, std::size_t at,
             float gain = 1.0f) {
  if (track.size() < at + samples.size()) track.resize(at + samples.size(), 0.0f);
  for (std::size_t i = 0; i < samples.size(); ++i) track[at + i] += gain * samples[i];
}

const std::vector<std::string>& sentences() {
  static const std::vector<std::string> list = {
      "Let us go through the budget for the next quarter.",
      "I think the numbers from last month look a bit too optimistic.",
      "Could you share the slides with the rest of the team after the call?",
      "We still have three open questions about the release date.",
      "The customer asked for a short demo before the end of the week.",
      "That sounds reasonable to me, as long as the tests pass.",
      "I will follow up with the design team tomorrow morning.",
      "Does anyone have concerns about moving the deadline?",
      "The new server costs less than we expected in March.",
      "Let me check the contract and come back to you.",
      "We should write this decision down so nobody forgets it.",
      "Our support queue doubled after the last update.",
      "I agree, but the marketing plan needs another review.",
      "Can we schedule a longer session for the architecture?",
      "The first prototype already handles most of the cases.",
      "Please send me the report when it is ready.",
  };
  return list;
}

}  // namespace

const std::vector<SyntheticVoice>& syntheticVoices() {
  static const std::vector<SyntheticVoice> voices = {
      {"en-us+m3", 35, 165},
      {"en+f3", 75, 175},
      {"en-gb-scotland+m7", 50, 145},
      {"en-us+f5", 60, 190},
  };
  return voices;
}

SyntheticConversation SyntheticConversation::make(const std::vector<SyntheticVoice>& voices,
                                                  const std::vector<SyntheticTurn>& turns,
                                                  const std::filesystem::path& cacheFolder, double echoGain,
                                                  double echoDelaySeconds, double tailSeconds) {
  SyntheticConversation conversation;
  double previousEnd = 0;
  for (const auto& turn : turns) {
    const auto samples = speak(voices.at(static_cast<std::size_t>(turn.speaker)), turn.text, cacheFolder);
    const double start = std::max(0.0, turn.afterPrevious ? previousEnd + *turn.afterPrevious : turn.start);
    const auto at = static_cast<std::size_t>(std::lround(start * rate));
    mixInto(turn.remote ? conversation.remote : conversation.local, samples, at);
    const double end = double(at + samples.size()) / rate;
    conversation.reference.push_back({turn.speaker, turn.remote, double(at) / rate, end});
    previousEnd = std::max(previousEnd, end);
  }
  const auto total = static_cast<std::size_t>(std::lround((previousEnd + tailSeconds) * rate));
  conversation.local.resize(std::max(total, conversation.local.size()), 0.0f);
  conversation.remote.resize(conversation.local.size(), 0.0f);
  conversation.local.resize(conversation.remote.size(), 0.0f);
  // A quiet noise floor on both channels, as real capture has.
  std::mt19937 noise(7);
  std::normal_distribution<float> hiss(0.0f, 0.0005f);
  for (auto& v : conversation.local) v += hiss(noise);
  for (auto& v : conversation.remote) v += hiss(noise);
  if (echoGain > 0) {
    const auto delay = static_cast<std::size_t>(std::lround(echoDelaySeconds * rate));
    for (std::size_t i = 0; i + delay < conversation.remote.size(); ++i) {
      conversation.remote[i + delay] += static_cast<float>(echoGain) * conversation.local[i];
    }
  }
  return conversation;
}

std::vector<SyntheticTurn> SyntheticConversation::scriptedMeeting(double seconds, int remoteSpeakers,
                                                                  std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto& lines = sentences();
  std::vector<SyntheticTurn> turns;
  int previous = -1;
  // About three seconds per sentence and half a second between turns.
  const auto count = static_cast<std::size_t>(std::max(1.0, seconds / 3.5));
  for (std::size_t i = 0; i < count; ++i) {
    SyntheticTurn turn;
    const bool local = random() % 4 == 0;
    turn.remote = !local;
    if (local) {
      turn.speaker = remoteSpeakers;  // the local voice follows the remote ones
    } else {
      do {
        turn.speaker = static_cast<int>(random() % static_cast<unsigned>(remoteSpeakers));
      } while (remoteSpeakers > 1 && turn.speaker == previous);
      previous = turn.speaker;
    }
    turn.text = lines[random() % lines.size()];
    // One turn in eight starts before the previous one ends.
    turn.afterPrevious = random() % 8 == 0 ? -0.6 : 0.3 + double(random() % 8) / 10.0;
    if (i == 0) turn.afterPrevious = 0.5;
    turns.push_back(turn);
  }
  return turns;
}

DiarizationScore scoreDiarization(const std::vector<ReferenceTurn>& reference,
                                  const std::vector<HypothesisSegment>& hypothesis, double collarSeconds) {
  constexpr double frame = 0.01;
  double last = 0;
  std::vector<int> speakers;
  for (const auto& r : reference) {
    if (!r.remote) continue;
    last = std::max(last, r.end);
    if (std::find(speakers.begin(), speakers.end(), r.speaker) == speakers.end())
      speakers.push_back(r.speaker);
  }
  std::vector<std::int64_t> clusters;
  for (const auto& h : hypothesis) {
    last = std::max(last, h.end);
    if (std::find(clusters.begin(), clusters.end(), h.cluster) == clusters.end())
      clusters.push_back(h.cluster);
  }
  const auto frames = static_cast<std::size_t>(std::ceil(last / frame)) + 1;
  std::vector<std::vector<int>> ref(frames);
  std::vector<std::int64_t> hyp(frames, -1);
  std::vector<char> scored(frames, 1);
  for (const auto& r : reference) {
    if (!r.remote) continue;
    for (auto f = static_cast<std::size_t>(r.start / frame); f < frames && double(f) * frame < r.end; ++f)
      ref[f].push_back(r.speaker);
    for (const double edge : {r.start, r.end}) {
      for (auto f = static_cast<std::size_t>(std::max(0.0, edge - collarSeconds) / frame);
           f < frames && double(f) * frame < edge + collarSeconds; ++f) {
        scored[f] = 0;
      }
    }
  }
  for (const auto& h : hypothesis) {
    for (auto f = static_cast<std::size_t>(std::max(0.0, h.start) / frame);
         f < frames && double(f) * frame < h.end; ++f) {
      hyp[f] = h.cluster;
    }
  }
  // Greedy one-to-one mapping by agreeing time.
  std::map<std::pair<std::int64_t, int>, double> agree;
  for (std::size_t f = 0; f < frames; ++f) {
    if (!scored[f] || hyp[f] < 0) continue;
    for (const int s : ref[f]) agree[{hyp[f], s}] += frame;
  }
  std::map<std::int64_t, int> mapping;
  std::vector<int> taken;
  while (true) {
    double best = 0;
    std::pair<std::int64_t, int> pick{-1, -1};
    for (const auto& [pair, seconds] : agree) {
      if (seconds > best && !mapping.contains(pair.first) &&
          std::find(taken.begin(), taken.end(), pair.second) == taken.end()) {
        best = seconds;
        pick = pair;
      }
    }
    if (pick.first < 0) break;
    mapping[pick.first] = pick.second;
    taken.push_back(pick.second);
  }
  DiarizationScore score;
  score.hypothesisClusters = clusters.size();
  score.referenceSpeakers = speakers.size();
  for (std::size_t f = 0; f < frames; ++f) {
    if (!scored[f]) continue;
    if (!ref[f].empty()) score.referenceSpeech += frame;
    if (!ref[f].empty() && hyp[f] < 0)
      score.missed += frame;
    else if (ref[f].empty() && hyp[f] >= 0)
      score.falseAlarm += frame;
    else if (!ref[f].empty()) {
      const auto it = mapping.find(hyp[f]);
      if (it == mapping.end() || std::find(ref[f].begin(), ref[f].end(), it->second) == ref[f].end())
        score.confusion += frame;
    }
  }
  score.errorRate = score.referenceSpeech > 0
                        ? (score.missed + score.falseAlarm + score.confusion) / score.referenceSpeech
                        : 0;
  return score;
}

std::filesystem::path SyntheticConversation::sharedCacheFolder() {
  return std::filesystem::temp_directory_path() / ("murmelvane-utterances-" + std::to_string(::getuid()));
}

}  // namespace murmelvane::testing
