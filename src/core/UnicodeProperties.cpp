// Unicode character classes over ICU.
#include "core/UnicodeProperties.h"

#include <unicode/uchar.h>

namespace murmelvane {

namespace {
UChar32 scalar(char32_t c) {
  return static_cast<UChar32>(c);
}
}  // namespace

bool UnicodeProperties::isAlphanumeric(char32_t c) {
  return (U_GET_GC_MASK(scalar(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool UnicodeProperties::isPunctuation(char32_t c) {
  return (U_GET_GC_MASK(scalar(c)) & U_GC_P_MASK) != 0;
}

bool UnicodeProperties::isNumeric(char32_t c) {
  return u_getIntPropertyValue(scalar(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool UnicodeProperties::isUppercase(char32_t c) {
  return u_hasBinaryProperty(scalar(c), UCHAR_UPPERCASE) != 0;
}

}  // namespace murmelvane
