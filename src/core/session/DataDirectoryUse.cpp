// The rule for making the data folder for a recording, and the memory of the folders used.
#include "core/session/DataDirectoryUse.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/session/SessionPath.h"
#include "platform/Clock.h"
#include "platform/Dates.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"
#include "platform/ThreadChecks.h"

namespace murmelvane {

namespace fs = std::filesystem;
using platform::Json;

namespace {

const platform::Log& useLog() {
  static const platform::Log instance("session", "DataDirectoryUse");
  return instance;
}

Json remembered(const platform::Preferences& shared) {
  return shared.dictionaryValue(DataDirectoryUse::preferenceKey).value_or(Json::object());
}

// An entry is {"firstUsed": date, "mountPoint": …, "filesystemId": hex}; an older version's is the
// date alone.
constexpr const char* firstUsedKey = "firstUsed";
constexpr const char* mountPointKey = "mountPoint";
constexpr const char* filesystemIdKey = "filesystemId";

std::optional<platform::TimePoint> dateOf(const Json& value) {
  const Json* date = &value;
  if (value.is_object()) {
    const auto found = value.find(firstUsedKey);
    if (found == value.end()) return std::nullopt;
    date = &*found;
  }
  return date->is_string() ? platform::Dates::parseISO8601(date->get<std::string>()) : std::nullopt;
}

std::optional<DataDirectoryUse::Place> placeIn(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto mountPoint = value.find(mountPointKey);
  if (mountPoint == value.end() || !mountPoint->is_string()) return std::nullopt;
  DataDirectoryUse::Place place{mountPoint->get<std::string>(), std::nullopt};
  if (!place.mountPoint.is_absolute()) return std::nullopt;
  const auto id = value.find(filesystemIdKey);
  if (id != value.end() && id->is_string()) {
    try {
      std::size_t used = 0;
      const std::string text = id->get<std::string>();
      const auto parsed = std::stoull(text, &used, 16);
      if (used == text.size()) place.filesystemId = parsed;
    } catch (const std::exception&) {
    }
  }
  return place;
}

Json entryOf(const std::string& firstUsed, const std::optional<DataDirectoryUse::Place>& place) {
  if (!place) return firstUsed;
  Json entry = {{firstUsedKey, firstUsed}, {mountPointKey, place->mountPoint.string()}};
  if (place->filesystemId) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(*place->filesystemId));
    entry[filesystemIdKey] = hex;
  }
  return entry;
}

fs::path resolved(const fs::path& folder) {
  std::error_code error;
  fs::path path = fs::weakly_canonical(fs::absolute(folder, error), error);
  return error ? fs::absolute(folder, error).lexically_normal() : path;
}

}  // namespace

bool DataDirectoryUse::wasUsed(const fs::path& folder, const platform::Preferences& shared) {
  return remembered(shared).contains(SessionPath::standardized(folder));
}

std::optional<DataDirectoryUse::Place> DataDirectoryUse::usedPlace(const fs::path& folder,
                                                                   const platform::Preferences& shared) {
  const Json noted = remembered(shared);
  const auto entry = noted.find(SessionPath::standardized(folder));
  return entry == noted.end() ? std::nullopt : placeIn(*entry);
}

void DataDirectoryUse::remember(const fs::path& folder, platform::Preferences& shared,
                                const std::optional<Place>& place) {
  try {
    Json noted = remembered(shared);
    const std::string key = SessionPath::standardized(folder);
    if (const auto entry = noted.find(key); entry != noted.end()) {
      // A folder used before keeps its first date and learns where it is now (an older version's
      // entry, a disk now mounted elsewhere under a link).
      if (!place || placeIn(*entry) == place) return;
      const auto date = dateOf(*entry);
      noted[key] = entryOf(date ? platform::Dates::iso8601(*date, true)
                                : platform::Dates::iso8601(platform::Clock::system().now(), true),
                           place);
      shared.setJson(preferenceKey, noted);
      return;
    }
    // The oldest go first; a value that is no date counts as the oldest.
    while (noted.size() >= rememberedLimit) {
      auto oldest = noted.begin();
      auto oldestDate = dateOf(*oldest);
      for (auto it = std::next(noted.begin()); it != noted.end() && oldestDate; ++it) {
        const auto date = dateOf(*it);
        if (!date || *date < *oldestDate) {
          oldest = it;
          oldestDate = date;
        }
      }
      noted.erase(oldest);
    }
    noted[key] = entryOf(platform::Dates::iso8601(platform::Clock::system().now(), true), place);
    shared.setJson(preferenceKey, noted);
  } catch (const std::exception& error) {
    useLog().error("Could not remember the data folder " + folder.string() + ": " + error.what());
  }
}

std::optional<DataDirectoryUse::Place> DataDirectoryUse::placeOf(const fs::path& resolved,
                                                                 const platform::Mounts& mounts) {
  const platform::Mounts::Mount* mount = mounts.holding(resolved);
  if (mount == nullptr) return std::nullopt;
  // A folder not made yet lies on the file system of the nearest folder above it.
  fs::path existing = resolved;
  std::error_code error;
  while (!fs::exists(existing, error) && existing.has_relative_path()) existing = existing.parent_path();
  return Place{mount->mountPoint, platform::Mounts::filesystemId(existing)};
}

bool DataDirectoryUse::isAwayFromItsDisk(const fs::path& resolved, const std::optional<Place>& used,
                                         const Place& now, const platform::Mounts& mounts) {
  std::optional<fs::path> own;
  if (used) {
    if (used->filesystemId && now.filesystemId && *used->filesystemId == *now.filesystemId) return false;
    if (!platform::Mounts::isAtOrUnder(resolved, used->mountPoint)) return false;
    own = used->mountPoint;
  } else {
    own = mounts.listedAbove(resolved);
  }
  return own && platform::Mounts::isAtOrUnder(*own, now.mountPoint) &&
         !platform::Mounts::isAtOrUnder(now.mountPoint, *own);
}

void DataDirectoryUse::prepare(Purpose purpose, const fs::path& folder, platform::Preferences& shared,
                               const platform::Mounts::Files& mountFiles) {
  platform::ThreadChecks::assertMayBlock("DataDirectoryUse::prepare");
  std::error_code error;
  // A link to the folder counts as the folder; a link that leads nowhere is a folder that is missing.
  const bool there = fs::is_directory(folder, error);
  if (!there && wasUsed(folder, shared)) throw missing(folder, purpose);
  const platform::Mounts mounts = platform::Mounts::read(mountFiles);
  const fs::path path = resolved(folder);
  const auto now = placeOf(path, mounts);
  if (now) {
    const auto used = usedPlace(folder, shared);
    if (isAwayFromItsDisk(path, used, *now, mounts)) {
      useLog().error("Not using the data folder " + folder.string() + ": the file system that holds it is the one at " +
                     now->mountPoint.string() + ", not its disk's at " +
                     (used ? used->mountPoint : *mounts.listedAbove(path)).string());
      throw missing(folder, purpose);
    }
  }
  if (!there) {
    error.clear();
    if (!platform::PrivateFiles::createDirectories(folder, error))
      throw Error::fromErrno(error.value(), "Could not create the data folder " + folder.string());
  }
  remember(folder, shared, now ? placeOf(path, mounts) : std::nullopt);
}

Error DataDirectoryUse::missing(const fs::path& folder, Purpose purpose) {
  const auto [outcome, again] = [purpose]() -> std::pair<const char*, const char*> {
    switch (purpose) {
      case Purpose::import:
        return {"nothing was imported", "import again"};
      case Purpose::modelDownload:
        return {"no Whisper model was downloaded", "download the model again"};
      case Purpose::recording:
        break;
    }
    return {"nothing was recorded", "record again"};
  }();
  return Error(errorDomain, missingCode,
               "The data folder \u201c" + folder.string() + "\u201d is missing, so " + outcome +
                   ": its disk may not be connected. Connect the disk and " + again +
                   ", or choose another data folder.");
}

}  // namespace murmelvane
