// The error of the calendar records' JSON coding.
#pragma once

#include <string>

#include "platform/Error.h"

namespace murmelvane {

class CalendarRecordError : public Error {
 public:
  static constexpr const char* errorDomain = "CalendarRecord";
  enum Code {
    missingKey = 1,  // a required key is absent (or null)
    wrongType = 2,   // a key holds a value of another JSON type, or a date that does not read
    notObject = 3,   // the record is not a JSON object
  };
  CalendarRecordError(Code code, std::string description);
};

}  // namespace murmelvane
