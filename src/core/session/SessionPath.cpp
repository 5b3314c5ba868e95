// Session folder paths relative to the data directory.
#include "core/session/SessionPath.h"

#include <algorithm>

#include "platform/Text.h"

namespace murmelvane {
namespace fs = std::filesystem;

namespace {

// The path's components without the root and without the empty name a trailing "/" leaves.
std::optional<std::vector<std::string>> components(const fs::path& path, SessionPath::Links links) {
  std::error_code error;
  fs::path normal = links == SessionPath::Links::resolved ? fs::weakly_canonical(path, error)
                                                          : fs::absolute(path, error).lexically_normal();
  if (error) return std::nullopt;
  std::vector<std::string> parts;
  for (const auto& part : normal.relative_path()) {
    if (!part.empty()) parts.push_back(part.string());
  }
  return parts;
}

}  // namespace

std::string SessionPath::standardized(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::optional<std::string> SessionPath::relative(const fs::path& folder, const fs::path& dataDirectory,
                                                 Links links) {
  const auto inner = components(folder, links);
  const auto root = components(dataDirectory, links);
  if (!inner || !root || inner->size() < root->size()) return std::nullopt;
  if (!std::equal(root->begin(), root->end(), inner->begin())) return std::nullopt;
  return platform::Text::join(
      std::vector<std::string>(inner->begin() + static_cast<long>(root->size()), inner->end()), "/");
}

bool SessionPath::isYear(std::string_view name) {
  return name.size() == 4 &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> SessionPath::pieces(std::string_view path) {
  std::vector<std::string> result;
  for (auto& piece : platform::Text::split(path, "/")) {
    if (!piece.empty()) result.push_back(std::move(piece));
  }
  return result;
}

}  // namespace murmelvane
