// Audio conditioning, segment filtering and session glossary terms for Whisper transcription.
#include "core/transcription/WhisperAudioHygiene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_set>

#include "core/transcription/WhisperGlossaryPrompt.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Text;

namespace {

// Every frame analysis of Whisper input uses 100 ms frames.
long long nominalFrameLength(int sampleRate) {
  return static_cast<long long>(static_cast<double>(sampleRate) * 0.1);
}

}  // namespace

// MARK: - Preprocessor

std::vector<float> WhisperAudioPreprocessor::prepareForTranscription(std::span<const float> samples,
                                                                     int sampleRate) {
  if (sampleRate <= 0 || samples.empty()) return {samples.begin(), samples.end()};
  const std::vector<float> filtered = highPassFilter(samples, sampleRate, defaultHighPassCutoffHz);
  return normalizeSpeechGain(filtered, sampleRate, defaultTargetActiveRMS, defaultMaxGain,
                             defaultMinActiveRMS);
}

std::vector<float> WhisperAudioPreprocessor::highPassFilter(std::span<const float> samples, int sampleRate,
                                                            float cutoffHz) {
  if (sampleRate <= 0 || !(cutoffHz > 0.0f) || samples.size() < 2) return {samples.begin(), samples.end()};
  const float dt = 1.0f / static_cast<float>(sampleRate);
  const float rc = 1.0f / (cutoffHz * 6.283185f);
  const float alpha = rc / (rc + dt);
  std::vector<float> output(samples.size());
  // Starting from 0 rather than x[0] keeps a DC offset from leaking into the first samples.
  output[0] = 0.0f;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    output[i] = alpha * ((output[i - 1] + samples[i]) - samples[i - 1]);
  }
  return output;
}

std::vector<float> WhisperAudioPreprocessor::normalizeSpeechGain(std::span<const float> samples,
                                                                 int sampleRate, float targetActiveRMS,
                                                                 float maxGain, float minActiveRMS) {
  const std::vector<float> unchanged(samples.begin(), samples.end());
  if (sampleRate <= 0 || samples.empty() || !(targetActiveRMS > 0.0f) || !(maxGain > 1.0f)) return unchanged;
  const long long frameLength = std::max<long long>(nominalFrameLength(sampleRate), 1);
  const std::vector<float> rms = WhisperGlossaryAudioGate::frameRMS(samples, static_cast<int>(frameLength));
  if (rms.empty()) return unchanged;

  // Below 0.004 a frame is room noise; counting it would make the boost chase the noise floor.
  const float threshold = minActiveRMS > 0.004f ? minActiveRMS : 0.004f;
  std::vector<float> active;
  std::copy_if(rms.begin(), rms.end(), std::back_inserter(active), [&](float v) { return v >= threshold; });
  if (active.size() < 2) return unchanged;
  std::sort(active.begin(), active.end());
  const std::size_t n = active.size();
  const auto index = std::min(static_cast<std::size_t>(static_cast<double>(n - 1) * 0.9), n - 1);
  const float reference = active[index];

  const float gain = std::min(targetActiveRMS / reference, maxGain);
  if (!(gain > 1.15f)) return unchanged;

  const float belowOne = std::nextafter(1.0f, 0.0f);
  std::vector<float> output(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float y = gain * samples[i];
    const float magnitude = std::fabs(y);
    if (magnitude > 0.9f) {
      // In single precision the knee formula rounds to exactly 1 for large overshoots; keep it below,
      // so that a later conversion to 16-bit PCM cannot wrap.
      const float clipped = std::min(0.9f + 0.1f * std::tanh((magnitude - 0.9f) / 0.1f), belowOne);
      output[i] = y >= 0.0f ? clipped : -clipped;
    } else {
      output[i] = y;
    }
  }
  return output;
}

// MARK: - Segment filter

namespace {

// The form the phrase tables are written in: folded, every scalar other than a letter, mark, digit
// or "." made a space, pieces trimmed of "." and joined with single spaces.
std::string normalizedKey(std::string_view text) {
  std::u32string scalars = Text::toUtf32(Text::fold(text));
  for (char32_t& c : scalars) {
    if (c != U'.' && !Text::isAlphanumeric(c)) c = U' ';
  }
  std::vector<std::string> pieces;
  for (const auto& piece : Text::split(Text::fromUtf32(scalars), " ")) {
    const auto first = piece.find_first_not_of('.');
    if (first == std::string::npos) continue;
    const auto last = piece.find_last_not_of('.');
    pieces.push_back(piece.substr(first, last - first + 1));
  }
  return Text::join(pieces, " ");
}

// Fixed values of the credit rows, in key form: the subtitling community's domain that Whisper
// reproduces over silence, and a channel name standing for the broadcaster credits.
#define MURMELVANE_SUBTITLE_DOMAIN "amara.org"
#define MURMELVANE_SUBTITLE_DOMAIN_SPACED "amara org"

constexpr std::array<std::string_view, 49> exactHallucinationPhrases = {
    // Spanish
    "gracias por ver",
    "gracias por ver el video",
    "gracias por ver este video",
    "muchas gracias por ver",
    "muchas gracias por ver el video",
    "muchas gracias por ver este video",
    "gracias por vernos",
    "nos vemos en el proximo video",
    "hasta el proximo video",
    "suscribete",
    "suscribete al canal",
    "no olvides suscribirte",
    "dale like y suscribete",
    // Credit lines of a volunteer subtitling community
    MURMELVANE_SUBTITLE_DOMAIN,
    "subtitulos realizados por la comunidad de " MURMELVANE_SUBTITLE_DOMAIN,
    "subtitulos realizados por la comunidad de " MURMELVANE_SUBTITLE_DOMAIN_SPACED,
    "subtitulos por la comunidad de " MURMELVANE_SUBTITLE_DOMAIN,
    "subtitulos por la comunidad de " MURMELVANE_SUBTITLE_DOMAIN_SPACED,
    "subtitulos hechos por la comunidad de " MURMELVANE_SUBTITLE_DOMAIN,
    "subtitulos creados por la comunidad de " MURMELVANE_SUBTITLE_DOMAIN,
    "subtitles by the " MURMELVANE_SUBTITLE_DOMAIN " community",
    "subtitles by the " MURMELVANE_SUBTITLE_DOMAIN_SPACED " community",
    "legendas pela comunidade " MURMELVANE_SUBTITLE_DOMAIN,
    "legendas pela comunidade " MURMELVANE_SUBTITLE_DOMAIN_SPACED,
    "sous titres realises pour la communaute d " MURMELVANE_SUBTITLE_DOMAIN,
    "sous titres realises para la communaute d " MURMELVANE_SUBTITLE_DOMAIN,
    "sous titres realises par la communaute d " MURMELVANE_SUBTITLE_DOMAIN,
    // English
    "thank you for watching",
    "thanks for watching",
    "thank you so much for watching",
    "see you next time",
    "i ll see you next time",
    "and i ll see you next time",
    "see you in the next video",
    "please subscribe",
    "subscribe to my channel",
    "subscribe to our channel",
    "like and subscribe",
    "dont forget to subscribe",
    // Portuguese
    "inscreva",
    "inscreva se",
    "inscreva se no canal",
    "obrigado por assistir",
    "muito obrigado por assistir",
    // French
    "merci d avoir regarde",
    "merci d avoir regarde cette video",
    // Broadcaster and channel credits
    "mbc 뉴스",
    "subtitulamos",
    // Japanese
    "ご視聴ありがとうございました",
};

#undef MURMELVANE_SUBTITLE_DOMAIN
#undef MURMELVANE_SUBTITLE_DOMAIN_SPACED

// Tested in this order; the trailing space demands at least one more word after the prefix.
constexpr std::array<std::string_view, 7> hallucinationPrefixes = {
    "subtitulos realizados por ", "subtitulos hechos por ", "subtitulos creados por ",
    "subtitulado por ",           "subtitles by ",          "sous titres realises ",
    "sous titres par ",
};

constexpr std::array<std::string_view, 6> englishSignOffs = {
    "thank you", "thank you all", "thank you very much", "thank you so much", "thanks", "thanks everyone",
};

// Every row filled: a missing initializer would leave an empty entry and a short table.
template <std::size_t N>
constexpr bool allFilled(const std::array<std::string_view, N>& table) {
  for (const auto entry : table) {
    if (entry.empty()) return false;
  }
  return true;
}
static_assert(allFilled(exactHallucinationPhrases) && allFilled(hallucinationPrefixes) &&
              allFilled(englishSignOffs));

// The tables are matched against keys of the same function that makes the keys of segments, so
// that scripts whose folding touches more than Latin accents (the Japanese voicing marks, Hangul
// syllables) still match. Function-local statics: built once, safely, on first use by any thread.
template <std::size_t N>
std::unordered_set<std::string> keySet(const std::array<std::string_view, N>& table) {
  std::unordered_set<std::string> keys;
  for (const auto entry : table) keys.insert(normalizedKey(entry));
  return keys;
}

const std::unordered_set<std::string>& exactHallucinationKeys() {
  static const auto keys = keySet(exactHallucinationPhrases);
  return keys;
}

const std::unordered_set<std::string>& englishSignOffKeys() {
  static const auto keys = keySet(englishSignOffs);
  return keys;
}

std::string utf8(char32_t c) {
  return Text::fromUtf32(std::u32string_view(&c, 1));
}

}  // namespace

bool WhisperSegmentFilter::hasAudibleSpeech(std::span<const float> samples, int sampleRate) {
  if (sampleRate <= 0 || samples.empty()) return false;
  float peak = 0.0f;
  for (const float x : samples) peak = std::max(peak, std::fabs(x));
  if (!(peak >= minimumAudiblePeak)) return false;
  // A clip shorter than one frame is measured as a single frame of its own length.
  const long long frameLength =
      std::clamp<long long>(nominalFrameLength(sampleRate), 1, static_cast<long long>(samples.size()));
  const std::vector<float> rms = WhisperGlossaryAudioGate::frameRMS(samples, static_cast<int>(frameLength));
  const float loudest = rms.empty() ? 0.0f : *std::max_element(rms.begin(), rms.end());
  return loudest >= minimumAudibleFrameRMS;
}

bool WhisperSegmentFilter::isStandaloneHallucination(std::string_view text) {
  const std::string key = normalizedKey(text);
  if (key.empty()) return true;
  if (exactHallucinationKeys().contains(key)) return true;
  return std::any_of(hallucinationPrefixes.begin(), hallucinationPrefixes.end(),
                     [&](std::string_view prefix) { return key.starts_with(prefix); });
}

bool WhisperSegmentFilter::isRepetitiveSpam(std::string_view text) {
  std::vector<std::u32string> words;
  std::u32string current;
  for (const char32_t c : Text::toUtf32(Text::fold(text))) {
    if (Text::isAlphanumeric(c)) {
      current.push_back(c);
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) words.push_back(std::move(current));

  if (words.size() >= 8) {
    const std::set<std::u32string> distinct(words.begin(), words.end());
    if (static_cast<double>(distinct.size()) / static_cast<double>(words.size()) < 0.2) return true;
  }
  if (words.size() >= 6) {
    std::size_t run = 1;
    for (std::size_t i = 1; i < words.size(); ++i) {
      run = words[i] == words[i - 1] ? run + 1 : 1;
      if (run >= 6) return true;
    }
  }

  // "aaaaaaaa", "A-a-a-a-a-a-a-a": one letter over and over, in any case and with any punctuation.
  std::size_t count = 0;
  std::string first;
  for (const char32_t c : Text::toUtf32(text)) {
    if (!Text::isAlphanumeric(c)) continue;
    const std::string lowered = Text::lowercased(utf8(c));
    if (count == 0) {
      first = lowered;
    } else if (lowered != first) {
      return false;
    }
    ++count;
  }
  return count >= 8;
}

bool WhisperSegmentFilter::shouldKeepSegment(std::string_view text, float compressionRatio, float avgLogprob,
                                             float temperature, float noSpeechProb,
                                             const std::optional<std::string>& requestedLanguage) {
  const std::string trimmed = Text::trim(text);
  if (trimmed.empty()) return false;
  if (std::isfinite(compressionRatio) && compressionRatio > 2.4f) return false;
  if (std::isfinite(temperature) && std::isfinite(avgLogprob) && temperature >= 0.8f && avgLogprob < -1.0f) {
    return false;
  }
  if (std::isfinite(noSpeechProb) && std::isfinite(avgLogprob) && noSpeechProb > 0.85f &&
      avgLogprob < -0.8f) {
    return false;
  }
  if (isStandaloneHallucination(trimmed)) return false;

  // An English thank-you closing a session held in another language is usually invented; it is
  // dropped only when the decoder itself was unsure.
  if (requestedLanguage) {
    const std::string language = Text::lowercased(Text::trim(*requestedLanguage));
    if (!language.empty() && language != "auto" && !language.starts_with("en") &&
        englishSignOffKeys().contains(normalizedKey(trimmed)) &&
        (avgLogprob < -0.45f || noSpeechProb > 0.35f || temperature > 0.0f)) {
      return false;
    }
  }

  return !isRepetitiveSpam(trimmed);
}

// MARK: - Session glossary

namespace {

const std::unordered_set<std::string>& placeholderNames() {
  static const std::unordered_set<std::string> names = {
      "local", "remote", "overlap", "you", "yo", "tu", "tú", "unknown", "speaker", "guest", "host",
  };
  return names;
}

const std::unordered_set<std::string>& genericTitleWords() {
  static const std::unordered_set<std::string> words = {
      // Meeting kinds and cadences
      "meeting",
      "call",
      "sync",
      "weekly",
      "daily",
      "monthly",
      "biweekly",
      "quarterly",
      "standup",
      "stand",
      "review",
      "check",
      "checkin",
      "catchup",
      "intro",
      "demo",
      "kickoff",
      "planning",
      "retro",
      "retrospective",
      "sprint",
      "update",
      "status",
      "follow",
      "followup",
      "session",
      "chat",
      "discussion",
      "alignment",
      "touchpoint",
      "interview",
      "onboarding",
      "workshop",
      "training",
      "office",
      "hours",
      "all",
      "hands",
      "team",
      "product",
      "engineering",
      "sales",
      "marketing",
      "design",
      "ops",
      "support",
      "reunion",
      "llamada",
      "seguimiento",
      "semanal",
      "diaria",
      "mensual",
      "equipo",
      "revision",
      "planificacion",
      "avance",
      "charla",
      "presentacion",
      "entrevista",
      // Function words
      "con",
      "para",
      "del",
      "las",
      "los",
      "una",
      "uno",
      "and",
      "the",
      "for",
      "with",
      // Weekdays
      "monday",
      "tuesday",
      "wednesday",
      "thursday",
      "friday",
      "lunes",
      "martes",
      "miercoles",
      "jueves",
      "viernes",
      // Month abbreviations
      "jan",
      "feb",
      "mar",
      "apr",
      "may",
      "jun",
      "jul",
      "aug",
      "sep",
      "oct",
      "nov",
      "dec",
      "ene",
      "abr",
      "ago",
      "dic",
      // Quarters
      "q1",
      "q2",
      "q3",
      "q4",
  };
  return words;
}

// Line breaks become spaces, then the ends are trimmed.
std::string flattened(std::string_view text) {
  return Text::trim(Text::replaceAll(Text::replaceAll(text, "\n", " "), "\r", " "));
}

struct TermList {
  std::vector<std::string> terms;
  std::unordered_set<std::string> keys;

  void add(std::string_view candidate) {
    std::string term = flattened(candidate);
    if (Text::graphemeCount(term) < 2) return;
    if (keys.insert(Text::fold(term)).second) terms.push_back(std::move(term));
  }
};

bool isTitleSeparator(char32_t c) {
  static constexpr std::u32string_view separators = U" /|:,-\u2013\u2014()[]{}\u2022+";
  return separators.find(c) != std::u32string_view::npos;
}

bool isTitleTrimmed(char32_t c) {
  return Text::isPunctuation(c) || Text::isWhitespaceOrLineBreak(c);
}

// The name in a participant string ("Name <address>", a name or an address), unless it is a
// placeholder such as "Remote 2" or a bare address.
std::optional<std::string> participantDisplayName(std::string_view participant) {
  const std::string flat = flattened(participant);
  if (flat.empty()) return std::nullopt;
  std::string candidate;
  if (Text::contains(flat, "<") && Text::contains(flat, ">")) {
    candidate = Text::trim(std::string_view(flat).substr(0, flat.find('<')));
  } else if (Text::contains(flat, "@")) {
    return std::nullopt;  // a bare address is not a name
  } else {
    candidate = flat;
  }
  if (Text::graphemeCount(candidate) < 3) return std::nullopt;
  const std::string lowered = Text::lowercased(candidate);
  if (placeholderNames().contains(lowered) || lowered.starts_with("remote ")) return std::nullopt;
  return candidate;
}

// The words of a title worth priming the decoder with: capitalised, not generic.
std::vector<std::string> titleTerms(std::string_view meetingTitle) {
  const std::string flat = flattened(meetingTitle);
  std::vector<std::string> result;
  if (flat.empty()) return result;

  std::vector<std::u32string> pieces(1);
  for (const char32_t c : Text::toUtf32(flat)) {
    if (isTitleSeparator(c)) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(c);
    }
  }
  for (std::u32string& piece : pieces) {
    std::size_t begin = 0, end = piece.size();
    while (begin < end && isTitleTrimmed(piece[begin])) ++begin;
    while (end > begin && isTitleTrimmed(piece[end - 1])) --end;
    const std::u32string_view word = std::u32string_view(piece).substr(begin, end - begin);
    const std::string text = Text::fromUtf32(word);
    if (Text::graphemeCount(text) < 3) continue;
    if (std::all_of(word.begin(), word.end(), Text::isNumeric)) continue;
    // Capitalised somewhere: a name or product (Acme, iOS), not an ordinary word.
    if (std::none_of(word.begin(), word.end(), Text::isUppercase)) continue;
    if (genericTitleWords().contains(Text::fold(text))) continue;
    result.push_back(text);
  }
  return result;
}

}  // namespace

std::vector<std::string> WhisperSessionGlossary::mergedTerms(
    const std::vector<std::string>& staticTerms, const std::vector<std::string>& sessionParticipants,
    const std::optional<std::string>& meetingTitle) {
  TermList list;
  for (const auto& term : staticTerms) list.add(term);
  for (const auto& participant : sessionParticipants) {
    if (auto name = participantDisplayName(participant)) list.add(*name);
  }
  if (meetingTitle) {
    for (const auto& term : titleTerms(*meetingTitle)) list.add(term);
  }
  return std::move(list.terms);
}

}  // namespace murmelvane
