// The Claude Code model choice and its JSON form.
#include "core/agents/ClaudeModelOption.h"

namespace murmelvane {

using platform::Json;

ClaudeModelOption::DecodingError::DecodingError(std::string message)
    : Error("ClaudeModelOption", 1, std::move(message)) {}

Json ClaudeModelOption::toJson() const {
  Json json{{"alias", alias}};
  if (latestVersion) json["latestVersion"] = *latestVersion;
  return json;
}

ClaudeModelOption ClaudeModelOption::fromJson(const Json& value) {
  if (!value.is_object()) throw DecodingError("A Claude Code model must be a JSON object.");
  const auto alias = value.find("alias");
  if (alias == value.end() || !alias->is_string())
    throw DecodingError("A Claude Code model needs the text \"alias\".");
  ClaudeModelOption option;
  option.alias = alias->get<std::string>();
  if (const auto version = value.find("latestVersion"); version != value.end() && !version->is_null()) {
    if (!version->is_string()) throw DecodingError("A Claude Code model's \"latestVersion\" must be a text.");
    option.latestVersion = version->get<std::string>();
  }
  return option;
}

}  // namespace murmelvane
