// The lenient number reading of metadata values that both programs share: a number (booleans count as
// 1 and 0), or a string that is a decimal number as a whole, without blanks around it.
#pragma once

#include <optional>
#include <string_view>

#include "platform/Json.h"

namespace murmelvane {

struct JsonNumber {
  static std::optional<double> lenient(const platform::Json* value);
  // The member `key` of an object; nullopt for a non-object or a missing key.
  static std::optional<double> lenient(const platform::Json& object, std::string_view key);
};

}  // namespace murmelvane
