// Reading and writing the Drive sync section of settings.json.
#include "core/drive/CloudSyncSettings.h"

#include <cmath>

#include "platform/Text.h"

namespace murmelvane {

using platform::Json;

namespace {

std::optional<std::string> text(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<platform::TimePoint> date(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number() || !std::isfinite(it->get<double>())) return std::nullopt;
  return platform::Dates::fromSecondsSinceReferenceDate(it->get<double>());
}

bool flag(const Json& object, const char* key, bool fallback) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The elements of an array under the key; with `allOrNothing` an array holding anything but
// objects counts as empty.
std::vector<const Json*> objects(const Json& section, const char* key, bool allOrNothing) {
  std::vector<const Json*> list;
  const auto it = section.find(key);
  if (it == section.end() || !it->is_array()) return list;
  for (const auto& element : *it) {
    if (element.is_object()) {
      list.push_back(&element);
    } else if (allOrNothing) {
      return {};
    }
  }
  return list;
}

}  // namespace

std::string DriveUploadPolicy::includedItemNames() const {
  std::vector<std::string> names;
  if (includeRecap) names.emplace_back("recap Google Doc");
  if (includeMetadata) names.emplace_back("metadata");
  if (includeTranscript) names.emplace_back("transcript");
  if (includeAudio) names.emplace_back("audio");
  return names.empty() ? std::string("nothing") : platform::Text::join(names, ", ");
}

Json DriveUploadPolicy::toJson() const {
  return {{"includeRecap", includeRecap},
          {"includeMetadata", includeMetadata},
          {"includeTranscript", includeTranscript},
          {"includeAudio", includeAudio}};
}

DriveUploadPolicy DriveUploadPolicy::fromJson(const Json& value) {
  DriveUploadPolicy policy;
  if (!value.is_object()) return policy;
  policy.includeRecap = flag(value, "includeRecap", true);
  policy.includeMetadata = flag(value, "includeMetadata", true);
  policy.includeTranscript = flag(value, "includeTranscript", false);
  policy.includeAudio = flag(value, "includeAudio", false);
  return policy;
}

CloudSyncSettings::ReadResult CloudSyncSettings::read(const Json& settings, Reading reading) {
  ReadResult result;
  if (!settings.is_object()) return result;
  const auto section = settings.find(key);
  if (section == settings.end()) return result;
  if (!section->is_object()) {
    result.section = Section::unreadable;
    return result;
  }
  result.section = Section::readable;
  const bool tool = reading == Reading::commandLine;

  for (const Json* element : objects(*section, "driveConnections", tool)) {
    const auto id = text(*element, "id");
    const auto email = text(*element, "email");
    if (!id || !email) {
      if (tool) result.invalidConnection = true;
      continue;
    }
    GoogleDriveConnection connection;
    connection.id = *id;
    connection.email = *email;
    connection.createdAt = date(*element, "createdAt");
    if (const auto scopes = element->find("grantedScopes"); scopes != element->end() && scopes->is_array()) {
      for (const auto& scope : *scopes) {
        if (scope.is_string()) connection.grantedScopes.push_back(scope.get<std::string>());
      }
    }
    result.settings.connections.push_back(std::move(connection));
  }
  for (const Json* element : objects(*section, "driveDestinations", tool)) {
    const auto id = text(*element, "id");
    const auto name = text(*element, "name");
    const auto connectionId = text(*element, "connectionId");
    const auto folderId = text(*element, "folderId");
    if (!id || !name || !connectionId || !folderId) continue;
    DriveDestination destination;
    destination.id = *id;
    destination.name = *name;
    destination.connectionId = *connectionId;
    destination.folderId = *folderId;
    destination.displayPath = text(*element, "displayPath").value_or(*folderId);
    destination.sharedDriveId = text(*element, "sharedDriveId");
    if (const auto policy = element->find("uploadPolicy"); policy != element->end()) {
      destination.uploadPolicy = DriveUploadPolicy::fromJson(*policy);
    }
    destination.createdAt = date(*element, "createdAt");
    result.settings.destinations.push_back(std::move(destination));
  }
  for (const Json* element : objects(*section, "folderRoutes", tool)) {
    const auto slug = text(*element, "folderSlug");
    if (!slug) continue;
    result.settings.routes.push_back({*slug, text(*element, "destinationId")});
  }
  return result;
}

Json CloudSyncSettings::toJson() const {
  Json section = {{"driveConnections", Json::array()},
                  {"driveDestinations", Json::array()},
                  {"folderRoutes", Json::array()}};
  for (const auto& connection : connections) {
    Json entry = {
        {"id", connection.id}, {"email", connection.email}, {"grantedScopes", connection.grantedScopes}};
    if (connection.createdAt)
      entry["createdAt"] = platform::Dates::secondsSinceReferenceDate(*connection.createdAt);
    section["driveConnections"].push_back(std::move(entry));
  }
  for (const auto& destination : destinations) {
    Json entry = {{"id", destination.id},
                  {"name", destination.name},
                  {"connectionId", destination.connectionId},
                  {"folderId", destination.folderId},
                  {"displayPath", destination.displayPath},
                  {"uploadPolicy", destination.uploadPolicy.toJson()}};
    if (destination.sharedDriveId) entry["sharedDriveId"] = *destination.sharedDriveId;
    if (destination.createdAt)
      entry["createdAt"] = platform::Dates::secondsSinceReferenceDate(*destination.createdAt);
    section["driveDestinations"].push_back(std::move(entry));
  }
  for (const auto& route : routes) {
    Json entry = {{"folderSlug", route.folderSlug}};
    if (route.destinationId) entry["destinationId"] = *route.destinationId;
    section["folderRoutes"].push_back(std::move(entry));
  }
  return section;
}

}  // namespace murmelvane
