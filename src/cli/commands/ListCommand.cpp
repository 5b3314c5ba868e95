// The list command: the sessions of one day or month, optionally of one recording folder, as a
// short table or a JSON array.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CLIFormat.h"
#include "cli/Output.h"
#include "cli/SessionInfo.h"
#include "cli/commands/Commands.h"
#include "cli/sessions/SessionLookup.h"
#include "cli/sessions/SessionRecord.h"
#include "core/session/SessionLeftovers.h"
#include "core/session/SessionPath.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace {

using platform::Json;
using platform::Text;

struct ListOptions {
  std::optional<std::string> date;
  std::optional<std::string> category;
  std::optional<long long> limit;
  bool today = false;
  bool json = false;
};

bool isDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of a piece of decimal digits when it lies in low...high (leading zeros allowed, since
// pieces are looked up as written); nullopt otherwise.
std::optional<int> numberIn(const std::string& text, int low, int high) {
  if (!isDigits(text)) return std::nullopt;
  const auto significant = text.find_first_not_of('0');
  if (significant != std::string::npos && text.size() - significant > 2) return std::nullopt;
  const int value = significant == std::string::npos ? 0 : std::stoi(text.substr(significant));
  if (value < low || value > high) return std::nullopt;
  return value;
}

int daysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// A year, a month or a day, optionally led by a folder slug, whose pieces can name date folders.
// Month and day are looked up as written ("2026/3" looks for a month folder "3"), so only what no
// calendar has is refused: a month 13, a day 32, the 30th of February, a piece that is no number,
// a path without a year. The user hears about those rather than being told the day holds nothing.
bool isDatePath(const std::string& datePath) {
  std::string dates = datePath;
  if (auto root = SessionLookup::explicitCategoryDateRoot(datePath)) dates = root->datePath;
  const auto pieces = SessionPath::pieces(SessionLookup::normalizedDatePath(dates));
  if (pieces.empty() || pieces.size() > 3 || !SessionPath::isYear(pieces[0])) return false;
  if (pieces.size() == 1) return true;
  const auto month = numberIn(pieces[1], 1, 12);
  if (!month) return false;
  return pieces.size() == 2 || numberIn(pieces[2], 1, daysInMonth(std::stoi(pieces[0]), *month)).has_value();
}

std::string displayScope(const ListOptions& options, const std::string& datePath) {
  if (options.category && !options.category->empty()) return Text::slug(*options.category) + " / " + datePath;
  return datePath;
}

std::string sessionLine(const SessionInfo& info) {
  std::string line = "  " + info.path + " (";
  if (const auto duration = SessionRecord::knownDuration(info)) line += CLIFormat::duration(*duration) + ", ";
  line += CLIFormat::fileSize(info.audioSizeMB) + ")";
  if (info.hasTranscript || info.hasSummary) {
    line += " [";
    if (info.hasTranscript) line += "T";
    if (info.hasSummary) line += "R";
    line += "]";
  }
  if (!info.tags.empty()) line += " #" + Text::join(info.tags, " #");
  return line;
}

void runList(const ListOptions& options) {
  if (options.limit && *options.limit <= 0) throw CLI::ValidationError("--limit must be greater than 0");

  const std::string datePath = SessionLookup::normalizedDatePath(
      options.today ? SessionLookup::todayDatePath() : options.date.value_or(SessionLookup::todayDatePath()));
  if (!isDatePath(datePath)) {
    throw CLI::ValidationError("--date", "invalid date \"" + *options.date +
                                             "\" (use YYYY/MM/DD, YYYY-MM-DD or YYYY/MM, optionally after a "
                                             "folder slug: sales/2026/03/18)");
  }
  auto sessions = SessionLookup::sessionsForDate(datePath, options.category);
  const std::size_t found = sessions.size();
  // Only the sessions shown are opened: the limit bounds the file reads too.
  if (options.limit && static_cast<unsigned long long>(*options.limit) < sessions.size()) {
    sessions.erase(sessions.begin(), sessions.end() - static_cast<std::ptrdiff_t>(*options.limit));
  }
  // The disk space a killed recorder set aside is ours to give back, as the application's launch does.
  const auto now = std::chrono::system_clock::now();
  for (const auto& session : sessions) SessionLeftovers::removeAbandonedReserve(session.url, now);

  if (options.json) {
    Json list = Json::array();
    for (const auto& session : sessions) {
      const SessionInfo info(session.path, session.url);
      Json record = SessionRecord::json(info);
      if (const auto mode = SessionRecord::metadataString(info, "processingMode"))
        record["processingMode"] = *mode;
      list.push_back(std::move(record));
    }
    printJson(list);
    return;
  }

  if (sessions.empty()) {
    std::cout << "No sessions found for " << displayScope(options, datePath) << '\n' << std::flush;
    return;
  }
  std::string header = "Sessions for " + displayScope(options, datePath);
  if (options.limit)
    header += " (latest " + std::to_string(sessions.size()) + " of " + std::to_string(found) + ")";
  std::cout << header << ":\n\n";
  for (const auto& session : sessions)
    std::cout << sessionLine(SessionInfo(session.path, session.url)) << '\n';
  std::cout << "\nTotal: " << sessions.size() << " session(s)\n"
            << "Legend: T=transcript R=recap\n"
            << std::flush;
}

}  // namespace

void addListCommand(CLI::App& root) {
  auto* command = root.add_subcommand("list", "List recording sessions");
  auto options = std::make_shared<ListOptions>();
  command->add_option("--date", options->date, "Date path (e.g. 2026/03/18). Defaults to today.");
  command->add_option("--folder,--category", options->category, "Filter by folder slug or 'legacy'");
  command->add_option("--limit", options->limit,
                      "Show only the most recent N sessions for the selected date/folder");
  command->add_flag("--today", options->today, "List today's sessions");
  command->add_flag("--json", options->json, "Output as JSON");
  command->callback([options] { runList(*options); });
}

}  // namespace murmelvane::cli
