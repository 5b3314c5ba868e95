// Synthetic audio for speech tests: tones and silence as 16 kHz float samples, WAV files in the
// encodings recorders write, and the audio a running recorder has written so far.
#pragma once

#include <chrono>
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

// The seconds of audio a recording's WAV file (16 kHz, mono, 16-bit) holds so far: its bytes after
// the 44-byte header, as the recorder writes them; 0 while it is missing.
double recordedSeconds(const std::filesystem::path& wav);
// Waits until the recording holds at least `seconds` of audio; false when it did not in `timeout`.
// A test that needs audio recorded waits for the bytes, never for a fixed time.
bool waitForRecordedSeconds(const std::filesystem::path& wav, double seconds,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60));
// The seconds, tenth by tenth, in which a recording (16 kHz, mono, 16-bit, read as its bytes after
// the header, so also while it is being written) lacks the tone it carries: tenths far quieter than
// its loudest, between the first and the last that carry the tone (a sound server's stream begins
// and ends a moment apart from the recording); all of it when no tenth carries a tone.
double secondsWithoutTone(const std::filesystem::path& wav);

}  // namespace murmelvane::testing
