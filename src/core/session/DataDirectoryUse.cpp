// The rule for making the data folder for a recording, and the memory of the folders used.
#include "core/session/DataDirectoryUse.h"

#include <iterator>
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

std::optional<platform::TimePoint> dateOf(const Json& value) {
  return value.is_string() ? platform::Dates::parseISO8601(value.get<std::string>()) : std::nullopt;
}

}  // namespace

bool DataDirectoryUse::wasUsed(const fs::path& folder, const platform::Preferences& shared) {
  return remembered(shared).contains(SessionPath::standardized(folder));
}

void DataDirectoryUse::remember(const fs::path& folder, platform::Preferences& shared) {
  try {
    Json noted = remembered(shared);
    const std::string key = SessionPath::standardized(folder);
    if (noted.contains(key)) return;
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
    noted[key] = platform::Dates::iso8601(platform::Clock::system().now(), true);
    shared.setJson(preferenceKey, noted);
  } catch (const std::exception& error) {
    useLog().error("Could not remember the data folder " + folder.string() + ": " + error.what());
  }
}

void DataDirectoryUse::prepare(Purpose purpose, const fs::path& folder, platform::Preferences& shared) {
  platform::ThreadChecks::assertMayBlock("DataDirectoryUse::prepare");
  std::error_code error;
  // A link to the folder counts as the folder; a link that leads nowhere is a folder that is missing.
  if (fs::is_directory(folder, error)) {
    remember(folder, shared);
    return;
  }
  if (wasUsed(folder, shared)) throw missing(folder, purpose);
  error.clear();
  if (!platform::PrivateFiles::createDirectories(folder, error))
    throw Error::fromErrno(error.value(), "Could not create the data folder " + folder.string());
  remember(folder, shared);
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
