// Generates the tiny ggml Whisper test model.
#include "support/TinyWhisperModel.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace murmelvane::testing {
namespace fs = std::filesystem;

namespace {

using Shape = TinyWhisperModelShape;

constexpr std::uint32_t ggmlMagic = 0x67676d6c;
constexpr std::int32_t typeF32 = 0;
constexpr std::int32_t typeF16 = 1;
constexpr std::int32_t ftypeMostlyF16 = 1;
constexpr int fftBins = 201;  // 1 + 400 / 2

std::uint16_t toHalf(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint32_t sign = (bits >> 16) & 0x8000u;
  const int exponent = static_cast<int>((bits >> 23) & 0xFFu) - 127 + 15;
  std::uint32_t mantissa = bits & 0x7FFFFFu;
  if (exponent <= 0) {
    if (exponent < -10) return static_cast<std::uint16_t>(sign);
    mantissa |= 0x800000u;
    const int shift = 14 - exponent;
    std::uint32_t half = mantissa >> shift;
    if ((mantissa >> (shift - 1)) & 1u) ++half;
    return static_cast<std::uint16_t>(sign | half);
  }
  if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7C00u);
  std::uint32_t half = sign | (static_cast<std::uint32_t>(exponent) << 10) | (mantissa >> 13);
  if (mantissa & 0x1000u) ++half;
  return static_cast<std::uint16_t>(half);
}

// Appends to a buffer, or only counts when it has none (the size check of the shared fixture).
class Sink {
 public:
  explicit Sink(std::string* out) : out_(out) {}
  std::uint64_t size() const { return size_; }
  bool counting() const { return out_ == nullptr; }

  void bytes(const void* data, std::size_t count) {
    size_ += count;
    if (out_) out_->append(static_cast<const char*>(data), count);
  }
  void i32(std::int32_t value) { bytes(&value, sizeof value); }
  void u32(std::uint32_t value) { bytes(&value, sizeof value); }
  void f32(float value) { bytes(&value, sizeof value); }
  void f16(float value) {
    const std::uint16_t half = toHalf(value);
    bytes(&half, sizeof half);
  }
  void skip(std::uint64_t count) { size_ += count; }

 private:
  std::string* out_;
  std::uint64_t size_ = 0;
};

// The first 256 tokens are single bytes, in the order of the byte-level encoding: printable bytes first.
std::vector<std::string> byteTokens() {
  std::vector<int> order;
  std::set<int> taken;
  auto addRange = [&](int from, int to) {
    for (int b = from; b <= to; ++b) {
      order.push_back(b);
      taken.insert(b);
    }
  };
  addRange('!', '~');
  addRange(0xA1, 0xAC);
  addRange(0xAE, 0xFF);
  for (int b = 0; b < 256; ++b) {
    if (!taken.contains(b)) order.push_back(b);
  }
  std::vector<std::string> tokens;
  for (int b : order) tokens.emplace_back(1, static_cast<char>(b));
  return tokens;
}

const char* const commonWords[] = {
    "the",     "be",      "to",        "of",        "and",      "a",         "in",        "that",
    "have",    "I",       "it",        "for",       "not",      "on",        "with",      "he",
    "as",      "you",     "do",        "at",        "this",     "but",       "his",       "by",
    "from",    "they",    "we",        "say",       "her",      "she",       "or",        "an",
    "will",    "my",      "one",       "all",       "would",    "there",     "their",     "what",
    "so",      "up",      "out",       "if",        "about",    "who",       "get",       "which",
    "go",      "me",      "when",      "make",      "can",      "like",      "time",      "no",
    "just",    "him",     "know",      "take",      "people",   "into",      "year",      "your",
    "good",    "some",    "could",     "them",      "see",      "other",     "than",      "then",
    "now",     "look",    "only",      "come",      "its",      "over",      "think",     "also",
    "back",    "after",   "use",       "two",       "how",      "our",       "work",      "first",
    "well",    "way",     "even",      "new",       "want",     "because",   "any",       "these",
    "give",    "day",     "most",      "us",        "is",       "are",       "was",       "were",
    "been",    "has",     "had",       "did",       "does",     "said",      "yes",       "okay",
    "right",   "meeting", "meetings",  "agenda",    "team",     "project",   "plan",      "budget",
    "call",    "notes",   "summary",   "next",      "week",     "today",     "tomorrow",  "yesterday",
    "Monday",  "Tuesday", "Wednesday", "Thursday",  "Friday",   "question",  "questions", "answer",
    "update",  "review",  "release",   "deadline",  "schedule", "customer",  "product",   "design",
    "meet",    "talk",    "discuss",   "decide",    "decision", "action",    "item",      "items",
    "follow",  "thanks",  "thank",     "hello",     "hi",       "bye",       "everyone",  "everybody",
    "let",     "let's",   "we're",     "I'm",       "it's",     "don't",     "can't",     "that's",
    "there's", "should",  "need",      "needs",     "more",     "less",      "very",      "really",
    "maybe",   "sure",    "point",     "points",    "number",   "numbers",   "report",    "data",
    "issue",   "issues",  "problem",   "idea",      "ideas",    "start",     "end",       "minutes",
    "hour",    "hours",   "morning",   "afternoon", "later",    "before",    "again",     "still",
    "here",    "where",   "why",       "many",      "much",     "every",     "each",      "both",
    "few",     "same",    "different", "important", "great",    "little",    "long",      "big",
    "small",   "high",    "low",       "last",      "part",     "place",     "case",      "company",
    "group",   "world",   "life",      "hand",      "system",   "program",   "money",     "story",
    "fact",    "month",   "lot",       "right",     "study",    "book",      "word",      "business",
    "side",    "kind",    "head",      "house",     "service",  "friend",    "power",     "game",
    "line",    "member",  "law",       "car",       "city",     "community", "name",      "president",
    "office",  "door",    "health",    "person",    "art",      "war",       "history",   "party",
    "result",  "change",  "reason",    "research",  "girl",     "guy",       "moment",    "air",
    "teacher", "force",   "education", "one",       "zero",     "three",     "four",      "five",
    "six",     "seven",   "eight",     "nine",      "ten",      "hundred",   "thousand",  "percent",
};

const char* const pieces[] = {
    ".",    ",",    "?",  "!",   ":",  ";",   "...", "'s", "'t",  "'re", "'ve",  "'m",    "'ll",
    "'d",   " -",   " '", " \"", "\"", "ing", "ed",  "er", "ers", "ly",  "tion", "tions", "ment",
    "ness", "able", "s",  "es",  "un", "re",  "pre", " ♪", " ♫",  "♪",   "♫",    "♩",     "♬",
    " [",   " ]",   "【", "】",  " (", " )",  " 0",  " 1", " 2",  " 3",  " 4",   " 5",    " 6",
    " 7",   " 8",   " 9", "00",  "10", "20",  "30",  "50", "100", "  ",  "   ",
};

std::vector<std::string> vocabulary() {
  std::vector<std::string> tokens = byteTokens();
  std::set<std::string> seen(tokens.begin(), tokens.end());
  auto add = [&](const std::string& token) {
    if (static_cast<int>(tokens.size()) < Shape::textVocabularySize && seen.insert(token).second) {
      tokens.push_back(token);
    }
  };
  for (const char* word : commonWords) {
    std::string text(word);
    add(" " + text);
    add(text);
    std::string capital = text;
    capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
    add(" " + capital);
    add(capital);
  }
  for (const char* piece : pieces) add(piece);
  // Two- and three-letter pieces, so that any English word encodes into a few tokens as with the real one.
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      const std::string two{a, b};
      add(two);
      add(" " + two);
    }
  }
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      for (char c = 'a'; c <= 'z'; ++c) {
        const std::string three{a, b, c};
        add(three);
        add(" " + three);
      }
    }
  }
  // Filler that no text contains (it starts with DEL), up to the size of the real text vocabulary.
  for (int n = 0; static_cast<int>(tokens.size()) < Shape::textVocabularySize; ++n)
    add("\x7F" + std::to_string(n));
  return tokens;
}

// Triangular filters on the mel scale over the 201 bins of a 400-point FFT at 16 kHz.
std::vector<float> melFilters() {
  auto toMel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
  auto toHz = [](double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); };
  std::vector<double> edges(Shape::mels + 2);
  for (int i = 0; i < Shape::mels + 2; ++i) edges[i] = toHz(toMel(8000.0) * i / (Shape::mels + 1));
  std::vector<float> filters(std::size_t(Shape::mels) * fftBins, 0.0f);
  for (int m = 0; m < Shape::mels; ++m) {
    const double left = edges[m], centre = edges[m + 1], right = edges[m + 2];
    for (int k = 0; k < fftBins; ++k) {
      const double hz = k * 16000.0 / 400.0;
      const double rise = (hz - left) / (centre - left);
      const double fall = (right - hz) / (right - centre);
      const double weight = std::max(0.0, std::min(rise, fall)) * 2.0 / (right - left);
      filters[std::size_t(m) * fftBins + std::size_t(k)] = static_cast<float>(weight);
    }
  }
  return filters;
}

class TensorWriter {
 public:
  explicit TensorWriter(Sink& sink) : sink_(sink), random_(20240917u) {}

  // Values uniform in [-scale, scale] around `centre` (scale 0 gives the constant).
  void tensor(const std::string& name, std::int32_t type, std::vector<std::int32_t> extents, float scale,
              float centre = 0.0f) {
    sink_.i32(static_cast<std::int32_t>(extents.size()));
    sink_.i32(static_cast<std::int32_t>(name.size()));
    sink_.i32(type);
    std::uint64_t elements = 1;
    for (std::int32_t extent : extents) {
      sink_.i32(extent);
      elements *= std::uint64_t(extent);
    }
    sink_.bytes(name.data(), name.size());
    if (sink_.counting()) {
      sink_.skip(elements * (type == typeF16 ? 2 : 4));
      return;
    }
    for (std::uint64_t i = 0; i < elements; ++i) {
      // Uniform from the raw generator output: the same bytes with every standard library.
      const float unit = static_cast<float>(static_cast<double>(random_()) / 4294967295.0 * 2.0 - 1.0);
      const float value = centre + scale * unit;
      if (type == typeF16) {
        sink_.f16(value);
      } else {
        sink_.f32(value);
      }
    }
  }

 private:
  Sink& sink_;
  std::mt19937 random_;
};

void writeBlock(TensorWriter& w, const std::string& prefix, bool cross) {
  const int s = Shape::state;
  auto attention = [&](const std::string& a) {
    w.tensor(prefix + a + "_ln.weight", typeF32, {s}, 0.05f, 1.0f);
    w.tensor(prefix + a + "_ln.bias", typeF32, {s}, 0.01f);
    w.tensor(prefix + a + ".query.weight", typeF16, {s, s}, 0.1f);
    w.tensor(prefix + a + ".query.bias", typeF32, {s}, 0.01f);
    w.tensor(prefix + a + ".key.weight", typeF16, {s, s}, 0.1f);
    w.tensor(prefix + a + ".value.weight", typeF16, {s, s}, 0.1f);
    w.tensor(prefix + a + ".value.bias", typeF32, {s}, 0.01f);
    w.tensor(prefix + a + ".out.weight", typeF16, {s, s}, 0.1f);
    w.tensor(prefix + a + ".out.bias", typeF32, {s}, 0.01f);
  };
  attention("attn");
  if (cross) attention("cross_attn");
  w.tensor(prefix + "mlp_ln.weight", typeF32, {s}, 0.05f, 1.0f);
  w.tensor(prefix + "mlp_ln.bias", typeF32, {s}, 0.01f);
  w.tensor(prefix + "mlp.0.weight", typeF16, {s, 4 * s}, 0.1f);
  w.tensor(prefix + "mlp.0.bias", typeF32, {4 * s}, 0.01f);
  w.tensor(prefix + "mlp.2.weight", typeF16, {4 * s, s}, 0.05f);
  w.tensor(prefix + "mlp.2.bias", typeF32, {s}, 0.01f);
}

void generate(Sink& sink) {
  const int s = Shape::state;
  sink.u32(ggmlMagic);
  for (std::int32_t value :
       {Shape::vocabularySize, Shape::audioContext, s, Shape::heads, Shape::audioLayers, Shape::textContext,
        s, Shape::heads, Shape::textLayers, Shape::mels, ftypeMostlyF16}) {
    sink.i32(value);
  }

  sink.i32(Shape::mels);
  sink.i32(fftBins);
  if (sink.counting()) {
    sink.skip(std::uint64_t(Shape::mels) * fftBins * sizeof(float));
  } else {
    for (float weight : melFilters()) sink.f32(weight);
  }

  static const std::vector<std::string> tokens = vocabulary();
  sink.i32(static_cast<std::int32_t>(tokens.size()));
  for (const std::string& token : tokens) {
    sink.u32(static_cast<std::uint32_t>(token.size()));
    sink.bytes(token.data(), token.size());
  }

  TensorWriter w(sink);
  w.tensor("encoder.positional_embedding", typeF32, {s, Shape::audioContext}, 0.1f);
  w.tensor("encoder.conv1.weight", typeF16, {3, Shape::mels, s}, 0.1f);
  w.tensor("encoder.conv1.bias", typeF32, {1, s}, 0.01f);
  w.tensor("encoder.conv2.weight", typeF16, {3, s, s}, 0.1f);
  w.tensor("encoder.conv2.bias", typeF32, {1, s}, 0.01f);
  for (int i = 0; i < Shape::audioLayers; ++i)
    writeBlock(w, "encoder.blocks." + std::to_string(i) + ".", false);
  w.tensor("encoder.ln_post.weight", typeF32, {s}, 0.05f, 1.0f);
  w.tensor("encoder.ln_post.bias", typeF32, {s}, 0.01f);

  w.tensor("decoder.positional_embedding", typeF32, {s, Shape::textContext}, 0.1f);
  w.tensor("decoder.token_embedding.weight", typeF16, {s, Shape::vocabularySize}, 0.2f);
  for (int i = 0; i < Shape::textLayers; ++i)
    writeBlock(w, "decoder.blocks." + std::to_string(i) + ".", true);
  w.tensor("decoder.ln.weight", typeF32, {s}, 0.05f, 1.0f);
  w.tensor("decoder.ln.bias", typeF32, {s}, 0.01f);
}

void writeAtomically(const fs::path& path, const std::string& contents) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string pattern = (folder / ".murmelvane-model-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file in " + folder.string());
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n <= 0) {
      ::close(fd);
      ::unlink(pattern.c_str());
      throw std::runtime_error("cannot write " + pattern);
    }
    written += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced || ::rename(pattern.c_str(), path.c_str()) != 0) {
    ::unlink(pattern.c_str());
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace

std::uint64_t tinyWhisperModelSize() {
  static const std::uint64_t size = [] {
    Sink sink(nullptr);
    generate(sink);
    return sink.size();
  }();
  return size;
}

void writeTinyWhisperModel(const fs::path& path) {
  std::string contents;
  contents.reserve(tinyWhisperModelSize());
  Sink sink(&contents);
  generate(sink);
  writeAtomically(path, contents);
}

fs::path tinyWhisperModelPath() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const fs::path path = fs::path(MURMELVANE_BINARY_DIR) / "fixtures" / "ggml-tiny-fixture.bin";
  std::error_code error;
  if (fs::file_size(path, error) == tinyWhisperModelSize() && !error) return path;
  fs::create_directories(path.parent_path());
  writeTinyWhisperModel(path);
  return path;
}

}  // namespace murmelvane::testing
