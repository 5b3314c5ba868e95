// Name resolution against the calendar and the local user, the sample pass that lists the remote
// participants, the one-on-one rule, and the speaker of a time range by weighted sample cover.
#include "core/speakers/CallSpeakerAttributor.h"

#include <algorithm>
#include <map>

#include "core/speakers/CallSpeakerParser.h"
#include "platform/Text.h"

namespace murmelvane {
using platform::Text;

namespace {

// "Name <mail>" → "Name"; the whole text when nothing stands before the last "<".
std::string withoutAngleBrackets(const std::string& text) {
  const auto open = text.rfind('<');
  const auto close = text.rfind('>');
  if (open == std::string::npos || close == std::string::npos || open > close) return text;
  auto before = Text::trim(std::string_view(text).substr(0, open));
  return before.empty() ? text : before;
}

std::vector<std::string> wordsOf(const std::string& key) {
  std::vector<std::string> words;
  for (auto& w : Text::split(key, " ")) {
    if (!w.empty()) words.push_back(std::move(w));
  }
  return words;
}

bool hasSpace(std::string_view text) {
  return text.find(' ') != std::string_view::npos;
}

}  // namespace

std::string CallSpeakerAttributor::nameKey(std::string_view name) {
  return CallSpeakerParser::nameKey(name);
}

std::string CallSpeakerAttributor::displayName(std::string_view label) {
  std::string text(label);
  for (const std::string_view separator : {" - ", " \u2013 ", " | "}) {
    const auto at = text.find(separator);
    if (at == std::string::npos) continue;
    const auto before = Text::trim(std::string_view(text).substr(0, at));
    if (hasSpace(before)) {
      text = before;
      break;
    }
  }
  if (const auto comma = text.find(','); comma != std::string::npos) {
    const auto left = Text::trim(std::string_view(text).substr(0, comma));
    const auto right = Text::trim(std::string_view(text).substr(comma + 1));
    if (!left.empty() && !right.empty() && right.find(',') == std::string::npos) return right + " " + left;
  }
  return text;
}

CallSpeakerAttributor::Resolution CallSpeakerAttributor::resolveName(
    std::string_view label, const std::vector<std::string>& canonical, const std::set<std::string>& localKeys,
    const std::set<std::string>& ignoredKeys, bool allowFuzzySingleWordLocal) {
  const auto cleaned = CallSpeakerParser::cleanParticipantName(label);
  if (!cleaned || cleaned->isLocalUser || cleaned->name.empty()) return {};
  const auto display = displayName(cleaned->name);
  const auto key = nameKey(display);
  if (ignoredKeys.contains(key) || localKeys.contains(key)) return {};
  const auto words = wordsOf(key);
  const std::string first = words.empty() ? "" : words.front();
  std::vector<std::vector<std::string>> canonicalWords;
  for (const auto& name : canonical) canonicalWords.push_back(wordsOf(nameKey(name)));
  const bool firstShared =
      !first.empty() && std::any_of(canonicalWords.begin(), canonicalWords.end(),
                                    [&](const auto& w) { return !w.empty() && w.front() == first; });
  for (std::size_t i = 0; i < canonical.size(); ++i) {
    if (nameKey(canonical[i]) == key) return {canonical[i], false};
  }
  if (!first.empty() && allowFuzzySingleWordLocal && !firstShared && hasSpace(display) &&
      localKeys.contains(first)) {
    return {std::nullopt, true};
  }
  if (words.size() >= 2) {
    const std::set<std::string> mine(words.begin(), words.end());
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < canonical.size(); ++i) {
      const std::set<std::string> theirs(canonicalWords[i].begin(), canonicalWords[i].end());
      if (theirs.size() < 2) continue;
      std::size_t shared = 0;
      for (const auto& w : theirs) shared += mine.contains(w) ? 1 : 0;
      const bool nested = std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end()) ||
                          std::includes(mine.begin(), mine.end(), theirs.begin(), theirs.end());
      if (shared >= 2 && nested) matches.push_back(i);
    }
    if (matches.size() == 1) return {canonical[matches.front()], false};
  }
  if (hasSpace(display) || first.empty()) return {display, false};
  std::vector<std::size_t> sameFirst;
  for (std::size_t i = 0; i < canonical.size(); ++i) {
    if (!canonicalWords[i].empty() && canonicalWords[i].front() == first) sameFirst.push_back(i);
  }
  if (sameFirst.size() == 1) return {canonical[sameFirst.front()], false};
  return {display, false};
}

CallSpeakerAttributor::Resolution CallSpeakerAttributor::resolve(std::string_view label) const {
  return resolveName(label, canonicalRemoteNames_, localNameKeys_, ignoredTitleKeys_,
                     allowFuzzySingleWordLocal_);
}

CallSpeakerAttributor::CallSpeakerAttributor(
    CallSpeakerFile timeline, const std::vector<std::string>& calendarRemoteParticipants,
    const std::optional<std::string>& localName, const std::vector<std::string>& localAliases,
    const std::optional<std::string>& ignoredTitle, std::optional<std::int64_t> detectedRemoteVoiceCount,
    double uiLagCompensationSeconds, double maxSampleHoldSeconds, double minimumMajorityRatio)
    : timeline_(std::move(timeline)),
      uiLagCompensationSeconds_(uiLagCompensationSeconds),
      maxSampleHoldSeconds_(maxSampleHoldSeconds),
      minimumMajorityRatio_(minimumMajorityRatio),
      detectedRemoteVoiceCount_(detectedRemoteVoiceCount) {
  sortedSamples_ = timeline_.samples;
  std::stable_sort(sortedSamples_.begin(), sortedSamples_.end(),
                   [](const auto& a, const auto& b) { return a.t < b.t; });
  sawUnlistedRemoteParticipants_ =
      std::any_of(sortedSamples_.begin(), sortedSamples_.end(),
                  [](const auto& s) { return s.hasUnlistedRemoteParticipants.value_or(false); });

  std::vector<std::string> candidates;
  if (localName) candidates.push_back(*localName);
  if (timeline_.localParticipantName) candidates.push_back(*timeline_.localParticipantName);
  candidates.insert(candidates.end(), localAliases.begin(), localAliases.end());
  for (const auto& candidate : candidates) {
    const auto name = Text::trim(withoutAngleBrackets(Text::trim(candidate)));
    if (!name.empty() && name.find('@') == std::string::npos) localNameKeys_.insert(nameKey(name));
  }
  allowFuzzySingleWordLocal_ =
      !timeline_.localParticipantName &&
      std::none_of(localNameKeys_.begin(), localNameKeys_.end(), [](const auto& k) { return hasSpace(k); });

  if (ignoredTitle && !Text::trim(*ignoredTitle).empty()) ignoredTitleKeys_.insert(nameKey(*ignoredTitle));
  for (const auto& title : timeline_.detectedWindowTitles) {
    if (const auto meeting = CallSpeakerParser::meetingTitle(title))
      ignoredTitleKeys_.insert(nameKey(*meeting));
  }

  std::set<std::string> knownKeys, canonicalKeys;
  for (const auto& entry : calendarRemoteParticipants) {
    const auto trimmed = Text::trim(entry);
    if (trimmed.empty()) continue;
    const auto name = withoutAngleBrackets(trimmed);
    if (!name.empty() && name.find('@') == std::string::npos) {
      const auto key = nameKey(name);
      if (localNameKeys_.contains(key)) continue;
      knownKeys.insert(key);
      if (canonicalKeys.insert(key).second) canonicalRemoteNames_.push_back(name);
    } else if (trimmed.find('@') != std::string::npos) {
      knownKeys.insert(Text::lowercased(trimmed));
    }
  }
  knownRemoteCount_ = static_cast<int>(knownKeys.size());

  std::map<std::string, int> counts;
  std::map<std::string, std::string> displays;
  std::vector<std::string> order;
  std::set<std::string> activeKeys;
  int samplesWithNames = 0;
  for (const auto& sample : sortedSamples_) {
    std::vector<std::string> labels = sample.participants.value_or(std::vector<std::string>{});
    if (sample.activeSpeaker) {
      const auto r = resolve(*sample.activeSpeaker);
      hadAmbiguousFirstNameExclusion_ |= r.ambiguousFirstNameExclusion;
      if (r.name) activeKeys.insert(nameKey(*r.name));
      labels.push_back(*sample.activeSpeaker);
    }
    std::set<std::string> seen;
    for (const auto& label : labels) {
      const auto r = resolve(label);
      hadAmbiguousFirstNameExclusion_ |= r.ambiguousFirstNameExclusion;
      if (!r.name) continue;
      const auto key = nameKey(*r.name);
      if (!seen.insert(key).second) continue;
      ++counts[key];
      if (displays.emplace(key, *r.name).second) order.push_back(key);
    }
    if (!seen.empty()) ++samplesWithNames;
  }
  const int least = sortedSamples_.size() > 1 ? 2 : 1;
  for (const auto& key : order) {
    const int count = counts[key];
    if (count < least) continue;
    resolvedRemoteParticipants_.push_back(displays[key]);
    const bool stable = activeKeys.contains(key) || canonicalKeys.contains(key) ||
                        (count > 1 && samplesWithNames > 0 && double(count) / samplesWithNames >= 0.2) ||
                        count >= 10;
    if (stable) stableParticipantsForMetadata_.push_back(displays[key]);
  }
  if (resolvedRemoteParticipants_.empty() && timeline_.participants && !timeline_.participants->empty()) {
    std::set<std::string> taken;
    for (const auto& label : *timeline_.participants) {
      const auto r = resolve(label);
      hadAmbiguousFirstNameExclusion_ |= r.ambiguousFirstNameExclusion;
      if (!r.name) continue;
      const auto key = nameKey(*r.name);
      if (!taken.insert(key).second) continue;
      resolvedRemoteParticipants_.push_back(*r.name);
      if (canonicalKeys.contains(key) || sortedSamples_.size() < 2)
        stableParticipantsForMetadata_.push_back(*r.name);
    }
  }
}

bool CallSpeakerAttributor::isOneOnOne() const {
  return resolvedRemoteParticipants_.size() == 1 && knownRemoteCount_ <= 1 &&
         !sawUnlistedRemoteParticipants_ && !hadAmbiguousFirstNameExclusion_ &&
         (!detectedRemoteVoiceCount_ || *detectedRemoteVoiceCount_ < 2);
}

std::optional<std::string> CallSpeakerAttributor::namedSpeaker(double start, double end) const {
  if (start < 0) {
    start = 0;
    end = std::max(end, 0.25);
  } else {
    end = std::max(end, start + 0.25);
  }
  const double duration = end - start;
  if (!(duration > 0)) return std::nullopt;
  if (isOneOnOne()) return resolvedRemoteParticipants_.front();
  if (sortedSamples_.empty()) return std::nullopt;

  std::vector<std::pair<std::string, double>> seconds;  // by key, first-resolved order
  std::map<std::string, std::string> displays;
  for (std::size_t i = 0; i < sortedSamples_.size(); ++i) {
    const double b = std::max(sortedSamples_[i].t - uiLagCompensationSeconds_, 0.0);
    const double limit = i + 1 < sortedSamples_.size()
                             ? std::max(sortedSamples_[i + 1].t - uiLagCompensationSeconds_, b)
                             : b + maxSampleHoldSeconds_;
    const double e = std::min(b + maxSampleHoldSeconds_, limit);
    if (!(b < e)) continue;
    const double overlap = std::min(e, end) - std::max(start, b);
    if (overlap <= 0 || !sortedSamples_[i].activeSpeaker) continue;
    const auto r = resolve(*sortedSamples_[i].activeSpeaker);
    if (!r.name) continue;
    const auto key = nameKey(*r.name);
    displays.emplace(key, *r.name);
    auto it = std::find_if(seconds.begin(), seconds.end(), [&](const auto& s) { return s.first == key; });
    if (it == seconds.end())
      seconds.emplace_back(key, overlap);
    else
      it->second += overlap;
  }
  if (seconds.empty()) return std::nullopt;
  std::stable_sort(seconds.begin(), seconds.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (seconds.size() == 1) {
    const double threshold = std::min(duration, std::max(0.35, 0.3 * duration));
    if (seconds.front().second >= threshold) return displays[seconds.front().first];
    return std::nullopt;
  }
  if (!(seconds[0].second > duration * minimumMajorityRatio_)) return std::nullopt;
  if (seconds[0].second - seconds[1].second < 0.001) return std::nullopt;
  return displays[seconds[0].first];
}

}  // namespace murmelvane
