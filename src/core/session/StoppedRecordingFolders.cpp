// The preferences' note of the recordings stopped because of their folder.
#include "core/session/StoppedRecordingFolders.h"

#include <algorithm>
#include <exception>

#include "core/session/SessionPath.h"
#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane {

namespace {

using platform::Json;

// A folder that went away is noted by its date alone, as launches of earlier versions read it; one
// that could no longer be written also says so.
constexpr const char* atField = "at";
constexpr const char* causeField = "cause";
constexpr const char* notWritableName = "notWritable";

}  // namespace

StoppedRecordingFolders::Notes StoppedRecordingFolders::read(const platform::Preferences& shared) {
  Notes notes;
  std::optional<Json> noted;
  try {
    noted = shared.dictionaryValue(preferenceKey);
  } catch (const std::exception&) {
  }
  if (!noted) return notes;
  for (const auto& [path, value] : noted->items()) {
    Note note;
    std::optional<std::string> date;
    if (value.is_string()) {
      date = value.get<std::string>();
    } else if (value.is_object()) {
      const auto at = value.find(atField);
      if (at != value.end() && at->is_string()) date = at->get<std::string>();
      const auto cause = value.find(causeField);
      if (cause != value.end() && cause->is_string() && cause->get<std::string>() == notWritableName)
        note.cause = Cause::notWritable;
    }
    if (!date) continue;
    const auto at = platform::Dates::parseISO8601(*date);
    if (!at) continue;
    note.at = *at;
    notes[path] = note;
  }
  return notes;
}

void StoppedRecordingFolders::write(platform::Preferences& shared, const Notes& notes) {
  if (notes.empty()) {
    shared.remove(preferenceKey);
    return;
  }
  Json noted = Json::object();
  for (const auto& [path, note] : notes) {
    const std::string date = platform::Dates::iso8601(note.at, true);
    noted[path] =
        note.cause == Cause::notWritable ? Json{{atField, date}, {causeField, notWritableName}} : Json(date);
  }
  shared.setJson(preferenceKey, noted);
}

void StoppedRecordingFolders::remember(platform::Preferences& shared, const std::filesystem::path& folder,
                                       platform::TimePoint at, Cause cause) {
  Notes notes = read(shared);
  notes[SessionPath::standardized(folder)] = Note{at, cause};
  while (notes.size() > rememberedLimit) {
    const auto oldest = std::min_element(
        notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
    notes.erase(oldest);
  }
  write(shared, notes);
}

}  // namespace murmelvane
