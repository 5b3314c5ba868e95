// Reading call windows: participant-name rules (annotations, self words, interface captions, counts
// and phone callers), meeting identity from titles and links, the filters for areas that hold no
// participant tiles, and the per-platform parsers that turn one window snapshot into a frame.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/speakers/AXSnapshotNode.h"
#include "core/speakers/CallPlatform.h"
#include "core/speakers/CallSpeakerFrame.h"

namespace murmelvane {

struct CallSpeakerParser {
  // ---- Names and meeting identity ----
  struct CleanedLabel {
    std::string name;  // cleaned and collapsed
    bool isLocalUser = false;
    bool hadAnnotation = false;
  };

  // Trimmed, every run of white space one space.
  static std::string collapsed(std::string_view text);
  // Folded for case and diacritics (en_US_POSIX), then trimmed: names are compared by it.
  static std::string nameKey(std::string_view text);
  // "you", "me", "tú"… compared with the lowercased, trimmed text.
  static bool isSelfLabelWord(std::string_view text);

  static std::optional<CleanedLabel> cleanParticipantName(std::string_view label);
  static bool isPlausibleParticipantName(std::string_view label);
  static bool isClockTimeLabel(std::string_view folded);
  static bool isOverflowCountLabel(std::string_view folded);
  // The label counts participants (+3, 2 others, Participants (12)) or stands for a phone caller.
  static bool isCountOrPhoneLabel(std::string_view label);
  static bool isMeetCode(std::string_view text);
  // The first Meet code (abc-defg-hij) standing on its own in the text, lowercased: a code glued to
  // further letters or hyphens is part of a longer word, not a code.
  static std::optional<std::string> meetCode(std::string_view text);
  // The Meet address of a code.
  static std::string meetURL(std::string_view code);
  static std::optional<std::string> meetingTitle(std::string_view windowTitle);
  static bool isBrowserChromeTitleSegment(std::string_view segment);
  static std::optional<CallPlatform> platformFromMeetingURL(std::string_view link);
  static std::optional<CallPlatform> platformFromWindowTitle(std::string_view title,
                                                             bool allowGenericMeetTitle);
  // Takes a trimmed, lowercased title.
  static bool isGenericMeetHomeTitle(std::string_view title);
  // A short description of a title for diagnostics that copies none of its text.
  static std::string windowTitleShape(std::string_view title);
  // The diagnostics entry for a browser window that matched no call: the application, then the shape
  // of the title; the title itself (a mail subject, a document name) never reaches the file.
  static std::string unmatchedWindowEntry(std::string_view application, std::string_view title);
  // Lines describing snapshot nodes for diagnostics: each node's role, which texts it carries and how
  // long they are, and its first DOM classes; never the texts themselves (chat lines, names).
  static std::vector<std::string> rawNodeHints(const std::vector<AXSnapshotNode>& nodes, std::size_t limit);

  // ---- Label and area filters ----
  // The node or one of its ancestors (24 nodes at most) is a menu, toolbar, text field,
  // notification or side panel; a window or web area ends the walk.
  static bool isInsideNonTileArea(std::int64_t nodeID, const AXSnapshotIndex& nodesByID);
  // One of the three nearest ancestors is a button, link, tab or similar control.
  static bool hasControlAncestor(std::int64_t nodeID, const AXSnapshotIndex& nodesByID);
  static bool isSpeakingMarkerText(std::string_view text);
  static bool isSidePanelLabel(const std::optional<std::string>& text);
  static bool hasUnlistedParticipantMarker(const std::vector<AXSnapshotNode>& nodes,
                                           const AXSnapshotIndex& nodesByID);
  using NameKeysByAncestor = std::unordered_map<std::int64_t, std::unordered_set<std::string>>;
  static bool isInStatusContainer(std::int64_t nodeID, const AXSnapshotIndex& nodesByID,
                                  const NameKeysByAncestor& nameKeysByAncestor,
                                  const std::unordered_set<std::int64_t>& statusContainers);

  // ---- Parsers ----
  // What the Meet parser needs besides the snapshot.
  struct MeetInputs {
    std::optional<std::string> windowTitle;   // the first title of the call's windows
    std::set<std::string> talkingClasses;     // DOM classes that mark a speaking tile
    std::set<std::string> localIdentityKeys;  // name keys known to be the local user
  };
  // The parser of the window's platform. Never fails: a snapshot without readable labels gives an
  // empty frame of that platform.
  static CallSpeakerFrame parse(CallPlatform platform, const std::vector<AXSnapshotNode>& nodes,
                                const MeetInputs& meet = {});
  static CallSpeakerFrame parseZoom(const std::vector<AXSnapshotNode>& nodes);
  static CallSpeakerFrame parseTeams(const std::vector<AXSnapshotNode>& nodes);
  static CallSpeakerFrame parseWebex(const std::vector<AXSnapshotNode>& nodes);
  static CallSpeakerFrame parseGoogleMeet(const std::vector<AXSnapshotNode>& nodes,
                                          const std::optional<std::string>& windowTitle,
                                          const std::set<std::string>& talkingClasses,
                                          const std::set<std::string>& localIdentityKeys);
  // The entry words of a comma-separated participant entry ("Ana, Host, muted"), each matched as a
  // whole word of the text.
  static bool containsZoomStatusWord(std::string_view text);
  static bool containsTeamsRoleWord(std::string_view text);
  static std::vector<std::string> splitTopLevelCommas(std::string_view text);

  // ---- Meet tile classes ----
  // For each participant's name key, the DOM classes in that participant's tile.
  static std::map<std::string, std::set<std::string>> meetTileClassesByParticipant(
      const std::vector<AXSnapshotNode>& nodes, const std::optional<std::string>& windowTitle);
  // Up to `limit` distinct DOM classes found in participant tiles.
  static std::vector<std::string> sampleTileClasses(const std::vector<AXSnapshotNode>& nodes,
                                                    std::size_t limit);
};

}  // namespace murmelvane
