// The small rules the views share, free of Qt so they test as plain tables: the application's
// version texts, colours written as hexadecimal text, one-line condensed texts, and the row plan of
// the tag and suggestion chips.
//
// Threading: any thread; nothing here keeps state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane::app {

struct Bundle {
  // The version ("1.15.0") and build number of this build; "?" when the build gave none.
  static std::string appVersion();
  static std::string appBuild();
};

// A colour's red, green and blue bytes (opacity 1).
struct RgbColor {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const RgbColor&) const = default;
};

struct HexColor {
  // The rule for the views' own constant colours ("#16161B"): white space and line breaks trimmed,
  // every "#" removed, and exactly six characters left, of which the leading hexadecimal digits
  // (after an optional 0x) give the value: "12G456" is 0x000012. No text, or no digit, gives none.
  static std::optional<RgbColor> parse(std::optional<std::string_view> text);
  // The rule for colours that come from outside data (a calendar's colour): "#" and exactly six
  // hexadecimal digits, white space around them allowed; anything else gives none.
  static std::optional<RgbColor> parseStrict(std::string_view text);
};

// The text's non-blank lines, each trimmed, joined with " · " on one line; cut to at most
// `maxLength` user-perceived characters, the last three of them "..." when it had to be cut.
std::string condensedLine(std::string_view text, int maxLength);

// The chips' row plan: each tag's width is estimated from its character count (7 per character
// plus 30, at most 210, then 6 of spacing), and a tag opens a new row when the running width plus
// its estimate passes the available width and the row already holds one. Never fewer than one row.
std::vector<std::vector<std::string>> flowRows(const std::vector<std::string>& tags, double availableWidth);

}  // namespace murmelvane::app
