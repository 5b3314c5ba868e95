// Uploading one session folder to its Drive destination, as both programs do it: the files the
// destination's policy selects (the recap as a Google document made from a DOCX, the transcript,
// the audio, metadata.json last), their Drive names, and the session's cloudSync record through
// "uploading", "uploaded", "failed" or "skipped". How one file reaches Drive is the caller's.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/drive/CloudSyncSettings.h"
#include "platform/Clock.h"
#include "platform/TempDir.h"
#include "platform/google/DriveUploader.h"

namespace murmelvane {

struct DriveSessionUpload {
  enum class Mode {
    retry,      // only kinds without a record yet (whatever destination wrote it); new Drive files
    reprocess,  // every file; a recorded kind replaces its Drive file in place
    sync,       // kinds recorded for this destination are skipped unless their local file changed
                // since; a changed one replaces its Drive file in place
  };

  struct Candidate {
    platform::DriveUploader::File file;
    std::filesystem::path source;                  // the session's own file (the recap's Markdown)
    std::shared_ptr<platform::TempDir> temporary;  // the private folder of the recap's DOCX
  };

  // Writes the recap's DOCX; throws what the export throws.
  using RecapExport =
      std::function<void(const std::filesystem::path& markdown, const std::filesystem::path& docx)>;
  // Sends one file, as a new Drive file or a new version of `replacing`; returns its record.
  using UploadFile =
      std::function<platform::DriveUploadedFile(const platform::DriveUploader::File& file,
                                                const std::optional<platform::DriveUploadedFile>& replacing)>;

  struct Options {
    Mode mode = Mode::sync;
    bool metadataWhenMissing = false;          // a metadata candidate even before the file exists
    bool recordSkipped = false;                // "skipped" when the policy selects no existing file
    bool recordCandidateFailure = false;       // a failed recap export is recorded as "failed"
    bool onlyThisDestinationsRecords = false;  // records of another destination count as none
    const platform::Clock* clock = nullptr;    // the system clock when null
  };

  struct Outcome {
    bool skipped = false;  // nothing was selected; no file was sent
    std::vector<platform::DriveUploadedFile> files;
  };

  // The candidates in upload order (recap, transcript, audio, metadata) with their Drive names.
  // The recap's DOCX is written into a private 0700 folder removed with the last candidate.
  static std::vector<Candidate> candidates(const std::filesystem::path& sessionFolder,
                                           const DriveUploadPolicy& policy, bool metadataWhenMissing,
                                           const RecapExport& exportRecap);

  // The whole run. `prepare` runs once before the first file is sent (the application makes its
  // connection usable there). Failures after the first record write are recorded as "failed" and
  // then thrown; a metadata.json that cannot be read is never written over.
  static Outcome run(const std::filesystem::path& sessionFolder, const DriveDestination& destination,
                     const Options& options, const RecapExport& exportRecap,
                     const std::function<void()>& prepare, const UploadFile& upload);

  // A Drive name or local file name that is one path component (no "/", NUL, "." or "..").
  static std::string singleComponent(std::string name);
};

}  // namespace murmelvane
