// Typed reading of calendar record objects.
#include "core/calendar/CalendarRecordReader.h"

#include <cmath>

namespace murmelvane {

using platform::Json;

CalendarRecordReader::CalendarRecordReader(const Json& value, std::string record)
    : object_(value), record_(std::move(record)) {
  if (!value.is_object()) {
    throw CalendarRecordError(CalendarRecordError::notObject, record_ + " is not a JSON object.");
  }
}

void CalendarRecordReader::fail(CalendarRecordError::Code code, std::string_view key,
                                std::string_view what) const {
  throw CalendarRecordError(code, record_ + ": \"" + std::string(key) + "\" " + std::string(what) + ".");
}

const Json* CalendarRecordReader::value(std::string_view key) const {
  const auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

const Json& CalendarRecordReader::required(std::string_view key) const {
  const Json* found = value(key);
  if (!found) fail(CalendarRecordError::missingKey, key, "is missing");
  return *found;
}

std::string CalendarRecordReader::string(std::string_view key) const {
  const Json& found = required(key);
  if (!found.is_string()) fail(CalendarRecordError::wrongType, key, "is not a string");
  return found.get<std::string>();
}

std::optional<std::string> CalendarRecordReader::optionalString(std::string_view key) const {
  const Json* found = value(key);
  if (!found) return std::nullopt;
  if (!found->is_string()) fail(CalendarRecordError::wrongType, key, "is not a string");
  return found->get<std::string>();
}

bool CalendarRecordReader::boolean(std::string_view key) const {
  const Json& found = required(key);
  if (!found.is_boolean()) fail(CalendarRecordError::wrongType, key, "is not a boolean");
  return found.get<bool>();
}

std::optional<bool> CalendarRecordReader::optionalBoolean(std::string_view key) const {
  const Json* found = value(key);
  if (!found) return std::nullopt;
  if (!found->is_boolean()) fail(CalendarRecordError::wrongType, key, "is not a boolean");
  return found->get<bool>();
}

std::int64_t CalendarRecordReader::integer(std::string_view key) const {
  const Json& found = required(key);
  if (found.is_number_integer()) return found.get<std::int64_t>();
  if (found.is_number_float()) {
    const double number = found.get<double>();
    if (std::isfinite(number) && number == static_cast<double>(static_cast<std::int64_t>(number))) {
      return static_cast<std::int64_t>(number);
    }
  }
  fail(CalendarRecordError::wrongType, key, "is not an integer");
}

double CalendarRecordReader::number(std::string_view key) const {
  const Json& found = required(key);
  if (!found.is_number()) fail(CalendarRecordError::wrongType, key, "is not a number");
  return found.get<double>();
}

std::optional<double> CalendarRecordReader::optionalNumber(std::string_view key) const {
  const Json* found = value(key);
  if (!found) return std::nullopt;
  if (!found->is_number()) fail(CalendarRecordError::wrongType, key, "is not a number");
  return found->get<double>();
}

namespace {
std::optional<std::vector<std::string>> stringList(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> list;
  list.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_string()) return std::nullopt;
    list.push_back(element.get<std::string>());
  }
  return list;
}
}  // namespace

std::vector<std::string> CalendarRecordReader::strings(std::string_view key) const {
  auto list = stringList(required(key));
  if (!list) fail(CalendarRecordError::wrongType, key, "is not a list of strings");
  return *list;
}

std::optional<std::vector<std::string>> CalendarRecordReader::optionalStrings(std::string_view key) const {
  const Json* found = value(key);
  if (!found) return std::nullopt;
  auto list = stringList(*found);
  if (!list) fail(CalendarRecordError::wrongType, key, "is not a list of strings");
  return list;
}

platform::TimePoint CalendarRecordReader::date(
    std::string_view key, std::optional<platform::TimePoint> (*parse)(std::string_view)) const {
  const auto text = string(key);
  const auto parsed = parse(text);
  if (!parsed) fail(CalendarRecordError::wrongType, key, "is not a date");
  return *parsed;
}

std::optional<platform::TimePoint> CalendarRecordReader::optionalDate(
    std::string_view key, std::optional<platform::TimePoint> (*parse)(std::string_view)) const {
  const auto text = optionalString(key);
  if (!text) return std::nullopt;
  const auto parsed = parse(*text);
  if (!parsed) fail(CalendarRecordError::wrongType, key, "is not a date");
  return parsed;
}

}  // namespace murmelvane
