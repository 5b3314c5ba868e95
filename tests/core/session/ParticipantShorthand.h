// Short names for the meeting context tests: a participant in one call, and the affiliations and
// sources it takes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/session/SessionContext.h"

namespace murmelvane::testing::participants {

using Opt = std::optional<std::string>;
using Strings = std::vector<std::string>;
inline constexpr auto internal = ParticipantAffiliation::internal;
inline constexpr auto external = ParticipantAffiliation::external;
inline constexpr auto unknown = ParticipantAffiliation::unknown;
inline constexpr auto calendar = ParticipantSource::calendar;
inline constexpr auto manual = ParticipantSource::manual;

inline MeetingParticipant person(Opt name, Opt email, ParticipantAffiliation affiliation = unknown,
                                 ParticipantSource source = manual) {
  return MeetingParticipant{std::move(name), std::move(email), affiliation, source};
}

}  // namespace murmelvane::testing::participants
