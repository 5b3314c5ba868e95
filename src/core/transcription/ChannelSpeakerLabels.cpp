// Speaker labels for the transcript from the channel activity, the call window's active speakers,
// the remote voice clusters and the meeting context.
#include "core/transcription/ChannelSpeakerLabels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "core/transcription/ChannelActivityClassifier.h"
#include "core/transcription/ChannelFileFields.h"
#include "platform/Text.h"

namespace murmelvane {
namespace fs = std::filesystem;
using platform::Text;

namespace {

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
  std::vector<ChannelActivityFile::Bin> bins;
  std::optional<std::string> localName;
  std::vector<CallSpeakerFile::Sample> samples;
  std::vector<VoiceDiarizationFile::Segment> voices;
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
    const auto key = ChannelActivityClassifier::channelSpeakerKey(start, end, bins);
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

ChannelSpeakerLabels::ChannelFiles ChannelSpeakerLabels::readChannelFiles(const fs::path& sessionFolder) {
  ChannelFiles files;
  auto note = [&](const std::string& relativePath, const std::optional<std::string>& problem) {
    if (problem) files.problems.push_back(relativePath + ": " + *problem);
  };
  auto activity =
      ChannelFileFields::read<ChannelActivityFile>(sessionFolder / ChannelActivityFile::relativePath);
  note(ChannelActivityFile::relativePath, activity.problem);
  if (activity.record && activity.record->containsAudio == false && !activity.record->bins.empty()) {
    files.activity = std::move(activity.record);
  }
  auto speakers = ChannelFileFields::read<CallSpeakerFile>(sessionFolder / CallSpeakerFile::relativePath);
  note(CallSpeakerFile::relativePath, speakers.problem);
  if (speakers.record && speakers.record->containsAudio == false && !speakers.record->samples.empty()) {
    files.speakers = std::move(speakers.record);
  }
  auto voices =
      ChannelFileFields::read<VoiceDiarizationFile>(sessionFolder / VoiceDiarizationFile::relativePath);
  note(VoiceDiarizationFile::relativePath, voices.problem);
  if (voices.record && voices.record->containsAudio == false && !voices.record->segments.empty()) {
    files.voices = std::move(voices.record);
  }
  return files;
}

SpeakerAttributionContext ChannelSpeakerLabels::make(const Inputs& inputs) {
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

}  // namespace murmelvane
