// Hints that tell a language model what the Local/Remote/Overlap transcript labels mean and who
// Local is, so it never writes "Local" as a person's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane {

// Pure; callable from any thread. SessionContext::localSpeaker() and remoteParticipants() belong
// to these rules and are implemented beside them.
struct SpeakerAttribution {
  struct LocalSpeaker {
    std::optional<std::string> name;
    std::optional<std::string> email;

    // The address as email, and a name made from its local part when it has two words or more.
    static LocalSpeaker inferringName(std::string_view from);

    bool operator==(const LocalSpeaker& other) const = default;
  };

  static constexpr std::string_view source =
      "Local/remote labels come from microphone vs system-audio activity in `.channels/activity.json`, not "
      "from "
      "voice identity.";
  static constexpr std::string_view labelMeaning =
      "`Local` = this computer's microphone/input side; `Remote` = system audio / other meeting participants; "
      "`Overlap` = both channels were active at similar levels.";

  // "First Last" from "first.last@…", "first_last", "first-last"; absent for fewer than two words.
  static std::optional<std::string> nameFromEmail(std::string_view email);

  static std::string localIdentityLine(const std::optional<LocalSpeaker>& speaker);
  // Four lines, a fifth naming the other participants when there are any; no final line feed.
  static std::string transcriptHeader(const std::optional<LocalSpeaker>& localSpeaker,
                                      const std::vector<std::string>& remoteNames);
};

}  // namespace murmelvane
