// The settings file of the Drive tests: an OAuth client, a "Team Meetings" folder, one connection
// (conn-1, ana@acme.io) and one destination (dest-1, Drive folder "folder1") that the main folder
// uploads to; the folder "private" stays local.
#pragma once

#include "platform/Json.h"

namespace murmelvane::testing {

inline platform::Json driveTestSettings() {
  return platform::Json::parse(R"({
      "googleOAuthClient": {"clientId": "123-test.apps.example", "clientSecret": "TEST-secret"},
      "categories": [{"name": "Team Meetings", "slug": "team-meetings"}],
      "cloudSync": {
        "driveConnections": [{"id": "conn-1", "email": "ana@acme.io", "createdAt": 0, "grantedScopes": []}],
        "driveDestinations": [{"id": "dest-1", "name": "Team", "connectionId": "conn-1", "folderId": "folder1",
                               "displayPath": "My Drive / Team", "createdAt": 0,
                               "uploadPolicy": {"includeRecap": false, "includeMetadata": true,
                                                "includeTranscript": true, "includeAudio": true}}],
        "folderRoutes": [{"folderSlug": "", "destinationId": "dest-1"}, {"folderSlug": "private"}]}})");
}

}  // namespace murmelvane::testing
