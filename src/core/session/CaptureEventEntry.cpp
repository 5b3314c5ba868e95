// Writing and reading the capture-event log.
#include "core/session/CaptureEventEntry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/EventLine.h"
#include "platform/Json.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane {

namespace {

using platform::Json;

std::optional<std::string> stringValue(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

const std::set<std::string, std::less<>>& CaptureEventEntry::reservedKeys() {
  static const std::set<std::string, std::less<>> keys{"date",     "kind",   "code",
                                                       "severity", "origin", "detail"};
  return keys;
}

std::optional<std::string> CaptureEventEntry::jsonLine() const {
  // Bytes that are not UTF-8 would be replaced on the way out and read back as other text; such
  // an entry is refused rather than stored altered.
  auto valid = [](const std::optional<std::string>& text) {
    return !text || platform::Text::isValidUtf8(*text);
  };
  if (!platform::Text::isValidUtf8(kind) || !valid(code) || !valid(severity) || !valid(origin) ||
      !valid(detail))
    return std::nullopt;
  Json object = Json::object();
  for (const auto& [key, value] : fields) {
    if (reservedKeys().contains(key)) continue;
    if (!platform::Text::isValidUtf8(key) || !platform::Text::isValidUtf8(value)) return std::nullopt;
    object[key] = value;
  }
  object["date"] = platform::Dates::iso8601(date, true);
  object["kind"] = kind;
  if (code) object["code"] = *code;
  if (severity) object["severity"] = *severity;
  if (origin) object["origin"] = *origin;
  if (detail) object["detail"] = *detail;
  return platform::EventLine::text(object, false) + "\n";
}

std::optional<CaptureEventEntry> CaptureEventEntry::fromJsonLine(std::string_view line) {
  if (!platform::Text::isValidUtf8(line)) return std::nullopt;
  const Json object = platform::JsonFile::parse(line);
  if (object.is_discarded() || !object.is_object()) return std::nullopt;
  const auto kind = stringValue(object, "kind");
  const auto dateText = stringValue(object, "date");
  if (!kind || !dateText) return std::nullopt;
  const auto date = platform::Dates::parseISO8601(*dateText);
  if (!date) return std::nullopt;
  CaptureEventEntry entry;
  entry.date = *date;
  entry.kind = *kind;
  entry.code = stringValue(object, "code");
  entry.severity = stringValue(object, "severity");
  entry.origin = stringValue(object, "origin");
  entry.detail = stringValue(object, "detail");
  for (const auto& [key, value] : object.items()) {
    if (reservedKeys().contains(key)) continue;
    entry.fields[key] = value.is_string() ? value.get<std::string>() : platform::JsonFile::compact(value);
  }
  return entry;
}

void CaptureEventEntry::append(const CaptureEventEntry& entry, const std::filesystem::path& sessionFolder) {
  const auto line = entry.jsonLine();
  if (!line) {
    throw CaptureEventLogError(CaptureEventLogError::invalidValue,
                               "The capture event \"" + entry.kind + "\" cannot be written as JSON.");
  }
  const std::filesystem::path path = sessionFolder / fileName;
  // No link as the last component (a planted link must not make us append to a file elsewhere),
  // and no wait on a FIFO in the log's place: the launch's recovery would stop there.
  platform::RegularFile::Descriptor file;
  try {
    file = platform::RegularFile::openForWriting(path, platform::RegularFile::Write::appendOrCreate);
  } catch (const platform::RegularFileError& error) {
    throw CaptureEventLogError(error.code(), error.description());
  }
  ssize_t written = 0;
  do {
    written = ::write(file.fd(), line->data(), line->size());
  } while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(line->size())) {
    const int error = written < 0 ? errno : EIO;
    throw CaptureEventLogError(error, "Could not write " + path.string() + ": " + std::strerror(error));
  }
  ::fsync(file.fd());
}

std::vector<CaptureEventEntry> CaptureEventEntry::readAll(const std::filesystem::path& sessionFolder) {
  const auto bytes = platform::RegularFile::tryRead(
      sessionFolder / fileName, platform::RegularFile::Links::refuse, platform::RegularFile::jsonLimit);
  std::vector<CaptureEventEntry> entries;
  if (!bytes) return entries;
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty()) continue;
    if (auto entry = fromJsonLine(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace murmelvane
