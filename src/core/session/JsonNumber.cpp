// Lenient number reading of metadata values.
#include "core/session/JsonNumber.h"

#include <cstdlib>
#include <string>

#include "platform/Text.h"

namespace murmelvane {
using platform::Json;

std::optional<double> JsonNumber::lenient(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) {
    const std::string text = value->get<std::string>();
    // The whole text must be the number: no blanks before it (strtod would skip them) or after it.
    if (text.empty() || platform::Text::isWhitespaceOrLineBreak(static_cast<unsigned char>(text.front()))) {
      return std::nullopt;
    }
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

std::optional<double> JsonNumber::lenient(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  return it == object.end() ? std::nullopt : lenient(&*it);
}

}  // namespace murmelvane
