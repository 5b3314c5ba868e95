// Regular expressions with NSRegularExpression semantics (ICU syntax, UTF-16 code units inside,
// UTF-8 offsets outside).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace murmelvane::platform {

// A pattern that does not compile; the code is ICU's status.
class RegexError : public Error {
 public:
  RegexError(int code, std::string description);
};

class Regex {
 public:
  enum Option : unsigned {
    none = 0,
    caseInsensitive = 1u << 0,
    allowCommentsAndWhitespace = 1u << 1,
    dotMatchesLineSeparators = 1u << 2,
    anchorsMatchLines = 1u << 3,
    useUnicodeWordBoundaries = 1u << 4,
  };

  struct Group {
    std::size_t begin = 0;  // UTF-8 byte offsets into the searched text
    std::size_t end = 0;
    bool matched = false;
  };
  struct Match {
    std::vector<Group> groups;  // groups[0] is the whole match
    std::string text(std::string_view searched, std::size_t group = 0) const;
  };

  // Throws RegexError when the pattern does not compile.
  explicit Regex(std::string_view pattern, unsigned options = none);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  Regex(const Regex&);
  Regex& operator=(const Regex&);

  bool search(std::string_view text) const;  // any match anywhere
  bool fullMatch(std::string_view text) const;
  std::optional<Match> firstMatch(std::string_view text) const;
  std::vector<Match> allMatches(std::string_view text) const;
  // Template syntax as NSRegularExpression: "$n" inserts group n (as many digits as the largest
  // group number has; a group that does not exist or did not take part inserts ""), a backslash
  // makes the next character literal, a "$" without digits stays as it is.
  std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;
  // Escapes a literal for use inside a pattern (outside a character class): * ? + [ ( ) { } ^ $ | \ . /
  static std::string escape(std::string_view literal);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace murmelvane::platform
