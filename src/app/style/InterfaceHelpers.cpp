// The views' shared rules.
#include "app/style/InterfaceHelpers.h"

#include <algorithm>
#include <cstdint>

#include "murmelvane/Version.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace {

std::string orQuestionMark(const char* text) {
  return (text == nullptr || *text == '\0') ? std::string("?") : std::string(text);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

RgbColor fromValue(std::uint64_t value) {
  return {static_cast<int>((value >> 16) & 255), static_cast<int>((value >> 8) & 255),
          static_cast<int>(value & 255)};
}

}  // namespace

std::string Bundle::appVersion() { return orQuestionMark(build::version); }

std::string Bundle::appBuild() { return orQuestionMark(build::buildNumber); }

std::optional<RgbColor> HexColor::parse(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string cleaned = platform::Text::trim(*text);
  cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '#'), cleaned.end());
  // The value is read like a hexadecimal scanner reads: leading blanks skipped, an optional 0x,
  // then the longest run of digits.
  std::size_t at = 0;
  while (at < cleaned.size() && (cleaned[at] == ' ' || cleaned[at] == '\t' || cleaned[at] == '\n' ||
                                 cleaned[at] == '\r'))
    ++at;
  if (at + 1 < cleaned.size() && cleaned[at] == '0' && (cleaned[at + 1] == 'x' || cleaned[at + 1] == 'X'))
    at += 2;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  // Six characters hold at most six digits, so the value cannot overflow.
  for (; at < cleaned.size() && hexDigit(cleaned[at]) >= 0 && digits < 16; ++at, ++digits)
    value = value * 16 + static_cast<std::uint64_t>(hexDigit(cleaned[at]));
  if (digits == 0) return std::nullopt;
  if (platform::Text::graphemeCount(cleaned) != 6) return std::nullopt;
  return fromValue(value);
}

std::optional<RgbColor> HexColor::parseStrict(std::string_view text) {
  const std::string trimmed = platform::Text::trim(text);
  if (trimmed.size() != 7 || trimmed[0] != '#') return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t at = 1; at < trimmed.size(); ++at) {
    const int digit = hexDigit(trimmed[at]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return fromValue(value);
}

std::string condensedLine(std::string_view text, int maxLength) {
  std::vector<std::string> pieces;
  for (const std::string& line : platform::Text::splitLines(text)) {
    std::string trimmed = platform::Text::trim(line);
    if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
  }
  const std::string joined = platform::Text::join(pieces, " \u00b7 ");
  if (maxLength >= 0 && platform::Text::graphemeCount(joined) <= static_cast<std::size_t>(maxLength)) return joined;
  const int kept = std::max(0, maxLength - 3);
  return platform::Text::graphemePrefix(joined, static_cast<std::size_t>(kept)) + "...";
}

std::vector<std::vector<std::string>> flowRows(const std::vector<std::string>& tags, double availableWidth) {
  std::vector<std::vector<std::string>> rows(1);
  double running = 0;
  for (const std::string& tag : tags) {
    const double estimate = std::min(7.0 * static_cast<double>(platform::Text::graphemeCount(tag)) + 30.0, 210.0);
    if (availableWidth < running + estimate && !rows.back().empty()) {
      rows.emplace_back();
      running = 0;
    }
    rows.back().push_back(tag);
    running += estimate + 6;
  }
  return rows;
}

}  // namespace murmelvane::app
