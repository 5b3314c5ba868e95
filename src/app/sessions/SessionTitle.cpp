// Cleaning titles and renaming session folders and files after them.
#include "app/sessions/SessionTitle.h"

#include <optional>
#include <regex>
#include <system_error>

#include "core/session/SessionFileKind.h"
#include "core/session/SessionHold.h"
#include "core/session/SessionMetadata.h"
#include "core/session/SessionMetadataFile.h"
#include "core/session/SettingsFile.h"
#include "core/session/TitleSanitizer.h"
#include "platform/DataFolderLinks.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;
using platform::Text;

namespace {

const platform::Log& sessionTitleLog() {
  static const platform::Log instance("SessionTitle", "SessionTitle");
  return instance;
}

fs::path standardized(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

SessionTitleError::SessionTitleError(Code code, std::shared_ptr<const Error> underlying)
    : Error(errorDomain, code,
            code == noMetadata ? "This session has no metadata file to store a title in."
                               : "The session's metadata could not be read.",
            std::move(underlying)) {}

std::string SessionTitle::sanitizedTitle(std::string_view title) {
  return TitleSanitizer::sanitize(title, TitleSanitizer::maxNameBytes - TitleSanitizer::folderNamePrefixBytes,
                                  TitleSanitizer::Replacement::dashAll);
}

std::string SessionTitle::timePrefix(const fs::path& sessionFolder, platform::TimePoint recordedAt) {
  static const std::regex pattern("^[0-9]{2}-[0-9]{2}$");
  const std::string name = standardized(sessionFolder).filename().string();
  if (name.size() >= 5 && std::regex_match(name.substr(0, 5), pattern)) return name.substr(0, 5);
  return platform::Dates::format(recordedAt, "HH-mm");
}

fs::path SessionTitle::applyTitle(std::string_view title, const fs::path& sessionFolder,
                                  platform::TimePoint recordedAt, SessionHold* held) {
  const std::string cleaned = sanitizedTitle(title);
  const fs::path folder = standardized(sessionFolder);
  const fs::path target = folder.parent_path() / (timePrefix(folder, recordedAt) + " - " + cleaned);
  // A folder that leads out of the data folder is neither moved nor has its files renamed.
  try {
    platform::DataFolderLinks::refuseLinkLeadingOut(folder, SettingsFile::dataDirectory());
  } catch (const platform::DataFolderLinkError& refused) {
    sessionTitleLog().error("Kept the folder name: " + refused.description());
    return folder;
  }

  // A session another program works on keeps its folder and files as they are: it is about to
  // write them under the names they have. The caller's own hold, or one taken for the rename.
  SessionHold::Attempt own;
  if (!held || !held->holds(folder)) {
    try {
      own = SessionHold::attemptBriefly(folder);
    } catch (const SessionLockError& failure) {
      sessionTitleLog().error("Could not rename the folder: " + failure.description());
      return folder;
    }
    if (own.busy) {
      sessionTitleLog().info("Kept the folder name: " +
                             SessionHold::busyText(folder, folder.filename().string()));
      return folder;
    }
    held = own.hold ? &*own.hold : nullptr;
  }

  // Writers of the session's files hold the same lock, so none of them writes under a name that
  // this rename is about to move away.
  std::optional<SessionLock> lock;
  try {
    lock.emplace(SessionLock::acquire(folder));
  } catch (const Error& failure) {
    sessionTitleLog().error("Could not rename the folder: " + failure.description());
    return folder;
  }

  if (standardized(target) != folder) {
    const std::error_code error = lock->moveFolder(target, held);
    if (error == std::errc::device_or_resource_busy) {
      sessionTitleLog().info("Kept the folder name: " +
                             SessionHold::busyText(folder, folder.filename().string()));
      return folder;
    }
    if (error == std::errc::file_exists) {
      sessionTitleLog().info("Kept the folder name because " + target.filename().string() + " already exists");
    } else if (error) {
      sessionTitleLog().error("Could not rename the folder: " + error.message());
    }
  }
  const fs::path inUse = lock->folder();

  try {
    SessionFileNaming::renameFiles(inUse, recordedAt, cleaned);
  } catch (const Error& failure) {
    sessionTitleLog().error("Could not rename the files: " + failure.description());
  } catch (const std::exception& failure) {
    sessionTitleLog().error(std::string("Could not rename the files: ") + failure.what());
  }
  return inUse;
}

void SessionTitle::setUserTitle(const std::string& title, const fs::path& sessionFolder) {
  std::error_code error;
  if (!fs::is_directory(sessionFolder, error)) throw SessionTitleError(SessionTitleError::noMetadata);
  platform::DataFolderLinks::refuseLinkLeadingOut(sessionFolder, SettingsFile::dataDirectory());
  const SessionLock lock = SessionLock::acquire(sessionFolder);
  // The file is looked for under the lock: a rename holding it may have just given it a titled name.
  if (!sessionFile(lock.folder(), SessionFileKind::metadata))
    throw SessionTitleError(SessionTitleError::noMetadata);
  try {
    SessionMetadataFile::update(lock, [&](Json& metadata) {
      metadata[std::string(userTitleKey)] = title;
      return true;
    });
  } catch (const SessionMetadataError& failure) {
    throw SessionTitleError(SessionTitleError::unreadableMetadata,
                            std::make_shared<SessionMetadataError>(failure));
  }
}

std::optional<std::string> SessionTitle::userTitle(const fs::path& sessionFolder) {
  std::optional<Json> metadata;
  try {
    metadata = SessionMetadataFile::readOptional(sessionFolder);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!metadata || !metadata->is_object()) return std::nullopt;
  const auto title = metadata->find(std::string(userTitleKey));
  if (title == metadata->end() || !title->is_string() || platform::Text::isBlank(title->get<std::string>()))
    return std::nullopt;
  return title->get<std::string>();
}

}  // namespace murmelvane::app
