// Cluster binding by windowed call-window evidence, conflict resolution, the one remaining
// participant, generic labels, and the dominant-cluster lookup.
#include "core/speakers/RemoteVoiceClusterAttributor.h"

#include <algorithm>
#include <limits>
#include <set>

#include "platform/Text.h"

namespace murmelvane {
namespace {

std::string lowercased(const std::string& text) {
  return platform::Text::lowercased(text);
}

}  // namespace

RemoteVoiceClusterAttributor::RemoteVoiceClusterAttributor(VoiceDiarizationDocument document,
                                                           const CallSpeakerNaming* attributor)
    : document_(std::move(document)) {
  for (const auto& s : document_.segments) {
    if (s.start < s.end) sortedSegments_.push_back(s);
  }
  std::stable_sort(sortedSegments_.begin(), sortedSegments_.end(), [](const auto& a, const auto& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });

  // Clusters by their first start, ties to the lower identifier.
  std::map<std::int64_t, double> firstStart;
  for (const auto& s : sortedSegments_) firstStart.try_emplace(s.clusterId, s.start);
  std::vector<std::int64_t> order;
  for (const auto& [id, start] : firstStart) order.push_back(id);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::int64_t a, std::int64_t b) { return firstStart[a] < firstStart[b]; });

  std::map<std::int64_t, std::string> bound;
  if (attributor && !attributor->isOneOnOne()) {
    std::vector<CandidateBinding> candidates;
    std::set<std::int64_t> hadCandidate;
    for (const auto cluster : order) {
      std::vector<std::pair<std::string, std::pair<double, int>>> names;  // first-seen order
      double total = 0;
      for (const auto& s : sortedSegments_) {
        if (s.clusterId != cluster) continue;
        for (double w = s.start; w < s.end; w += 2.0) {
          const double windowEnd = std::min(w + 2.0, s.end);
          const double length = windowEnd - w;
          if (length < 0.25) continue;
          const auto name = attributor->namedSpeaker(w, windowEnd);
          if (!name) continue;
          auto it = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == *name; });
          if (it == names.end()) {
            names.push_back({*name, {0.0, 0}});
            it = std::prev(names.end());
          }
          it->second.first += length;
          it->second.second += 1;
          total += length;
        }
      }
      if (total <= 0) continue;
      const auto best = std::max_element(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return a.second.first < b.second.first;
      });
      if (best->second.first >= 0.6 * total && (best->second.first >= 1.5 || best->second.second > 1)) {
        candidates.push_back({cluster, best->first, best->second.first});
        hadCandidate.insert(cluster);
      }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.matchedSeconds > b.matchedSeconds; });
    std::set<std::string> taken;
    for (const auto& c : candidates) {
      const auto key = lowercased(c.name);
      if (taken.contains(key)) continue;
      bound[c.clusterId] = c.name;
      taken.insert(key);
    }
    // The one participant left over takes the one voice that clearly carries the unclaimed speech.
    if (!bound.empty() && !attributor->sawUnlistedRemoteParticipants()) {
      std::vector<std::string> left;
      for (const auto& p : attributor->resolvedRemoteParticipants()) {
        if (!taken.contains(lowercased(p))) left.push_back(p);
      }
      if (left.size() == 1) {
        std::vector<std::pair<std::int64_t, double>> eligible;
        double overall = 0;
        for (const auto cluster : order) {
          if (bound.contains(cluster) || hadCandidate.contains(cluster)) continue;
          double sum = 0;
          for (const auto& s : sortedSegments_) {
            if (s.clusterId == cluster) sum += s.end - s.start;
          }
          eligible.emplace_back(cluster, sum);
          overall += sum;
        }
        if (!eligible.empty()) {
          const auto best =
              std::max_element(eligible.begin(), eligible.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
          if (best->second >= 15.0 && overall > 0 &&
              (eligible.size() == 1 || best->second >= 0.75 * overall)) {
            bound[best->first] = left.front();
          }
        }
      }
    }
  }

  int counter = 1;
  for (const auto cluster : order) {
    std::string label;
    if (const auto it = bound.find(cluster); it != bound.end()) {
      label = it->second;
    } else {
      label = "Remote " + std::to_string(counter++);
    }
    clusterLabels_[cluster] = label;
    resolvedLabels_.push_back(label);
  }
  namedClusterCount_ = static_cast<int>(bound.size());
}

std::optional<std::string> RemoteVoiceClusterAttributor::dominantLabel(double from, double to) const {
  if (sortedSegments_.empty()) return std::nullopt;
  const double start = std::max(from, 0.0);
  const double end = std::max(to, start + 0.15);
  std::vector<std::pair<std::int64_t, double>> tally;  // first-overlap order
  for (const auto& s : sortedSegments_) {
    if (s.end <= start) continue;
    if (s.start >= end) break;
    const double overlap = std::min(s.end, end) - std::max(s.start, start);
    if (overlap <= 0) continue;
    auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& t) { return t.first == s.clusterId; });
    if (it == tally.end())
      tally.emplace_back(s.clusterId, overlap);
    else
      it->second += overlap;
  }
  auto labelOf = [this](std::int64_t cluster) -> std::optional<std::string> {
    const auto it = clusterLabels_.find(cluster);
    if (it == clusterLabels_.end()) return std::nullopt;
    return it->second;
  };
  if (!tally.empty()) {
    // On equal totals the cluster that overlapped first wins.
    const auto best = std::max_element(tally.begin(), tally.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    if (best->second >= std::min(0.25 * (end - start), 0.15)) return labelOf(best->first);
  }
  const VoiceDiarizationSegment* nearest = nullptr;
  double nearestGap = std::numeric_limits<double>::infinity();
  for (const auto& s : sortedSegments_) {
    double gap = 0;
    if (s.end <= start)
      gap = start - s.end;
    else if (s.start >= end)
      gap = s.start - end;
    if (gap < nearestGap) {
      nearestGap = gap;
      nearest = &s;
    }
  }
  if (nearest && nearestGap <= 1.0) return labelOf(nearest->clusterId);
  return std::nullopt;
}

}  // namespace murmelvane
