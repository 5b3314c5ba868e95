// The session's outcome files: warning.txt, error.txt, the completion marker and the processed note.
#include "app/pipeline/SessionOutcomeFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "app/pipeline/CoordinatorLog.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionFileNames.h"
#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

namespace {

// Appends to an existing file; returns an error text, or nullopt on success.
std::optional<std::string> appendToFile(const fs::path& file, const std::string& text) {
  int fd = -1;
  try {
    fd = platform::RegularFile::openForWriting(file, platform::RegularFile::Write::append).release();
  } catch (const platform::RegularFileError& error) {
    return error.description();
  }
  std::size_t written = 0;
  std::optional<std::string> failure;
  while (written < text.size()) {
    const auto n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = std::strerror(errno);
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !failure) failure = std::strerror(errno);
  return failure;
}

}  // namespace

void SessionOutcomeFiles::writeWarningFile(const fs::path& insideSession, const std::string& text,
                                           const platform::Clock& clock) {
  if (!platform::Text::isValidUtf8(text)) return;
  const fs::path folder = insideSession.parent_path();
  const fs::path file = sessionFile(folder, SessionFileKind::warning).value_or(folder / SessionFileNames::warning);
  const std::string line = "[" + platform::Dates::iso8601(clock.now()) + "] " + text + "\n";
  std::error_code ec;
  if (fs::exists(file, ec)) {
    if (const auto failure = appendToFile(file, line)) {
      coordinatorLog().error("Failed to write warning.txt: " + *failure);
    }
    return;
  }
  try {
    platform::AtomicFile::write(file, line);
  } catch (const std::exception& error) {
    coordinatorLog().error(std::string("Failed to write warning.txt: ") + error.what());
  }
}

void SessionOutcomeFiles::appendWarning(const std::string& text, std::optional<std::string>& accumulated,
                                        const fs::path& insideSession, const platform::Clock& clock) {
  if (accumulated && !accumulated->empty()) {
    *accumulated += "\n" + text;
  } else {
    accumulated = text.empty() ? std::nullopt : std::optional<std::string>(text);
  }
  writeWarningFile(insideSession, text, clock);
}

std::string SessionOutcomeFiles::errorFileText(const fs::path& audioFile, const Error& error,
                                               const platform::Clock& clock) {
  std::error_code ec;
  const auto size = fs::file_size(audioFile, ec);
  const auto kilobytes = ec ? 0 : size / 1024;
  std::string text = "Error: " + error.description();
  text += "\n\nDomain: " + error.domain();
  text += "\nCode: " + std::to_string(error.code());
  text += "\nFile: " + audioFile.filename().string() + " (" + std::to_string(kilobytes) + " KB)";
  text += "\n\nDetails:\n" + error.debugDescription();
  text += "\n\nUnderlying: ";
  text += error.underlying() ? error.underlying()->debugDescription() : "none";
  text += "\n\nTimestamp: " + platform::Dates::iso8601(clock.now());
  return text;
}

void SessionOutcomeFiles::writeErrorFile(const fs::path& audioFile, const Error& error,
                                         const platform::Clock& clock) {
  try {
    platform::AtomicFile::write(audioFile.parent_path() / SessionFileNames::error,
                                errorFileText(audioFile, error, clock));
  } catch (const std::exception& failure) {
    coordinatorLog().error(std::string("Failed to write error.txt: ") + failure.what());
  }
}

void SessionOutcomeFiles::markEarlierProblemFilesProcessed(const fs::path& sessionFolder,
                                                           const platform::Clock& clock) {
  std::vector<fs::path> candidates;
  if (auto file = sessionFile(sessionFolder, SessionFileKind::error)) candidates.push_back(*file);
  candidates.push_back(sessionFolder / SessionFileNames::error);
  std::vector<fs::path> seen;
  const std::string note = "\nProcessed afterwards at " + platform::Dates::iso8601(clock.now()) +
                           "; this file is kept as the record of the problem above.\n";
  for (const auto& candidate : candidates) {
    const auto standard = candidate.lexically_normal();
    bool duplicate = false;
    for (const auto& other : seen) duplicate = duplicate || other == standard;
    if (duplicate) continue;
    seen.push_back(standard);
    std::error_code ec;
    if (!fs::is_regular_file(standard, ec)) continue;
    (void)appendToFile(standard, note);  // the recorded error survives a failed note
  }
}

void SessionOutcomeFiles::writeProcessingCompleteMarker(const fs::path& sessionFolder,
                                                        const fs::path& audioFile,
                                                        const std::optional<fs::path>& outputFile,
                                                        ProcessingMode mode, const platform::Clock& clock) {
  platform::Json marker = platform::Json::object();
  marker["completedAt"] = platform::Dates::iso8601(clock.now());
  marker["processingMode"] = rawValue(mode);
  marker["audioFile"] = audioFile.filename().string();
  if (outputFile) {
    const std::string name = outputFile->filename().string();
    marker["outputFile"] = name;
    if (SessionFileNaming::matches(name, SessionFileKind::summary)) {
      marker["recapFile"] = name;
      marker["summaryFile"] = name;
    } else if (SessionFileNaming::matches(name, SessionFileKind::transcript)) {
      marker["transcriptFile"] = name;
    }
  }
  try {
    platform::JsonFile::writePretty(sessionFolder / SessionFileNames::processingComplete, marker);
  } catch (const std::exception& error) {
    coordinatorLog().error(std::string("Failed to write .processing-complete.json: ") + error.what());
  }
}

bool SessionOutcomeFiles::isProcessed(const fs::path& sessionFolder) {
  std::error_code ec;
  return fs::exists(sessionFolder / SessionFileNames::processingComplete, ec) ||
         fs::exists(sessionFolder / SessionFileNames::legacyProcessingComplete, ec);
}

}  // namespace murmelvane::app
