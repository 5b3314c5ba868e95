// Drive file names for session files.
#include "core/drive/SessionDriveNaming.h"

#include "core/session/SessionFolderTimestamp.h"

#include <system_error>
#include <vector>

#include "platform/Dates.h"
#include "platform/Regex.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Json;
using platform::Regex;
using platform::Text;

namespace {

constexpr int maxSlugLength = 90;


std::string trimHyphens(std::string_view text) {
  const auto first = text.find_first_not_of('-');
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of('-');
  return std::string(text.substr(first, last - first + 1));
}

// "yyyy-MM-dd_HH-mm" copied from a …/YYYY/MM/DD/HH-mm… folder, digits as they stand.
std::optional<std::string> folderStamp(const std::filesystem::path& sessionFolderURL) {
  const auto components = SessionFolderTimestamp::standardizedComponents(sessionFolderURL);
  if (components.size() <= 3) return std::nullopt;
  static const Regex yearPattern(R"(^\d{4}$)");
  static const Regex twoDigits(R"(^\d{2}$)");
  static const Regex timePattern(R"(^\d{2}-\d{2})");
  const auto n = components.size();
  const std::string& year = components[n - 4];
  const std::string& month = components[n - 3];
  const std::string& day = components[n - 2];
  const std::string& time = components[n - 1];
  if (!yearPattern.search(year) || !twoDigits.search(month) || !twoDigits.search(day) ||
      !timePattern.search(time)) {
    return std::nullopt;
  }
  return year + "-" + month + "-" + day + "_" + Text::graphemePrefix(time, 5);
}

std::optional<std::string> recordedAtStamp(const std::optional<Json>& metadata, std::string_view timeZone) {
  if (!metadata || !metadata->is_object()) return std::nullopt;
  const auto found = metadata->find("recordedAt");
  if (found == metadata->end() || !found->is_string()) return std::nullopt;
  const auto instant = platform::Dates::parseISO8601(found->get<std::string>());
  if (!instant) return std::nullopt;
  return platform::Dates::format(*instant, "yyyy-MM-dd_HH-mm", timeZone, "en_US_POSIX");
}

// The title after " - " in a "HH-mm… - Title" folder name.
std::optional<std::string> folderTitle(const std::filesystem::path& sessionFolderURL) {
  const auto components = SessionFolderTimestamp::standardizedComponents(sessionFolderURL);
  if (components.empty()) return std::nullopt;
  const std::string& name = components.back();
  static const Regex timePattern(R"(^\d{2}-\d{2})");
  const auto separator = name.find(" - ");
  if (!timePattern.search(name) || separator == std::string::npos) return std::nullopt;
  std::string title = Text::trim(std::string_view(name).substr(separator + 3));
  if (title.empty()) return std::nullopt;
  return title;
}

std::optional<std::string> calendarTitle(const std::optional<Json>& metadata) {
  if (!metadata || !metadata->is_object()) return std::nullopt;
  const auto event = metadata->find("calendarEvent");
  if (event == metadata->end() || !event->is_object()) return std::nullopt;
  const auto title = event->find("title");
  if (title == event->end() || !title->is_string()) return std::nullopt;
  std::string trimmed = Text::trim(title->get<std::string>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

std::string SessionDriveNaming::uploadName(std::string_view suffix, std::string_view localFileName,
                                           const std::filesystem::path& sessionFolderURL,
                                           const std::optional<Json>& metadata, std::string_view timeZone) {
  return prefix(localFileName, sessionFolderURL, metadata, timeZone) + "." + std::string(suffix);
}

std::string SessionDriveNaming::prefix(std::string_view localFileName,
                                       const std::filesystem::path& sessionFolderURL,
                                       const std::optional<Json>& metadata, std::string_view timeZone) {
  // A file uploaded before keeps its name, so a re-upload replaces it rather than adding a twin.
  static const Regex uploadedStem(R"(^(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}_[^.]+)\.)");
  if (const auto match = uploadedStem.firstMatch(localFileName)) return match->text(localFileName, 1);

  std::string titleSlug;
  if (const auto title = folderTitle(sessionFolderURL)) {
    titleSlug = slug(*title, maxSlugLength);
  } else if (const auto title = calendarTitle(metadata)) {
    titleSlug = slug(*title, maxSlugLength);
  } else {
    titleSlug = std::string(untitledSlug);
  }

  auto stamp = folderStamp(sessionFolderURL);
  if (!stamp) stamp = recordedAtStamp(metadata, timeZone);
  return stamp ? *stamp + "_" + titleSlug : titleSlug;
}

std::string SessionDriveNaming::slug(std::string_view text, int maxLength) {
  const std::string folded = Text::replaceAll(Text::fold(text), "&", " and ");
  // Every run of anything but a-z and 0-9 (including every byte of a non-ASCII character) is one "-".
  std::string dashed;
  bool inRun = false;
  for (const char c : folded) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      dashed.push_back(c);
      inRun = false;
    } else if (!inRun) {
      dashed.push_back('-');
      inRun = true;
    }
  }
  std::string result = trimHyphens(dashed);
  if (result.empty()) return std::string(untitledSlug);
  const auto limit = static_cast<std::size_t>(std::max(maxLength, 0));
  if (result.size() > limit) result = trimHyphens(std::string_view(result).substr(0, limit));
  return result;
}

}  // namespace murmelvane
