// Streaming conversion of audio buffers to one channel at another rate (16 kHz by default) with
// libsamplerate: channels are averaged and the rate converted; into the recording format (16-bit,
// samples rounded and clamped) or into floats as Whisper takes them. The converter keeps its
// filter state between buffers, so consecutive buffers join without a seam; flush() returns what
// it still holds at the end of a stream.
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
  // The recorder's live paths take the fastest sinc filter; reading a whole file for transcription
  // can afford the medium one.
  enum class Quality { fastest, medium };

  // A converter from `input` (any rate above 0 and at least one channel) to 16 kHz mono.
  // Throws ResamplerError(invalidFormat) for a format it cannot take.
  explicit Resampler(const PcmFormat& input, double outputSampleRate = outputRate,
                     Quality quality = Quality::fastest);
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
  // The same with the converted samples as they are (floats in -1...1, not rounded).
  std::size_t convert(const PcmBuffer& buffer, std::vector<float>& output);
  // Ends the stream: appends the samples still held in the filter. The converter can then take a
  // new stream (its state is reset).
  std::size_t flush(std::vector<std::int16_t>& output);
  std::size_t flush(std::vector<float>& output);

  // The buffer's frames as one channel: the average of its channels; a non-finite float sample
  // counts as silence.
  static void mixToMono(const PcmBuffer& buffer, std::vector<float>& mono);

 private:
  template <typename Sample>
  std::size_t convertInto(const PcmBuffer& buffer, std::vector<Sample>& output);
  template <typename Sample>
  std::size_t flushInto(std::vector<Sample>& output);
  template <typename Sample>
  std::size_t process(const float* mono, std::size_t frames, bool endOfInput, std::vector<Sample>& output);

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
