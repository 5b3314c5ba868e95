// Cleaning titles and renaming session folders and files after them.
#include "app/foundation/SessionTitle.h"

#include <regex>
#include <system_error>

#include "core/SessionFileKind.h"
#include "platform/FileLock.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;
using platform::Text;

namespace {

const platform::Log& log() {
  static const platform::Log instance("SessionTitle", "SessionTitle");
  return instance;
}

fs::path standardized(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

SessionTitleError::SessionTitleError(Code code)
    : Error(errorDomain, code,
            code == noMetadata ? "This session has no metadata file to store a title in."
                               : "The session's metadata could not be read.") {}

std::string SessionTitle::sanitizedTitle(std::string_view title) {
  std::string replaced;
  replaced.reserve(title.size());
  for (char c : title) {
    switch (c) {
      case '/':
      case ':':
      case '\\':
      case '"':
      case '?':
      case '*':
      case '<':
      case '>':
      case '|':
        replaced += '-';
        break;
      default:
        replaced += c;
    }
  }

  std::u32string joined;
  bool pendingSpace = false;
  for (char32_t c : Text::toUtf32(replaced)) {
    if (Text::isWhitespaceOrLineBreak(c)) {
      pendingSpace = !joined.empty();
      continue;
    }
    if (pendingSpace) joined += U' ';
    pendingSpace = false;
    joined += c;
  }

  std::size_t start = 0;
  std::size_t end = joined.size();
  auto trimmed = [](char32_t c) { return c == U'.' || c == U'-' || c == U' '; };
  while (start < end && trimmed(joined[start])) ++start;
  while (end > start && trimmed(joined[end - 1])) --end;
  const std::string cleaned = Text::fromUtf32(joined.substr(start, end - start));
  if (cleaned.empty()) return "Recording";
  return Text::graphemePrefix(cleaned, maxTitleCharacters);
}

std::string SessionTitle::timePrefix(const fs::path& sessionFolder, platform::TimePoint recordedAt) {
  static const std::regex pattern("^[0-9]{2}-[0-9]{2}$");
  const std::string name = standardized(sessionFolder).filename().string();
  if (name.size() >= 5 && std::regex_match(name.substr(0, 5), pattern)) return name.substr(0, 5);
  return platform::Dates::format(recordedAt, "HH-mm");
}

fs::path SessionTitle::applyTitle(std::string_view title, const fs::path& sessionFolder,
                                  platform::TimePoint recordedAt) {
  const std::string cleaned = sanitizedTitle(title);
  const fs::path folder = standardized(sessionFolder);
  const fs::path target = folder.parent_path() / (timePrefix(folder, recordedAt) + " - " + cleaned);

  fs::path inUse = folder;
  if (standardized(target) != folder) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) {
      log().info("Kept the folder name because " + target.filename().string() + " already exists");
    } else {
      fs::rename(folder, target, error);
      if (error) {
        log().error("Could not rename the folder: " + error.message());
      } else {
        inUse = target;
      }
    }
  }

  try {
    SessionFileNaming::renameFiles(inUse, recordedAt, cleaned);
  } catch (const Error& failure) {
    log().error("Could not rename the files: " + failure.description());
  } catch (const std::exception& failure) {
    log().error(std::string("Could not rename the files: ") + failure.what());
  }
  return inUse;
}

void SessionTitle::setUserTitle(const std::string& title, const fs::path& sessionFolder) {
  fs::path file;
  if (auto found = sessionFile(sessionFolder, SessionFileKind::metadata)) {
    file = *found;
  } else {
    std::error_code error;
    const fs::path plain = sessionFolder / "metadata.json";
    if (!fs::exists(plain, error)) throw SessionTitleError(SessionTitleError::noMetadata);
    file = plain;
  }

  // Other owners of metadata.json rewrite it under the same lock; none of their keys may be lost.
  auto lock = platform::FileLock::forFile(file);
  Json metadata = JsonFile::readValue(file);
  if (!metadata.is_object()) throw SessionTitleError(SessionTitleError::unreadableMetadata);
  metadata[std::string(userTitleKey)] = title;
  JsonFile::writePretty(file, metadata);
}

}  // namespace murmelvane::app
