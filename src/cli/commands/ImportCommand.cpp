// The import command: turns an audio file recorded elsewhere into a dated session folder of the
// same shape as the application's recordings, with its audio, tags file and first metadata.
#include <fcntl.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/AudioTools.h"
#include "cli/CLIFormat.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "cli/sessions/RecordingFolders.h"
#include "cli/sessions/SessionLookup.h"
#include "cli/sessions/SessionRecord.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionFileNames.h"
#include "core/session/SessionLock.h"
#include "core/session/SessionMetadata.h"
#include "core/session/SessionMetadataFile.h"
#include "core/session/SessionPath.h"
#include "core/session/SettingsFile.h"
#include "core/session/TitleSanitizer.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolderLinks.h"
#include "platform/Dates.h"
#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace {

namespace fs = std::filesystem;
using platform::Dates;
using platform::Json;
using platform::Text;
using platform::TimePoint;

constexpr const char* abstract =
    "Import an existing audio file as a new session (e.g. an .m4a from a phone)";

constexpr const char* discussion =
    R"(Ingests a downloaded audio file into a proper Murmelvane session so the rest
of the pipeline works on it:

  murmelvane import ~/Downloads/meeting.m4a --json

The command creates a session folder from the recording timestamp, copies the
audio in as recording.m4a (converting when needed), probes its duration, and
writes metadata.json with recordedAt/durationSeconds. After that, link it to a
Calendar meeting and process it exactly like a native recording:

  murmelvane calendar events --date YYYY-MM-DD   # find the meeting
  murmelvane calendar link <path> --event-id ... # or omit --event-id to auto-match
  murmelvane transcribe <path>
  murmelvane recap <path>
  murmelvane rename <path> --apply

Timestamp resolution (for correct calendar matching), highest priority first:
  1. --recorded-at (ISO8601, or "YYYY-MM-DD HH:mm[:ss]")
  2. the file's creation date
  3. the file's modification date

Supported inputs: m4a and wav are copied as-is; other formats (mp3, aac, caf,
ogg, opus, mp4, ...) are converted to m4a with ffmpeg.)";

constexpr const char* invalidFolderMessage =
    "Invalid destination folder. Use a configured folder slug from Settings → Storage, or omit --folder to "
    "use "
    "the main folder.";

// A session folder name that keeps clashing is not a clash any more but a fault; stop looking.
constexpr int maxFolderCounter = 10000;

struct ImportOptions {
  std::string file;
  std::optional<std::string> recordedAt;
  std::optional<std::string> category;
  std::optional<std::string> title;
  bool move = false;
  bool json = false;
};

class ImportError : public Error {
 public:
  static constexpr const char* domainName = "ImportCommand";
  enum Code { conversionFailed = 1, renameConflict = 2, noFreeFolderName = 3 };
  // `name` is the file for conversionFailed, the session folder for renameConflict and the day
  // folder for noFreeFolderName.
  ImportError(Code code, const std::string& name) : Error(domainName, code, describe(code, name)) {}

 private:
  static std::string describe(Code code, const std::string& name) {
    switch (code) {
      case conversionFailed:
        return "Could not convert " + name +
               " to M4A. Ensure the file is a valid audio file and ffmpeg is installed.";
      case renameConflict:
        return "A session folder named " + name + " already exists.";
      case noFreeFolderName:
        return "Could not find a free session folder name in " + name + ".";
    }
    return name;
  }
};

struct Ingested {
  fs::path url;
  std::string filename;
  bool converted = false;
};

// Prints a failure in the output form chosen, on standard output, and ends the run with status 1.
[[noreturn]] void outputError(const std::string& message, bool json) {
  if (json) {
    printJsonError(message);
  } else {
    std::cout << "\n  " << Style::red() << message << Style::reset() << "\n\n" << std::flush;
  }
  throw CommandFailure{1};
}

std::string formatted(const char* format, int a, int b, int c) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

std::string isoLocalString(TimePoint time) {
  return Dates::format(time, "yyyy-MM-dd'T'HH:mm:ssXXXXX");
}

// "~" expanded, made absolute against the current folder, "." and ".." removed, no trailing "/".
fs::path standardizedPath(const std::string& argument) {
  fs::path path = platform::Paths::expandTilde(argument);
  std::error_code error;
  if (path.is_relative()) path = fs::current_path(error) / path;
  return SessionPath::standardized(path);
}

std::optional<TimePoint> parseRecordedAt(const std::string& value) {
  const std::string text = Text::trim(value, Text::Set::whitespace);
  if (auto date = Dates::parseISO8601(text)) return date;
  if (auto date = Dates::parse(text, "yyyy-MM-dd'T'HH:mm:ssXXXXX")) return date;
  for (const char* pattern :
       {"yyyy-MM-dd'T'HH:mm:ss", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
    if (auto date = Dates::parse(text, pattern)) return date;
  }
  return std::nullopt;
}

TimePoint timePoint(const struct statx_timestamp& stamp) {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(stamp.tv_sec) +
                                                                   std::chrono::nanoseconds(stamp.tv_nsec)));
}

TimePoint resolveRecordedAt(const fs::path& source, const ImportOptions& options) {
  if (options.recordedAt && !Text::trim(*options.recordedAt, Text::Set::whitespace).empty()) {
    const auto parsed = parseRecordedAt(*options.recordedAt);
    if (!parsed) {
      outputError("Could not parse --recorded-at '" + *options.recordedAt +
                      "'. Use ISO8601 or \"YYYY-MM-DD HH:mm[:ss]\".",
                  options.json);
    }
    return *parsed;
  }
  struct statx info {};
  if (::statx(AT_FDCWD, source.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) == 0) {
    if (info.stx_mask & STATX_BTIME) return timePoint(info.stx_btime);
    if (info.stx_mask & STATX_MTIME) return timePoint(info.stx_mtime);
  }
  return std::chrono::system_clock::now();
}

// Creates the session folder itself exclusively: when another import took the name first, even in
// the same second, the next counter is tried, so two imports never share (or later delete) one folder.
// The folders it makes are private, like a recording's; one the user made keeps its mode.
fs::path createUniqueSessionDirectory(const fs::path& dayFolder, const std::string& preferredName) {
  platform::DataFolderLinks::refuseLinkLeadingOut(dayFolder, SettingsFile::dataDirectory());
  std::error_code made;
  if (!platform::PrivateFiles::createDirectories(dayFolder, made))
    throw fs::filesystem_error("Could not create the folder", dayFolder, made);
  for (int counter = 1; counter <= maxFolderCounter; ++counter) {
    const fs::path candidate =
        dayFolder / (counter == 1 ? preferredName : preferredName + "-" + std::to_string(counter));
    const std::error_code error = platform::PrivateFiles::createNewFolder(candidate);
    if (!error) return candidate;
    if (error != std::errc::file_exists)
      throw Error::fromErrno(error.value(), "Could not create the session folder " + candidate.string());
  }
  throw ImportError(ImportError::noFreeFolderName, dayFolder.string());
}

// A move across file systems is a copy followed by removing the source.
void moveFile(const fs::path& source, const fs::path& target) {
  std::error_code error;
  fs::rename(source, target, error);
  if (!error) return;
  if (error != std::errc::cross_device_link)
    throw fs::filesystem_error("Could not move the file", source, target, error);
  fs::copy_file(source, target);
  fs::remove(source);
}

// The imported audio is private like a recording's, whatever mode the source file had (a move and
// a copy keep it, ffmpeg gives its own). Never fails the import: a moved source is in the session
// by now, and its folder is private anyway.
void makePrivate(const fs::path& audio) {
  std::error_code ignored;
  fs::permissions(audio, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ignored);
}

Ingested ingestAudio(const fs::path& source, const fs::path& sessionDir, bool move) {
  const std::string extension = Text::lowercased(source.extension().string());
  if (extension == ".m4a" || extension == ".wav") {
    const std::string name = extension == ".m4a" ? SessionFileNames::recordingM4A : SessionFileNames::recordingWAV;
    const fs::path target = sessionDir / name;
    if (move) {
      moveFile(source, target);
    } else {
      fs::copy_file(source, target);
    }
    makePrivate(target);
    return {target, name, false};
  }
  const fs::path target = sessionDir / SessionFileNames::recordingM4A;
  if (!AudioTools::convertToM4A(source, target)) {
    throw ImportError(ImportError::conversionFailed, source.filename().string());
  }
  makePrivate(target);
  if (move) {
    std::error_code ignored;
    fs::remove(source, ignored);
  }
  return {target, SessionFileNames::recordingM4A, true};
}

std::string describe(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
  if (const auto* files = dynamic_cast<const fs::filesystem_error*>(&error)) {
    std::string text = files->code().message();
    if (!files->path1().empty()) text += ": " + files->path1().string();
    return text;
  }
  return error.what();
}

void writeMetadata(const fs::path& sessionDir, const std::string& relativePath, TimePoint recordedAt,
                   std::optional<double> durationSeconds, const std::string& source) {
  Json metadata{
      {"recordedAt", isoLocalString(recordedAt)},
      {"timezone", Dates::currentTimeZone()},
      {"imported", true},
      {"importSource", source},
      {"importedAt", Dates::iso8601(std::chrono::system_clock::now())},
  };
  if (durationSeconds) metadata["durationSeconds"] = SessionRecord::roundedToTenth(*durationSeconds);
  if (const auto folder = SessionLookup::categoryForSessionPath(relativePath))
    SessionMetadata::putCategory(metadata, *folder);
  SessionMetadataFile::update(
      sessionDir,
      [&](Json& stored) {
        stored = std::move(metadata);
        return true;
      },
      SessionMetadataFile::NewFile::plain);
}

// Moves the folder to "HH-mm - <title>" beside it, never over anything already there, then names
// its files after the new folder. Returns the folder the session now lives in.
fs::path renameSession(const fs::path& sessionDir, TimePoint recordedAt, const std::string& title) {
  const auto civil = Dates::civil(recordedAt);
  char time[16];
  std::snprintf(time, sizeof time, "%02d-%02d", civil.hour, civil.minute);
  const fs::path target =
      sessionDir.parent_path() / (std::string(time) + " - " + TitleSanitizer::sanitize(title));
  SessionLock lock = SessionLock::acquire(sessionDir);
  if (target.lexically_normal() != sessionDir.lexically_normal()) {
    // Never over anything: a second import with the same title must not replace (or fail over)
    // the first one's folder.
    const std::error_code error = lock.moveFolder(target);
    if (error == std::errc::file_exists)
      throw ImportError(ImportError::renameConflict, target.filename().string());
    if (error) throw Error::fromErrno(error.value(), "Could not rename " + sessionDir.string());
  }
  // The folder has its new name now; a file that keeps its old name is still found by kind.
  try {
    SessionFileNaming::renameFiles(lock.folder(), std::nullopt);
  } catch (const std::exception&) {
  }
  return lock.folder();
}

std::optional<double> fileSizeMB(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error) return std::nullopt;
  return static_cast<double>(size) / 1048576.0;
}

void runImport(const ImportOptions& options) {
  const bool json = options.json;
  const fs::path source = standardizedPath(options.file);
  std::error_code error;
  const auto status = fs::status(source, error);
  if (error || !fs::exists(status) || fs::is_directory(status))
    outputError("File not found: " + source.string(), json);

  const auto slug = RecordingFolders::recordingCategorySlug(options.category);
  if (!slug) outputError(invalidFolderMessage, json);

  const TimePoint recordedAt = resolveRecordedAt(source, options);
  const auto civil = Dates::civil(recordedAt);
  const std::string datePath = formatted("%04d/%02d/%02d", civil.year, civil.month, civil.day);
  const std::string timeName = formatted("%02d-%02d-%02d", civil.hour, civil.minute, civil.second);

  // A data folder used before that is missing now stops the import here (its disk may not be
  // connected), with the entry's "Error: …" and a failing exit: made anew, it would hide the session
  // on the system disk under the disk's mount point.
  const fs::path dataDirectory = RecordingFolders::preparedDataDirectory(DataDirectoryUse::Purpose::import);
  const std::string baseSlug = Text::slug(*slug);
  const fs::path base = baseSlug.empty() ? dataDirectory : dataDirectory / baseSlug;
  fs::path sessionDir = createUniqueSessionDirectory(base / datePath, timeName);
  std::string relativePath =
      (slug->empty() ? "" : *slug + "/") + datePath + "/" + sessionDir.filename().string();

  Ingested ingested;
  try {
    ingested = ingestAudio(source, sessionDir, options.move);
  } catch (const std::exception& failure) {
    fs::remove_all(sessionDir, error);
    outputError(describe(failure), json);
  }

  const auto duration = AudioTools::durationSeconds(ingested.url);

  try {
    platform::AtomicFile::write(sessionDir / SessionFileNames::tags, "");
  } catch (const std::exception&) {
  }

  const std::string sourceName = source.filename().string();
  writeMetadata(sessionDir, relativePath, recordedAt, duration, sourceName);

  if (options.title && !Text::trim(*options.title).empty()) {
    try {
      sessionDir = renameSession(sessionDir, recordedAt, *options.title);
      relativePath = SessionLookup::relativeSessionPath(sessionDir).value_or(relativePath);
    } catch (const std::exception&) {
      // The session keeps its time-only name; the import itself has succeeded.
    }
  }

  auto audio = sessionFile(sessionDir, SessionFileKind::recordingM4A);
  if (!audio) audio = sessionFile(sessionDir, SessionFileKind::recordingWAV);
  const fs::path audioFile = audio.value_or(ingested.url);
  const double sizeMB = fileSizeMB(audioFile).value_or(0);
  const std::string recorded = isoLocalString(recordedAt);
  const std::vector<std::string> suggested{"murmelvane calendar link " + relativePath,
                                           "murmelvane transcribe " + relativePath,
                                           "murmelvane recap " + relativePath};

  if (json) {
    Json result{
        {"path", relativePath},
        {"fullPath", sessionDir.string()},
        {"audioFile", audioFile.filename().string()},
        {"source", sourceName},
        {"imported", true},
        {"moved", options.move},
        {"converted", ingested.converted},
        {"recordedAt", recorded},
        {"fileSizeMB", SessionRecord::roundedToTenth(sizeMB)},
        {"suggestedCommands", suggested},
    };
    if (duration) result["durationSeconds"] = SessionRecord::roundedToTenth(*duration);
    printJson(result);
    return;
  }

  const std::string bold = Style::bold(), dim = Style::dim(), green = Style::green(), reset = Style::reset();
  std::cout << "\n"
            << "  " << green << bold << "Imported" << reset << "\n"
            << "\n"
            << "  " << bold << "Session:" << reset << "   " << relativePath << "\n"
            << "  " << bold << "Source:" << reset << "    " << sourceName
            << (options.move ? " (moved)" : " (copied)") << (ingested.converted ? ", converted to M4A" : "")
            << "\n"
            << "  " << bold << "Recorded:" << reset << "  " << recorded << "\n";
  if (duration)
    std::cout << "  " << bold << "Duration:" << reset << "  " << CLIFormat::duration(*duration) << "\n";
  std::cout << "  " << bold << "Size:" << reset << "      " << CLIFormat::fileSize(sizeMB) << "\n"
            << "  " << bold << "Saved to:" << reset << "  " << audioFile.string() << "\n"
            << "\n"
            << "  " << dim << "Next:" << reset << "\n";
  for (const auto& command : suggested) std::cout << "    " << dim << command << reset << "\n";
  std::cout << "\n" << std::flush;
}

}  // namespace

void addImportCommand(CLI::App& root) {
  auto* command = root.add_subcommand("import", abstract);
  command->footer(discussion);
  auto options = std::make_shared<ImportOptions>();
  command->add_option("file", options->file, "Path to the audio file to import")->required();
  command->add_option(
      "--recorded-at", options->recordedAt,
      "Recording timestamp override: ISO8601 or \"YYYY-MM-DD HH:mm[:ss]\" (local time). Defaults to "
      "the file's creation date");
  command->add_option("--folder,--category", options->category,
                      "Destination folder slug (default: active folder)");
  command->add_option(
      "--title", options->title,
      "Descriptive title. When set, the session folder and files are named immediately (skips AI "
      "naming)");
  command->add_flag("--move", options->move, "Move the source file instead of copying it");
  command->add_flag("--json", options->json, "Output as JSON");
  command->callback([options] { runImport(*options); });
}

}  // namespace murmelvane::cli
