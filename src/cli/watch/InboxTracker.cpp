// Readiness of dropped files: one listing a scan, compared with the previous one.
#include "cli/watch/InboxTracker.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>

#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;

namespace {

std::optional<InboxTracker::Seen> regularFile(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error || status.type() != fs::file_type::regular) return std::nullopt;
  InboxTracker::Seen seen;
  seen.size = fs::file_size(path, error);
  if (error) return std::nullopt;
  seen.modified = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return seen;
}

std::string extensionOf(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  return platform::Text::lowercased(name.substr(dot + 1));
}

}  // namespace

std::vector<fs::path> InboxTracker::readyFiles(const fs::path& inbox, const std::set<std::string>& extensions,
                                               fs::file_time_type now) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(inbox, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  if (error) return {};
  std::sort(names.begin(), names.end());

  std::map<std::string, Seen> scan;
  std::vector<fs::path> ready;
  for (const auto& name : names) {
    if (name.empty() || name.front() == '.') continue;
    if (!extensions.contains(extensionOf(name))) continue;
    const fs::path path = inbox / name;
    const auto seen = regularFile(path);
    if (!seen || seen->size < 1) continue;
    scan[path.string()] = *seen;

    if (const auto aside = setAside.find(path.string()); aside != setAside.end()) {
      if (aside->second == *seen) continue;
      setAside.erase(aside);
    }
    const double age = std::chrono::duration<double>(now - seen->modified).count();
    bool isReady = false;
    if (settleSeconds != 0) {
      const auto previous = lastScan.find(path.string());
      isReady = previous != lastScan.end() && previous->second == *seen && age >= settleSeconds;
    } else {
      isReady = age >= 0;
    }
    if (isReady) ready.push_back(path);
  }
  lastScan = std::move(scan);
  // A file that left the inbox is forgotten; one that comes back later is new.
  std::erase_if(setAside, [this](const auto& entry) { return !lastScan.contains(entry.first); });
  return ready;
}

void InboxTracker::keepAside(const fs::path& file) {
  if (const auto seen = regularFile(file)) setAside[file.string()] = *seen;
}

}  // namespace murmelvane::cli
