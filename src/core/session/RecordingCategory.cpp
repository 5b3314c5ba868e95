// Recording folders: slugs, display names and the stored folder list.
#include "core/session/RecordingCategory.h"

#include <algorithm>
#include <set>

#include "core/session/SessionPath.h"
#include "platform/Text.h"

namespace murmelvane {
using platform::Json;
using platform::Text;

RecordingCategory RecordingCategory::mainFolder() {
  return RecordingCategory{"", std::string(mainFolderName), {}};
}

std::string RecordingCategory::normalizedSlug(std::string_view text) {
  return Text::slug(text);
}

std::string RecordingCategory::displayName(std::string_view slug) {
  std::vector<std::string> words;
  for (const auto& piece : Text::split(slug, "-")) {
    if (piece.empty()) continue;
    // A slug is ASCII: its first letter needs no grapheme segmentation, which costs a break
    // iterator per call and adds up over a long folder list.
    if (static_cast<unsigned char>(piece.front()) < 0x80) {
      const char first = piece.front();
      words.push_back((first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first) +
                      piece.substr(1));
      continue;
    }
    const std::string first = Text::graphemePrefix(piece, 1);
    words.push_back(Text::uppercased(first) + piece.substr(first.size()));
  }
  return Text::join(words, " ");
}

std::vector<RecordingCategory> RecordingCategory::categories(const Json& settings) {
  std::vector<RecordingCategory> result;
  if (!settings.is_object()) return result;
  const auto stored = settings.find("categories");
  if (stored == settings.end() || !stored->is_array()) return result;
  // The list is an array of objects or it is no list: one element of another kind makes the whole
  // array unreadable, in both programs alike. An object with an unusable slug costs only itself.
  if (!std::all_of(stored->begin(), stored->end(), [](const Json& entry) { return entry.is_object(); }))
    return result;
  std::set<std::string> taken;
  for (const auto& entry : *stored) {
    const auto slugValue = entry.find("slug");
    if (slugValue == entry.end() || !slugValue->is_string()) continue;
    const std::string slug = normalizedSlug(slugValue->get<std::string>());
    if (slug.empty() || slug == legacySlug || !taken.insert(slug).second) continue;
    const auto nameValue = entry.find("name");
    std::string name = nameValue != entry.end() && nameValue->is_string() ? nameValue->get<std::string>()
                                                                          : displayName(slug);
    name = Text::trim(name);
    if (name.empty()) name = displayName(slug);
    const auto policy = entry.find("retentionPolicy");
    result.push_back(RecordingCategory{
        slug, std::move(name),
        policy == entry.end() ? std::nullopt : StorageRetentionPolicy::fromSettingsValue(&*policy)});
  }
  return result;
}

std::optional<std::string> RecordingCategory::storedActiveSlug(
    const Json& settings, const std::vector<RecordingCategory>& categories) {
  if (!settings.is_object()) return std::nullopt;
  const auto stored = settings.find("activeCategory");
  if (stored == settings.end() || !stored->is_string()) return std::nullopt;
  std::string slug = normalizedSlug(stored->get<std::string>());
  if (slug.empty() || slug == legacySlug) return std::nullopt;
  const bool known = std::any_of(categories.begin(), categories.end(),
                                 [&](const RecordingCategory& category) { return category.slug == slug; });
  if (!known) return std::nullopt;
  return slug;
}

std::string RecordingCategory::nameForSlug(std::string_view slug,
                                           const std::vector<RecordingCategory>& categories) {
  if (slug.empty() || slug == legacySlug) return std::string(mainFolderName);
  for (const auto& category : categories) {
    if (category.slug == slug) return category.name;
  }
  return displayName(slug);
}

std::optional<RecordingCategory> RecordingCategory::forSessionPath(
    std::string_view relativePath, const std::vector<RecordingCategory>& categories) {
  const std::vector<std::string> pieces = SessionPath::pieces(relativePath);
  if (pieces.empty()) return std::nullopt;
  if (SessionPath::isYear(pieces.front())) return mainFolder();
  const std::string& slug = pieces.front();
  for (const auto& category : categories) {
    if (category.slug == slug) return category;
  }
  return RecordingCategory{slug, nameForSlug(slug, categories), std::nullopt};
}

Json RecordingCategory::encodedCategories(const std::vector<RecordingCategory>& categories) {
  Json list = Json::array();
  for (const auto& category : categories) list.push_back(category.toJson());
  return list;
}

Json RecordingCategory::toJson() const {
  Json object{{"slug", slug}, {"name", name}};
  if (retentionPolicy) object["retentionPolicy"] = retentionPolicy->toJson();
  return object;
}

}  // namespace murmelvane
