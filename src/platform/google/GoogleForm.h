// The application/x-www-form-urlencoded bodies of Google's token endpoint.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane::platform {

struct GoogleForm {
  // One "key=value" text per field, in the map's order. Keys and values keep letters, digits and
  // - . _ ~ ! $ ' ( ) * , ; : @ / ? and percent-encode every other byte, so "&", "=", "+" and the
  // space become %26, %3D, %2B and %20.
  static std::vector<std::string> encodedPairs(const std::map<std::string, std::string>& fields);
  // The pairs joined with "&".
  static std::string encode(const std::map<std::string, std::string>& fields);
  static std::string encodeComponent(std::string_view text);
};

}  // namespace murmelvane::platform
