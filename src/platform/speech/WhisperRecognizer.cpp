// The on-device Whisper recognizer over whisper.cpp: model checks and loading, the tokenizer, decoding on
// pooled engine states.
#include "platform/speech/WhisperRecognizer.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <string_view>

#include "ggml.h"
#include "platform/RegularFile.h"
#include "whisper.h"

namespace murmelvane::platform {
namespace fs = std::filesystem;

WhisperError::WhisperError(Code code, std::string description)
    : Error("Whisper", static_cast<int>(code), std::move(description)) {}

namespace {

using Code = WhisperError::Code;

// --- Engine log -------------------------------------------------------------------------------------------

// The engine logs every load and decode step. Only its error lines are of use, and only to the thread whose
// call failed: they are kept per thread and added to that call's error text.
thread_local std::string engineErrors;
thread_local bool engineLastLineWasError = false;

void engineLog(ggml_log_level level, const char* text, void*) {
  const bool keep = level == GGML_LOG_LEVEL_ERROR || (level == GGML_LOG_LEVEL_CONT && engineLastLineWasError);
  engineLastLineWasError = keep;
  if (!keep || text == nullptr) return;
  engineErrors += text;
  constexpr std::size_t limit = 1000;
  if (engineErrors.size() > limit) engineErrors.erase(0, engineErrors.size() - limit);
}

void installEngineLog() {
  static std::once_flag once;
  std::call_once(once, [] { whisper_log_set(engineLog, nullptr); });
}

// The engine's error lines since the last call, as one line ("" when there were none).
std::string takeEngineErrors() {
  std::string text;
  for (char c : engineErrors) {
    if (c == '\n') {
      if (!text.empty() && text.back() != ' ') text += "; ";
    } else {
      text += c;
    }
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == ';')) text.pop_back();
  engineErrors.clear();
  engineLastLineWasError = false;
  return text;
}

std::string withDetail(std::string text, const std::string& detail) {
  if (!detail.empty()) text += " (" + detail + ")";
  return text + ".";
}

// --- Model file checks ------------------------------------------------------------------------------------

// A ggml file whose structure is wrong is read by the engine without complaint in several cases (a file cut
// inside its last tensor, or right after its vocabulary, loads with missing weights). So the file's layout
// is walked here first: header, mel filters, vocabulary and every tensor's header and size.
class FileWalker {
 public:
  FileWalker(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}

  std::uint64_t remaining() const { return size_ - position_; }
  std::uint64_t position() const { return position_; }

  bool read(void* out, std::size_t count) {
    if (count > remaining()) return false;
    if (std::fread(out, 1, count, file_) != count) return false;
    position_ += count;
    return true;
  }
  template <typename T>
  bool read(T& value) {
    return read(&value, sizeof value);
  }
  bool skip(std::uint64_t count) {
    if (count > remaining()) return false;
    if (count <= sizeof scratch_)
      return read(scratch_, std::size_t(count));  // vocabulary entries: no seek each
    if (::fseeko(file_, static_cast<off_t>(position_ + count), SEEK_SET) != 0) return false;
    position_ += count;
    return true;
  }

 private:
  std::FILE* file_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  char scratch_[4096];
};

struct Hyperparameters {
  std::int32_t nVocab, nAudioCtx, nAudioState, nAudioHead, nAudioLayer, nTextCtx, nTextState, nTextHead,
      nTextLayer, nMels, ftype;
};

struct Problem {
  Code code;
  std::string detail;
};

std::set<std::string> expectedTensorNames(int audioLayers, int textLayers) {
  std::set<std::string> names = {"encoder.positional_embedding",
                                 "encoder.conv1.weight",
                                 "encoder.conv1.bias",
                                 "encoder.conv2.weight",
                                 "encoder.conv2.bias",
                                 "encoder.ln_post.weight",
                                 "encoder.ln_post.bias",
                                 "decoder.positional_embedding",
                                 "decoder.token_embedding.weight",
                                 "decoder.ln.weight",
                                 "decoder.ln.bias"};
  const char* blockParts[] = {"mlp_ln.weight",     "mlp_ln.bias",     "mlp.0.weight",    "mlp.0.bias",
                              "mlp.2.weight",      "mlp.2.bias",      "attn_ln.weight",  "attn_ln.bias",
                              "attn.query.weight", "attn.query.bias", "attn.key.weight", "attn.value.weight",
                              "attn.value.bias",   "attn.out.weight", "attn.out.bias"};
  const char* crossParts[] = {"cross_attn_ln.weight",  "cross_attn_ln.bias",    "cross_attn.query.weight",
                              "cross_attn.query.bias", "cross_attn.key.weight", "cross_attn.value.weight",
                              "cross_attn.value.bias", "cross_attn.out.weight", "cross_attn.out.bias"};
  for (int i = 0; i < audioLayers; ++i) {
    for (const char* part : blockParts) names.insert("encoder.blocks." + std::to_string(i) + "." + part);
  }
  for (int i = 0; i < textLayers; ++i) {
    for (const char* part : blockParts) names.insert("decoder.blocks." + std::to_string(i) + "." + part);
    for (const char* part : crossParts) names.insert("decoder.blocks." + std::to_string(i) + "." + part);
  }
  return names;
}

std::optional<Problem> checkHyperparameters(const Hyperparameters& h) {
  auto inRange = [](std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
  };
  // The engine's special-token ids assume at least the English-only vocabulary of 51,864 tokens.
  if (!inRange(h.nVocab, 51864, 1 << 20)) return Problem{Code::modelDamaged, "unexpected vocabulary size"};
  if (!inRange(h.nAudioCtx, 1, 1 << 16) || !inRange(h.nTextCtx, 8, 1 << 16) || !inRange(h.nMels, 1, 1024) ||
      !inRange(h.nAudioLayer, 1, 256) || !inRange(h.nTextLayer, 1, 256) || !inRange(h.nAudioHead, 1, 1024) ||
      !inRange(h.nTextHead, 1, 1024) || !inRange(h.nAudioState, 1, 1 << 16) ||
      h.nTextState != h.nAudioState || h.nAudioState % h.nAudioHead != 0 || h.nTextState % h.nTextHead != 0) {
    return Problem{Code::modelDamaged, "inconsistent model dimensions"};
  }
  const std::int32_t ftype = h.ftype % GGML_QNT_VERSION_FACTOR;
  if (ftype < 0 || ggml_ftype_to_ggml_type(static_cast<ggml_ftype>(ftype)) == GGML_TYPE_COUNT) {
    return Problem{Code::modelDamaged, "unknown weight type " + std::to_string(h.ftype)};
  }
  return std::nullopt;
}

std::optional<Problem> checkModelFile(std::FILE* file, std::uint64_t size) {
  FileWalker walker(file, size);
  const Problem truncated{Code::modelDamaged, "the file ends early"};

  std::uint32_t magic = 0;
  if (!walker.read(magic) || magic != GGML_FILE_MAGIC) return Problem{Code::notAModel, ""};

  Hyperparameters h{};
  if (!walker.read(h)) return truncated;
  if (auto problem = checkHyperparameters(h)) return problem;

  std::int32_t filterMels = 0, filterBins = 0;
  if (!walker.read(filterMels) || !walker.read(filterBins)) return truncated;
  if (filterMels != h.nMels || filterBins != 1 + WHISPER_N_FFT / 2) {
    return Problem{Code::modelDamaged, "mel filters do not match the model"};
  }
  if (!walker.skip(std::uint64_t(filterMels) * std::uint64_t(filterBins) * sizeof(float))) return truncated;

  std::int32_t tokenCount = 0;
  if (!walker.read(tokenCount)) return truncated;
  if (tokenCount < 0 || tokenCount > h.nVocab)
    return Problem{Code::modelDamaged, "vocabulary larger than the model"};
  for (std::int32_t i = 0; i < tokenCount; ++i) {
    std::uint32_t length = 0;
    if (!walker.read(length)) return truncated;
    if (length > 4096) return Problem{Code::modelDamaged, "vocabulary entry too long"};
    if (!walker.skip(length)) return truncated;
  }

  const std::set<std::string> expected = expectedTensorNames(h.nAudioLayer, h.nTextLayer);
  std::set<std::string> seen;
  while (walker.remaining() > 0) {
    std::int32_t dims = 0, nameLength = 0, type = 0;
    if (!walker.read(dims) || !walker.read(nameLength) || !walker.read(type)) return truncated;
    if (dims < 1 || dims > 4 || nameLength < 1 || nameLength > 1024 || type < 0 || type >= GGML_TYPE_COUNT) {
      return Problem{Code::modelDamaged, "bad tensor header at byte " + std::to_string(walker.position())};
    }
    const auto ggmlType = static_cast<ggml_type>(type);
    const std::int64_t blockSize = ggml_blck_size(ggmlType);
    const std::size_t typeSize = ggml_type_size(ggmlType);
    if (blockSize <= 0 || typeSize == 0) return Problem{Code::modelDamaged, "unsupported tensor type"};
    std::uint64_t elements = 1;
    for (int d = 0; d < dims; ++d) {
      std::int32_t extent = 0;
      if (!walker.read(extent)) return truncated;
      if (extent < 1) return Problem{Code::modelDamaged, "bad tensor shape"};
      elements *= std::uint64_t(extent);
      if (elements > (std::uint64_t(1) << 40)) return Problem{Code::modelDamaged, "bad tensor shape"};
    }
    std::string name(std::size_t(nameLength), '\0');
    if (!walker.read(name.data(), name.size())) return truncated;
    if (!expected.contains(name)) return Problem{Code::modelDamaged, "unknown tensor " + name};
    if (!seen.insert(name).second) return Problem{Code::modelDamaged, "tensor " + name + " appears twice"};
    if (elements % std::uint64_t(blockSize) != 0) return Problem{Code::modelDamaged, "bad tensor shape"};
    if (!walker.skip(elements / std::uint64_t(blockSize) * typeSize)) return truncated;
  }
  if (seen.size() != expected.size()) {
    return Problem{Code::modelDamaged, "it holds " + std::to_string(seen.size()) + " of the " +
                                           std::to_string(expected.size()) + " weight tensors"};
  }
  return std::nullopt;
}

// Reads the file for the engine and notices a short read (the file changed after the check): the engine
// itself ignores how much a read returned.
struct LoaderFile {
  std::FILE* file;
  std::uint64_t size;
  std::uint64_t position = 0;
  bool shortRead = false;
};

std::size_t loaderRead(void* context, void* output, std::size_t count) {
  auto* source = static_cast<LoaderFile*>(context);
  const std::size_t got = std::fread(output, 1, count, source->file);
  source->position += got;
  if (got < count) {
    // Only the probe for another tensor header may run into the end of the file.
    if (got != 0 || source->position != source->size) source->shortRead = true;
    std::memset(static_cast<char*>(output) + got, 0, count - got);
  }
  return got;
}

bool loaderEndOfFile(void* context) {
  const auto* source = static_cast<LoaderFile*>(context);
  return source->position >= source->size;
}

void loaderClose(void*) {}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// --- Text -------------------------------------------------------------------------------------------------

// Replaces every byte that does not start a valid UTF-8 sequence (stray continuation bytes, a character cut
// off at a segment boundary, overlong forms, surrogates) with U+FFFD.
std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    int length = 0;
    std::uint32_t minimum = 0;
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2, minimum = 0x80;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3, minimum = 0x800;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4, minimum = 0x10000;
    }
    bool valid = length > 0 && i + std::size_t(length) <= text.size();
    std::uint32_t codePoint = length > 0 ? (byte & (0x7F >> length)) : 0;
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + std::size_t(k)]);
      if ((next & 0xC0) != 0x80) valid = false;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    valid =
        valid && codePoint >= minimum && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
    if (valid) {
      out.append(text.substr(i, std::size_t(length)));
      i += std::size_t(length);
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// --- Decoding ---------------------------------------------------------------------------------------------

// What the engine's callbacks of one decode share; lives on the decoding thread's stack.
struct DecodeCall {
  const WhisperDecodeOptions* options = nullptr;
  int vocabularySize = 0;
  std::stop_token stop;
  std::atomic<bool> filterFailed{false};
  std::mutex errorMutex;
  std::exception_ptr filterError;
  int windowLimit = 0;  // encoder passes this call may make
  int windows = 0;      // made so far
  bool windowLimitReached = false;
  // With the engine's fallback: where each window's segments begin, and its temperature so far.
  struct Window {
    int firstSegment = 0;
    float temperature = 0;
    int fallbacks = 0;
  };
  std::vector<Window> windowTable;
  const WhisperRecognizer* recognizer = nullptr;

  bool shouldStop() const { return filterFailed.load() || stop.stop_requested(); }
};

void logitsFilterCallback(whisper_context*, whisper_state*, const whisper_token_data* tokens, int tokenCount,
                          float* logits, void* userData) {
  auto* call = static_cast<DecodeCall*>(userData);
  if (call->filterFailed.load()) return;
  for (int id : call->options->suppressTokens) logits[id] = -INFINITY;
  if (!call->options->logitsFilter) return;
  std::vector<int> soFar(std::size_t(std::max(tokenCount, 0)));
  for (int i = 0; i < tokenCount; ++i) soFar[std::size_t(i)] = tokens[i].id;
  try {
    call->options->logitsFilter(soFar, logits, call->vocabularySize);
  } catch (...) {
    std::lock_guard lock(call->errorMutex);
    if (!call->filterError) call->filterError = std::current_exception();
    call->filterFailed = true;
  }
}

bool abortCallback(void* userData) {
  return static_cast<DecodeCall*>(userData)->shouldStop();
}

// Runs before each window's encoder pass. Answering false ends the decode as if the audio ended there,
// keeping the segments of the windows before it.
bool encoderBeginCallback(whisper_context*, whisper_state* state, void* userData) {
  auto* call = static_cast<DecodeCall*>(userData);
  if (call->shouldStop()) return false;
  if (++call->windows > call->windowLimit) {
    call->windowLimitReached = true;
    return false;
  }
  call->windowTable.push_back({whisper_full_n_segments_from_state(state), call->options->temperature, 0});
  return true;
}

#ifdef MURMELVANE_WHISPER_FALLBACK_CALLBACK
// The engine asks after a window's decode at every temperature but its last one.
bool fallbackCallback(whisper_context*, whisper_state*, const whisper_token_data* tokens, int tokenCount,
                      float noSpeechProb, float temperature, void* userData) {
  auto* call = static_cast<DecodeCall*>(userData);
  const auto& fallback = *call->options->fallback;
  if (call->windowTable.empty() || call->filterFailed.load()) return false;
  auto& window = call->windowTable.back();
  if (window.fallbacks >= fallback.count) return false;
  WhisperDecodeResult decoded;
  WhisperSegment segment;
  std::string bytes;
  for (int i = 0; i < tokenCount; ++i) {
    WhisperTokenData token;
    token.id = tokens[i].id;
    token.text = call->recognizer->tokenText(tokens[i].id);
    token.p = tokens[i].p;
    token.plog = tokens[i].plog;
    bytes += token.text;
    segment.tokens.push_back(std::move(token));
  }
  segment.text = validUtf8(bytes);
  segment.noSpeechProb = noSpeechProb;
  segment.temperature = temperature;
  decoded.text = segment.text;
  decoded.segments.push_back(std::move(segment));
  bool again = false;
  try {
    again = fallback.needsFallback && fallback.needsFallback(decoded);
  } catch (...) {
    std::lock_guard lock(call->errorMutex);
    if (!call->filterError) call->filterError = std::current_exception();
    call->filterFailed = true;
    return false;
  }
  if (again) {
    ++window.fallbacks;
    window.temperature = temperature + fallback.increment;
  }
  return again;
}
#endif

// The engine moves on from a window to where its last timestamp points. A model that keeps closing its
// windows a few timestamps in moves on by as little as 20 ms a window, and a 4-s recording then takes
// 200 windows of encoding and up to 220 tokens each. A real model on speech moves at least several
// seconds a window; four windows for every 30 s of audio (and two more) end such a loop early while
// leaving any sound decode whole.
int windowLimit(std::size_t sampleCount, const WhisperDecodeOptions& options) {
  const std::int64_t total = static_cast<std::int64_t>(sampleCount) * 1000 / WhisperRecognizer::sampleRate;
  std::int64_t milliseconds = std::max<std::int64_t>(0, total - options.offsetMs);
  if (options.durationMs > 0) milliseconds = std::min<std::int64_t>(milliseconds, options.durationMs);
  const std::int64_t fullWindows = (milliseconds + 29'999) / 30'000;
  return static_cast<int>(std::min<std::int64_t>(std::numeric_limits<int>::max() / 8, 4 * fullWindows + 2));
}

WhisperError invalidOption(const std::string& text) {
  return WhisperError(Code::invalidOptions, text);
}

}  // namespace

// --- Engine -----------------------------------------------------------------------------------------------

struct WhisperRecognizer::Engine {
  struct StateDeleter {
    void operator()(whisper_state* state) const { whisper_free_state(state); }
  };
  using StatePtr = std::unique_ptr<whisper_state, StateDeleter>;

  whisper_context* context = nullptr;
  int maxIdleStates = 2;
  WhisperSpecialTokenIds tokens;
  int vocabularySize = 0;
  int textContextSize = 0;

  std::mutex poolMutex;
  std::vector<StatePtr> idle;  // guarded by poolMutex
  std::mutex stateCreationMutex;

  ~Engine() {
    idle.clear();
    if (context != nullptr) whisper_free(context);
  }

  // A state for one decode: an idle one when allowed, else a new one. Creation is serialised: it builds
  // the engine's compute plans over the shared model.
  StatePtr acquireState(bool reuse) {
    if (reuse) {
      std::lock_guard lock(poolMutex);
      if (!idle.empty()) {
        StatePtr state = std::move(idle.back());
        idle.pop_back();
        return state;
      }
    }
    std::lock_guard lock(stateCreationMutex);
    StatePtr state(whisper_init_state(context));
    if (!state) {
      throw WhisperError(
          Code::decodeFailed,
          withDetail("Whisper could not set up a decoder: not enough memory", takeEngineErrors()));
    }
    return state;
  }

  void releaseState(StatePtr state) {
    std::lock_guard lock(poolMutex);
    if (static_cast<int>(idle.size()) < maxIdleStates) idle.push_back(std::move(state));
  }
};

WhisperRecognizer::WhisperRecognizer(fs::path path, std::unique_ptr<Engine> engine)
    : path_(std::move(path)), engine_(std::move(engine)) {}

WhisperRecognizer::~WhisperRecognizer() = default;

std::shared_ptr<WhisperRecognizer> WhisperRecognizer::load(const fs::path& path, const LoadOptions& options) {
  installEngineLog();
  takeEngineErrors();
  const std::string shown = path.string();

  std::error_code statusError;
  const auto status = fs::status(path, statusError);
  if (status.type() == fs::file_type::not_found) {
    throw WhisperError(Code::modelMissing, "The Whisper model file " + shown + " does not exist.");
  }
  if (status.type() == fs::file_type::directory) {
    throw WhisperError(Code::notAModel,
                       "The Whisper model path " + shown + " is a folder, not a model file.");
  }

  // A FIFO or device in place of the model would block the load or never end.
  RegularFile::Descriptor opened;
  try {
    opened = RegularFile::open(path, RegularFile::Links::follow, RegularFile::modelLimit);
  } catch (const RegularFileError& error) {
    if (error.code() == EINVAL || error.code() == EISDIR)
      throw WhisperError(Code::notAModel, "The Whisper model path " + shown + " is not a regular file.");
    if (error.isMissing())
      throw WhisperError(Code::modelMissing, "The Whisper model file " + shown + " does not exist.");
    throw WhisperError(Code::modelUnreadable,
                       "The Whisper model file " + shown + " cannot be read: " + error.description());
  }
  const auto size = opened.size();
  std::unique_ptr<std::FILE, FileCloser> file(::fdopen(opened.fd(), "rb"));
  if (!file) {
    throw WhisperError(Code::modelUnreadable,
                       "The Whisper model file " + shown + " cannot be read: " + std::strerror(errno) + ".");
  }
  opened.release();

  if (auto problem = checkModelFile(file.get(), size)) {
    if (problem->code == Code::notAModel) {
      throw WhisperError(Code::notAModel, "The file " + shown + " is not a ggml Whisper model.");
    }
    throw WhisperError(
        problem->code,
        withDetail("The Whisper model file " + shown + " is damaged or incomplete", problem->detail));
  }
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
    throw WhisperError(Code::modelUnreadable,
                       "The Whisper model file " + shown + " cannot be read: " + std::strerror(errno) + ".");
  }

  LoaderFile source{file.get(), size};
  whisper_model_loader loader{};
  loader.context = &source;
  loader.read = loaderRead;
  loader.eof = loaderEndOfFile;
  loader.close = loaderClose;

  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  params.flash_attn = options.flashAttention;
  params.dtw_token_timestamps = false;

  auto engine = std::make_unique<Engine>();
  engine->context = whisper_init_with_params_no_state(&loader, params);
  const std::string engineDetail = takeEngineErrors();
  if (engine->context == nullptr) {
    throw WhisperError(Code::loadFailed,
                       withDetail("The Whisper model " + shown + " could not be loaded", engineDetail));
  }
  if (source.shortRead) {
    throw WhisperError(Code::modelDamaged,
                       "The Whisper model file " + shown + " changed while it was loaded.");
  }

  whisper_context* context = engine->context;
  engine->maxIdleStates = std::max(0, options.maxIdleStates);
  engine->vocabularySize = whisper_n_vocab(context);
  engine->textContextSize = whisper_n_text_ctx(context);
  WhisperSpecialTokenIds& ids = engine->tokens;
  ids.endOfText = whisper_token_eot(context);
  ids.startOfTranscript = whisper_token_sot(context);
  ids.startOfPrevious = whisper_token_prev(context);
  ids.noSpeech = whisper_token_nosp(context);
  ids.noTimestamps = whisper_token_not(context);
  ids.timestampBegin = whisper_token_beg(context);
  ids.specialTokenBegin = ids.endOfText;
  ids.transcribe = whisper_token_transcribe(context);
  ids.translate = whisper_token_translate(context);

  return std::shared_ptr<WhisperRecognizer>(new WhisperRecognizer(path, std::move(engine)));
}

bool WhisperRecognizer::fallsBackInEngine() {
#ifdef MURMELVANE_WHISPER_FALLBACK_CALLBACK
  return true;
#else
  return false;
#endif
}

bool WhisperRecognizer::isMultilingual() const {
  return whisper_is_multilingual(engine_->context) != 0;
}
int WhisperRecognizer::audioLayerCount() const {
  return whisper_model_n_audio_layer(engine_->context);
}
int WhisperRecognizer::textLayerCount() const {
  return whisper_model_n_text_layer(engine_->context);
}
int WhisperRecognizer::audioContextSize() const {
  return whisper_model_n_audio_ctx(engine_->context);
}
std::string WhisperRecognizer::typeName() const {
  return whisper_model_type_readable(engine_->context);
}

std::vector<int> WhisperRecognizer::encode(std::string_view text) const {
  // Every token covers at least one byte, so the text's length bounds the count.
  const std::string copy(text);
  std::vector<whisper_token> tokens(copy.size() + 1);
  const int count =
      whisper_tokenize(engine_->context, copy.c_str(), tokens.data(), static_cast<int>(tokens.size()));
  tokens.resize(static_cast<std::size_t>(std::max(count, 0)));
  return {tokens.begin(), tokens.end()};
}

std::string WhisperRecognizer::tokenText(int token) const {
  if (token < 0 || token >= engine_->tokens.specialTokenBegin) return "";
  const char* text = whisper_token_to_str(engine_->context, token);
  return text != nullptr ? text : "";
}

WhisperSpecialTokenIds WhisperRecognizer::specialTokens() const {
  return engine_->tokens;
}
int WhisperRecognizer::textContextSize() const {
  return engine_->textContextSize;
}
int WhisperRecognizer::vocabularySize() const {
  return engine_->vocabularySize;
}

void WhisperRecognizer::releaseIdleStates() const {
  std::vector<Engine::StatePtr> freed;
  {
    std::lock_guard lock(engine_->poolMutex);
    freed.swap(engine_->idle);
  }
}

WhisperDecodeResult WhisperRecognizer::decode(std::span<const float> samples, const DecodeOptions& options,
                                              std::stop_token stop) const {
  whisper_context* context = engine_->context;
  const int vocabulary = engine_->vocabularySize;

  // Options. An unknown language would make the engine read a token id before its language tokens.
  std::string language = options.language;
  std::transform(language.begin(), language.end(), language.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (language == "auto") language.clear();
  if (!isMultilingual()) language = "en";
  if (!language.empty() && whisper_lang_id(language.c_str()) < 0) {
    throw invalidOption("Whisper does not know the language \"" + options.language + "\".");
  }
  if (!std::isfinite(options.temperature) || options.temperature < 0) {
    throw invalidOption("The decoding temperature must be 0 or more.");
  }
  if (options.bestOf < 1 || options.bestOf > 8 || options.beamSize < 1 || options.beamSize > 8) {
    throw invalidOption("Whisper decodes with 1 to 8 candidates and beams.");
  }
  if (options.threadCount < 0 || options.offsetMs < 0 || options.durationMs < 0 ||
      !std::isfinite(options.maxInitialTimestamp) || options.maxInitialTimestamp < 0) {
    throw invalidOption("A Whisper decoding option is negative.");
  }
  for (int id : options.promptTokens) {
    if (id < 0 || id >= vocabulary) throw invalidOption("A prompt token id is outside the vocabulary.");
  }
  for (int id : options.suppressTokens) {
    if (id < 0 || id >= vocabulary) throw invalidOption("A suppressed token id is outside the vocabulary.");
  }
  if (samples.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw invalidOption("The audio is too long for one Whisper decode.");
  }
  if (options.fallback) {
    const auto& fallback = *options.fallback;
    if (!fallsBackInEngine()) throw invalidOption("This Whisper engine cannot fall back by itself.");
    if (!std::isfinite(fallback.increment) || fallback.increment <= 0 || fallback.count < 0 ||
        options.temperature + static_cast<float>(fallback.count) * fallback.increment > 1.0f + 1e-6f) {
      throw invalidOption("The engine's temperature fallback ends at a temperature of 1.");
    }
  }
  if (stop.stop_requested()) throw WhisperError(Code::cancelled, "The transcription was cancelled.");

  WhisperDecodeResult result;
  result.language = language;
  if (samples.empty()) return result;

  DecodeCall call;
  call.recognizer = this;
  call.options = &options;
  call.vocabularySize = vocabulary;
  call.stop = stop;

  whisper_full_params params = whisper_full_default_params(options.beamSize > 1 ? WHISPER_SAMPLING_BEAM_SEARCH
                                                                                : WHISPER_SAMPLING_GREEDY);
  if (options.threadCount > 0) params.n_threads = options.threadCount;
  params.offset_ms = options.offsetMs;
  params.duration_ms = options.durationMs;
  params.translate = options.translate;
  params.no_context = options.noContext;
  params.no_timestamps = false;
  params.single_segment = options.singleSegment;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  params.token_timestamps = options.tokenTimestamps;
  params.language = language.empty() ? "auto" : language.c_str();
  params.detect_language = false;
  params.prompt_tokens = options.promptTokens.empty() ? nullptr : options.promptTokens.data();
  params.prompt_n_tokens = static_cast<int>(options.promptTokens.size());
  params.suppress_blank = options.suppressBlank;
  params.suppress_nst = options.suppressNonSpeechTokens;
  params.temperature = options.temperature;
  params.max_initial_ts = options.maxInitialTimestamp;
  // One temperature, and no judging by the engine: the callers' loop decides on a fallback, and their
  // segment filter decides on silence, so the engine must neither retry nor drop a window.
  params.temperature_inc = 0.0f;
#ifdef MURMELVANE_WHISPER_FALLBACK_CALLBACK
  // Or the engine repeats a window's decoder hotter when the caller's judge asks, and only then.
  if (options.fallback && options.fallback->count > 0) {
    params.temperature_inc = options.fallback->increment;
    params.fallback_callback = fallbackCallback;
    params.fallback_callback_user_data = &call;
  }
#endif
  params.entropy_thold = 0.0f;
  params.logprob_thold = -INFINITY;
  params.no_speech_thold = 2.0f;
  params.greedy.best_of = options.bestOf;
  params.beam_search.beam_size = options.beamSize;
  if (!options.suppressTokens.empty() || options.logitsFilter) {
    params.logits_filter_callback = logitsFilterCallback;
    params.logits_filter_callback_user_data = &call;
  }
  params.abort_callback = abortCallback;
  params.abort_callback_user_data = &call;
  params.encoder_begin_callback = encoderBeginCallback;
  params.encoder_begin_callback_user_data = &call;
  call.windowLimit = windowLimit(samples.size(), options);

  // A state keeps the text of its last decode as context for the next one unless no_context clears it,
  // so a decode that wants context gets a fresh state.
  Engine::StatePtr state = engine_->acquireState(options.noContext);
  takeEngineErrors();
  const int status =
      whisper_full_with_state(context, state.get(), params, samples.data(), static_cast<int>(samples.size()));
  const std::string engineDetail = takeEngineErrors();
  if (status == -7) state.release();  // the engine freed the state itself

  if (call.filterError) std::rethrow_exception(call.filterError);
  if (stop.stop_requested()) throw WhisperError(Code::cancelled, "The transcription was cancelled.");
  if (status != 0) {
    throw WhisperError(Code::decodeFailed,
                       withDetail("Whisper could not decode the audio (error " + std::to_string(status) + ")",
                                  engineDetail));
  }

  if (language.empty()) {
    const char* detected = whisper_lang_str(whisper_full_lang_id_from_state(state.get()));
    result.language = detected != nullptr ? detected : "";
    result.languageDetected = true;
  }

  // The engine ends a segment that has no closing timestamp at the end of its 30-s window, beyond the
  // audio; every time is kept inside the decoded stretch.
  const double audioSeconds = static_cast<double>(samples.size()) / sampleRate;
  const double upper = options.durationMs > 0
                           ? std::min(audioSeconds, (options.offsetMs + options.durationMs) / 1000.0)
                           : audioSeconds;
  const double lower = std::min(options.offsetMs / 1000.0, upper);
  auto seconds = [&](std::int64_t centiseconds) {
    return std::clamp(static_cast<double>(centiseconds) / 100.0, lower, upper);
  };

  const int segmentCount = whisper_full_n_segments_from_state(state.get());
  result.segments.reserve(static_cast<std::size_t>(std::max(segmentCount, 0)));
  for (int s = 0; s < segmentCount; ++s) {
    WhisperSegment segment;
    segment.start = seconds(whisper_full_get_segment_t0_from_state(state.get(), s));
    segment.end = std::max(segment.start, seconds(whisper_full_get_segment_t1_from_state(state.get(), s)));
    const char* text = whisper_full_get_segment_text_from_state(state.get(), s);
    segment.text = validUtf8(text != nullptr ? text : "");
    segment.noSpeechProb = whisper_full_get_segment_no_speech_prob_from_state(state.get(), s);
    segment.temperature = options.temperature;
    // The last window that began at or before this segment is the one it came from.
    for (std::size_t w = call.windowTable.size(); w-- > 0;) {
      if (call.windowTable[w].firstSegment <= s) {
        segment.window = static_cast<int>(w);
        segment.temperature = call.windowTable[w].temperature;
        break;
      }
    }
    const int tokenCount = whisper_full_n_tokens_from_state(state.get(), s);
    double logSum = 0;
    for (int t = 0; t < tokenCount; ++t) {
      const whisper_token_data data = whisper_full_get_token_data_from_state(state.get(), s, t);
      WhisperTokenData token;
      token.id = data.id;
      token.text = tokenText(data.id);
      token.p = data.p;
      token.plog = data.plog;
      if (options.tokenTimestamps && data.t0 >= 0 && data.t1 >= 0) {
        token.t0 = seconds(data.t0);
        token.t1 = std::max(*token.t0, seconds(data.t1));
      }
      logSum += data.plog;
      segment.tokens.push_back(std::move(token));
    }
    segment.avgLogProb = tokenCount > 0 ? static_cast<float>(logSum / tokenCount) : 0.0f;
    result.text += segment.text;
    result.segments.push_back(std::move(segment));
  }

  result.windowCount = static_cast<int>(call.windowTable.size());
  for (const auto& window : call.windowTable) result.fallbackCount = std::max(result.fallbackCount, window.fallbacks);
  engine_->releaseState(std::move(state));
  return result;
}

}  // namespace murmelvane::platform
