// Reading the fields of the AI services' JSON answers: a member of an object and a token count.
#pragma once

#include <cstdint>

#include "platform/Json.h"

namespace murmelvane::platform {

struct JsonFields {
  JsonFields() = delete;
  // The member named `key` of an object; nullptr for a missing member or a value that is no object.
  static const Json* member(const Json& object, const char* key);
  // An integer member of `object` (nullptr allowed); 0 when missing, of another type or beyond 64 bits.
  static std::int64_t count(const Json* object, const char* key);
};

}  // namespace murmelvane::platform
