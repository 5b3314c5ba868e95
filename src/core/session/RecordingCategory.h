// A recording folder (slug, display name, own retention policy) and the rules both programs apply
// to the folder list in settings.json: slug normalisation, display names, cleaning and writing.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/StorageRetentionPolicy.h"
#include "platform/Json.h"

namespace murmelvane {

struct RecordingCategory {
  // The tool's word for the main folder in arguments; never a folder's slug.
  static constexpr std::string_view legacySlug = "legacy";
  static constexpr std::string_view mainFolderName = "Main Folder";

  std::string slug;  // normalised; empty only for the main folder
  std::string name;
  std::optional<StorageRetentionPolicy> retentionPolicy;  // absent: the default policy applies

  // The main folder: empty slug, "Main Folder", no policy.
  static RecordingCategory mainFolder();

  // Fold case and diacritics, lower-case, runs outside a-z0-9 become "-", trim "-". May be empty.
  static std::string normalizedSlug(std::string_view text);
  // The pieces between "-" (empty ones dropped), each with its first character upper-cased,
  // joined with spaces: "client-work" → "Client Work". The empty slug gives "".
  static std::string displayName(std::string_view slug);

  // The cleaned list from a settings object: "categories" must be an array whose every element is
  // an object (else the list is empty); objects without a text slug, or whose slug normalises to "" or "legacy" or to
  // the slug of an earlier entry, are dropped; names are trimmed, and a missing or blank name
  // becomes the display name of the slug. Reading never fails.
  static std::vector<RecordingCategory> categories(const platform::Json& settings);
  // What a view shows of that list, however long the stored list is: its first `limit` folders, the
  // one whose slug is `keep` after them when it lies beyond, and how many the whole list holds. The
  // rest is counted, never built.
  struct Listing {
    std::vector<RecordingCategory> folders;
    std::size_t storedCount = 0;
  };
  static Listing listing(const platform::Json& settings, std::size_t limit, std::string_view keep = {});
  // The folder of that list whose slug is `slug` exactly (a listed slug is normalised), found
  // without building the list.
  static std::optional<RecordingCategory> find(const platform::Json& settings, std::string_view slug);
  // The stored "activeCategory" as a folder of the list, found as `find` finds it; nullopt as
  // storedActiveSlug gives it.
  static std::optional<RecordingCategory> storedActive(const platform::Json& settings);
  // Whether `categories` would change the stored list: an entry it drops or cleans, or no list at all.
  static bool cleansStoredList(const platform::Json& settings);
  // The stored "activeCategory", normalised, when it names one of `categories` (so never empty or
  // "legacy"); nullopt when it is missing or names no folder.
  static std::optional<std::string> storedActiveSlug(const platform::Json& settings,
                                                     const std::vector<RecordingCategory>& categories);
  // "Main Folder" for "legacy" and the empty slug; the name of the listed folder with exactly this
  // slug (no normalisation); else the display name of the slug.
  static std::string nameForSlug(std::string_view slug, const std::vector<RecordingCategory>& categories);
  // The folder a session path relative to the data directory lies in: the main folder when its
  // first piece is a year, else the listed folder whose slug is that piece as written, or a folder
  // named after the piece. nullopt for a path without pieces.
  static std::optional<RecordingCategory> forSessionPath(std::string_view relativePath,
                                                         const std::vector<RecordingCategory>& categories);
  // The same, the folder looked up in the settings object as `find` does.
  static std::optional<RecordingCategory> forSessionPath(std::string_view relativePath, const platform::Json& settings);
  // The slug of the folder forSessionPath gives, which no folder list changes (a listed folder's
  // slug is the piece as written): "" for the main folder and for a path without pieces. For a
  // reader of many sessions that needs only the slug, without a look through the list for each.
  static std::string slugForSessionPath(std::string_view relativePath);
  // The stored "categories" array: slug, name and, when the folder has one, its policy.
  static platform::Json encodedCategories(const std::vector<RecordingCategory>& categories);

  // The keyed coding: "slug", "name" and "retentionPolicy" when present.
  platform::Json toJson() const;

  bool operator==(const RecordingCategory&) const = default;
};

}  // namespace murmelvane

template <>
struct std::hash<murmelvane::RecordingCategory> {
  std::size_t operator()(const murmelvane::RecordingCategory& category) const noexcept {
    std::size_t seed = std::hash<std::string>{}(category.slug);
    seed ^= std::hash<std::string>{}(category.name) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    const std::size_t policy =
        category.retentionPolicy
            ? 1 + std::hash<murmelvane::StorageRetentionPolicy>{}(*category.retentionPolicy)
            : 0;
    seed ^= policy + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
  }
};
