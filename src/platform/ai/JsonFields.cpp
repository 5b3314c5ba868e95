// JSON field readers of the AI clients.
#include "platform/ai/JsonFields.h"

#include <limits>

namespace murmelvane::platform {

const Json* JsonFields::member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::int64_t JsonFields::count(const Json* object, const char* key) {
  const Json* value = object == nullptr ? nullptr : member(*object, key);
  if (value == nullptr || !value->is_number_integer()) return 0;
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? 0
               : static_cast<std::int64_t>(number);
  }
  return value->get<std::int64_t>();
}

}  // namespace murmelvane::platform
