// The Recaps library's folder and file rules.
#include "app/sessions/RecapFolderRules.h"

#include "core/session/SessionFolderTimestamp.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Text;

namespace {

bool allNumeric(std::string_view name, std::size_t count) {
  const std::u32string characters = Text::toUtf32(name);
  if (characters.size() != count) return false;
  for (char32_t c : characters) {
    if (!Text::isNumeric(c)) return false;
  }
  return true;
}

std::vector<std::string> components(const fs::path& path) {
  return SessionFolderTimestamp::standardizedComponents(path);
}

std::string trimmedSpacesAndTabs(std::string_view text) {
  return Text::trim(text, Text::Set::whitespace);
}

}  // namespace

bool RecapFolderRules::isYearFolderName(std::string_view name) { return allNumeric(name, 4); }

bool RecapFolderRules::isTwoDigitName(std::string_view name) { return allNumeric(name, 2); }

std::vector<fs::path> RecapFolderRules::subdirectories(const fs::path& folder) {
  std::vector<fs::path> folders;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return folders;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code kindError;
    const bool isFolder = entry.is_directory(kindError);
    if (kindError || !isFolder) continue;
    folders.push_back(entry.path());
  }
  return folders;
}

std::vector<fs::path> RecapFolderRules::libraryRoots(const fs::path& dataDirectory) {
  std::vector<fs::path> roots{dataDirectory};
  for (const fs::path& folder : subdirectories(dataDirectory)) {
    if (!isYearFolderName(folder.filename().string())) roots.push_back(folder);
  }
  return roots;
}

fs::path RecapFolderRules::standardized(const fs::path& path) {
  fs::path result("/");
  for (const std::string& part : components(path)) result /= part;
  return result;
}

std::optional<std::string> RecapFolderRules::folderHint(const fs::path& folder, const fs::path& dataDirectory) {
  const std::vector<std::string> folderParts = components(folder);
  const std::vector<std::string> rootParts = components(dataDirectory);
  const bool inside = folderParts.size() >= rootParts.size() &&
                      std::equal(rootParts.begin(), rootParts.end(), folderParts.begin());
  if (!inside) return standardized(folder).string();
  if (folderParts.size() == rootParts.size()) return std::nullopt;
  std::vector<std::string> rest(folderParts.begin() + static_cast<std::ptrdiff_t>(rootParts.size()),
                                folderParts.end());
  return Text::join(rest, "/");
}

std::string RecapFolderRules::folderName(const std::optional<std::string>& folderHint) {
  if (!folderHint) return std::string(mainFolderName);
  for (const std::string& piece : Text::split(*folderHint, "/")) {
    if (piece.empty()) continue;
    return isYearFolderName(piece) ? std::string(mainFolderName) : piece;
  }
  return std::string(mainFolderName);
}

std::map<std::string, std::vector<RecapSession>> RecapFolderRules::sessionsByFolder(
    const std::vector<RecapSession>& sessions) {
  std::map<std::string, std::vector<RecapSession>> groups;
  for (const RecapSession& session : sessions) groups[folderName(session.folderHint)].push_back(session);
  return groups;
}

std::optional<fs::path> RecapFolderRules::findFile(SessionFileKind kind, const fs::path& folder) {
  return sessionFile(folder, kind);
}

std::optional<std::string> RecapFolderRules::folderTitle(const fs::path& folder) {
  const std::vector<std::string> parts = components(folder);
  if (parts.empty()) return std::nullopt;
  const std::string& name = parts.back();
  const auto separator = name.find(" - ");
  if (separator == std::string::npos) return std::nullopt;
  const std::string time = name.substr(0, separator);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (time.size() != 5 || !digit(time[0]) || !digit(time[1]) || time[2] != '-' || !digit(time[3]) ||
      !digit(time[4])) {
    return std::nullopt;
  }
  std::string title = trimmedSpacesAndTabs(std::string_view(name).substr(separator + 3));
  if (title.empty()) return std::nullopt;
  return title;
}

std::optional<std::string> RecapFolderRules::fileTitle(const std::optional<fs::path>& file) {
  if (!file) return std::nullopt;
  std::string name = file->stem().string();
  for (const std::string_view ending : {".recap", ".summary", ".transcript"}) {
    if (name.ends_with(ending)) name.resize(name.size() - ending.size());
  }
  // At most two splits at "_", empty pieces dropped; the third piece keeps any further "_".
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= name.size()) {
    if (pieces.size() == 2) {
      if (start < name.size()) pieces.push_back(name.substr(start));
      break;
    }
    const auto next = name.find('_', start);
    const std::string piece = name.substr(start, next == std::string::npos ? std::string::npos : next - start);
    if (!piece.empty()) pieces.push_back(piece);
    if (next == std::string::npos) break;
    start = next + 1;
  }
  std::string text = pieces.size() == 3 ? pieces[2] : name;
  std::replace(text.begin(), text.end(), '-', ' ');
  std::replace(text.begin(), text.end(), '_', ' ');
  text = Text::trim(text);
  if (text.empty()) return std::nullopt;
  const std::string lower = Text::lowercased(text);
  if (lower == "recap" || lower == "summary") return std::nullopt;
  return Text::capitalized(text);
}

}  // namespace murmelvane::app
