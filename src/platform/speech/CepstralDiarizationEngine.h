// Our own diarization engine: energy-based voice activity, windowed cepstral and pitch statistics
// as speaker embeddings, and average-linkage agglomerative clustering with a distance threshold.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/speech/DiarizationEngine.h"
#include "platform/speech/DiarizationParameters.h"

namespace murmelvane::platform {

class CepstralDiarizationEngine final : public DiarizationEngine {
 public:
  explicit CepstralDiarizationEngine(DiarizationParameters parameters);
  // The engine of the parameter file in `modelFolder`; throws DiarizationEngineError.
  static std::unique_ptr<CepstralDiarizationEngine> load(const std::filesystem::path& modelFolder);

  DiarizationResult diarize(const std::vector<float>& samples, std::stop_token stop = {}) override;

  const DiarizationParameters& parameters() const { return parameters_; }

  // The stretches of speech, as [first frame, end frame) of the engine's hop; exposed for tests.
  struct Region {
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  std::vector<Region> speechRegions(const std::vector<float>& samples) const;

 private:
  DiarizationParameters parameters_;
};

}  // namespace murmelvane::platform
