// Text rules for meeting attendees: single-line form, e-mail domains, internal/external
// classification, calendar attendee cleaning, name tokens and name-to-address matching.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane {

// Pure functions only; callable from any thread.
struct MeetingParticipants {
  static constexpr std::string_view emptyListPlaceholder = "none listed";

  // The domains of large public free-mail providers, all lower-case. An address there says
  // nothing about its owner's organisation.
  static const std::set<std::string>& consumerEmailDomains();

  // Line feeds, then carriage returns, become spaces; then white space and line breaks are
  // trimmed from both ends.
  static std::string singleLine(std::string_view text);

  // The lower-cased domain after the first "@", cut at the first character that is not a letter,
  // number, "." or "-". Works inside "Name <address>" too.
  static std::optional<std::string> emailDomain(std::string_view text);

  static bool isInternal(std::string_view email, const std::optional<std::string>& accountDomain);

  struct Grouped {
    std::vector<std::string> internalAttendees;
    std::vector<std::string> externalAttendees;
  };
  static Grouped grouped(const std::vector<std::string>& attendees,
                         const std::optional<std::string>& accountEmail);

  // Single-line, without blank entries, room and group calendars, or later case-only duplicates.
  static std::vector<std::string> visible(const std::vector<std::string>& attendees);

  // ", "-joined, or emptyListPlaceholder for an empty list.
  static std::string joined(const std::vector<std::string>& names);

  // Folded (en_US_POSIX), lower-cased tokens of alphanumeric characters.
  static std::vector<std::string> normalizedNameTokens(std::string_view text);

  static bool nameMatchesEmailLocalPart(std::string_view name, std::string_view email,
                                        bool allowSingleFirstName);

  // Text comparison as the people rules use it. Texts are equal when canonically equivalent;
  // ignoring case uses full Unicode case folding. canonicalForm gives keys that follow the
  // same equality (NFC).
  static bool textsEqual(std::string_view a, std::string_view b);
  static bool textsEqualIgnoringCase(std::string_view a, std::string_view b);
  static std::string canonicalForm(std::string_view text);
};

struct CalendarAttendeeFormatting {
  // "Name <email>", the address alone, or the name alone; absent when both are blank.
  static std::optional<std::string> display(const std::optional<std::string>& email,
                                            const std::optional<std::string>& name);
};

}  // namespace murmelvane
