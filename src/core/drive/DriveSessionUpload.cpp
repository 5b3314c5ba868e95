// One session's upload to Drive and its cloudSync record.
#include "core/drive/DriveSessionUpload.h"

#include <algorithm>
#include <set>

#include "core/drive/CloudSyncRecord.h"
#include "core/drive/SessionDriveNaming.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionFileNames.h"
#include "core/session/SessionMetadataFile.h"
#include "platform/Dates.h"
#include "platform/FileTimes.h"

namespace murmelvane {

namespace fs = std::filesystem;
using platform::DriveUploadedFile;
using platform::Json;

namespace {

constexpr const char* docxType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

std::optional<Json> metadataForNaming(const fs::path& folder) {
  return SessionMetadataFile::readOptional(folder);
}

std::string errorText(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
  return error.what();
}

bool changedSince(const fs::path& file, std::optional<platform::TimePoint> since) {
  if (!since) return true;
  const auto modified = platform::FileTimes::modificationDate(file);
  if (!modified) return false;
  // Record times are whole seconds; a file written in that same second is not newer.
  return std::chrono::floor<std::chrono::seconds>(*modified) >
         std::chrono::floor<std::chrono::seconds>(*since);
}

}  // namespace

std::string DriveSessionUpload::singleComponent(std::string name) {
  std::replace(name.begin(), name.end(), '/', '-');
  std::erase(name, '\0');
  if (name.empty() || name == "." || name == "..") return "session";
  return name;
}

std::vector<DriveSessionUpload::Candidate> DriveSessionUpload::candidates(const fs::path& sessionFolder,
                                                                          const DriveUploadPolicy& policy,
                                                                          bool metadataWhenMissing,
                                                                          const RecapExport& exportRecap) {
  const auto metadata = metadataForNaming(sessionFolder);
  const auto name = [&](std::string_view suffix, const fs::path& local) {
    return singleComponent(
        SessionDriveNaming::uploadName(suffix, local.filename().string(), sessionFolder, metadata, ""));
  };
  std::vector<Candidate> list;
  if (policy.includeRecap) {
    if (const auto recap = sessionFile(sessionFolder, SessionFileKind::summary)) {
      auto folder = std::make_shared<platform::TempDir>("murmelvane-drive-recap-");
      const fs::path docx = folder->path() / singleComponent(recap->stem().string() + ".docx");
      exportRecap(*recap, docx);
      list.push_back(
          {{docx, "recap", docxType, "application/vnd.google-apps.document", name("recap", *recap)},
           *recap,
           folder});
    }
  }
  if (policy.includeTranscript) {
    if (const auto transcript = sessionFile(sessionFolder, SessionFileKind::transcript)) {
      list.push_back(
          {{*transcript, "transcript", "text/markdown", "text/markdown", name(SessionFileNames::transcript, *transcript)},
           *transcript,
           nullptr});
    }
  }
  if (policy.includeAudio) {
    auto audio = sessionFile(sessionFolder, SessionFileKind::recordingM4A);
    bool wav = false;
    if (!audio) {
      audio = sessionFile(sessionFolder, SessionFileKind::recordingWAV);
      wav = audio.has_value();
    }
    if (audio) {
      const std::string type = wav ? "audio/wav" : "audio/mp4";
      list.push_back({{*audio, "audio", type, type, name(wav ? SessionFileNames::recordingWAV : SessionFileNames::recordingM4A, *audio)},
                      *audio,
                      nullptr});
    }
  }
  if (policy.includeMetadata) {
    const fs::path file = preferredSessionFile(sessionFolder, SessionFileKind::metadata);
    std::error_code error;
    if (metadataWhenMissing || fs::is_regular_file(file, error)) {
      list.push_back({{file, "metadata", "application/json", "application/json", name(SessionFileNames::metadata, file)},
                      file,
                      nullptr});
    }
  }
  return list;
}

DriveSessionUpload::Outcome DriveSessionUpload::run(const fs::path& sessionFolder,
                                                    const DriveDestination& destination,
                                                    const Options& options, const RecapExport& exportRecap,
                                                    const std::function<void()>& prepare,
                                                    const UploadFile& upload) {
  const platform::Clock& clock = options.clock ? *options.clock : platform::Clock::system();
  const auto write = [&](const std::string& status, const std::vector<DriveUploadedFile>& files,
                         const std::optional<std::string>& error) {
    CloudSyncRecord::write(sessionFolder,
                           CloudSyncRecord::make(status, destination, files, error, clock.now()));
  };

  // Read first, so that a metadata.json that cannot be read stops the upload before anything.
  const Json metadata = SessionMetadataFile::readObject(sessionFolder);
  std::vector<DriveUploadedFile> existing = CloudSyncRecord::files(metadata);
  if (options.onlyThisDestinationsRecords && CloudSyncRecord::destinationId(metadata) != destination.id)
    existing.clear();
  const auto lastWrite = CloudSyncRecord::lastWrite(metadata);

  std::vector<Candidate> candidates;
  try {
    candidates = DriveSessionUpload::candidates(sessionFolder, destination.uploadPolicy,
                                                options.metadataWhenMissing, exportRecap);
  } catch (const std::exception& error) {
    if (options.recordCandidateFailure) {
      try {
        write("failed", {}, errorText(error));
      } catch (const std::exception&) {
        // The export's failure is what the caller reports.
      }
    }
    throw;
  }
  if (candidates.empty() && options.recordSkipped) {
    write("skipped", {}, std::string("No selected files exist in this meeting folder."));
    return {true, {}};
  }

  const auto recorded = [&existing](const std::string& kind) {
    return std::find_if(existing.begin(), existing.end(),
                        [&kind](const DriveUploadedFile& f) { return f.kind == kind; });
  };
  std::vector<Candidate> pending;
  std::optional<Candidate> metadataCandidate;
  bool anotherFileChanged = false;
  for (auto& candidate : candidates) {
    const bool isRecorded = recorded(candidate.file.kind) != existing.end();
    bool send = true;
    if (options.mode == Mode::retry) send = !isRecorded;
    if (options.mode == Mode::sync && isRecorded && candidate.file.kind != "metadata") {
      send = changedSince(candidate.source, lastWrite);
    }
    if (options.mode == Mode::sync && candidate.file.kind == "metadata") send = !isRecorded;
    if (send && candidate.file.kind != "metadata") anotherFileChanged = true;
    if (candidate.file.kind == "metadata") {
      if (send || (options.mode == Mode::sync && anotherFileChanged)) metadataCandidate = candidate;
      continue;
    }
    if (send) pending.push_back(candidate);
  }
  // The metadata's Drive copy follows any other file the run sends, so it never shows a stale record.
  if (!metadataCandidate && options.mode == Mode::sync && anotherFileChanged) {
    for (const auto& candidate : candidates) {
      if (candidate.file.kind == "metadata") metadataCandidate = candidate;
    }
  }

  write("uploading", existing, std::nullopt);
  std::vector<DriveUploadedFile> files = existing;
  const auto send = [&](const Candidate& candidate) {
    std::optional<DriveUploadedFile> replacing;
    if (options.mode != Mode::retry) {
      if (const auto found =
              std::find_if(files.begin(), files.end(),
                           [&](const DriveUploadedFile& f) { return f.kind == candidate.file.kind; });
          found != files.end()) {
        replacing = *found;
      }
    }
    DriveUploadedFile sent = upload(candidate.file, replacing);
    std::erase_if(files, [&](const DriveUploadedFile& f) { return f.kind == candidate.file.kind; });
    files.push_back(std::move(sent));
  };
  try {
    if (prepare) prepare();
    for (const auto& candidate : pending) {
      send(candidate);
      write("uploading", files, std::nullopt);
    }
    write("uploaded", files, std::nullopt);
    if (metadataCandidate) {
      send(*metadataCandidate);
      write("uploaded", files, std::nullopt);
    }
  } catch (const std::exception& error) {
    try {
      write("failed", files, errorText(error));
    } catch (const std::exception&) {
      // The upload's own failure is what the caller reports.
    }
    throw;
  }
  return {false, files};
}

}  // namespace murmelvane
