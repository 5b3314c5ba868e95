// The model catalogue's rules.
#include "core/recap/ModelCatalogStore.h"

namespace murmelvane {

const std::vector<std::pair<std::string, std::string>>& ModelCatalogStore::legacyModelAliases() {
  static const std::vector<std::pair<std::string, std::string>> aliases{
      {"gemini-3-flash-preview", "gemini-flash-latest"},
      {"gemini-2.5-flash", "gemini-flash-latest"},
      {"gemini-3.1-flash-lite-preview", "gemini-flash-lite-latest"},
      {"gemini-3.1-pro-preview", "gemini-pro-latest"},
  };
  return aliases;
}

std::optional<std::string> ModelCatalogStore::replacementForLegacyId(std::string_view id) {
  for (const auto& [legacy, replacement] : legacyModelAliases()) {
    if (legacy == id) return replacement;
  }
  return std::nullopt;
}

std::string ModelCatalogStore::currentModelId(std::string_view id) {
  return replacementForLegacyId(id).value_or(std::string(id));
}

}  // namespace murmelvane
