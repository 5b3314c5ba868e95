// The check of a recap's layout against the stock prompt's bullet rule ("## Recap" with "###"
// subsections that carry bullet points), its warning text, and the merging of a recap's warnings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane {

// Pure; callable from any thread. A recap that breaks the rule is still saved: the warning is all.
struct RecapFormatCheck {
  // The prompt (or template) asks for the layout: it contains "Under each ### header", or "use
  // bullet points under those headers" ignoring case.
  static bool shouldEnforceRecapBulletFormat(std::string_view prompt);

  // The trimmed line starts with `level` "#" characters and one blank; with a title, the rest,
  // trimmed, equals it ignoring case.
  static bool isMarkdownHeading(std::string_view line, int level, const std::optional<std::string>& title);

  // The first problem with the layout, or nullopt when the recap follows it.
  static std::optional<std::string> recapBulletFormatIssue(std::string_view text);

  // The warning for a recap that breaks a rule its prompt asks for; nullopt otherwise. Without a
  // provider name it reads "Recap format warning: …"; with one, "<name> recap format warning: …".
  static std::optional<std::string> formatWarningIfNeeded(
      std::string_view text, std::string_view prompt,
      const std::optional<std::string>& providerName = std::nullopt);

  // The present messages trimmed, blank ones dropped, joined by line breaks in order; nullopt when
  // none is left.
  static std::optional<std::string> combinedWarningMessages(
      const std::vector<std::optional<std::string>>& messages);
};

}  // namespace murmelvane
