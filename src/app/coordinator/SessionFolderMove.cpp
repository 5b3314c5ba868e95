// Moving a stopped recording into the active recording folder.
#include "app/coordinator/SessionFolderMove.h"

#include <cstdio>

#include "app/categories/CategoryManager.h"
#include "core/session/SessionContinuation.h"
#include "core/session/SessionHold.h"
#include "core/session/SessionPath.h"
#include "platform/Clock.h"
#include "platform/DataFolderLinks.h"
#include "platform/PrivateFiles.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

fs::path SessionFolderMove::moveSessionToActiveFolder(const fs::path& audioURL, const fs::path& dataDirectory,
                                                      const Notify& notify, const PrintLine& printLine) {
  const fs::path sessionFolder = audioURL.parent_path();
  const RecordingCategory active = CategoryManager::activeFolder();
  const auto wanted = CategoryManager::destinationFolder(sessionFolder, active.slug, dataDirectory);
  if (!wanted) return audioURL;
  if (SessionPath::standardized(*wanted) == SessionPath::standardized(sessionFolder)) return audioURL;

  std::error_code error;
  // Nothing to move (its disk went away): no destination is made for it either.
  if (!fs::is_directory(sessionFolder, error)) return audioURL;
  // Held through the move: a session another program works on (the tool transcribes it) stays
  // where that program finds it.
  SessionHold::Attempt hold;
  try {
    hold = SessionHold::attemptBriefly(sessionFolder);
  } catch (const SessionLockError&) {
    // The folder is gone: the move below says so.
  }
  if (hold.busy) {
    if (notify)
      notify("Folder Move Failed",
             "Recording stayed in its original folder: " +
                 SessionHold::busyText(sessionFolder, sessionFolder.filename().string()));
    return audioURL;
  }
  const fs::path destination =
      CategoryManager::uniqueDestination(fs::path(SessionPath::standardized(*wanted)));
  // The folders on the way are made through links: one planted there must not take the recording out.
  try {
    platform::DataFolderLinks::refuseLinkLeadingOut(destination, dataDirectory);
  } catch (const platform::DataFolderLinkError& refused) {
    if (notify)
      notify("Folder Move Failed", "Recording stayed in its original folder: " + refused.description());
    return audioURL;
  }
  platform::PrivateFiles::createDirectories(destination.parent_path(), error);
  // rename() would replace an empty folder that appeared meanwhile; an existing one is never overwritten.
  if (!error && fs::exists(destination)) error = std::make_error_code(std::errc::file_exists);
  if (!error) fs::rename(sessionFolder, destination, error);
  if (error) {
    if (notify) notify("Folder Move Failed", "Recording stayed in its original folder: " + error.message());
    return audioURL;
  }
  if (hold.hold) hold.hold->folderMoved(destination);
  SessionContinuation::folderMoved(destination, platform::Clock::system().now());
  const std::string line = "Moved recording to " +
                           (active.slug.empty() ? std::string("main folder") : "folder " + active.slug) +
                           ": " + CategoryManager::relativeSessionPath(destination, dataDirectory);
  if (printLine) {
    printLine(line);
  } else {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
  }
  return destination / audioURL.filename();
}

}  // namespace murmelvane::app
