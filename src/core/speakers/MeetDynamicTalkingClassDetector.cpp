// Learning Meet's speaking-tile class from tile changes and the live channel activity.
#include "core/speakers/MeetDynamicTalkingClassDetector.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace murmelvane {
using platform::LiveAudioChannelActivity;

namespace {

std::int64_t countOf(const MeetDynamicTalkingClassDetector::Counts& counts, const std::string& name) {
  const auto found = counts.find(name);
  return found == counts.end() ? 0 : found->second;
}

double ratio(std::int64_t part, std::int64_t whole) {
  return whole == 0 ? 0.0 : double(part) / double(whole);
}

}  // namespace

void MeetDynamicTalkingClassDetector::observe(const std::map<std::string, Classes>& classesByParticipant,
                                              const std::set<std::string>& localIdentityKeys,
                                              platform::LiveAudioChannelActivity liveActivity,
                                              bool configuredClassesConfirmed) {
  if (classesByParticipant.empty()) return;
  std::map<std::string, std::int64_t> tilesPerClass;
  std::map<std::string, std::set<std::string>> keysPerClass;
  for (const auto& [key, classes] : classesByParticipant) {
    ++totalTileObservations;
    if (const auto previous = previousClassesByParticipant.find(key);
        previous != previousClassesByParticipant.end()) {
      std::vector<std::string> changed;
      std::set_symmetric_difference(previous->second.begin(), previous->second.end(), classes.begin(),
                                    classes.end(), std::back_inserter(changed));
      for (const auto& name : changed) {
        ++toggleCountByClass[name];
        toggledParticipantsByClass[name].insert(key);
      }
    }
    previousClassesByParticipant[key] = classes;
    for (const auto& name : classes) {
      ++tilesPerClass[name];
      keysPerClass[name].insert(key);
      ++presentTileObservationsByClass[name];
    }
  }

  if (classesByParticipant.size() >= 2) {
    for (const auto& [name, tiles] : tilesPerClass) {
      ++(tiles == 1 ? singleTileExclusivePollsByClass : multiTilePollsPresentByClass)[name];
    }
  }

  switch (liveActivity) {
    case LiveAudioChannelActivity::silence:
      ++silencePollsObserved;
      for (const auto& [name, tiles] : tilesPerClass) ++presentDuringSilenceByClass[name];
      break;
    case LiveAudioChannelActivity::remote:
      for (const auto& [name, keys] : keysPerClass) {
        std::size_t remoteKeys = 0;
        bool touchesLocal = false;
        for (const auto& key : keys) {
          if (localIdentityKeys.contains(key)) {
            touchesLocal = true;
          } else {
            ++remoteKeys;
          }
        }
        if (remoteKeys == 1 && !touchesLocal) ++remoteSpeechHitsByClass[name];
        if (remoteKeys == 0 && touchesLocal) ++wrongTileSpeechHitsByClass[name];
      }
      break;
    case LiveAudioChannelActivity::local: {
      const bool localTileSeen =
          std::any_of(classesByParticipant.begin(), classesByParticipant.end(),
                      [&](const auto& tile) { return localIdentityKeys.contains(tile.first); });
      if (localIdentityKeys.empty() || !localTileSeen) break;
      for (const auto& [name, keys] : keysPerClass) {
        const auto local = std::count_if(keys.begin(), keys.end(), [&](const std::string& key) {
          return localIdentityKeys.contains(key);
        });
        if (local == static_cast<std::ptrdiff_t>(keys.size())) ++localSpeechHitsByClass[name];
        if (local == 0) ++wrongTileSpeechHitsByClass[name];
      }
      break;
    }
    case LiveAudioChannelActivity::both:
    case LiveAudioChannelActivity::unknown:
      break;
  }

  // A learned class that sits on many tiles at once, or shows during silence, marks no speaker.
  for (auto it = discoveredTalkingClasses.begin(); it != discoveredTalkingClasses.end();) {
    const auto single = countOf(singleTileExclusivePollsByClass, *it);
    const auto multi = countOf(multiTilePollsPresentByClass, *it);
    const auto total = single + multi;
    const bool spread = multi >= 4 && total >= 1 && ratio(single, total) < 0.7;
    const bool silent = silencePollsObserved >= 4 &&
                        ratio(countOf(presentDuringSilenceByClass, *it), silencePollsObserved) >= 0.35;
    if (spread || silent) {
      disqualifiedClasses.insert(*it);
      it = discoveredTalkingClasses.erase(it);
    } else {
      ++it;
    }
  }

  if (configuredClassesConfirmed) {
    discoveredTalkingClasses.clear();
    return;
  }

  std::optional<std::string> best;
  double bestScore = -1;
  for (const auto& [name, toggles] : toggleCountByClass) {
    if (disqualifiedClasses.contains(name)) continue;
    const auto single = countOf(singleTileExclusivePollsByClass, name);
    const auto total = single + countOf(multiTilePollsPresentByClass, name);
    if (total < 1) continue;
    const double singleRatio = ratio(single, total);
    if (singleRatio < 0.8) continue;
    if (silencePollsObserved >= 3 &&
        ratio(countOf(presentDuringSilenceByClass, name), silencePollsObserved) >= 0.25)
      continue;
    if (totalTileObservations >= 10 &&
        ratio(countOf(presentTileObservationsByClass, name), totalTileObservations) >= 0.45)
      continue;
    const auto hits = countOf(localSpeechHitsByClass, name) + countOf(remoteSpeechHitsByClass, name);
    const auto evidence = hits + countOf(wrongTileSpeechHitsByClass, name);
    double score = -1;
    if (evidence >= 4) {
      if (hits < 4 || ratio(hits, evidence) < 0.75 || toggles < 4 || single < 3) continue;
      score = 4.0 * double(hits) * ratio(hits, evidence) + double(toggles);
    } else {
      const auto toggled = toggledParticipantsByClass.find(name);
      if (toggled == toggledParticipantsByClass.end() || toggled->second.size() < 2 || singleRatio < 0.85 ||
          toggles < 6 || single < 4)
        continue;
      score = singleRatio * double(toggles);
    }
    if (score > bestScore) {
      bestScore = score;
      best = name;
    }
  }
  if (best) discoveredTalkingClasses = {*best};
}

MeetDynamicTalkingClassDetector::Counts MeetDynamicTalkingClassDetector::topToggleCounts(
    std::size_t limit) const {
  std::vector<std::pair<std::string, std::int64_t>> entries;
  for (const auto& entry : toggleCountByClass) {
    if (entry.second >= 2) entries.push_back(entry);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  Counts top;
  for (std::size_t i = 0; i < entries.size() && i < limit; ++i) top.insert(entries[i]);
  return top;
}

}  // namespace murmelvane
