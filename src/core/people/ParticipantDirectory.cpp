// The cross-session participant directory.
#include "core/people/ParticipantDirectory.h"

#include <algorithm>

#include "core/people/MeetingParticipants.h"
#include "core/session/SessionContextStore.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Text;

namespace {

std::string keyFor(std::string_view text) {
  return MeetingParticipants::canonicalForm(Text::lowercased(text));
}

std::optional<MeetingParticipant> parsedDisplay(const ParticipantDirectory::Entry& entry) {
  return MeetingParticipant::parse(entry.display, std::nullopt, std::nullopt, ParticipantSource::manual);
}

}  // namespace

void ParticipantDirectory::add(const platform::Json& metadata) {
  const auto context = SessionContextStore::context(metadata);
  if (!context) return;
  for (const auto& participant : context->participants) add(participant);
}

void ParticipantDirectory::add(const MeetingParticipant& participant) {
  std::string display = MeetingParticipants::singleLine(participant.displayValue());
  if (display.empty()) return;
  const std::string key = keyFor(display);
  const auto found = counts_.find(key);
  if (found != counts_.end()) {
    Entry& entry = found->second;
    ++entry.count;
    if (entry.affiliation == ParticipantAffiliation::unknown) entry.affiliation = participant.affiliation;
    return;
  }
  counts_.emplace(key, Entry{std::move(display), participant.affiliation, 1});
}

std::vector<ParticipantDirectory::Entry> ParticipantDirectory::entries() const {
  std::vector<Entry> result;
  result.reserve(counts_.size());
  for (const auto& [key, entry] : counts_) result.push_back(entry);
  std::stable_sort(result.begin(), result.end(), [](const Entry& a, const Entry& b) {
    if (a.count != b.count) return a.count > b.count;
    return Text::compareLocalizedCaseInsensitive(a.display, b.display) < 0;
  });
  return result;
}

std::optional<std::string> ParticipantDirectory::name(std::string_view forEmail) const {
  const std::string query = Text::lowercased(MeetingParticipants::singleLine(forEmail));
  if (query.empty()) return std::nullopt;
  for (const auto& entry : entries()) {
    const auto participant = parsedDisplay(entry);
    if (!participant || !participant->email || !participant->name) continue;
    if (!MeetingParticipants::textsEqual(Text::lowercased(*participant->email), query)) continue;
    return participant->name;
  }
  return std::nullopt;
}

std::optional<std::string> ParticipantDirectory::email(std::string_view forName) const {
  const std::vector<std::string> queryTokens = MeetingParticipants::normalizedNameTokens(forName);
  // A lone first name is never resolved: too many people share one.
  if (queryTokens.size() < 2) return std::nullopt;
  std::vector<std::string> found;
  std::set<std::string> foundKeys;
  for (const auto& entry : entries()) {
    const auto participant = parsedDisplay(entry);
    if (!participant || !participant->email) continue;
    const std::string key = keyFor(*participant->email);
    if (foundKeys.count(key) > 0) continue;
    const bool fits =
        participant->name
            ? MeetingParticipants::normalizedNameTokens(*participant->name) == queryTokens
            : MeetingParticipants::nameMatchesEmailLocalPart(forName, *participant->email, false);
    if (!fits) continue;
    found.push_back(*participant->email);
    foundKeys.insert(key);
  }
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

std::vector<ParticipantDirectory::Entry> ParticipantDirectory::suggestions(
    std::string_view matching, const std::set<std::string>& excluding, int limit) const {
  std::vector<Entry> result;
  if (limit <= 0) return result;
  const std::string query = keyFor(MeetingParticipants::singleLine(matching));
  std::set<std::string> excludedKeys;
  for (const auto& text : excluding) excludedKeys.insert(keyFor(MeetingParticipants::singleLine(text)));
  for (const auto& entry : entries()) {
    const std::string display = keyFor(entry.display);
    if (excludedKeys.count(display) > 0) continue;
    if (!query.empty() && !Text::contains(display, query)) continue;
    result.push_back(entry);
    if (result.size() == static_cast<std::size_t>(limit)) break;
  }
  return result;
}

}  // namespace murmelvane
