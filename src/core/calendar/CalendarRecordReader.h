// Typed reading of one calendar record object, shared by the records' JSON decoders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar/CalendarRecordError.h"
#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane {

// Typed access to one record object. Required readers throw CalendarRecordError; optional ones
// treat a missing key and null alike as absent and throw only for a present value of the wrong type.
class CalendarRecordReader {
 public:
  // Throws notObject unless `value` is an object. `record` names the record in messages.
  CalendarRecordReader(const platform::Json& value, std::string record);

  std::string string(std::string_view key) const;
  std::optional<std::string> optionalString(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optionalBoolean(std::string_view key) const;
  std::int64_t integer(std::string_view key) const;
  double number(std::string_view key) const;
  std::optional<double> optionalNumber(std::string_view key) const;
  std::vector<std::string> strings(std::string_view key) const;
  std::optional<std::vector<std::string>> optionalStrings(std::string_view key) const;
  // A date text read with the given parser; a text that does not read is a wrongType error.
  platform::TimePoint date(std::string_view key,
                           std::optional<platform::TimePoint> (*parse)(std::string_view)) const;
  std::optional<platform::TimePoint> optionalDate(
      std::string_view key, std::optional<platform::TimePoint> (*parse)(std::string_view)) const;
  // The value under the key when present and not null.
  const platform::Json* value(std::string_view key) const;
  const platform::Json& required(std::string_view key) const;

 private:
  [[noreturn]] void fail(CalendarRecordError::Code code, std::string_view key, std::string_view what) const;
  const platform::Json& object_;
  std::string record_;
};

}  // namespace murmelvane
