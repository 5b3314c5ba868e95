// The metadata snapshot of the Recaps page and its value readers.
#include "app/sessions/RecapMetadataSnapshot.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "core/session/SessionContextStore.h"
#include "core/session/SessionFileKind.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

namespace {

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const Json* section(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value && value->is_object() ? value : nullptr;
}

std::optional<double> parsedNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char first = text.front();
  // strtod skips leading blanks; a number with blanks around it is no number here.
  if (Text::isWhitespaceOrLineBreak(static_cast<unsigned char>(first))) return std::nullopt;
  locale_t posix = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  if (posix == static_cast<locale_t>(0)) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = strtod_l(text.c_str(), &end, posix);
  freelocale(posix);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> RecapMetadata::string(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  std::string trimmed = Text::trim(value->get<std::string>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<double> RecapMetadata::number(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_float()) return value->get<double>();
  if (value->is_number_integer()) return static_cast<double>(value->get<std::int64_t>());
  if (value->is_number_unsigned()) return static_cast<double>(value->get<std::uint64_t>());
  if (value->is_string()) return parsedNumber(value->get<std::string>());
  return std::nullopt;
}

std::optional<platform::TimePoint> RecapMetadata::date(const Json* value) {
  if (auto seconds = number(value)) return platform::Dates::fromSecondsSinceReferenceDate(*seconds);
  const auto text = string(value);
  if (!text) return std::nullopt;
  // The internet date-time form without fractional seconds: a "." anywhere rules it out.
  if (text->find('.') != std::string::npos) return std::nullopt;
  return platform::Dates::parseISO8601(*text);
}

std::optional<RecapCloudSyncSnapshot> RecapMetadata::cloudSync(const Json* value) {
  if (!value || !value->is_object()) return std::nullopt;
  auto status = string(member(*value, "status"));
  if (!status) return std::nullopt;

  RecapCloudSyncSnapshot snapshot;
  snapshot.status = std::move(*status);
  snapshot.destinationName = string(member(*value, "destinationName"));
  snapshot.destinationURLString = string(member(*value, "destinationURL"));
  snapshot.error = string(member(*value, "error"));

  static const Json none = Json::array();
  const Json* files = member(*value, "files");
  const bool usable = files && files->is_array() &&
                      std::all_of(files->begin(), files->end(), [](const Json& file) { return file.is_object(); });
  const Json& list = usable ? *files : none;

  std::optional<std::string> recapLink;
  bool foundRecap = false;
  for (const Json& file : list) {
    if (string(member(file, "kind")) == std::optional<std::string>("recap")) {
      recapLink = string(member(file, "webViewLink"));
      foundRecap = true;
      break;
    }
  }
  std::optional<std::string> firstLink;
  for (const Json& file : list) {
    if ((firstLink = string(member(file, "webViewLink")))) break;
  }
  snapshot.primaryFileURLString = foundRecap && recapLink ? recapLink : firstLink;
  return snapshot;
}

RecapMetadataSnapshot RecapMetadata::snapshot(const Json& metadata) {
  const Json* ai = section(metadata, "ai");
  const Json* gemini = section(metadata, "gemini");
  const Json* whisper = section(metadata, "whisper");
  const Json* calendarEvent = section(metadata, "calendarEvent");

  RecapMetadataSnapshot snapshot;
  snapshot.recordedAt = date(member(metadata, "recordedAt"));
  snapshot.durationSeconds = number(member(metadata, "durationSeconds"));
  snapshot.categoryName = string(member(metadata, "categoryName"));
  if (auto provider = ai ? string(member(*ai, "provider")) : std::nullopt) {
    snapshot.providerName = Text::capitalized(*provider);
  } else if (gemini) {
    snapshot.providerName = "Gemini";
  } else if (whisper) {
    snapshot.providerName = "Whisper";
  }
  for (const Json* owner : {ai, gemini, whisper}) {
    if (!owner) continue;
    if ((snapshot.modelName = string(member(*owner, "model")))) break;
  }
  snapshot.processingMode = string(member(metadata, "processingMode"));
  snapshot.meetingTitle = calendarEvent ? string(member(*calendarEvent, "title")) : std::nullopt;
  snapshot.userTitle = string(member(metadata, "userTitle"));
  snapshot.cloudSync = cloudSync(member(metadata, "cloudSync"));
  if (const auto context = SessionContextStore::context(metadata)) {
    snapshot.peopleCount = static_cast<int>(context->participants.size());
  }
  snapshot.isRecapStale = SessionContextStore::isRecapStale(metadata);
  return snapshot;
}

std::optional<RecapMetadataSnapshot> RecapMetadata::read(const fs::path& sessionFolder) {
  const auto file = sessionFile(sessionFolder, SessionFileKind::metadata);
  if (!file) return std::nullopt;
  const auto read = platform::JsonFile::readObject(*file);
  if (!read.isObject()) return std::nullopt;
  return snapshot(read.object);
}

}  // namespace murmelvane::app
