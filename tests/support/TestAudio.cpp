// Synthetic tones, silence and WAV files for speech tests.
#include "support/TestAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>

#include "support/TestEnvironment.h"

namespace murmelvane::testing {

std::vector<float> tone(double seconds, float amplitude, double frequency, int sampleRate) {
  const auto count = static_cast<std::size_t>(std::llround(seconds * sampleRate));
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] =
        amplitude *
        static_cast<float>(std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate));
  }
  return samples;
}

std::vector<float> silence(double seconds, int sampleRate) {
  return std::vector<float>(static_cast<std::size_t>(std::llround(seconds * sampleRate)), 0.0f);
}

void append(std::vector<float>& a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
}

namespace {

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

void writeWav(const std::filesystem::path& path, const std::vector<float>& interleaved, int sampleRate,
              int channels, WavEncoding encoding) {
  const int bytes = encoding == WavEncoding::pcm16 ? 2 : encoding == WavEncoding::pcm24 ? 3 : 4;
  std::string data;
  data.reserve(interleaved.size() * static_cast<std::size_t>(bytes));
  for (float s : interleaved) {
    const float c = std::fmax(-1.0f, std::fmin(1.0f, s));
    if (encoding == WavEncoding::pcm16) {
      put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
    } else if (encoding == WavEncoding::pcm24) {
      const auto v = static_cast<std::int32_t>(std::lround(c * 8388607.0));
      for (int i = 0; i < 3; ++i)
        data += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    } else {
      std::uint32_t bits;
      std::memcpy(&bits, &s, 4);
      put32(data, bits);
    }
  }
  std::string out = "RIFF";
  put32(out, static_cast<std::uint32_t>(36 + data.size()));
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, encoding == WavEncoding::float32 ? 3 : 1);
  put16(out, static_cast<std::uint16_t>(channels));
  put32(out, static_cast<std::uint32_t>(sampleRate));
  put32(out, static_cast<std::uint32_t>(sampleRate * channels * bytes));
  put16(out, static_cast<std::uint16_t>(channels * bytes));
  put16(out, static_cast<std::uint16_t>(bytes * 8));
  out += "data";
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  file.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

double recordedSeconds(const std::filesystem::path& wav) {
  std::error_code error;
  const auto size = std::filesystem::file_size(wav, error);
  if (error || size <= 44) return 0;
  return static_cast<double>(size - 44) / 32000.0;
}

bool waitForRecordedSeconds(const std::filesystem::path& wav, double seconds, std::chrono::milliseconds timeout) {
  return eventually([&] { return recordedSeconds(wav) >= seconds; }, timeout);
}

double secondsWithoutTone(const std::filesystem::path& wav) {
  std::ifstream file(wav, std::ios::binary);
  file.seekg(44);
  std::vector<std::int16_t> samples;
  std::int16_t sample = 0;
  while (file.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  constexpr std::size_t tenth = 1600;
  std::vector<int> peaks;
  for (std::size_t from = 0; from + tenth <= samples.size(); from += tenth) {
    int peak = 0;
    for (std::size_t i = from; i < from + tenth; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    peaks.push_back(peak);
  }
  const int loudest = peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end());
  const auto carries = [&](int peak) { return loudest > 0 && peak >= loudest / 4; };
  const auto first = std::find_if(peaks.begin(), peaks.end(), carries);
  const auto last = std::find_if(peaks.rbegin(), peaks.rend(), carries);
  if (first == peaks.end()) return peaks.size() * 0.1;
  return std::count_if(first, last.base(), [&](int peak) { return !carries(peak); }) * 0.1;
}

}  // namespace murmelvane::testing
