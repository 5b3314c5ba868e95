// The rename command's session walk, content and timing record.
#include "cli/rename/RenameSessions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "cli/MetadataTiming.h"
#include "core/people/MeetingParticipants.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionFileNames.h"
#include "core/session/SessionMetadata.h"
#include "core/session/SessionMetadataFile.h"
#include "core/session/SettingsFile.h"
#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;
using platform::Text;

namespace {

fs::path metadataFile(const fs::path& folder) {
  return sessionFile(folder, SessionFileKind::metadata).value_or(folder / SessionFileNames::metadata);
}

std::optional<std::string> readText(const std::optional<fs::path>& file) {
  if (!file) return std::nullopt;
  try {
    return platform::AtomicFile::read(*file);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

double roundedTenth(double seconds) {
  return std::round(seconds * 10.0) / 10.0;
}

}  // namespace

RenameError::RenameError(Code code, std::string description)
    : Error(domainName, code, std::move(description)) {}

bool RenameSessions::isNamed(const std::string& folderName) {
  return folderName.find(" - ") != std::string::npos;
}

std::vector<SessionEntry> RenameSessions::allSessions(const RenameOptions& options) {
  std::vector<SessionEntry> sessions;
  const fs::path data = SettingsFile::dataDirectory();
  const std::string dataPrefix = data.string() + "/";
  std::set<std::string> seen;
  std::error_code error;
  fs::recursive_directory_iterator walk(data, fs::directory_options::skip_permission_denied, error);
  if (error) return sessions;
  for (auto it = walk; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (!SessionFileNaming::matches(name, SessionFileKind::metadata)) continue;
    const fs::path folder = it->path().parent_path();
    if (!seen.insert(folder.string()).second) continue;
    if (!options.filesOnly && !options.force && isNamed(folder.filename().string())) continue;
    // Only the leading data-directory part is cut: the same text deeper in the path stays.
    std::string path = folder.string();
    if (path.starts_with(dataPrefix)) path.erase(0, dataPrefix.size());
    if (options.category && !SessionLookup::sessionPathMatchesCategory(path, *options.category)) continue;
    sessions.push_back({path, folder});
  }
  return sessions;
}

std::optional<RenameContent> RenameSessions::content(const fs::path& folder) {
  RenameContent result;
  result.source = "summary";
  auto text = readText(sessionFile(folder, SessionFileKind::summary));
  if (!text) {
    result.source = "transcript";
    text = readText(sessionFile(folder, SessionFileKind::transcript));
  }
  if (!text) return std::nullopt;
  result.meeting = *text;
  result.prompt = *text;

  const auto read = JsonFile::readObject(metadataFile(folder));
  const auto context = read.isObject() ? SessionContextStore::context(read.object) : std::nullopt;
  if (!context) return result;
  if (!context->title.empty()) {
    result.meeting = "Calendar event title: " + context->title + "\n" + result.meeting;
    result.prompt = result.meeting;
  }
  std::vector<std::string> domains;
  for (const auto& participant : context->externalParticipants()) {
    const auto domain = MeetingParticipants::emailDomain(participant);
    if (domain && std::find(domains.begin(), domains.end(), *domain) == domains.end())
      domains.push_back(*domain);
  }
  // A line the tool writes itself is evidence for the agents, never a title.
  if (!domains.empty())
    result.prompt = "Other attendee email domains: " + Text::join(domains, ", ") + "\n" + result.prompt;
  return result;
}

std::string RenameSessions::timePrefix(const std::string& folderName, const fs::path& folder) {
  const std::string prefix = Text::graphemePrefix(folderName, 5);
  const auto scalars = Text::toUtf32(prefix);
  if (!scalars.empty() && Text::isNumeric(scalars.front())) return prefix;
  const auto read = JsonFile::readObject(metadataFile(folder));
  if (!read.isObject()) return prefix;
  const auto recordedAt = read.object.find("recordedAt");
  if (recordedAt == read.object.end() || !recordedAt->is_string()) return prefix;
  const std::string text = recordedAt->get<std::string>();
  const auto t = text.find('T');
  if (t == std::string::npos) return prefix;
  std::string time = Text::graphemePrefix(text.substr(t + 1), 5);
  for (char& c : time)
    if (c == ':') c = '-';
  return time;
}

void RenameSessions::updateFileNamingTiming(const SessionLock& lock, double elapsedSeconds) {
  try {
    SessionMetadataFile::update(lock, [&](Json& metadata) {
      metadata["fileNamingProcessingTimeSeconds"] = roundedTenth(elapsedSeconds);
      MetadataTiming::updateKnownTotal(metadata);
      metadata["lastProcessedAt"] = platform::Dates::iso8601(std::chrono::system_clock::now());
      metadata["timezone"] = platform::Dates::currentTimeZone();
      return true;
    });
  } catch (const SessionMetadataError& failure) {
    // An unreadable or foreign file is reported rather than replaced by the timing keys alone.
    throw RenameError(RenameError::unreadableMetadata, failure.description());
  }
}

}  // namespace murmelvane::cli
