// The merge of the local and remote transcripts and the speaker-bleed test.
#include "core/transcription/StereoChannelMerger.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/Text.h"

namespace murmelvane {
using platform::Text;

std::string rawValue(StereoChannelSource source) {
  return source == StereoChannelSource::local ? "Local" : "Remote";
}

const std::unordered_set<std::string>& StereoChannelMerger::fillerWords() {
  static const std::unordered_set<std::string> words = {
      "si",     "no",      "ok",     "okay",  "dale", "bien", "claro", "bueno", "exacto", "perfecto",
      "genial", "gracias", "chao",   "chau",  "hola", "tal",  "cual",  "total", "obvio",  "obviamente",
      "seguro", "cierto",  "verdad", "esta",  "eso",  "aqui", "aca",   "ahi",   "pero",   "como",
      "que",    "por",     "para",   "yes",   "yeah", "yep",  "nope",  "sure",  "right",  "good",
      "great",  "thanks",  "bye",    "hello", "hey",  "cool", "nice"};
  return words;
}

std::vector<std::string> StereoChannelMerger::comparisonTokens(std::string_view text) {
  const std::u32string folded = Text::toUtf32(Text::lowercased(Text::fold(text)));
  std::vector<std::string> tokens;
  std::u32string current;
  for (const char32_t c : folded) {
    if (Text::isAlphanumeric(c)) {
      current += c;
    } else if (!current.empty()) {
      tokens.push_back(Text::fromUtf32(current));
      current.clear();
    }
  }
  if (!current.empty()) tokens.push_back(Text::fromUtf32(current));
  return tokens;
}

namespace {

bool isDistinctive(const std::string& token) {
  return Text::graphemeCount(token) >= 4 && !StereoChannelMerger::fillerWords().contains(token);
}

}  // namespace

bool StereoChannelMerger::isResidualBleed(const Entry& local, const std::vector<std::string>& tokens,
                                          const std::vector<RemoteCandidate>& remoteCandidates) {
  if (tokens.empty()) return false;
  const std::size_t n = tokens.size();
  const std::set<std::string> distinct(tokens.begin(), tokens.end());
  const bool shortAndDistinctive =
      n <= 2 && (isDistinctive(tokens[0]) || (n == 2 && isDistinctive(tokens[1])));
  for (const auto& candidate : remoteCandidates) {
    const Entry& remote = *candidate.entry;
    const auto& remoteTokens = candidate.tokens;
    if (remoteTokens.size() < 2) continue;
    const double gap = std::max(local.start - remote.end, remote.start - local.end);
    if (gap > 0.6) continue;

    if (remoteTokens.size() >= 4 && shortAndDistinctive && !remote.words.empty()) {
      std::set<std::string> nearby;
      for (const auto& word : remote.words) {
        if (word.start <= local.end + 0.3 && word.end >= local.start - 0.3) {
          for (auto& token : comparisonTokens(word.text)) nearby.insert(std::move(token));
        }
      }
      if (std::all_of(distinct.begin(), distinct.end(),
                      [&](const std::string& t) { return nearby.contains(t); })) {
        return true;
      }
    }

    if (n >= 2) {
      const double localMid = (local.start + local.end) / 2;
      const double remoteMid = (remote.start + remote.end) / 2;
      const double span = std::max({local.end - local.start, remote.end - remote.start, 1.5}) + 0.8;
      if (std::abs(localMid - remoteMid) > span) continue;
      const std::set<std::string> remoteDistinct(remoteTokens.begin(), remoteTokens.end());
      std::size_t shared = 0;
      for (const auto& token : distinct) shared += remoteDistinct.contains(token) ? 1 : 0;
      if (shared < 2) continue;
      const std::size_t unionSize = distinct.size() + remoteDistinct.size() - shared;
      if (static_cast<double>(shared) / static_cast<double>(std::max<std::size_t>(unionSize, 1)) >= 0.65)
        return true;
      if (distinct.size() >= 3 && static_cast<double>(shared) / static_cast<double>(distinct.size()) >= 0.8) {
        return true;
      }
    }
  }
  return false;
}

std::vector<StereoChannelMerger::Entry> StereoChannelMerger::merge(const std::vector<Entry>& local,
                                                                   const std::vector<Entry>& remote) {
  std::vector<RemoteCandidate> candidates;
  candidates.reserve(remote.size());
  for (const auto& entry : remote) candidates.push_back({&entry, comparisonTokens(entry.text)});

  std::vector<Entry> merged = remote;
  for (const auto& entry : local) {
    if (!isResidualBleed(entry, comparisonTokens(entry.text), candidates)) merged.push_back(entry);
  }
  std::stable_sort(merged.begin(), merged.end(), [](const Entry& a, const Entry& b) {
    if (std::abs(a.start - b.start) > 0.001) return a.start < b.start;
    if (std::abs(a.end - b.end) > 0.001) return a.end < b.end;
    return a.source == StereoChannelSource::remote && b.source == StereoChannelSource::local;
  });
  return merged;
}

}  // namespace murmelvane
