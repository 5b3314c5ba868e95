// The people met across recorded sessions, counted from each session's meeting context: name and
// address lookups and suggestions while the user types a participant.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/SessionContext.h"
#include "platform/Json.h"

namespace murmelvane {

// A plain value without locks: builders add every session, then readers only read.
class ParticipantDirectory {
 public:
  struct Entry {
    std::string display;  // the first spelling added, single-line
    ParticipantAffiliation affiliation = ParticipantAffiliation::unknown;
    std::int64_t count = 1;

    bool operator==(const Entry& other) const = default;
  };

  ParticipantDirectory() = default;

  bool isEmpty() const { return counts_.empty(); }
  std::size_t count() const { return counts_.size(); }
  // Keyed by the display lower-cased (in canonical Unicode form).
  const std::map<std::string, Entry>& counts() const { return counts_; }

  // Counts the participants of one session's meeting context; metadata without one adds nothing.
  void add(const platform::Json& metadata);
  void add(const MeetingParticipant& participant);

  // Most frequent first; equal counts by display, case-insensitively.
  std::vector<Entry> entries() const;
  // The most frequent spelling that pairs this address with a name.
  std::optional<std::string> name(std::string_view forEmail) const;
  // The one address that goes with a full name (two tokens or more); absent when ambiguous.
  std::optional<std::string> email(std::string_view forName) const;
  // Entries whose display contains the typed text, skipping the excluded displays.
  std::vector<Entry> suggestions(std::string_view matching, const std::set<std::string>& excluding,
                                 int limit) const;

  bool operator==(const ParticipantDirectory& other) const = default;

 private:
  std::map<std::string, Entry> counts_;
};

}  // namespace murmelvane
