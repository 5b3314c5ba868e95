// The rule every writer of a session keeps in both programs: the folders between the data folder
// and a session's files (a recording folder, the date folders, the session folder) never lead out of
// the data folder through a symbolic link.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Error.h"

namespace murmelvane::platform {

// Code ELOOP. The description names the link, where it leads and the data folder.
class DataFolderLinkError : public Error {
 public:
  static constexpr const char* errorDomain = "DataFolderLink";
  explicit DataFolderLinkError(std::string description);
};

struct DataFolderLinks {
  // A link planted in the data folder (a day folder, a session folder) would make a writer put a
  // whole session, or rewrite and rename files, wherever it leads. A link that stays inside the data
  // folder leads nowhere new and is followed; the data folder itself may be a link (it is resolved
  // first). `folder` is compared as written: one that does not lie below `dataFolder` is no concern
  // of this rule (the user named it), nor are the parts of it that do not exist yet.

  // The first folder below `dataFolder`, down to `folder` itself, that is a symbolic link leading
  // outside the data folder (or nowhere that can be resolved); nullopt when there is none. Never throws.
  static std::optional<std::filesystem::path> linkLeadingOut(const std::filesystem::path& folder,
                                                             const std::filesystem::path& dataFolder);
  // Throws DataFolderLinkError for that link, logged as refused; returns when there is none.
  static void refuseLinkLeadingOut(const std::filesystem::path& folder,
                                   const std::filesystem::path& dataFolder);
};

}  // namespace murmelvane::platform
