// The Drive sync state in settings.json and the keyring.
#include "app/drive/CloudSyncStore.h"

#include <algorithm>
#include <iostream>
#include <set>

#include "core/session/RecordingCategory.h"
#include "core/session/SettingsFile.h"
#include "platform/Text.h"
#include "platform/google/DriveCredentials.h"
#include "platform/google/GoogleTokenKeychain.h"

namespace murmelvane::app {

using platform::DriveCredentials;
using platform::Json;
using platform::Text;

namespace {

// settings.json as an object; a missing file is an empty one. A damaged file counts as holding no
// Drive setup for reading (it is reported once here), and is never written over by a save.
std::shared_ptr<const Json> readSettings() {
  try {
    return SettingsFile::shared();
  } catch (const Error& error) {
    std::cout << "[CloudSyncStore] " << error.description() << std::endl;
    static const auto none = std::make_shared<const Json>(Json::object());
    return none;
  }
}

std::string emailKey(std::string_view email) {
  return Text::lowercased(Text::trim(email));
}

// Connections that an older version stored with their tokens inside settings.json.
std::map<std::string, DriveCredentials> tokensInSettings(const Json& settings) {
  std::map<std::string, DriveCredentials> found;
  const auto section = settings.find(CloudSyncSettings::key);
  if (section == settings.end() || !section->is_object()) return found;
  const auto connections = section->find("driveConnections");
  if (connections == section->end() || !connections->is_array()) return found;
  for (const auto& connection : *connections) {
    if (!connection.is_object() || !connection.contains("id") || !connection["id"].is_string()) continue;
    Json tokens = Json::object();
    for (const char* key : {"accessToken", "refreshToken", "tokenExpiry"}) {
      if (connection.contains(key)) tokens[key] = connection[key];
    }
    auto credentials = DriveCredentials::decode(tokens.dump());
    if (credentials && !credentials->isEmpty()) found[connection["id"].get<std::string>()] = *credentials;
  }
  return found;
}

std::vector<std::string> storedConnectionIds(const Json& settings) {
  std::vector<std::string> ids;
  const auto section = settings.find(CloudSyncSettings::key);
  if (section == settings.end() || !section->is_object()) return ids;
  const auto connections = section->find("driveConnections");
  if (connections == section->end() || !connections->is_array()) return ids;
  for (const auto& connection : *connections) {
    if (connection.is_object() && connection.contains("id") && connection["id"].is_string()) {
      ids.push_back(connection["id"].get<std::string>());
    }
  }
  return ids;
}

}  // namespace

CloudSyncStoreError::CloudSyncStoreError(Case which, const std::string& detail)
    : Error(errorDomain, static_cast<int>(which),
            which == Case::keychainWriteFailed
                ? "Could not save Google Drive credentials for " + detail + " in the keyring."
            : which == Case::settingsWriteFailed ? "Could not save Google Drive settings: " + detail
            : which == Case::encodingFailed      ? std::string("Could not encode Google Drive settings.")
                                                 : "Could not save Google Drive settings: " + detail),
      case_(which) {}

std::string CloudSyncStore::normalizedFolderSlug(std::string_view text) {
  return RecordingCategory::normalizedSlug(text);
}

std::string CloudSyncStore::folderDisplayName(std::string_view slug) {
  const std::string normalized = normalizedFolderSlug(slug);
  if (normalized.empty()) return "Main folder";
  if (const auto found = RecordingCategory::find(*readSettings(), normalized)) return found->name;
  return RecordingCategory::displayName(normalized);
}

CloudSyncSettings CloudSyncStore::normalized(const CloudSyncSettings& state) {
  CloudSyncSettings clean;
  std::set<std::string> ids, emails;
  for (auto connection : state.connections) {
    const std::string email = emailKey(connection.email);
    if (connection.id.empty() || email.empty() || ids.contains(connection.id) || emails.contains(email))
      continue;
    ids.insert(connection.id);
    emails.insert(email);
    connection.email = email;
    clean.connections.push_back(std::move(connection));
  }
  std::set<std::string> destinationIds;
  for (auto destination : state.destinations) {
    destination.name = Text::trim(destination.name);
    destination.folderId = Text::trim(destination.folderId);
    destination.displayPath = Text::trim(destination.displayPath);
    if (destination.sharedDriveId) {
      destination.sharedDriveId = Text::trim(*destination.sharedDriveId);
      if (destination.sharedDriveId->empty()) destination.sharedDriveId.reset();
    }
    if (destination.id.empty() || destinationIds.contains(destination.id) ||
        !ids.contains(destination.connectionId) || destination.name.empty() || destination.folderId.empty()) {
      continue;
    }
    destinationIds.insert(destination.id);
    clean.destinations.push_back(std::move(destination));
  }
  std::set<std::string> slugs;
  for (auto route : state.routes) {
    route.folderSlug = normalizedFolderSlug(route.folderSlug);
    if (!slugs.insert(route.folderSlug).second) continue;
    if (route.destinationId && !destinationIds.contains(*route.destinationId)) route.destinationId.reset();
    clean.routes.push_back(std::move(route));
  }
  std::stable_sort(clean.connections.begin(), clean.connections.end(),
                   [](const auto& a, const auto& b) { return a.email < b.email; });
  std::stable_sort(clean.destinations.begin(), clean.destinations.end(), [](const auto& a, const auto& b) {
    return Text::compareLocalizedCaseInsensitive(a.name, b.name) < 0;
  });
  const auto sortKey = [](const FolderCloudRoute& route) {
    return route.folderSlug.empty() ? std::string("__main__") : route.folderSlug;
  };
  std::stable_sort(clean.routes.begin(), clean.routes.end(),
                   [&](const auto& a, const auto& b) { return sortKey(a) < sortKey(b); });
  return clean;
}

CloudSyncSettings CloudSyncStore::section(const Json& settings) {
  return normalized(CloudSyncSettings::read(settings, CloudSyncSettings::Reading::application).settings);
}

CloudSyncSettings CloudSyncStore::loadWithoutTokens() {
  return section(*readSettings());
}

CloudSyncSettings CloudSyncStore::load(SecureCredentialStore& credentials) {
  const auto read = readSettings();
  const Json& settings = *read;
  CloudSyncSettings state = section(settings);
  for (auto& connection : state.connections) {
    const std::string account = DriveCredentials::keychainAccount(connection.id);
    // data() reads the current service, then moves a legacy item over; failures are printed there.
    if (const auto stored = credentials.data(account)) {
      if (auto tokens = DriveCredentials::decode(*stored)) connection.tokens = *tokens;
    }
  }
  const auto legacy = tokensInSettings(settings);
  if (!legacy.empty()) {
    for (auto& connection : state.connections) {
      const auto found = legacy.find(connection.id);
      if (found != legacy.end() && connection.tokens.isEmpty()) connection.tokens = found->second;
    }
    try {
      save(state, credentials);
    } catch (const Error& error) {
      std::cout << "[CloudSyncStore] Could not move Drive tokens into the keyring: " << error.description()
                << std::endl;
    }
  }
  return state;
}

void CloudSyncStore::writeTokens(const GoogleDriveConnection& connection,
                                 SecureCredentialStore& credentials) {
  const std::string account = DriveCredentials::keychainAccount(connection.id);
  try {
    const auto lock = platform::GoogleTokenKeychain::lockItem(account);
    SecureCredentialStore::writeKeychainData(connection.tokens.encode(), account, credentials.service());
  } catch (const Error& error) {
    std::cout << "Failed to write keyring item " << account << ": " << error.description() << std::endl;
    throw CloudSyncStoreError(CloudSyncStoreError::Case::keychainWriteFailed, connection.email);
  }
  try {
    SecureCredentialStore::deleteKeychainData(account, credentials.legacyService());
  } catch (const Error&) {
    // The item under the current service is found first from now on.
  }
}

void CloudSyncStore::save(const CloudSyncSettings& given, SecureCredentialStore& credentials, Tokens tokens) {
  Json before;
  try {
    before = SettingsFile::readOrEmpty();
  } catch (const Error& error) {
    throw CloudSyncStoreError(CloudSyncStoreError::Case::unreadableSection, error.description());
  }
  const auto storedIds = storedConnectionIds(before);
  const CloudSyncSettings state = normalized(given);

  if (tokens == Tokens::write) {
    for (const auto& connection : state.connections) {
      if (!connection.tokens.isEmpty()) writeTokens(connection, credentials);
    }
  }

  const Json section = state.toJson();
  try {
    SettingsFile::update([&section](Json& settings) {
      const auto existing = settings.find(CloudSyncSettings::key);
      if (existing != settings.end() && !existing->is_object()) {
        throw CloudSyncStoreError(
            CloudSyncStoreError::Case::unreadableSection,
            "the existing \"cloudSync\" section cannot be read, so it was left as it is.");
      }
      settings[CloudSyncSettings::key] = section;
    });
  } catch (const CloudSyncStoreError&) {
    throw;
  } catch (const Error& error) {
    throw CloudSyncStoreError(CloudSyncStoreError::Case::settingsWriteFailed, error.description());
  }

  for (const auto& id : storedIds) {
    const bool kept =
        std::any_of(state.connections.begin(), state.connections.end(),
                    [&id](const GoogleDriveConnection& connection) { return connection.id == id; });
    if (kept) continue;
    const std::string account = DriveCredentials::keychainAccount(id);
    try {
      SecureCredentialStore::deleteKeychainData(account, credentials.service());
    } catch (const Error& error) {
      std::cout << "Failed to delete keyring item " << account << ": " << error.description() << std::endl;
      continue;
    }
    try {
      SecureCredentialStore::deleteKeychainData(account, credentials.legacyService());
    } catch (const Error&) {
      // Nothing reads the legacy item once the current one is gone.
    }
  }
}

}  // namespace murmelvane::app
