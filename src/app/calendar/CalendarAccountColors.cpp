// Account colours and their file.
#include "app/calendar/CalendarAccountColors.h"

#include <algorithm>

#include "app/calendar/ChromeProfiles.h"
#include "platform/Json.h"

namespace murmelvane::app {

CalendarAccountColors::CalendarAccountColors(std::filesystem::path file) : file_(std::move(file)) {
  reload();
}

void CalendarAccountColors::reload() {
  auto read = ChromeProfiles::readStringObject(file_);
  if (!read) return;
  std::lock_guard lock(mutex_);
  colors_ = std::move(*read);
}

std::string CalendarAccountColors::color(const std::string& email) {
  std::lock_guard lock(mutex_);
  if (const auto found = colors_.find(email); found != colors_.end()) return found->second;
  std::string chosen;
  for (const char* candidate : palette) {
    const bool used = std::any_of(colors_.begin(), colors_.end(),
                                  [candidate](const auto& entry) { return entry.second == candidate; });
    if (!used) {
      chosen = candidate;
      break;
    }
  }
  if (chosen.empty()) chosen = palette[colors_.size() % palette.size()];
  colors_[email] = chosen;
  try {
    platform::JsonFile::writePretty(file_, platform::Json(colors_));
  } catch (const std::exception&) {
    // The colour holds for this run; the next assignment writes the file again.
  }
  return chosen;
}

std::map<std::string, std::string> CalendarAccountColors::colors() const {
  std::lock_guard lock(mutex_);
  return colors_;
}

}  // namespace murmelvane::app
