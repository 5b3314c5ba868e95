// The keys and defaults that lower layers spell themselves, held to the table.
#include "core/preferences/PreferenceKeys.h"

#include <string_view>

#include "core/transcription/WhisperModelVariant.h"
#include "platform/audio/MixLevels.h"

namespace murmelvane {

// The platform layer reads the mix levels itself and cannot see this table.
static_assert(std::string_view(PreferenceKeys::audioMicMixLevel) == platform::MixLevels::microphoneKey);
static_assert(std::string_view(PreferenceKeys::audioSystemMixLevel) == platform::MixLevels::systemKey);
static_assert(PreferenceDefaults::audioMicMixLevel == static_cast<double>(platform::MixLevels::defaultMicrophone));
static_assert(PreferenceDefaults::audioSystemMixLevel == static_cast<double>(platform::MixLevels::defaultSystem));
static_assert(std::string_view(PreferenceDefaults::whisperModel) == WhisperModelVariant::defaultModelId);

}  // namespace murmelvane
