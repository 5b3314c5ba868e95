// A one-shot summary of a session folder.
#include "cli/SessionInfo.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/session/JsonNumber.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionMetadataFile.h"
#include "core/session/SessionTags.h"
#include "platform/Text.h"
#include "platform/UnreadableInput.h"

namespace murmelvane::cli {
namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

SessionInfo::SessionInfo(std::string path_, fs::path url_) : path(std::move(path_)), url(std::move(url_)) {
  auto audio = sessionFile(url, SessionFileKind::recordingM4A);
  if (!audio) {
    audio = sessionFile(url, SessionFileKind::recordingWAV);
  }
  if (audio) {
    audioFile = audio->filename().string();
    struct stat info {};
    if (::stat((url / *audioFile).c_str(), &info) == 0) {
      audioSizeMB = static_cast<double>(info.st_size) / 1048576.0;
    }
  }
  hasSummary = sessionFile(url, SessionFileKind::summary).has_value();
  hasTranscript = sessionFile(url, SessionFileKind::transcript).has_value();

  if (const auto tagsFile = sessionFile(url, SessionFileKind::tags)) {
    auto read = SessionTags::read(*tagsFile);
    if (read.problem) platform::UnreadableInput::report(*tagsFile, *read.problem, "The tags were ignored.");
    tags = std::move(read.tags);
  }

  if (auto read = SessionMetadataFile::readOptional(url)) {
    durationSeconds = SessionMetadataFile::number(url, *read, "durationSeconds");
    metadata = std::move(*read);
  }
}

std::optional<double> SessionInfo::doubleValue(const Json* value) {
  return JsonNumber::lenient(value);
}

std::optional<double> SessionInfo::doubleValue(const Json& object, const std::string& key) {
  if (!object.is_object()) {
    return std::nullopt;
  }
  const auto it = object.find(key);
  return it == object.end() ? std::nullopt : doubleValue(&*it);
}

}  // namespace murmelvane::cli
