// The Drive sync section "cloudSync" of settings.json, as both programs read it: the connected
// Google accounts (their tokens live in the keyring), the Drive folders that receive sessions with
// the files each one takes, and the route of each recording folder. Elements are read one by one,
// so one entry another version wrote differently never hides the others.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/google/DriveCredentials.h"

namespace murmelvane {

struct DriveUploadPolicy {
  bool includeRecap = true;
  bool includeMetadata = true;
  bool includeTranscript = false;
  bool includeAudio = false;

  // What a destination made from a picked folder starts with, and what a person can go back to:
  // the recap and the metadata, neither the transcript nor the audio.
  static DriveUploadPolicy recommended() { return {true, true, false, false}; }
  // "recap Google Doc", "metadata", "transcript", "audio" as included, joined by ", "; "nothing".
  std::string includedItemNames() const;
  platform::Json toJson() const;
  // Missing keys and values of another type take the defaults above.
  static DriveUploadPolicy fromJson(const platform::Json& value);
  bool operator==(const DriveUploadPolicy&) const = default;
};

struct GoogleDriveConnection {
  std::string id;
  std::string email;
  std::optional<platform::TimePoint> createdAt;
  std::vector<std::string> grantedScopes;
  platform::DriveCredentials tokens;  // from the keyring; never written to settings.json

  bool operator==(const GoogleDriveConnection&) const = default;
};

struct DriveDestination {
  std::string id;
  std::string name;
  std::string connectionId;
  std::string folderId;
  std::string displayPath;
  std::optional<std::string> sharedDriveId;
  DriveUploadPolicy uploadPolicy;
  std::optional<platform::TimePoint> createdAt;

  bool operator==(const DriveDestination&) const = default;
};

struct FolderCloudRoute {
  std::string folderSlug;  // "" is the main folder
  std::optional<std::string> destinationId;

  bool operator==(const FolderCloudRoute&) const = default;
};

struct CloudSyncSettings {
  static constexpr const char* key = "cloudSync";

  std::vector<GoogleDriveConnection> connections;
  std::vector<DriveDestination> destinations;
  std::vector<FolderCloudRoute> routes;

  enum class Section { missing, readable, unreadable };
  enum class Reading {
    application,  // elements that are not objects, or lack what they need, are skipped one by one
    commandLine,  // an array holding a non-object counts as empty; a connection without its "id"
                  // and "email" texts is an invalid configuration
  };
  struct ReadResult;
  // `settings` is the top-level object of settings.json. A "cloudSync" that is not an object is an
  // unreadable section (nothing in it is used). Destinations need id, name, connectionId and folderId
  // texts (displayPath defaults to folderId); routes need a folderSlug text; dates are numbers of
  // seconds since 2001.
  static ReadResult read(const platform::Json& settings, Reading reading);

  // The section as the application writes it: connections without tokens, absent values left out.
  platform::Json toJson() const;
};

struct CloudSyncSettings::ReadResult {
  Section section = Section::missing;
  CloudSyncSettings settings;
  bool invalidConnection = false;  // commandLine: a connection entry without id or email texts
};

}  // namespace murmelvane
