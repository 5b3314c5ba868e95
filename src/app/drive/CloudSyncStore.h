// The application's store of its Drive sync state: the "cloudSync" section of settings.json
// (connections, destinations, routes, cleaned and sorted) and each connection's tokens in its own
// keyring item; tokens an older version left in settings.json are moved into the keyring.
#pragma once

#include <string>
#include <string_view>

#include "app/credentials/SecureCredentialStore.h"
#include "core/drive/CloudSyncSettings.h"
#include "platform/Error.h"

namespace murmelvane::app {

class CloudSyncStoreError : public Error {
 public:
  static constexpr const char* errorDomain = "CloudSyncStore.StoreError";
  enum class Case {
    keychainWriteFailed = 1,
    settingsWriteFailed = 2,
    encodingFailed = 3,
    unreadableSection = 4
  };
  CloudSyncStoreError(Case which, const std::string& detail);
  Case which() const { return case_; }

 private:
  Case case_;
};

// Threading: every call reads settings.json and the keyring afresh and blocks on D-Bus; run it off
// the GUI thread. Stateless.
struct CloudSyncStore {
  // The cleaned state with the tokens from the keyring. Never fails: what cannot be read counts
  // as absent (an unreadable section, or an entry that lacks what it needs, one by one).
  static CloudSyncSettings load(SecureCredentialStore& credentials);
  // The cleaned section alone, without reading the keyring.
  static CloudSyncSettings loadWithoutTokens();
  static CloudSyncSettings section(const platform::Json& settings);
  // Writes the tokens (with `Tokens::write`; each item under its cross-process lock), then the
  // section without tokens, then deletes the items of removed connections. A change that leaves the
  // tokens alone passes `Tokens::keep`, so it never writes back tokens the other program may have
  // renewed since the load. Refuses (unreadableSection) to write over a "cloudSync" that exists but
  // is not an object. Throws CloudSyncStoreError.
  enum class Tokens { write, keep };
  static void save(const CloudSyncSettings& state, SecureCredentialStore& credentials,
                   Tokens tokens = Tokens::write);
  // Writes one connection's tokens into its keyring item under the item's lock. Throws
  // CloudSyncStoreError(keychainWriteFailed).
  static void writeTokens(const GoogleDriveConnection& connection, SecureCredentialStore& credentials);

  // Connections unique by id and trimmed lower-case e-mail, destinations with a known connection
  // and a name and folder, routes unique by normalized slug (a route to an unknown destination
  // becomes local only); sorted by e-mail, name and slug (the main folder as "__main__").
  static CloudSyncSettings normalized(const CloudSyncSettings& state);
  static std::string normalizedFolderSlug(std::string_view text);
  // "Main folder", the recording folder's stored name, or a name made from the slug.
  static std::string folderDisplayName(std::string_view slug);
};

}  // namespace murmelvane::app
