// The settings file shared by the application and the tool (~/.config/murmelvane-app/settings.json),
// the data directory it names, and the Application Support folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane {

class SettingsError : public Error {
 public:
  static constexpr const char* errorDomain = "murmelvane.Settings";
  enum Code {
    notObject = 1,   // valid JSON of another kind
    unreadable = 2,  // the file exists but cannot be read or parsed (malformed, truncated)
    wrongType = 4,   // a key the programs read holds a value of another type
  };
  SettingsError(Code code, std::string description);
};

struct SettingsFile {
  // A settings file, even one with hundreds of thousands of folders, stays far below this; one
  // larger is damage (or a trap), refused before it is read, like a file that does not parse,
  // instead of costing every command seconds. The preferences files have the same cap.
  static constexpr std::uint64_t sizeLimit = platform::RegularFile::settingsLimit;

  static std::filesystem::path path();

  // The top-level object, or nullopt when the file is missing or empty (callers treat that as an
  // empty object; an empty file is reported once through platform::UnreadableInput). A file that
  // exists but cannot be read, is a link that leads nowhere, is larger than sizeLimit, does not parse,
  // is not an object, or holds
  // a value of the wrong type under a key the programs read ("dataDirectory", "activeCategory",
  // "categories", "retentionPolicy", "cloudSync") throws SettingsError: acting on the defaults would
  // quietly move the data directory or drop the folders. A damaged entry of "categories" does not
  // throw here: the folder readers decide (an element that is not an object voids the list, an
  // object with an unusable slug is skipped).
  // Blocks (it waits for a writer that waits for the shared file lock): refused on the GUI thread.
  static std::optional<platform::Json> read();

  // How read() (and everything built on it) treats a file it refuses: the tool stops with the
  // error (`refuse`, the default); the application runs on the defaults instead (`useDefaults`:
  // read() gives nullopt and the file is reported once per run through platform::UnreadableInput).
  // update() refuses such a file under either, so a damaged file is never rewritten. Process-wide.
  enum class DamagedFile { refuse, useDefaults };
  static void setDamagedFilePolicy(DamagedFile policy);
  // Why read() refuses the file as it is now; nullopt when it is missing, empty or sound. Never throws.
  static std::optional<SettingsError> damage();
  static platform::Json readOrEmpty() { return read().value_or(platform::Json::object()); }
  // readOrEmpty() without a copy: the version read last, shared by every reader (a file of many
  // folders is one large object). Throws as read() does.
  static std::shared_ptr<const platform::Json> shared();
  // Whether a read or an update of this process found the file empty (0 bytes). It is then read as
  // no settings and the next update writes it, as a missing file; the flag lets a program tell the
  // user even after that write.
  static bool foundEmptyFile();

  // The one read-modify-write: under a process-wide lock and the shared file lock (so the
  // application and the tool never lose each other's keys), reads the object (a missing or empty
  // file is an empty object), runs `change`, writes the result atomically when it differs from what
  // was read (a file that exists is never rewritten for nothing). A file that read() would
  // refuse, or one with a damaged folder entry, throws SettingsError and stays untouched. `change`
  // must not call back into this type.
  static void update(const std::function<void(platform::Json&)>& change);

  // The checks update() applies to an object, its folder entries included; throws SettingsError
  // (wrongType).
  static void checkTypes(const platform::Json& settings);
  // The checks read() applies: the top-level keys only. A damaged entry in "categories" is left to
  // the readers of the folders (RecordingCategory::categories).
  static void checkTopLevelTypes(const platform::Json& settings);

  // "dataDirectory" when it is a non-empty string ("~" and "~/…" expanded to the home folder),
  // else the default. Reads the file at every call (throwing SettingsError as read() does); never
  // creates the folder.
  static std::filesystem::path dataDirectory();
  // "Murmelvane-App" in the Documents folder.
  static std::filesystem::path defaultDataDirectory();
  // The change function that stores a chosen data directory.
  static void setDataDirectoryPath(platform::Json& settings, const std::filesystem::path& folder);

  static std::filesystem::path applicationSupportDirectory();
  // Creates the folder with its parents; throws murmelvane::Error.
  static void ensureApplicationSupportDirectory();
  // Copies older files from the data directory into the Application Support folder when they are
  // not there yet; never overwrites, never deletes, never throws. Failures are printed.
  static void migrateAppFilesToApplicationSupport();
  // The tool's single-file form: copies <data directory>/<name> to `destination` when nothing is
  // there yet. Failures are ignored silently.
  static void migrateDataDirectoryFileIfNeeded(const std::string& name,
                                               const std::filesystem::path& destination);
};

}  // namespace murmelvane
