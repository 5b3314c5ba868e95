// Reading and writing the automation run history.
#include "app/automations/LocalAutomationHistoryStore.h"

#include <algorithm>

#include "core/session/SessionMetadataFile.h"
#include "platform/AtomicFile.h"
#include "platform/Crypto.h"
#include "platform/EventLine.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;

namespace {

const platform::Log& automationHistoryLog() {
  static const platform::Log instance("automations", "Automations");
  return instance;
}

// The runs list as stored, or nullopt when the file is there but cannot be used.
std::optional<Json> storedRuns() {
  const auto read = JsonFile::readObject(LocalAutomationHistoryStore::historyFile());
  if (read.status == JsonFile::Status::missing) return Json::array();
  if (!read.isObject()) return std::nullopt;
  const auto runs = read.object.find("runs");
  if (runs == read.object.end() || !runs->is_array()) return std::nullopt;
  return *runs;
}

}  // namespace

fs::path LocalAutomationHistoryStore::historyFile() {
  return platform::Paths::applicationSupport() / "automation-runs.json";
}

void LocalAutomationHistoryStore::append(const LocalAutomationRunRecord& record, std::size_t keepingNewest) {
  try {
    platform::PrivateFiles::createDirectories(historyFile().parent_path());
    auto runs = storedRuns();
    if (!runs) {
      automationHistoryLog().warning("The run was not recorded: " + historyFile().string() +
                    " is damaged and was left as it is.");
      return;
    }
    Json kept = Json::array();
    kept.push_back(record.toJson());
    for (const auto& entry : *runs) {
      if (kept.size() >= keepingNewest) break;
      kept.push_back(entry);
    }
    if (keepingNewest == 0) kept = Json::array();
    // Script output may hold what the user would not share: the file is the user's alone.
    platform::AtomicFile::write(historyFile(), platform::EventLine::text(Json{{"runs", kept}}, true) + "\n",
                                0600);
  } catch (const std::exception& failure) {
    automationHistoryLog().warning(std::string("The run could not be recorded: ") + failure.what());
  }
}

void LocalAutomationHistoryStore::appendToSessionMetadata(const LocalAutomationRunRecord& record,
                                                          const fs::path& sessionFolder,
                                                          std::size_t keepingLast) {
  try {
    SessionMetadataFile::update(
        sessionFolder,
        [&](Json& metadata) {
          Json runs = Json::array();
          if (const auto found = metadata.find("automationRuns");
              found != metadata.end() && found->is_array() &&
              std::all_of(found->begin(), found->end(), [](const Json& entry) { return entry.is_object(); }))
            runs = *found;
          runs.push_back(record.metadataEntry());
          if (runs.size() > keepingLast)
            runs.erase(runs.begin(), runs.end() - static_cast<long>(keepingLast));
          metadata["automationRuns"] = std::move(runs);
          return true;
        },
        SessionMetadataFile::NewFile::plain);
  } catch (const std::exception& failure) {
    automationHistoryLog().warning("The run was not added to the session's metadata: " + std::string(failure.what()));
  }
}

std::vector<LocalAutomationRunRecord> LocalAutomationHistoryStore::recentRuns(std::size_t limit) {
  std::vector<LocalAutomationRunRecord> records;
  const auto runs = storedRuns();
  if (!runs) return records;
  for (const auto& entry : *runs)
    if (auto record = LocalAutomationRunRecord::fromJson(entry)) records.push_back(std::move(*record));
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.startedAt > b.startedAt; });
  if (records.size() > limit) records.resize(limit);
  return records;
}

std::string LocalAutomationHistoryStore::scriptPathHash(std::string_view path) {
  return platform::lowerHex(platform::sha256(path));
}

std::optional<std::string> LocalAutomationHistoryStore::tail(const std::optional<std::string>& text,
                                                             std::size_t limit) {
  if (!text) return std::nullopt;
  std::string trimmed = platform::Text::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  const std::size_t count = platform::Text::graphemeCount(trimmed);
  if (count <= limit) return trimmed;
  const std::string dropped = platform::Text::graphemePrefix(trimmed, count - limit);
  return trimmed.substr(dropped.size());
}

}  // namespace murmelvane::app
