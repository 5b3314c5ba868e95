// Reading and rendering the user glossary.
#include "core/transcription/Glossary.h"

#include <set>
#include <system_error>

#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Text;

std::filesystem::path Glossary::defaultFileURL() {
  return platform::Paths::applicationSupport() / std::string(fileName);
}

std::vector<std::string> Glossary::terms(std::string_view text) {
  std::vector<std::string> result;
  std::set<std::string> seen;
  for (const auto& line : Text::splitLines(text)) {
    std::string term = Text::trim(line);
    if (term.empty() || term.starts_with('#')) continue;
    // Plain lower-casing only: accents still tell two terms apart.
    if (!seen.insert(Text::lowercased(term)).second) continue;
    result.push_back(std::move(term));
  }
  return result;
}

Glossary::FileRead Glossary::readFile(const std::filesystem::path& fileURL) {
  try {
    std::error_code error;
    const auto status = std::filesystem::status(fileURL, error);
    if (status.type() == std::filesystem::file_type::not_found) return {};
    auto read = platform::RegularFile::tryRead(fileURL, platform::RegularFile::Links::follow,
                                               platform::RegularFile::textLimit);
    if (!read || !Text::isValidUtf8(*read)) return {FileRead::Status::unreadable, ""};
    std::string data = std::move(*read);
    // A byte-order mark from a Windows editor is an encoding marker, not part of the first term.
    if (data.starts_with("\xEF\xBB\xBF")) data.erase(0, 3);
    return {FileRead::Status::text, std::move(data)};
  } catch (...) {
    return {FileRead::Status::unreadable, ""};
  }
}

std::string Glossary::readText(const std::filesystem::path& fileURL,
                               const std::optional<std::filesystem::path>& legacyFileURL) {
  // Reading the glossary must never fail its caller; no glossary is the safe answer. An unreadable
  // current file means no glossary rather than a silently resurrected old one.
  const FileRead current = readFile(fileURL);
  if (current.status != FileRead::Status::missing || !legacyFileURL) return current.text;
  return readFile(*legacyFileURL).text;
}

std::vector<std::string> Glossary::readTerms(const std::filesystem::path& fileURL,
                                             const std::optional<std::filesystem::path>& legacyFileURL) {
  return terms(readText(fileURL, legacyFileURL));
}

std::string Glossary::promptSection(const std::vector<std::string>& terms) {
  if (terms.empty()) return "";
  std::string section = "\n\n<glossary>\n";
  section += "The following are preferred spellings for names, products, acronyms, and domain terms:\n";
  for (const auto& term : terms) section += "- " + term + "\n";
  section += "\n";
  section +=
      "Use this glossary only for obvious spelling corrections. If the audio or transcript contains a "
      "close phonetic or partial match and the intended term is clear from context, use the glossary "
      "spelling. Do not force substitutions when uncertain, and do not introduce glossary terms that are "
      "not supported by what was actually said or by the calendar context.\n";
  section += "</glossary>";
  return section;
}

}  // namespace murmelvane
