// Unicode character classes of single scalars that the Whisper text rules need and platform Text
// does not offer (general categories as Foundation's character sets define them).
#pragma once

namespace murmelvane {

struct UnicodeProperties {
  // Letters, marks and numbers (categories L*, M*, N*): Foundation's alphanumerics set.
  static bool isAlphanumeric(char32_t c);
  // Categories P*: Foundation's punctuation set.
  static bool isPunctuation(char32_t c);
  // Any numeric type (digits, but also fractions, Roman numerals and numeric ideographs).
  static bool isNumeric(char32_t c);
  // The Uppercase property.
  static bool isUppercase(char32_t c);
};

}  // namespace murmelvane
