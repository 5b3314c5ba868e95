// Reading and writing the lines of a session's tags file.
#include "core/session/SessionTags.h"

#include "core/session/SessionFileKind.h"
#include "core/session/SessionLock.h"
#include "core/session/SettingsFile.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolderLinks.h"
#include "platform/Error.h"
#include "platform/Text.h"

namespace murmelvane {
using platform::Text;

std::vector<std::string> SessionTags::parse(std::string_view text) {
  std::vector<std::string> tags;
  for (const auto& line : Text::split(text, "\n")) {
    std::string tag = Text::trim(line, Text::Set::whitespace);
    if (!tag.empty()) tags.push_back(std::move(tag));
  }
  return tags;
}

std::string SessionTags::serialized(const std::vector<std::string>& tags) {
  return Text::join(tags, "\n");
}

SessionTags::ReadResult SessionTags::read(const std::filesystem::path& file) {
  ReadResult result;
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) return result;
  std::string text;
  try {
    text = platform::AtomicFile::read(file);
  } catch (const Error& failure) {
    result.problem = failure.description();
    return result;
  }
  if (!Text::isValidUtf8(text)) {
    result.problem = file.string() + " is not UTF-8 text";
    return result;
  }
  result.tags = parse(text);
  return result;
}

SessionTags::EditResult SessionTags::edit(const std::filesystem::path& sessionFolder,
                                          const std::function<bool(std::vector<std::string>&)>& change) {
  // The lock file and the tags are written in the folder: never through a link out of the data folder.
  platform::DataFolderLinks::refuseLinkLeadingOut(sessionFolder, SettingsFile::dataDirectory());
  const SessionLock lock = SessionLock::acquire(sessionFolder);
  const std::filesystem::path file = preferredSessionFile(lock.folder(), SessionFileKind::tags);
  ReadResult read = SessionTags::read(file);
  EditResult result;
  if (read.problem) {
    result.problem = std::move(read.problem);
    return result;
  }
  result.tags = std::move(read.tags);
  result.changed = change(result.tags);
  if (result.changed) platform::AtomicFile::write(file, serialized(result.tags));
  return result;
}

}  // namespace murmelvane
