// A session's human title: the cleaned title, the renaming of the session folder and its files
// after it, and the user's own title stored in metadata.json.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Dates.h"
#include "platform/Error.h"

namespace murmelvane {
class SessionHold;
}

namespace murmelvane::app {

class SessionTitleError : public Error {
 public:
  static constexpr const char* errorDomain = "SessionTitleError";
  enum Code { noMetadata = 1, unreadableMetadata = 2 };
  explicit SessionTitleError(Code code, std::shared_ptr<const Error> underlying = nullptr);
};

// Runs on the caller's thread; the renaming never throws. Renames and the stored title hold the
// session's lock.
struct SessionTitle {
  static constexpr std::string_view userTitleKey = "userTitle";

  // Folder-safe and never empty: TitleSanitizer's rule with each of / : \ " ? * < > | made "-":
  // white space and line breaks collapse to single spaces, control characters go, ".", "-" and
  // spaces are trimmed from both ends, "Recording" when nothing is left, else cut to 80 characters
  // (user-perceived) and to what a folder name "HH-mm - <title>" can hold, without further trimming.
  static std::string sanitizedTitle(std::string_view title);
  // The folder name's first five characters when they are "HH-mm", else the recording time as
  // "HH-mm" in the current time zone.
  static std::string timePrefix(const std::filesystem::path& sessionFolder, platform::TimePoint recordedAt);
  // Renames the folder to "<HH-mm> - <clean title>" beside itself (unless that name is taken),
  // then the session's files after the title. Returns the folder in use afterwards. `held` is the
  // caller's hold of the session (SessionHold, which it follows to the new place); a session that
  // another program holds is left as it is, folder and files.
  static std::filesystem::path applyTitle(std::string_view title, const std::filesystem::path& sessionFolder,
                                          platform::TimePoint recordedAt, SessionHold* held = nullptr);
  // Sets "userTitle" in the session's metadata file, keeping every other key. Throws
  // SessionTitleError (noMetadata, or unreadableMetadata for a file that is not a readable JSON
  // object), or the lock's or the write's error; the file is unchanged then.
  static void setUserTitle(const std::string& title, const std::filesystem::path& sessionFolder);
  // The title the user gave the session ("userTitle" of its metadata, when a text that is not
  // blank); nullopt without one or when the file cannot be read. Never throws.
  static std::optional<std::string> userTitle(const std::filesystem::path& sessionFolder);
};

}  // namespace murmelvane::app
