// The libsamplerate streaming converter behind the recorder's microphone and system-audio paths.
#include "platform/audio/Resampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace murmelvane::platform {

struct Resampler::State {
  SRC_STATE* converter = nullptr;
  ~State() {
    if (converter != nullptr) src_delete(converter);
  }
};

Resampler::Resampler(const PcmFormat& input, double outputSampleRate, Quality quality)
    : input_(input), outputRate_(outputSampleRate), ratio_(0), state_(std::make_unique<State>()) {
  if (!(input.sampleRate > 0) || !std::isfinite(input.sampleRate) || input.channels == 0) {
    throw ResamplerError(ResamplerError::invalidFormat, "no converter from " + input.description());
  }
  ratio_ = outputRate_ / input.sampleRate;
  if (!std::isfinite(ratio_) || ratio_ <= 0 || src_is_valid_ratio(ratio_) == 0) {
    throw ResamplerError(ResamplerError::invalidFormat, "no converter from " + input.description());
  }
  // The fastest sinc filter: far cleaner than linear interpolation for speech, and cheap enough
  // that a whole recording costs a fraction of a per cent of one core.
  int error = 0;
  state_->converter = src_new(quality == Quality::medium ? SRC_SINC_MEDIUM_QUALITY : SRC_SINC_FASTEST, 1, &error);
  if (state_->converter == nullptr) {
    throw ResamplerError(ResamplerError::invalidFormat, std::string("no converter from ") +
                                                            input.description() + ": " + src_strerror(error));
  }
}

Resampler::~Resampler() = default;

void Resampler::mixToMono(const PcmBuffer& buffer, std::vector<float>& mono) {
  const std::size_t frames = buffer.frameCount();
  const std::uint32_t channels = buffer.format().channels;
  mono.resize(frames);
  if (channels == 0) return;
  const double scale = 1.0 / channels;
  auto mix = [&](auto sampleAt) {
    for (std::size_t f = 0; f < frames; ++f) {
      double sum = 0;
      for (std::uint32_t c = 0; c < channels; ++c) sum += sampleAt(f * channels + c);
      mono[f] = static_cast<float>(sum * scale);
    }
  };
  switch (buffer.format().sampleFormat) {
    case SampleFormat::float32: {
      const auto samples = buffer.floats();
      mix([&](std::size_t i) {
        const float s = samples[i];
        return std::isfinite(s) ? static_cast<double>(s) : 0.0;
      });
      break;
    }
    case SampleFormat::int16: {
      const auto samples = buffer.int16s();
      mix([&](std::size_t i) { return samples[i] / 32768.0; });
      break;
    }
    case SampleFormat::int32: {
      const auto samples = buffer.int32s();
      mix([&](std::size_t i) { return samples[i] * 0x1p-31; });
      break;
    }
  }
}

std::size_t Resampler::convert(const PcmBuffer& buffer, std::vector<std::int16_t>& output) {
  return convertInto(buffer, output);
}

std::size_t Resampler::convert(const PcmBuffer& buffer, std::vector<float>& output) {
  return convertInto(buffer, output);
}

std::size_t Resampler::flush(std::vector<std::int16_t>& output) {
  return flushInto(output);
}

std::size_t Resampler::flush(std::vector<float>& output) {
  return flushInto(output);
}

template <typename Sample>
std::size_t Resampler::convertInto(const PcmBuffer& buffer, std::vector<Sample>& output) {
  mixToMono(buffer, mono_);
  const std::size_t frames = mono_.size();
  inputFrames_ += static_cast<std::int64_t>(frames);
  const std::size_t added = process(mono_.data(), frames, false, output);
  outputFrames_ += static_cast<std::int64_t>(added);
  return added;
}

template <typename Sample>
std::size_t Resampler::flushInto(std::vector<Sample>& output) {
  // libsamplerate releases its filter's tail only together with input, so the stream is ended
  // with silence and the output cut at the length the real input accounts for.
  const auto expected = static_cast<std::int64_t>(std::llround(static_cast<double>(inputFrames_) * ratio_));
  const std::int64_t missing = expected - outputFrames_;
  if (ratio_ == 1.0) {
    inputFrames_ = 0;
    outputFrames_ = 0;
    return 0;
  }
  std::vector<Sample> tail;
  const std::vector<float> silence(4096, 0.0f);
  process(silence.data(), silence.size(), true, tail);
  const auto kept =
      static_cast<std::size_t>(std::clamp<std::int64_t>(missing, 0, static_cast<std::int64_t>(tail.size())));
  output.insert(output.end(), tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(kept));
  src_reset(state_->converter);
  inputFrames_ = 0;
  outputFrames_ = 0;
  return kept;
}

template <typename Sample>
std::size_t Resampler::process(const float* mono, std::size_t frames, bool endOfInput,
                               std::vector<Sample>& output) {
  const std::size_t before = output.size();
  const auto store = [&output](float sample) {
    if constexpr (std::is_same_v<Sample, float>) {
      output.push_back(sample);
    } else {
      const double scaled = std::nearbyint(static_cast<double>(sample) * 32768.0);
      output.push_back(static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0)));
    }
  };
  if (ratio_ == 1.0) {
    // Already at the output rate (the sound server converted): a filter would only delay and cost.
    if (endOfInput) return 0;
    for (std::size_t i = 0; i < frames; ++i) store(mono[i]);
    return output.size() - before;
  }
  // Room for the exact ratio plus the filter's slack; a flush may release up to the filter length.
  const std::size_t capacity =
      static_cast<std::size_t>(std::ceil(ratio_ * static_cast<double>(frames))) + (endOfInput ? 4096 : 16);
  converted_.resize(capacity);
  SRC_DATA data{};
  data.data_in = mono;
  data.input_frames = static_cast<long>(frames);
  data.src_ratio = ratio_;
  data.end_of_input = endOfInput ? 1 : 0;
  while (true) {
    data.data_out = converted_.data();
    data.output_frames = static_cast<long>(converted_.size());
    const int status = src_process(state_->converter, &data);
    if (status != 0) throw ResamplerError(ResamplerError::conversionFailed, src_strerror(status));
    for (long i = 0; i < data.output_frames_gen; ++i) store(converted_[static_cast<std::size_t>(i)]);
    data.data_in += data.input_frames_used;
    data.input_frames -= data.input_frames_used;
    // Done when every input frame was taken and the output did not fill up (a full output may
    // mean the filter has more to give). At the end of input the filter releases its tail over
    // several calls, until one gives nothing.
    if (endOfInput && data.input_frames <= 0) {
      if (data.output_frames_gen == 0) break;
      continue;
    }
    if (data.input_frames <= 0 && data.output_frames_gen < data.output_frames) break;
    if (data.output_frames_gen == 0 && data.input_frames_used == 0) break;
  }
  return output.size() - before;
}

}  // namespace murmelvane::platform
