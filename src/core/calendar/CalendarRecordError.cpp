// The calendar records' coding error.
#include "core/calendar/CalendarRecordError.h"

namespace murmelvane {

CalendarRecordError::CalendarRecordError(Code code, std::string description)
    : Error(errorDomain, code, std::move(description)) {}

}  // namespace murmelvane
