// A tiny ggml Whisper model for tests: the real file layout, the multilingual vocabulary's special-token
// ids and a small English vocabulary, random weights (fixed seed). Decoding it gives arbitrary text.
#pragma once

#include <cstdint>
#include <filesystem>

namespace murmelvane::testing {

// The fixture's shape, for assertions.
struct TinyWhisperModelShape {
  static constexpr int vocabularySize = 51865;      // multilingual: end-of-text is 50257
  static constexpr int textVocabularySize = 50257;  // entries in the file's vocabulary
  static constexpr int audioContext = 1500;
  static constexpr int textContext = 448;
  static constexpr int state = 64;
  static constexpr int heads = 2;
  // One encoder layer keeps a decode fast (the encoder's attention over 1500 positions dominates); the
  // engine then names the type "unknown". Not 2 text layers: the engine takes that for a distilled model
  // and switches timestamps off.
  static constexpr int audioLayers = 1;
  static constexpr int textLayers = 3;
  static constexpr int mels = 80;
};

// The path of the shared fixture, MURMELVANE_BINARY_DIR/fixtures/ggml-tiny-fixture.bin. Written on first
// use (atomically, so parallel test processes never see half a file) and reused while its size is right.
// Thread-safe.
std::filesystem::path tinyWhisperModelPath();

// Writes the model to any path, atomically (a temporary file beside it, then a rename). Throws
// std::runtime_error when it cannot.
void writeTinyWhisperModel(const std::filesystem::path& path);

// The size in bytes of the model file.
std::uint64_t tinyWhisperModelSize();

}  // namespace murmelvane::testing
