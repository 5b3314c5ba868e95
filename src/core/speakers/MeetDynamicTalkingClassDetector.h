// Learns which DOM class marks Meet's speaking tile while a call runs: poll by poll it watches which
// classes appear and vanish on each participant's tile and compares that with which capture channel
// carries sound, and keeps at most one class that behaves like a speaking marker.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/audio/ChannelActivity.h"

namespace murmelvane {

struct MeetDynamicTalkingClassDetector {
  using Counts = std::map<std::string, std::int64_t>;
  using Classes = std::set<std::string>;

  std::map<std::string, Classes> previousClassesByParticipant;  // tiles that vanish keep their entry
  Counts toggleCountByClass;
  std::map<std::string, std::set<std::string>> toggledParticipantsByClass;
  Counts multiTilePollsPresentByClass;
  Counts singleTileExclusivePollsByClass;
  Counts presentTileObservationsByClass;
  std::int64_t totalTileObservations = 0;
  std::int64_t silencePollsObserved = 0;
  Counts presentDuringSilenceByClass;
  Counts localSpeechHitsByClass;
  Counts remoteSpeechHitsByClass;
  Counts wrongTileSpeechHitsByClass;
  Classes disqualifiedClasses;
  Classes discoveredTalkingClasses;  // empty or one class

  // One Meet poll: each tile's key (the participant's name key) with the classes on its tile, the
  // keys that are the local user's, what the capture channels hear now, and whether the configured
  // classes have been seen on the page (then nothing is learned).
  void observe(const std::map<std::string, Classes>& classesByParticipant,
               const std::set<std::string>& localIdentityKeys,
               platform::LiveAudioChannelActivity liveActivity, bool configuredClassesConfirmed);
  // The classes that toggled at least twice, most first, equal counts by name; at most `limit`.
  Counts topToggleCounts(std::size_t limit) const;
};

}  // namespace murmelvane
