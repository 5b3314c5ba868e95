// ICU's strings from UTF-8 and back, for the platform's ICU-based parts (text rules, dates, regular
// expressions). Ill-formed UTF-8 becomes U+FFFD. Internal to the platform: no header of it
// includes this one.
#pragma once

#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace murmelvane::platform {

inline icu::UnicodeString toUnicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace murmelvane::platform
