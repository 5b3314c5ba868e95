// Speaker labels for the transcript from the channel activity, the call window's active speakers,
// the remote voice clusters and the meeting context.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "cli/Config.h"
#include "cli/sessions/CLIAccountEmail.h"
#include "cli/transcribe/TranscribeCommand.h"
#include "core/ParticipantDirectory.h"
#include "core/SessionContextStore.h"
#include "platform/Text.h"

namespace murmelvane::cli {
namespace fs = std::filesystem;
using platform::Text;

namespace {

// The name most often seen with the address in the meeting contexts of the newest 200 sessions
// (Config lists each root's sessions newest first).
std::optional<std::string> knownName(std::string_view email) {
  ParticipantDirectory directory;
  const auto sessions = Config::allSessions();
  const std::size_t count = std::min<std::size_t>(200, sessions.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto file = Config::sessionFile(sessions[i].url, SessionFileKind::metadata);
    if (!file) continue;
    const auto read = platform::JsonFile::readObject(*file);
    if (read.isObject()) directory.add(read.object);
  }
  return directory.name(email);
}

template <typename Record>
std::optional<Record> readChannelFile(const fs::path& path) {
  const auto read = platform::JsonFile::readObject(path);
  if (!read.isObject()) return std::nullopt;
  return Record::decode(read.object);
}

// Names with their tallies in the order they were first counted.
class Tally {
 public:
  void add(const std::string& name, double amount) {
    for (auto& [existing, total] : entries_) {
      if (existing == name) {
        total += amount;
        return;
      }
    }
    entries_.emplace_back(name, amount);
  }
  // The first of the largest.
  const std::pair<std::string, double>* best() const {
    const std::pair<std::string, double>* winner = nullptr;
    for (const auto& entry : entries_) {
      if (winner == nullptr || entry.second > winner->second) winner = &entry;
    }
    return winner;
  }

 private:
  std::vector<std::pair<std::string, double>> entries_;
};

struct Attribution {
  std::vector<TranscribeCommand::ChannelActivityBin> bins;
  std::optional<std::string> localName;
  std::vector<TranscribeCommand::CLICallSpeakerSample> samples;
  std::vector<TranscribeCommand::CLIVoiceDiarizationSegment> voices;
  std::set<std::string> excluded;
  std::optional<std::string> oneOnOneName;
  std::map<std::int64_t, std::string> clusterLabels;

  std::optional<std::string> phase1RemoteSpeaker(double start, double end) const {
    if (samples.empty()) return std::nullopt;
    const double windowStart = std::max(start, 0.0) + 0.75;
    const double windowEnd = std::max(end, start + 0.25) + 0.75;
    double covered = 0;
    Tally tally;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double t = samples[i].t;
      const double holdEnd = i + 1 < samples.size() ? std::min(samples[i + 1].t, t + 2.0) : t + 2.0;
      if (!(windowStart < holdEnd && t < windowEnd)) continue;
      const double overlap = std::min(holdEnd, windowEnd) - std::max(t, windowStart);
      if (!(overlap > 0)) continue;
      covered += overlap;
      if (!samples[i].activeSpeaker) continue;
      const std::string name = Text::trim(*samples[i].activeSpeaker);
      if (name.empty() || excluded.contains(Text::lowercased(name))) continue;
      tally.add(name, overlap);
    }
    if (const auto* winner = tally.best(); winner && covered > 0 && winner->second / covered > 0.5) {
      return winner->first;
    }
    return oneOnOneName;
  }

  std::optional<std::string> voiceClusterLabel(double start, double end) const {
    if (voices.empty()) return std::nullopt;
    const double lo = std::max(start, 0.0);
    const double hi = std::max(end, lo + 0.25);
    std::vector<std::pair<std::int64_t, double>> tally;
    for (const auto& segment : voices) {
      if (!(lo < segment.end && segment.start < hi)) continue;
      const double overlap = std::min(segment.end, hi) - std::max(segment.start, lo);
      if (!(overlap > 0)) continue;
      auto it = std::find_if(tally.begin(), tally.end(),
                             [&](const auto& e) { return e.first == segment.clusterId; });
      if (it == tally.end()) {
        tally.emplace_back(segment.clusterId, overlap);
      } else {
        it->second += overlap;
      }
    }
    const std::pair<std::int64_t, double>* best = nullptr;
    for (const auto& entry : tally) {
      if (best == nullptr || entry.second > best->second) best = &entry;
    }
    if (best == nullptr || best->second < 0.15) return std::nullopt;
    const auto label = clusterLabels.find(best->first);
    if (label == clusterLabels.end()) return std::nullopt;
    return label->second;
  }

  std::optional<std::string> label(double start, double end) const {
    const auto key = TranscribeCommand::channelSpeakerKey(start, end, bins);
    if (!key) return std::nullopt;
    if (*key == "local") return localName && !localName->empty() ? *localName : std::string("Local");
    if (*key == "overlap") return std::string("Overlap");
    if (const auto cluster = voiceClusterLabel(start, end)) {
      if (!cluster->starts_with("Remote ")) return cluster;
      if (const auto name = phase1RemoteSpeaker(start, end)) return name;
      return cluster;
    }
    return phase1RemoteSpeaker(start, end).value_or("Remote");
  }
};

}  // namespace

std::optional<SessionContext> TranscribeCommand::sessionContextForAttribution(const fs::path& sessionURL) {
  const auto file = Config::sessionFile(sessionURL, SessionFileKind::metadata);
  if (!file) return std::nullopt;
  const auto read = platform::JsonFile::readObject(*file);
  if (!read.isObject()) return std::nullopt;
  return SessionContextStore::context(read.object);
}

std::optional<SpeakerAttribution::LocalSpeaker> TranscribeCommand::localSpeaker(
    const std::optional<SessionContext>& context) {
  std::optional<SpeakerAttribution::LocalSpeaker> fromContext;
  if (context) fromContext = context->localSpeaker();
  if (fromContext && fromContext->name) return fromContext;
  std::optional<std::string> email;
  if (context && context->accountEmail) {
    email = context->accountEmail;
  } else {
    email = CLIAccountEmail::resolved();
  }
  if (!email) return context ? fromContext : std::nullopt;
  if (auto name = knownName(*email)) return SpeakerAttribution::LocalSpeaker{*name, *email};
  return SpeakerAttribution::LocalSpeaker::inferringName(*email);
}

TranscribeCommand::SpeakerAttributionContext TranscribeCommand::speakerAttributionContext(
    const SpeakerAttributionInputs& inputs) {
  auto data = std::make_shared<Attribution>();
  data->bins = inputs.bins;
  if (inputs.localSpeaker && inputs.localSpeaker->name)
    data->localName = Text::trim(*inputs.localSpeaker->name);

  if (inputs.speakers) {
    data->samples = inputs.speakers->samples;
    std::stable_sort(data->samples.begin(), data->samples.end(),
                     [](const auto& a, const auto& b) { return a.t < b.t; });
  }
  if (inputs.voices) {
    for (const auto& segment : inputs.voices->segments) {
      if (segment.start < segment.end) data->voices.push_back(segment);
    }
    std::stable_sort(data->voices.begin(), data->voices.end(), [](const auto& a, const auto& b) {
      return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
  }

  auto exclude = [&](const std::optional<std::string>& name) {
    if (!name) return;
    const std::string key = Text::lowercased(Text::trim(*name));
    if (!key.empty()) data->excluded.insert(key);
  };
  exclude(data->localName);
  if (inputs.speakers) exclude(inputs.speakers->localParticipantName);

  std::vector<std::string> discovered;
  std::set<std::string> taken;
  if (inputs.speakers && inputs.speakers->participants) {
    for (const auto& participant : *inputs.speakers->participants) {
      const std::string name = Text::trim(participant);
      const std::string key = Text::lowercased(name);
      if (name.empty() || data->excluded.contains(key) || taken.contains(key)) continue;
      taken.insert(key);
      discovered.push_back(name);
    }
  }

  std::set<std::int64_t> clusterIds;
  for (const auto& segment : data->voices) clusterIds.insert(segment.clusterId);
  const bool unlisted = std::any_of(data->samples.begin(), data->samples.end(), [](const auto& sample) {
    return sample.hasUnlistedRemoteParticipants.value_or(false);
  });
  const std::vector<std::string> remoteParticipants =
      inputs.context ? inputs.context->remoteParticipants() : std::vector<std::string>{};
  if (discovered.size() == 1 && !unlisted && remoteParticipants.size() < 2 && clusterIds.size() < 2) {
    data->oneOnOneName = discovered.front();
  }

  // Clusters by their first start, then id.
  std::vector<std::pair<double, std::int64_t>> order;
  for (const auto& segment : data->voices) {
    if (std::none_of(order.begin(), order.end(),
                     [&](const auto& e) { return e.second == segment.clusterId; })) {
      order.emplace_back(segment.start, segment.clusterId);
    }
  }
  std::stable_sort(order.begin(), order.end());

  if (!data->samples.empty() && !data->oneOnOneName) {
    std::set<std::string> given;
    for (const auto& [firstStart, cluster] : order) {
      Tally tally;
      double total = 0;
      for (const auto& segment : data->voices) {
        if (segment.clusterId != cluster) continue;
        if (const auto name = data->phase1RemoteSpeaker(segment.start, segment.end)) {
          tally.add(*name, segment.end - segment.start);
          total += segment.end - segment.start;
        }
      }
      const auto* winner = tally.best();
      if (winner == nullptr) continue;
      const std::string key = Text::lowercased(winner->first);
      if (total >= 1.5 && winner->second >= 0.6 * total && !given.contains(key)) {
        data->clusterLabels[cluster] = winner->first;
        given.insert(key);
      }
    }
  }
  int counter = 1;
  for (const auto& [firstStart, cluster] : order) {
    if (!data->clusterLabels.contains(cluster))
      data->clusterLabels[cluster] = "Remote " + std::to_string(counter++);
  }

  SpeakerAttributionContext result;
  result.headerMarkdown = SpeakerAttribution::transcriptHeader(inputs.localSpeaker, remoteParticipants);
  if (!data->clusterLabels.empty()) {
    std::set<std::string> labels;
    for (const auto& [cluster, label] : data->clusterLabels) labels.insert(label);
    std::string joined;
    for (const auto& label : labels) joined += (joined.empty() ? "" : ", ") + label;
    result.headerMarkdown += "\n**Detected remote voices:** " + joined +
                             " (from `.channels/voice-diarization.json` / `.channels/speakers.json`).";
  }
  result.labelForSegment = [data](double start, double end) { return data->label(start, end); };
  return result;
}

std::optional<TranscribeCommand::SpeakerAttributionContext> TranscribeCommand::speakerAttributionContext(
    const fs::path& sessionURL) {
  const fs::path channels = sessionURL / ".channels";
  const auto activity = readChannelFile<ChannelActivityFile>(channels / "activity.json");
  if (!activity || activity->containsAudio != false || activity->bins.empty()) return std::nullopt;

  SpeakerAttributionInputs inputs;
  inputs.bins = activity->bins;
  inputs.context = sessionContextForAttribution(sessionURL);
  inputs.localSpeaker = localSpeaker(inputs.context);
  if (auto speakers = readChannelFile<CLICallSpeakerFile>(channels / "speakers.json");
      speakers && speakers->containsAudio == false && !speakers->samples.empty()) {
    inputs.speakers = std::move(speakers);
  }
  if (auto voices = readChannelFile<CLIVoiceDiarizationFile>(channels / "voice-diarization.json");
      voices && voices->containsAudio == false && !voices->segments.empty()) {
    inputs.voices = std::move(voices);
  }
  return speakerAttributionContext(inputs);
}

}  // namespace murmelvane::cli
