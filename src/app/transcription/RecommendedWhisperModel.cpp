// The recommended Whisper model.
#include "app/transcription/RecommendedWhisperModel.h"

#include "app/transcription/WhisperService.h"
#include "app/transcription/WhisperServiceModel.h"

namespace murmelvane::app {

namespace {

const WhisperModelVariant* findIn(const std::vector<WhisperModelVariant>& models, const std::string& id) {
  for (const auto& model : models) {
    if (model.id == id) return &model;
  }
  return nullptr;
}

}  // namespace

RecommendedWhisperModel RecommendedWhisperModel::recommended(
    const std::optional<std::string>& recommendedModelId, const std::vector<WhisperModelVariant>& availableModels) {
  const std::string wanted = recommendedModelId.value_or(WhisperModelVariant::defaultModelId);
  const auto* entry = findIn(availableModels, wanted);
  if (entry == nullptr) entry = findIn(availableModels, WhisperModelVariant::defaultModelId);
  if (entry != nullptr) return {entry->id, entry->displayName, entry->size + " - " + entry->description};
  return {wanted, WhisperModelVariant::displayNameFor(wanted), engineRecommendationDetail};
}

RecommendedWhisperModel RecommendedWhisperModel::recommended(const WhisperServiceModel& whisperService) {
  return recommended(whisperService.recommendedModelId(), WhisperService::availableModels());
}

}  // namespace murmelvane::app
