// Why a stored Gemini key cannot be used, as the pipeline tells it.
#pragma once

#include <string>

namespace murmelvane::app {

// Gemini refused the stored key, or its check reached no verdict (no network); `reason` is the
// check's own words.
struct StoredGeminiKeyTrouble {
  bool refused = false;
  std::string reason;
};

}  // namespace murmelvane::app
