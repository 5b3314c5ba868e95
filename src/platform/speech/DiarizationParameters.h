// The diarization engine's versioned parameter file: feature extraction, voice activity, embedding
// windows and the clustering threshold. It plays the part of a model, installed and verified like one.
#pragma once

#include <filesystem>

#include "platform/Json.h"

namespace murmelvane::platform {

struct DiarizationParameters {
  static constexpr const char* format = "murmelvane-voice-clusters";
  static constexpr int supportedVersion = 1;

  // Frames and spectra.
  double frameSeconds = 0.025;
  double hopSeconds = 0.010;
  int fftSize = 512;
  int melBands = 40;
  int cepstra = 20;  // c0 … c(cepstra-1); c0 (loudness) is left out of the embedding
  double minFrequency = 60;
  double maxFrequency = 7600;

  // Voice activity: a frame is speech when its level is marginDb above the channel's quiet level
  // (the floorPercentile of frame levels), above absoluteFloorDb (dB full scale), and within
  // speechRangeDb of the channel's loud speech (its 95th percentile), so that a faint leak of the
  // other side's voice does not count as a voice of its own.
  double floorPercentile = 0.1;
  double marginDb = 12;
  double absoluteFloorDb = -50;
  double speechRangeDb = 30;
  double minSpeechSeconds = 0.3;
  double maxGapSeconds = 0.3;

  // Embedding windows inside speech regions.
  double windowSeconds = 1.5;
  double stepSeconds = 0.75;
  double pitchWeight = 2.0;  // how many cepstral dimensions the pitch statistic counts as
  double minPitchHz = 60;
  double maxPitchHz = 400;

  // Average-linkage clustering on cosine distance; merging stops at this distance.
  double clusteringThreshold = 0.5;
  // A voice with less speech than this is folded into the nearest larger voice.
  double minClusterSeconds = 2.0;

  // Throws DiarizationEngineError parametersUnreadable or parametersInvalid.
  static DiarizationParameters load(const std::filesystem::path& file);
  static DiarizationParameters fromJson(const Json& json);
};

}  // namespace murmelvane::platform
