// Recording folders: slugs, display names and the stored folder list.
#include "core/session/RecordingCategory.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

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

namespace {

// The stored list's entries in order, as the cleaning keeps them: `visit` gets each kept entry's
// normalised slug, the entry and its index in the stored array, and answers whether to go on. The
// folders themselves are made only by those who keep them.
void forEachKept(const Json& settings,
                 const std::function<bool(const std::string& slug, const Json& entry, std::size_t index)>& visit) {
  if (!settings.is_object()) return;
  const auto stored = settings.find("categories");
  if (stored == settings.end() || !stored->is_array()) return;
  // The list is an array of objects or it is no list: one element of another kind makes the whole
  // array unreadable, in both programs alike. An object with an unusable slug costs only itself.
  if (!std::all_of(stored->begin(), stored->end(), [](const Json& entry) { return entry.is_object(); }))
    return;
  std::unordered_set<std::string> taken;
  taken.reserve(stored->size());
  std::size_t index = 0;
  for (const auto& entry : *stored) {
    const std::size_t at = index++;
    const auto slugValue = entry.find("slug");
    if (slugValue == entry.end() || !slugValue->is_string()) continue;
    std::string slug = RecordingCategory::normalizedSlug(slugValue->get_ref<const std::string&>());
    if (slug.empty() || slug == RecordingCategory::legacySlug || !taken.insert(slug).second) continue;
    if (!visit(slug, entry, at)) return;
  }
}

RecordingCategory made(const std::string& slug, const Json& entry) {
  const auto nameValue = entry.find("name");
  std::string name = nameValue != entry.end() && nameValue->is_string() ? nameValue->get<std::string>()
                                                                        : RecordingCategory::displayName(slug);
  name = Text::trim(name);
  if (name.empty()) name = RecordingCategory::displayName(slug);
  const auto policy = entry.find("retentionPolicy");
  return RecordingCategory{slug, std::move(name),
                           policy == entry.end() ? std::nullopt : StorageRetentionPolicy::fromSettingsValue(&*policy)};
}

// Whether `entry` is what the list writes for the kept folder `slug`: its slug as normalised, its
// name trimmed and never blank, and a policy only as written.
bool isWrittenForm(const std::string& slug, const Json& entry) {
  const auto name = entry.find("name");
  const auto policy = entry.find("retentionPolicy");
  const std::size_t keys = 2 + (policy != entry.end() ? 1 : 0);
  if (entry.size() != keys || entry.find("slug")->get_ref<const std::string&>() != slug) return false;
  if (name == entry.end() || !name->is_string()) return false;
  const std::string& text = name->get_ref<const std::string&>();
  if (text.empty() || Text::trim(text) != text) return false;
  if (policy == entry.end()) return true;
  const auto read = StorageRetentionPolicy::fromSettingsValue(&*policy);
  return read && read->toJson() == *policy;
}

// The stored "activeCategory", normalised, when it could name a folder at all.
std::optional<std::string> activeCandidate(const Json& settings) {
  if (!settings.is_object()) return std::nullopt;
  const auto stored = settings.find("activeCategory");
  if (stored == settings.end() || !stored->is_string()) return std::nullopt;
  std::string slug = RecordingCategory::normalizedSlug(stored->get<std::string>());
  if (slug.empty() || slug == RecordingCategory::legacySlug) return std::nullopt;
  return slug;
}

}  // namespace

std::vector<RecordingCategory> RecordingCategory::categories(const Json& settings) {
  std::vector<RecordingCategory> result;
  forEachKept(settings, [&](const std::string& slug, const Json& entry, std::size_t) {
    result.push_back(made(slug, entry));
    return true;
  });
  return result;
}

RecordingCategory::Listing RecordingCategory::listing(const Json& settings, std::size_t limit, std::string_view keep) {
  Listing result;
  forEachKept(settings, [&](const std::string& slug, const Json& entry, std::size_t) {
    if (result.storedCount < limit || (!keep.empty() && slug == keep)) result.folders.push_back(made(slug, entry));
    ++result.storedCount;
    return true;
  });
  return result;
}

std::optional<RecordingCategory> RecordingCategory::find(const Json& settings, std::string_view slug) {
  std::optional<RecordingCategory> found;
  if (slug.empty()) return found;
  forEachKept(settings, [&](const std::string& kept, const Json& entry, std::size_t) {
    if (kept != slug) return true;
    found = made(kept, entry);
    return false;
  });
  return found;
}

std::optional<RecordingCategory> RecordingCategory::storedActive(const Json& settings) {
  const auto slug = activeCandidate(settings);
  return slug ? find(settings, *slug) : std::nullopt;
}

bool RecordingCategory::cleansStoredList(const Json& settings) {
  if (!settings.is_object()) return true;
  const auto stored = settings.find("categories");
  if (stored == settings.end() || !stored->is_array()) return true;
  std::size_t kept = 0;
  bool changes = false;
  forEachKept(settings, [&](const std::string& slug, const Json& entry, std::size_t index) {
    // An entry dropped before this one, or this one written otherwise than the list writes it (the
    // written form is compared as it stands, without building it for every folder).
    changes = index != kept++ || !isWrittenForm(slug, entry);
    return !changes;
  });
  return changes || kept != stored->size();
}

std::optional<std::string> RecordingCategory::storedActiveSlug(
    const Json& settings, const std::vector<RecordingCategory>& categories) {
  auto candidate = activeCandidate(settings);
  if (!candidate) return std::nullopt;
  const std::string slug = std::move(*candidate);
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

std::optional<RecordingCategory> RecordingCategory::forSessionPath(std::string_view relativePath,
                                                                 const Json& settings) {
  const std::vector<std::string> pieces = SessionPath::pieces(relativePath);
  if (pieces.empty()) return std::nullopt;
  if (SessionPath::isYear(pieces.front())) return mainFolder();
  const std::string& slug = pieces.front();
  if (auto found = find(settings, slug)) return found;
  return RecordingCategory{slug, slug == legacySlug ? std::string(mainFolderName) : displayName(slug), std::nullopt};
}

std::string RecordingCategory::slugForSessionPath(std::string_view relativePath) {
  std::vector<std::string> pieces = SessionPath::pieces(relativePath);
  if (pieces.empty() || SessionPath::isYear(pieces.front())) return {};
  return std::move(pieces.front());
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
