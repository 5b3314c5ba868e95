// The Codex model list.
#include "core/agents/CodexCatalogModel.h"

#include <algorithm>
#include <limits>

#include "platform/Text.h"

namespace murmelvane {

using platform::Json;

CodexCatalogModel::DecodingError::DecodingError(std::string message)
    : Error("CodexCatalogModel", 1, std::move(message)) {}

Json CodexCatalogModel::toJson() const {
  return Json{{"slug", slug},
              {"displayName", displayName},
              {"priority", priority},
              {"reasoningEfforts", reasoningEfforts}};
}

CodexCatalogModel CodexCatalogModel::fromJson(const Json& value) {
  if (!value.is_object()) throw DecodingError("A Codex model must be a JSON object.");
  const auto text = [&](const char* key) {
    const auto found = value.find(key);
    if (found == value.end() || !found->is_string())
      throw DecodingError(std::string("A Codex model needs the text \"") + key + "\".");
    return found->get<std::string>();
  };
  CodexCatalogModel model;
  model.slug = text("slug");
  model.displayName = text("displayName");
  const auto priority = value.find("priority");
  if (priority == value.end() || !priority->is_number_integer())
    throw DecodingError("A Codex model needs the integer \"priority\".");
  model.priority = priority->get<std::int64_t>();
  const auto efforts = value.find("reasoningEfforts");
  if (efforts == value.end() || !efforts->is_array())
    throw DecodingError("A Codex model needs the list \"reasoningEfforts\".");
  for (const auto& effort : *efforts) {
    if (!effort.is_string()) throw DecodingError("A Codex model's reasoning efforts must be texts.");
    model.reasoningEfforts.push_back(effort.get<std::string>());
  }
  return model;
}

std::optional<CodexCatalogModel> CodexCatalogModel::fromListingEntry(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto slug = entry.find("slug");
  if (slug == entry.end() || !slug->is_string()) return std::nullopt;
  const std::string trimmed = platform::Text::trim(slug->get<std::string>());
  if (trimmed.empty()) return std::nullopt;
  const auto visibility = entry.find("visibility");
  if (visibility == entry.end() || !visibility->is_string() || visibility->get<std::string>() != "list")
    return std::nullopt;

  CodexCatalogModel model;
  model.slug = trimmed;
  if (const auto levels = entry.find("supported_reasoning_levels");
      levels != entry.end() && levels->is_array()) {
    const bool allObjects =
        std::all_of(levels->begin(), levels->end(), [](const Json& level) { return level.is_object(); });
    if (allObjects) {
      for (const auto& level : *levels) {
        const auto effort = level.find("effort");
        if (effort != level.end() && effort->is_string())
          model.reasoningEfforts.push_back(effort->get<std::string>());
      }
    }
  }
  const auto name = entry.find("display_name");
  model.displayName = name != entry.end() && name->is_string() ? name->get<std::string>() : trimmed;
  const auto priority = entry.find("priority");
  model.priority = std::numeric_limits<std::int64_t>::max();
  if (priority != entry.end() && priority->is_number_integer() && !priority->is_number_unsigned()) {
    model.priority = priority->get<std::int64_t>();
  } else if (priority != entry.end() && priority->is_number_unsigned() &&
             priority->get<std::uint64_t>() <=
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    model.priority = static_cast<std::int64_t>(priority->get<std::uint64_t>());
  }
  return model;
}

std::vector<CodexCatalogModel> CodexCatalogModel::parseListing(std::string_view standardOutput) {
  const Json listing = platform::JsonFile::parse(standardOutput);
  if (listing.is_discarded() || !listing.is_object()) return {};
  const auto models = listing.find("models");
  if (models == listing.end() || !models->is_array()) return {};
  if (!std::all_of(models->begin(), models->end(), [](const Json& entry) { return entry.is_object(); }))
    return {};
  std::vector<CodexCatalogModel> result;
  for (const auto& entry : *models) {
    if (auto model = fromListingEntry(entry)) result.push_back(std::move(*model));
  }
  std::stable_sort(result.begin(), result.end(), [](const CodexCatalogModel& a, const CodexCatalogModel& b) {
    return a.priority < b.priority;
  });
  return result;
}

}  // namespace murmelvane
