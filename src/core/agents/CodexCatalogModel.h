// One model of the installed Codex agent's model list ("codex debug models"), with its JSON form,
// which the settings page keeps as its cached list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane {

struct CodexCatalogModel {
  std::string slug;
  std::string displayName;
  std::int64_t priority = 0;
  std::vector<std::string> reasoningEfforts;
  bool operator==(const CodexCatalogModel&) const = default;

  // A stored model without all four keys of their types.
  class DecodingError : public Error {
   public:
    explicit DecodingError(std::string message);
  };

  // {"slug", "displayName", "priority", "reasoningEfforts"}.
  platform::Json toJson() const;
  // Throws DecodingError.
  static CodexCatalogModel fromJson(const platform::Json& value);

  // One entry of the listing's "models": a listed model ("visibility" "list") with a slug, or
  // nullopt. A missing priority sorts last.
  static std::optional<CodexCatalogModel> fromListingEntry(const platform::Json& entry);
  // The listed models of "codex debug models" output, sorted by priority (stable); empty for
  // anything that is not such a listing.
  static std::vector<CodexCatalogModel> parseListing(std::string_view standardOutput);
};

}  // namespace murmelvane
