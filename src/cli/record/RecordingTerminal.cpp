// Time limits, status-line pieces, JSON event lines and error.txt for the recording commands.
#include "cli/record/RecordingTerminal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "cli/Output.h"
#include "core/session/SessionFileNames.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Dates.h"
#include "platform/PrivateFiles.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;

namespace {

bool isHorizontalSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// A decimal number that makes up the whole text (sign, fraction and exponent allowed).
std::optional<double> wholeNumber(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  for (char c : text) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == 'e')) {
      return std::nullopt;  // no hexadecimal, infinity or nan spellings
    }
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> RecordingTerminal::parseDuration(std::string_view input) {
  std::string text;
  for (char c : input) text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isHorizontalSpace(text[begin])) ++begin;
  while (end > begin && isHorizontalSpace(text[end - 1])) --end;
  text = text.substr(begin, end - begin);
  if (text.empty()) return std::nullopt;
  double factor = 60;
  switch (text.back()) {
    case 'h':
      factor = 3600;
      text.pop_back();
      break;
    case 'm':
      factor = 60;
      text.pop_back();
      break;
    case 's':
      factor = 1;
      text.pop_back();
      break;
    default:
      break;
  }
  const auto number = wholeNumber(text);
  if (!number) return std::nullopt;
  const double seconds = *number * factor;
  // A limit the clock cannot show is no limit anyone meant.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e15) return std::nullopt;
  return seconds;
}

std::string RecordingTerminal::formatTime(double seconds) {
  const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
  const long long minutes = whole % 3600 / 60;
  const long long rest = whole % 60;
  char text[64];
  if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, minutes, rest);
  }
  return text;
}

std::string RecordingTerminal::makeLevel(float level) {
  const float scaled = std::isfinite(level) && level > 0 ? std::min(level * 50.0f, 20.0f) : 0.0f;
  const int filled = static_cast<int>(scaled);
  std::string bar = Style::green();
  for (int i = 0; i < filled; ++i) bar += "█";
  bar += Style::dim();
  for (int i = filled; i < 20; ++i) bar += "░";
  bar += Style::reset();
  return bar;
}

void RecordingTerminal::emitJSONLog(const platform::Json& event) {
  try {
    const std::string line = platform::JsonFile::compact(event) + "\n";
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cerr.flush();
  } catch (const std::exception&) {
    // Reporting never ends a recording.
  }
}

namespace {

std::string errorText(const Error& error, const fs::path& audioFile, std::optional<std::uintmax_t> bytes) {
  const auto kilobytes = bytes ? *bytes / 1024 : 0;
  return "Error: " + error.description() + "\n\nFile: " + audioFile.filename().string() + " (" +
         std::to_string(kilobytes) + " KB)\nDetails: " + error.debugDescription() +
         "\n\nTimestamp: " + platform::Dates::iso8601(platform::Clock::system().now());
}

}  // namespace

void RecordingTerminal::saveRecordingError(const Error& error, const fs::path& sessionFolder,
                                           const fs::path& audioFile) {
  std::error_code sizeError;
  const auto bytes = fs::file_size(audioFile, sizeError);
  const std::string text = errorText(error, audioFile, sizeError ? std::nullopt : std::optional(bytes));
  try {
    // On a full disk, the space the recorder set aside takes it.
    platform::PrivateFiles::writeWithReserve(sessionFolder / SessionFileNames::error, text,
                                             sessionFolder / SessionFileNames::recordingReserve);
  } catch (const Error&) {
    // The failure itself is reported by the command.
  }
}

void RecordingTerminal::saveRecordingError(const Error& error, const platform::HeldFolder& sessionFolder,
                                           const fs::path& audioFile) {
  if (!sessionFolder.isHeld()) {
    saveRecordingError(error, sessionFolder.path(), audioFile);
    return;
  }
  std::optional<std::uintmax_t> bytes;
  struct stat info {};
  if (::fstatat(sessionFolder.descriptor(), audioFile.filename().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(info.st_mode))
    bytes = static_cast<std::uintmax_t>(info.st_size);
  try {
    sessionFolder.writeWithReserve(SessionFileNames::error, errorText(error, audioFile, bytes),
                                   SessionFileNames::recordingReserve);
  } catch (const Error&) {
    // The failure itself is reported by the command.
  }
}

}  // namespace murmelvane::cli
