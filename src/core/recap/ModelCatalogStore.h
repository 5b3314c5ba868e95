// The model catalogue's files and rules, shared by both programs: the retired Gemini model ids and
// the ones that replace them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murmelvane {

struct ModelCatalogStore {
  ModelCatalogStore() = delete;

  // (legacy id, replacement id), in table order.
  static const std::vector<std::pair<std::string, std::string>>& legacyModelAliases();
  // The replacement of a retired id; nullopt for any other id (compared exactly).
  static std::optional<std::string> replacementForLegacyId(std::string_view id);
  // The id itself, or its replacement when it is retired.
  static std::string currentModelId(std::string_view id);
};

}  // namespace murmelvane
