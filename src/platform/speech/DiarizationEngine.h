// The on-device speaker-diarization engine behind one interface: voice activity, speaker embeddings
// and clustering of one 16 kHz mono channel into voices.
#pragma once

#include <cstdint>
#include <stop_token>
#include <vector>

#include "platform/Error.h"

namespace murmelvane::platform {

class DiarizationEngineError : public Error {
 public:
  enum Code {
    parametersUnreadable = 1,  // the parameter file is missing, not JSON or of another format
    parametersInvalid = 2,     // a value is missing or out of range
    cancelled = 3,
  };
  DiarizationEngineError(Code code, std::string description)
      : Error("DiarizationEngine", code, std::move(description)) {}
};

// One stretch of one or more voices, in seconds from the first sample.
struct DiarizationSpeakerSegment {
  std::vector<std::int64_t> speakers;  // exactly one for a clean turn; empty or several otherwise
  float start = 0;
  float end = 0;
};

struct DiarizationResult {
  std::vector<DiarizationSpeakerSegment> segments;  // in time order
  std::int64_t speakerCount = 0;
};

// Threading: diarize() may run on any thread; an engine is used by one run at a time.
class DiarizationEngine {
 public:
  static constexpr int sampleRate = 16000;

  virtual ~DiarizationEngine() = default;
  // Blocks for the whole run; throws DiarizationEngineError (cancelled when `stop` is requested).
  virtual DiarizationResult diarize(const std::vector<float>& samples, std::stop_token stop = {}) = 0;
  // Frees what the run loaded; the engine can be used again afterwards.
  virtual void unloadModels() {}
};

}  // namespace murmelvane::platform
