// The effective model catalogue: the selected Gemini and OpenAI models and every model offered.
#pragma once

#include <string>
#include <vector>

#include "core/recap/AIModelInfo.h"

namespace murmelvane {

struct ModelCatalog {
  std::string activeModelId;  // the selected Gemini model ("active")
  std::vector<AIModelInfo> models;
  std::string activeOpenAIModelId;  // the selected OpenAI model ("activeOpenAI")
  bool operator==(const ModelCatalog&) const = default;
};

}  // namespace murmelvane
