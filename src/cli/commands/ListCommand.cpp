// The list command: the sessions of one day or month, optionally of one recording folder, as a
// short table or a JSON array.
#include <CLI/CLI.hpp>

#include <cstdio>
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
#include "core/session/RecordingCategory.h"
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

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// "2026-03-18" and "2026-03" as slashes; anything else (unpadded digits, a folder in front) stays.
bool isDashedDate(const std::string& text) {
  if (text.size() != 7 && text.size() != 10) return false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const bool dash = index == 4 || index == 7;
    if (dash ? text[index] != '-' : !isDigit(text[index])) return false;
  }
  return true;
}

std::string normalizedDatePath(const std::string& argument) {
  std::string text = Text::trim(argument);
  const auto first = text.find_first_not_of('/');
  text =
      first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of('/') - first + 1);
  if (isDashedDate(text)) {
    for (char& c : text) {
      if (c == '-') c = '/';
    }
  }
  return text;
}

bool isTwoDigits(const std::string& text, int low, int high) {
  if (text.size() != 2 || !isDigit(text[0]) || !isDigit(text[1])) return false;
  const int value = (text[0] - '0') * 10 + (text[1] - '0');
  return value >= low && value <= high;
}

int daysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// A year, a month or a day of the calendar, optionally led by a folder slug: what the session tree
// can hold. Anything else names no day at all, which the user should hear about rather than be told
// that it holds no sessions.
bool isDatePath(const std::string& datePath) {
  auto pieces = SessionPath::pieces(datePath);
  if (!pieces.empty() && !SessionPath::isYear(pieces.front())) {
    if (RecordingCategory::normalizedSlug(pieces.front()).empty()) return false;
    pieces.erase(pieces.begin());
  }
  if (pieces.empty() || pieces.size() > 3 || !SessionPath::isYear(pieces[0])) return false;
  if (pieces.size() >= 2 && !isTwoDigits(pieces[1], 1, 12)) return false;
  if (pieces.size() == 3) {
    const int month = std::stoi(pieces[1]);
    if (!isTwoDigits(pieces[2], 1, daysInMonth(std::stoi(pieces[0]), month))) return false;
  }
  return true;
}

std::string displayScope(const ListOptions& options, const std::string& datePath) {
  if (options.category && !options.category->empty()) return Text::slug(*options.category) + " / " + datePath;
  return datePath;
}

std::string formatted(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string sessionLine(const SessionInfo& info) {
  std::string line = "  " + info.path + " (";
  if (const auto duration = SessionRecord::knownDuration(info)) line += CLIFormat::duration(*duration) + ", ";
  line += formatted("%.1f", info.audioSizeMB) + " MB)";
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

  const std::string datePath = normalizedDatePath(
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
