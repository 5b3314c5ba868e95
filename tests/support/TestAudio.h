// Synthetic audio for speech tests: tones and silence as 16 kHz float samples, and WAV files in the
// encodings recorders write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace murmelvane::testing {

// A sine of the given amplitude; 16 kHz unless said otherwise.
std::vector<float> tone(double seconds, float amplitude, double frequency = 440.0, int sampleRate = 16000);
std::vector<float> silence(double seconds, int sampleRate = 16000);
// Appends b to a.
void append(std::vector<float>& a, const std::vector<float>& b);

enum class WavEncoding { pcm16, pcm24, float32 };
// Writes interleaved samples (frames × channels) as a WAV file.
void writeWav(const std::filesystem::path& path, const std::vector<float>& interleaved, int sampleRate,
              int channels = 1, WavEncoding encoding = WavEncoding::pcm16);

}  // namespace murmelvane::testing
