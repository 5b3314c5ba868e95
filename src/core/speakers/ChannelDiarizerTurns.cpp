// Splitting transcript segments into turns: by side of the call from the classified bins, and the
// remote side by named speaker or voice cluster.
#include <algorithm>
#include <set>

#include "core/speakers/ChannelDiarizer.h"
#include "core/speakers/RemoteVoiceClusterAttributor.h"
#include "platform/Text.h"

namespace murmelvane {
namespace {

using Labels = std::vector<std::optional<std::string>>;
using Words = std::vector<TimedTranscriptWord>;

const std::u32string& attachWithoutSpace() {
  static const std::u32string set = U".,?!:;\u2026)]}\u201d\u2019'";
  return set;
}

const std::u32string& punctuationOnly() {
  static const std::u32string set = U".,?!:;\u2026\"'\u201d\u2019)]}\u00a1\u00bf\u2014\u2013-";
  return set;
}

std::string trimmed(const std::string& text) {
  return platform::Text::trim(text);
}

bool beginsWithWhitespace(const std::string& text) {
  const auto u = platform::Text::toUtf32(text);
  return !u.empty() && platform::Text::isWhitespaceOrLineBreak(u.front());
}

bool isPunctuationOnly(const std::string& text) {
  const auto u = platform::Text::toUtf32(trimmed(text));
  return !u.empty() && std::all_of(u.begin(), u.end(), [](char32_t c) {
    return punctuationOnly().find(c) != std::u32string::npos;
  });
}

bool wordsCarrySpaces(const Words& words) {
  for (std::size_t k = 1; k < words.size(); ++k) {
    if (!words[k].text.empty() && beginsWithWhitespace(words[k].text)) return true;
  }
  return false;
}

// A punctuation mark, or a piece that continues the previous word, takes that word's label.
void inheritSubwordsAndPunctuation(const Words& words, Labels& labels) {
  const bool spaces = wordsCarrySpaces(words);
  for (std::size_t k = 1; k < words.size(); ++k) {
    if (isPunctuationOnly(words[k].text) || (spaces && !beginsWithWhitespace(words[k].text)))
      labels[k] = labels[k - 1];
  }
}

double gapBefore(const Words& words, std::size_t k) {
  return k == 0 ? 0 : words[k].start - words[k - 1].end;
}
double gapAfter(const Words& words, std::size_t k) {
  return k + 1 < words.size() ? words[k + 1].start - words[k].end : 0;
}

// Between two different neighbours: the next one after a sentence end or a pause.
bool startsAfresh(const Words& words, std::size_t k) {
  return k > 0 && (ChannelDiarizer::endsSentence(words[k - 1]) || gapBefore(words, k) >= 0.15);
}

std::vector<DiarizedWordTurn> turnsOf(const std::vector<ChannelDiarizer::Run>& runs, const Words& words) {
  std::vector<DiarizedWordTurn> out;
  for (const auto& run : runs) {
    if (auto turn = ChannelDiarizer::makeTurn(run, words)) out.push_back(std::move(*turn));
  }
  return out;
}

// The edge checks of both splitters. Both read the same run list; when exactly two one-word runs
// remain, the first check's absorption stands and the second is skipped, so the pair ends under one
// label instead of trading labels.
template <typename FirstQualifies, typename LastQualifies>
void absorbEdges(const std::vector<ChannelDiarizer::Run>& runs, Labels& labels, FirstQualifies firstQualifies,
                 LastQualifies lastQualifies) {
  if (runs.size() < 2) return;
  bool absorbedFirst = false;
  const auto& first = runs.front();
  if (first.startIdx == first.endIdx && firstQualifies(first.startIdx)) {
    labels[first.startIdx] = runs[1].label;
    absorbedFirst = true;
  }
  const auto& last = runs.back();
  if (absorbedFirst && runs.size() == 2 && runs[1].startIdx == runs[1].endIdx) return;
  if (last.startIdx == last.endIdx && lastQualifies(last.startIdx))
    labels[last.startIdx] = runs[runs.size() - 2].label;
}

}  // namespace

std::vector<ChannelDiarizer::Run> ChannelDiarizer::runs(const Labels& labels) {
  std::vector<Run> out;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    if (!out.empty() && out.back().label == labels[k])
      out.back().endIdx = k;
    else
      out.push_back({labels[k], k, k});
  }
  return out;
}

bool ChannelDiarizer::endsSentence(const TimedTranscriptWord& word) {
  const auto text = trimmed(word.text);
  if (text.empty()) return false;
  for (const std::string end : {".", "?", "!", "\u2026"}) {
    if (text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0)
      return true;
  }
  return false;
}

std::string ChannelDiarizer::joinedText(const Words& words) {
  return joinedText(words, wordsCarrySpaces(words));
}

std::string ChannelDiarizer::joinedText(const Words& words, bool carrySpaces) {
  if (words.empty()) return {};
  if (carrySpaces) {
    std::string all;
    for (const auto& w : words) all += w.text;
    return trimmed(all);
  }
  std::string out;
  bool first = true;
  for (const auto& w : words) {
    const auto piece = trimmed(w.text);
    if (piece.empty()) continue;
    if (!first) {
      const auto u = platform::Text::toUtf32(piece);
      if (attachWithoutSpace().find(u.front()) == std::u32string::npos) out += ' ';
    }
    out += piece;
    first = false;
  }
  return trimmed(out);
}

bool ChannelDiarizer::isStandaloneRun(std::size_t first, std::size_t last, const Words& words) {
  if (words[last].end - words[first].start >= 0.55) return true;
  if (first > 0 && endsSentence(words[first - 1])) return true;
  const double before = std::max(gapBefore(words, first), 0.0);
  const double after = std::max(gapAfter(words, last), 0.0);
  if (before >= 0.25 || after >= 0.25) return true;
  return endsSentence(words[last]) && (before >= 0.12 || after >= 0.12);
}

std::optional<DiarizedWordTurn> ChannelDiarizer::makeTurn(const Run& run, const Words& words) {
  const Words slice(words.begin() + static_cast<std::ptrdiff_t>(run.startIdx),
                    words.begin() + static_cast<std::ptrdiff_t>(run.endIdx) + 1);
  // Whether the recogniser spaced its words is a property of the whole segment: a run of one word
  // and its continuation (" Hel", "lo") has no spaced word after its first, yet must not be spaced.
  auto text = joinedText(slice, wordsCarrySpaces(words));
  if (text.empty()) return std::nullopt;
  const double start = std::max(words[run.startIdx].start, 0.0);
  return DiarizedWordTurn{start, std::max(words[run.endIdx].end, start), std::move(text), run.label};
}

std::vector<DiarizedWordTurn> ChannelDiarizer::turns(const Words& allWords, const std::string& text,
                                                     double start, double end) const {
  const auto fallback = channelLabel(start, end, 0.25);
  const double s = std::max(start, 0.0);
  const DiarizedWordTurn single{s, std::max(end, s), trimmed(text), fallback};
  Words words;
  for (const auto& w : allWords) {
    if (!trimmed(w.text).empty()) words.push_back(w);
  }
  if (bins_.empty() || words.size() < 2) return {single};

  Labels labels;
  for (const auto& w : words) labels.push_back(channelLabel(w.start, w.end, 0.12));
  const bool hasLocal =
      std::find(labels.begin(), labels.end(), std::optional<std::string>("Local")) != labels.end();
  const bool hasRemote =
      std::find(labels.begin(), labels.end(), std::optional<std::string>("Remote")) != labels.end();
  if (!hasLocal || !hasRemote) return {single};

  auto isSide = [](const std::optional<std::string>& l) { return l == "Local" || l == "Remote"; };
  for (std::size_t k = 0; k < words.size(); ++k) {
    const bool absent = !labels[k];
    if (!absent && !(labels[k] == "Overlap" && words[k].end - words[k].start < 0.5)) continue;
    std::optional<std::string> prev, next;
    for (std::size_t j = k; j-- > 0;) {
      if (isSide(labels[j])) {
        prev = labels[j];
        break;
      }
    }
    for (std::size_t j = k + 1; j < words.size(); ++j) {
      if (isSide(labels[j])) {
        next = labels[j];
        break;
      }
    }
    if (!next) {
      if (prev) labels[k] = prev;
    } else if (!prev || prev == next) {
      labels[k] = next;
    } else if (startsAfresh(words, k)) {
      labels[k] = next;
    } else if (endsSentence(words[k]) || absent) {
      labels[k] = prev;
    }
  }
  inheritSubwordsAndPunctuation(words, labels);

  auto current = runs(labels);
  if (current.size() >= 3) {
    for (std::size_t i = 1; i + 1 < current.size(); ++i) {
      const auto& run = current[i];
      if (run.startIdx != run.endIdx || current[i - 1].label != current[i + 1].label ||
          !isSide(current[i - 1].label))
        continue;
      if (!isStandaloneRun(run.startIdx, run.endIdx, words)) labels[run.startIdx] = current[i - 1].label;
    }
  }
  current = runs(labels);
  absorbEdges(
      current, labels,
      [&](std::size_t k) {
        return words[k].end - words[k].start < 0.2 && gapAfter(words, k) < 0.1 && !endsSentence(words[k]);
      },
      [&](std::size_t k) {
        return words[k].end - words[k].start < 0.2 && gapBefore(words, k) < 0.1 &&
               !endsSentence(words[k - 1]) && !endsSentence(words[k]);
      });
  current = runs(labels);
  if (current.size() >= 2) {
    auto out = turnsOf(current, words);
    if (!out.empty()) return out;
    return {single};
  }
  auto only = single;
  if (current.front().label) only.channelLabel = current.front().label;
  return {only};
}

std::optional<std::vector<DiarizedWordTurn>> ChannelDiarizer::remoteTurns(
    const Words& allWords, const CallSpeakerNaming* attributor,
    const RemoteVoiceClusterAttributor* voiceDiarization, double start, double end) const {
  Words words;
  for (const auto& w : allWords) {
    if (!trimmed(w.text).empty()) words.push_back(w);
  }
  if (words.size() < 4 || end - start < 1.5) return std::nullopt;

  Labels labels;
  for (const auto& w : words) {
    const double to = std::max(w.end, w.start + 0.12);
    std::optional<std::string> label;
    if (attributor) label = attributor->namedSpeaker(w.start, to);
    if (!label && voiceDiarization) label = voiceDiarization->dominantLabel(w.start, to);
    labels.push_back(label);
  }
  auto distinct = [](const std::vector<Run>& rs, auto keep) {
    std::set<std::string> seen;
    for (const auto& r : rs) {
      if (r.label && keep(r)) seen.insert(*r.label);
    }
    return seen.size();
  };
  {
    std::set<std::string> seen;
    for (const auto& l : labels) {
      if (l) seen.insert(*l);
    }
    if (seen.size() < 2) return std::nullopt;
  }
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (labels[k]) continue;
    std::optional<std::string> prev, next;
    for (std::size_t j = k; j-- > 0;) {
      if (labels[j]) {
        prev = labels[j];
        break;
      }
    }
    for (std::size_t j = k + 1; j < words.size(); ++j) {
      if (labels[j]) {
        next = labels[j];
        break;
      }
    }
    if (!next)
      labels[k] = prev;
    else if (!prev || prev == next)
      labels[k] = next;
    else
      labels[k] = startsAfresh(words, k) ? next : prev;
  }
  inheritSubwordsAndPunctuation(words, labels);

  auto current = runs(labels);
  if (current.size() < 2) return std::nullopt;
  if (current.size() >= 3) {
    for (std::size_t i = 1; i + 1 < current.size(); ++i) {
      const auto& run = current[i];
      if (run.startIdx != run.endIdx || !current[i - 1].label || current[i - 1].label != current[i + 1].label)
        continue;
      const std::size_t k = run.startIdx;
      const double duration = std::max(words[k].end - words[k].start, 0.0);
      if (duration < 0.45 && std::max(gapBefore(words, k), 0.0) < 0.25 && gapAfter(words, k) < 0.25) {
        labels[k] = current[i - 1].label;
      }
    }
    current = runs(labels);
    if (current.size() < 2) return std::nullopt;
  }
  absorbEdges(
      current, labels,
      [&](std::size_t k) {
        return words[k].end - words[k].start < 0.35 && gapAfter(words, k) < 0.15 && !endsSentence(words[k]);
      },
      [&](std::size_t k) {
        return std::max(words[k].end - words[k].start, 0.0) < 0.35 && gapBefore(words, k) < 0.15 &&
               !endsSentence(words[k - 1]) && !endsSentence(words[k]);
      });
  current = runs(labels);
  if (current.size() < 2 || distinct(current, [](const Run&) { return true; }) < 2) return std::nullopt;
  const auto substantial = distinct(current, [&](const Run& r) {
    return r.endIdx > r.startIdx || words[r.endIdx].end - words[r.startIdx].start >= 0.45;
  });
  if (substantial < 2) return std::nullopt;
  auto out = turnsOf(current, words);
  if (out.size() < 2) return std::nullopt;
  return out;
}

}  // namespace murmelvane
