// Reduction of free-text diagnostics fields for the export and telemetry.
#include "app/diagnostics/DiagnosticsRedaction.h"

#include <regex>

#include "platform/ChildEnvironment.h"
#include "platform/Log.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::Json;
using platform::JsonFile;
using platform::Text;

namespace {

// A value under a secret's name: every string in it masked, at any depth, and its members' names
// and the rest kept, so that {"api_keys": ["…"]} or {"client_secret": {"value": "…"}} stays JSON.
Json everyStringMasked(const Json& value) {
  if (value.is_string()) return std::string(platform::Log::redactedMarker);
  if (value.is_array()) {
    Json result = Json::array();
    for (const Json& item : value) result.push_back(everyStringMasked(item));
    return result;
  }
  if (value.is_object()) {
    Json result = Json::object();
    for (const auto& [name, item] : value.items())
      result[platform::Log::redact(name)] = everyStringMasked(item);
    return result;
  }
  return value;
}

}  // namespace

Json DiagnosticsRedaction::withoutSecrets(const Json& value) {
  if (value.is_string()) return platform::Log::redact(value.get<std::string>());
  if (value.is_array()) {
    Json result = Json::array();
    for (const Json& item : value) result.push_back(withoutSecrets(item));
    return result;
  }
  if (value.is_object()) {
    Json result = Json::object();
    for (const auto& [name, item] : value.items()) {
      // A field named as a secret ({"accessToken": "…", "api_keys": ["…"]}) keeps its name and
      // loses every text it holds.
      result[platform::Log::redact(name)] =
          platform::ChildEnvironment::namesSecret(name) ? everyStringMasked(item) : withoutSecrets(item);
    }
    return result;
  }
  return value;
}

std::string DiagnosticsRedaction::withoutPathsOrAddresses(std::string_view text) {
  // A path may hold spaces (a title does), so everything after its start goes.
  std::string result(text);
  for (std::size_t index = 0; index < result.size(); ++index) {
    const bool wordStart = index == 0 || result[index - 1] == ' ' || result[index - 1] == '\t' ||
                           result[index - 1] == '"' || result[index - 1] == '\'' || result[index - 1] == '(';
    if (!wordStart) continue;
    if (result[index] == '/' || result.compare(index, 2, "~/") == 0) {
      result.replace(index, std::string::npos, "[path]");
      break;
    }
  }
  static const std::regex address(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+)");
  return std::regex_replace(result, address, "[address]");
}

std::string DiagnosticsRedaction::reducedReason(std::string_view reason) {
  const std::size_t colon = reason.find(':');
  if (colon == std::string_view::npos) return std::string(reason);
  return Text::trim(reason.substr(0, colon));
}

std::optional<std::string> DiagnosticsRedaction::redactedLogLine(std::string_view line) {
  Json object = JsonFile::parse(line);
  if (object.is_discarded() || !object.is_object()) return std::nullopt;
  auto fields = object.find("fields");
  if (fields != object.end() && fields->is_object()) {
    fields->erase("explanation");
    auto reason = fields->find("reason");
    if (reason != fields->end() && reason->is_string()) *reason = reducedReason(reason->get<std::string>());
  }
  return JsonFile::compact(withoutSecrets(object)) + "\n";
}

std::string DiagnosticsRedaction::redactedLog(std::string_view contents) {
  std::string result;
  for (const std::string& line : Text::split(contents, "\n")) {
    if (Text::isBlank(line)) continue;
    if (auto redacted = redactedLogLine(line)) result += *redacted;
  }
  return result;
}

}  // namespace murmelvane::app
