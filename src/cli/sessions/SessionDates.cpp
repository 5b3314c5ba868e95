// Sort dates of sessions: stored, from the path, from the audio file.
#include "cli/sessions/SessionDates.h"

#include <sys/stat.h>

#include "core/session/SessionFileKind.h"
#include "core/session/SessionMetadataFile.h"
#include "core/session/SessionPath.h"
#include "platform/Dates.h"
#include "platform/Text.h"

namespace murmelvane::cli {
namespace fs = std::filesystem;
using platform::Text;
using platform::TimePoint;

namespace {

std::optional<TimePoint> modificationTime(const fs::path& file) {
  struct stat info {};
  // A time stamp outside the dates we handle (a file touched to year 99999) would overflow below.
  if (::stat(file.c_str(), &info) != 0 ||
      !platform::Dates::isSupported(static_cast<double>(info.st_mtim.tv_sec))) {
    return std::nullopt;
  }
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}
}  // namespace

TimePoint SessionDates::sessionSortDate(const fs::path& folder, const std::string& relativePath) {
  if (const auto metadata = SessionMetadataFile::readOptional(folder)) {
    if (const auto recordedAt = SessionMetadataFile::text(folder, *metadata, "recordedAt")) {
      if (auto date = parseDate(*recordedAt)) {
        return *date;
      }
      SessionMetadataFile::reportUnusableValue(folder, "recordedAt", "is not a date");
    }
  }
  if (auto date = parseDateFromSessionPath(relativePath)) {
    return *date;
  }
  auto audio = murmelvane::sessionFile(folder, SessionFileKind::recordingM4A);
  if (!audio) {
    audio = murmelvane::sessionFile(folder, SessionFileKind::recordingWAV);
  }
  if (audio) {
    if (auto date = modificationTime(*audio)) {
      return *date;
    }
  }
  return distantPast();
}

TimePoint SessionDates::distantPast() {
  return TimePoint::min();
}

std::optional<TimePoint> SessionDates::parseDate(const std::string& text) {
  // The internet date-time form without fractional seconds: a "." anywhere rules it out.
  if (text.find('.') == std::string::npos) {
    if (auto date = platform::Dates::parseISO8601(text)) {
      return date;
    }
  }
  return platform::Dates::parse(text, "yyyy-MM-dd'T'HH:mm:ssXXXXX");
}

std::optional<TimePoint> SessionDates::parseDateFromSessionPath(const std::string& relativePath) {
  const auto pieces = SessionPath::pieces(relativePath);
  if (pieces.size() < 4) {
    return std::nullopt;
  }
  const std::string& year = pieces[pieces.size() - 4];
  const std::string& month = pieces[pieces.size() - 3];
  const std::string& day = pieces[pieces.size() - 2];
  const std::string& name = pieces.back();
  if (!SessionPath::isYear(year)) {
    return std::nullopt;
  }
  std::vector<std::string> time;
  for (auto& piece : Text::split(name.substr(0, name.find(' ')), "-")) {
    if (!piece.empty()) {
      time.push_back(std::move(piece));
    }
  }
  if (time.size() < 2) {
    return std::nullopt;
  }
  const std::string second = time.size() > 2 ? time[2] : "00";
  return platform::Dates::parse(year + "/" + month + "/" + day + "/" + time[0] + "/" + time[1] + "/" + second,
                                "yyyy/MM/dd/HH/mm/ss");
}

}  // namespace murmelvane::cli
