// Text rules for meeting attendees.
#include "core/people/MeetingParticipants.h"

#include <algorithm>
#include <array>

#include "platform/Text.h"

namespace murmelvane {

using platform::Text;

namespace {

// The calendar service gives rooms and equipment, and group calendars, addresses at these domains.
constexpr std::array<std::string_view, 2> calendarResourceMarkers = {
    "@resource.calendar.google.com",
    "@group.calendar.google.com",
};

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<std::string> splitDroppingEmpty(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::string joinedWithout(const std::vector<std::string>& tokens) {
  std::string result;
  for (const auto& token : tokens) result += token;
  return result;
}

}  // namespace

const std::set<std::string>& MeetingParticipants::consumerEmailDomains() {
  static const std::set<std::string> domains = {
      "gmail.com",  "googlemail.com", "outlook.com", "hotmail.com", "hotmail.co.uk",  "hotmail.fr",
      "live.com",   "msn.com",        "yahoo.com",   "yahoo.co.uk", "yahoo.fr",       "ymail.com",
      "icloud.com", "me.com",         "mac.com",     "aol.com",     "protonmail.com", "proton.me",
      "gmx.de",     "gmx.net",        "web.de",
  };
  return domains;
}

std::string MeetingParticipants::singleLine(std::string_view text) {
  return Text::singleLine(text);
}

std::optional<std::string> MeetingParticipants::emailDomain(std::string_view text) {
  const std::string lower = Text::lowercased(text);
  const std::size_t at = lower.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= lower.size()) return std::nullopt;
  const std::u32string rest = Text::toUtf32(std::string_view(lower).substr(at + 1));
  std::u32string domain;
  for (char32_t c : rest) {
    // A mark continues the character it belongs to, so "é" written decomposed stays one letter.
    const bool mark = Text::isMark(c);
    const bool accepted =
        c == U'.' || c == U'-' || (Text::isAlphanumeric(c) && !mark) || (!domain.empty() && mark);
    if (!accepted) break;
    domain.push_back(c);
  }
  if (domain.empty()) return std::nullopt;
  return Text::fromUtf32(domain);
}

bool MeetingParticipants::isInternal(std::string_view email,
                                     const std::optional<std::string>& accountDomain) {
  if (!accountDomain) return false;
  if (consumerEmailDomains().count(Text::lowercased(*accountDomain)) > 0) return false;
  const auto domain = emailDomain(email);
  if (!domain) return false;
  return textsEqual(*domain, *accountDomain);
}

MeetingParticipants::Grouped MeetingParticipants::grouped(const std::vector<std::string>& attendees,
                                                          const std::optional<std::string>& accountEmail) {
  const std::optional<std::string> accountDomain = accountEmail ? emailDomain(*accountEmail) : std::nullopt;
  Grouped result;
  for (const auto& attendee : attendees) {
    if (isInternal(attendee, accountDomain)) {
      result.internalAttendees.push_back(attendee);
    } else {
      result.externalAttendees.push_back(attendee);
    }
  }
  return result;
}

std::vector<std::string> MeetingParticipants::visible(const std::vector<std::string>& attendees) {
  std::vector<std::string> result;
  std::set<std::string> seen;
  for (const auto& attendee : attendees) {
    std::string line = singleLine(attendee);
    if (line.empty()) continue;
    const std::string lower = Text::lowercased(line);
    const bool isResource =
        std::any_of(calendarResourceMarkers.begin(), calendarResourceMarkers.end(),
                    [&](std::string_view marker) { return Text::contains(lower, marker); });
    if (isResource) continue;
    if (!seen.insert(canonicalForm(lower)).second) continue;
    result.push_back(std::move(line));
  }
  return result;
}

std::string MeetingParticipants::joined(const std::vector<std::string>& names) {
  if (names.empty()) return std::string(emptyListPlaceholder);
  return Text::join(names, ", ");
}

std::vector<std::string> MeetingParticipants::normalizedNameTokens(std::string_view text) {
  // Text::fold lower-cases after folding.
  std::u32string scalars = Text::toUtf32(Text::fold(singleLine(text)));
  for (char32_t& c : scalars) {
    if (!Text::isAlphanumeric(c)) c = U' ';
  }
  return splitDroppingEmpty(Text::fromUtf32(scalars), ' ');
}

bool MeetingParticipants::nameMatchesEmailLocalPart(std::string_view name, std::string_view email,
                                                    bool allowSingleFirstName) {
  const std::vector<std::string> nameTokens = normalizedNameTokens(name);
  if (nameTokens.empty()) return false;
  const std::string& first = nameTokens.front();
  const std::size_t at = email.find('@');
  if (at == std::string_view::npos) return false;
  std::string local = Text::trim(Text::fold(email.substr(0, at)));
  if (local.empty()) return false;
  std::replace_if(
      local.begin(), local.end(), [](char c) { return c == '.' || c == '_' || c == '-'; }, ' ');
  const std::vector<std::string> localTokens = splitDroppingEmpty(local, ' ');
  const std::string compact = joinedWithout(localTokens);
  if (compact.empty()) return false;

  if (localTokens == nameTokens) return true;
  if (compact == joinedWithout(nameTokens)) return true;
  if (nameTokens.size() >= 2) {
    const std::string& last = nameTokens.back();
    if (localTokens.size() == 2 && localTokens[0] == first && localTokens[1] == last) return true;
    if (compact == first + last) return true;
    if (Text::graphemeCount(last) >= 3 && compact == Text::graphemePrefix(first, 1) + last) return true;
    if (Text::graphemeCount(first) >= 3 && compact == first + Text::graphemePrefix(last, 1)) return true;
    if (localTokens.size() == 2 && localTokens[0] == first && Text::graphemeCount(localTokens[1]) >= 3 &&
        (last.starts_with(localTokens[1]) || localTokens[1].starts_with(last))) {
      return true;
    }
  }
  return allowSingleFirstName && localTokens.size() == 1 && Text::graphemeCount(first) >= 3 &&
         compact == first;
}

bool MeetingParticipants::textsEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isAscii(a) && isAscii(b)) return false;
  return Text::canonicallyEqual(a, b);
}

bool MeetingParticipants::textsEqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isAscii(a) && isAscii(b)) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
             return lower(x) == lower(y);
           });
  }
  return Text::canonicallyEqual(a, b, true);
}

std::string MeetingParticipants::canonicalForm(std::string_view text) {
  if (isAscii(text)) return std::string(text);
  return Text::canonicalForm(text);
}

std::optional<std::string> CalendarAttendeeFormatting::display(const std::optional<std::string>& email,
                                                               const std::optional<std::string>& name) {
  const auto clean = [](const std::optional<std::string>& value) -> std::optional<std::string> {
    if (!value) return std::nullopt;
    std::string line = MeetingParticipants::singleLine(*value);
    if (line.empty()) return std::nullopt;
    return line;
  };
  const auto cleanEmail = clean(email);
  const auto cleanName = clean(name);
  if (!cleanEmail) return cleanName;
  if (!cleanName) return cleanEmail;
  if (MeetingParticipants::textsEqualIgnoringCase(*cleanName, *cleanEmail) ||
      Text::contains(*cleanName, "<") || Text::contains(*cleanName, ">")) {
    return cleanEmail;
  }
  return *cleanName + " <" + *cleanEmail + ">";
}

}  // namespace murmelvane
