// Making a session title safe as the part of a folder name after "HH-mm - ": the titles that the
// AI names and that the user types both pass through here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace murmelvane {

struct TitleSanitizer {
  // A file name on the usual Linux file systems holds at most this many bytes.
  static constexpr std::size_t maxNameBytes = 255;
  // What a session folder's name puts before the title: "HH-mm - ".
  static constexpr std::size_t folderNamePrefixBytes = 8;
  static constexpr std::size_t maxTitleCharacters = 80;
  static constexpr const char* fallbackTitle = "Recording";

  // What becomes of the characters a folder name must not hold.
  enum class Replacement {
    dashOrDrop,  // "/", ":" and "|" become "-"; the double quote, "?", "*", "<" and ">" are dropped
    dashAll,     // each of / : \ " ? * < > | becomes "-" (the application's titles)
  };

  // The characters above as `replacement` says; control characters (NUL included) other than white
  // space and line breaks are dropped; runs of white space and line breaks become one space; ".",
  // "-" and space are trimmed from both ends; then the text is cut to 80 characters and to
  // `maxBytes` bytes, always between characters. Invalid UTF-8 is read as U+FFFD. Never empty:
  // "Recording" when nothing is left. Never starts with ".".
  static std::string sanitize(std::string_view title,
                              std::size_t maxBytes = maxNameBytes - folderNamePrefixBytes,
                              Replacement replacement = Replacement::dashOrDrop);
};

}  // namespace murmelvane
