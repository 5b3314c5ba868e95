// The recap layout check, its warning and the merging of warnings.
#include "core/recap/RecapFormatCheck.h"

#include "platform/Text.h"

namespace murmelvane {

using platform::Text;

namespace {

bool isBulletLine(std::string_view trimmed) {
  return trimmed.starts_with("- ") || trimmed.starts_with("* ");
}

bool isSubsectionHeading(std::string_view trimmed) {
  return trimmed.starts_with("### ");  // the fourth character is the blank, so "####" never matches
}

bool endsRecapSection(std::string_view trimmed) {
  return trimmed.starts_with("## ");
}

}  // namespace

bool RecapFormatCheck::shouldEnforceRecapBulletFormat(std::string_view prompt) {
  return Text::contains(prompt, "Under each ### header") ||
         Text::contains(Text::lowercased(prompt), "use bullet points under those headers");
}

bool RecapFormatCheck::isMarkdownHeading(std::string_view line, int level,
                                         const std::optional<std::string>& title) {
  if (level < 1) return false;
  const std::string trimmed = Text::trim(line);
  const std::string prefix = std::string(static_cast<std::size_t>(level), '#') + " ";
  if (!trimmed.starts_with(prefix)) return false;
  if (!title) return true;
  return Text::lowercased(Text::trim(std::string_view(trimmed).substr(prefix.size()))) ==
         Text::lowercased(*title);
}

std::optional<std::string> RecapFormatCheck::recapBulletFormatIssue(std::string_view text) {
  std::vector<std::string> lines;
  for (const auto& line : Text::splitLines(text)) lines.push_back(Text::trim(line));

  std::optional<std::size_t> heading;
  for (std::size_t index = 0; index < lines.size() && !heading; ++index) {
    if (isMarkdownHeading(lines[index], 2, std::string("Recap"))) heading = index;
  }
  if (!heading) return "Missing ## Recap section.";
  const std::size_t start = *heading + 1;

  std::size_t end = start;
  while (end < lines.size() && !endsRecapSection(lines[end])) ++end;

  std::vector<std::size_t> headings;
  bool anyBullet = false;
  for (std::size_t index = start; index < end; ++index) {
    if (isSubsectionHeading(lines[index])) headings.push_back(index);
    anyBullet = anyBullet || isBulletLine(lines[index]);
  }
  if (headings.empty()) return "No ### subsections found under ## Recap.";
  if (!anyBullet) return "No bullet points found under ## Recap.";

  for (std::size_t h = 0; h < headings.size(); ++h) {
    const std::size_t bodyEnd = h + 1 < headings.size() ? headings[h + 1] : end;
    bool hasText = false;
    bool hasBullet = false;
    for (std::size_t index = headings[h] + 1; index < bodyEnd; ++index) {
      if (lines[index].empty()) continue;
      hasText = true;
      hasBullet = hasBullet || isBulletLine(lines[index]);
    }
    if (hasText && !hasBullet) return lines[headings[h]] + " has no bullet points.";
  }
  return std::nullopt;
}

std::optional<std::string> RecapFormatCheck::formatWarningIfNeeded(
    std::string_view text, std::string_view prompt, const std::optional<std::string>& providerName) {
  if (!shouldEnforceRecapBulletFormat(prompt)) return std::nullopt;
  const auto issue = recapBulletFormatIssue(text);
  if (!issue) return std::nullopt;
  const std::string lead = providerName ? *providerName + " recap format warning" : "Recap format warning";
  return lead +
         ": active prompt is up to date and explicitly requires bullet points under each ### section, but "
         "the model "
         "output did not follow that rule (" +
         *issue + "). Saved as generated; review provider output or rerun.";
}

std::optional<std::string> RecapFormatCheck::combinedWarningMessages(
    const std::vector<std::optional<std::string>>& messages) {
  std::vector<std::string> kept;
  for (const auto& message : messages) {
    if (!message) continue;
    std::string trimmed = Text::trim(*message);
    if (!trimmed.empty()) kept.push_back(std::move(trimmed));
  }
  if (kept.empty()) return std::nullopt;
  return Text::join(kept, "\n");
}

}  // namespace murmelvane
