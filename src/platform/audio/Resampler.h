// Streaming conversion of capture buffers into the recording format (16 kHz, one channel, 16-bit)
// with libsamplerate: channels are averaged, the rate converted, samples rounded and clamped.
// The converter keeps its filter state between buffers, so consecutive buffers join without a
// seam; flush() returns what it still holds at the end of a stream.
//
// Threading: one converter serves one stream; it is not safe to use from two threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Error.h"
#include "platform/audio/PcmBuffer.h"

namespace murmelvane::platform {

class ResamplerError : public Error {
 public:
  static constexpr const char* domainName = "Resampler";
  enum Code { invalidFormat = 1, conversionFailed = 2 };
  ResamplerError(Code code, std::string description) : Error(domainName, code, std::move(description)) {}
};

class Resampler {
 public:
  static constexpr double outputRate = 16000;

  // A converter from `input` (any rate above 0 and at least one channel) to 16 kHz mono.
  // Throws ResamplerError(invalidFormat) for a format it cannot take.
  explicit Resampler(const PcmFormat& input, double outputSampleRate = outputRate);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  const PcmFormat& inputFormat() const { return input_; }
  double outputSampleRate() const { return outputRate_; }

  // Converts one buffer of the input format and appends the output samples to `output`; returns
  // how many were appended (fewer than the exact ratio at first, while the filter fills; later
  // buffers carry the rest). Throws ResamplerError(conversionFailed) when libsamplerate reports an
  // error; the converter is unusable afterwards.
  std::size_t convert(const PcmBuffer& buffer, std::vector<std::int16_t>& output);
  // Ends the stream: appends the samples still held in the filter. The converter can then take a
  // new stream (its state is reset).
  std::size_t flush(std::vector<std::int16_t>& output);

 private:
  std::size_t process(const float* mono, std::size_t frames, bool endOfInput,
                      std::vector<std::int16_t>& output);

  PcmFormat input_;
  double outputRate_;
  double ratio_;
  struct State;
  std::unique_ptr<State> state_;
  std::vector<float> mono_;
  std::vector<float> converted_;
  std::int64_t inputFrames_ = 0;  // since the stream began
  std::int64_t outputFrames_ = 0;
};

}  // namespace murmelvane::platform
