// Moving a recapped session's audio and transcripts to the Trash by its folder's policy.
#include "app/pipeline/StorageCleanup.h"

#include <iostream>
#include <system_error>
#include <vector>

#include "app/categories/CategoryManager.h"
#include "core/session/SessionFileKind.h"
#include "platform/Trash.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

std::optional<std::string> StorageCleanup::applyStoragePolicy(const fs::path& sessionFolder,
                                                              const fs::path& recapFile,
                                                              const StorageRetentionPolicy& policy,
                                                              bool captureComplete, const Trash& trash) {
  std::error_code ec;
  if (!fs::exists(recapFile, ec)) return std::nullopt;
  if (!policy.moveAudioToTrashAfterRecap && !policy.moveTranscriptToTrashAfterRecap) return std::nullopt;
  if (!captureComplete) return std::string(incompleteCaptureNote);
  std::vector<fs::path> files;
  // Audio first, then the transcripts, each group in name order.
  if (policy.moveAudioToTrashAfterRecap) {
    for (auto& file :
         sessionFiles(sessionFolder, {SessionFileKind::recordingM4A, SessionFileKind::recordingWAV})) {
      files.push_back(std::move(file));
    }
  }
  if (policy.moveTranscriptToTrashAfterRecap) {
    for (auto& file : sessionFiles(sessionFolder, {SessionFileKind::transcript, SessionFileKind::recapInput,
                                                   SessionFileKind::liveTranscript})) {
      files.push_back(std::move(file));
    }
  }
  std::string failures;
  for (const auto& file : files) {
    try {
      trash(file);
      std::cout << "Moved retained artifact to Trash: " << file.filename().string() << std::endl;
    } catch (const std::exception& error) {
      if (!failures.empty()) failures += "; ";
      failures += file.filename().string() + ": " + error.what();
    }
  }
  if (failures.empty()) return std::nullopt;
  return "Storage cleanup failed for " + failures;
}

std::optional<std::string> StorageCleanup::applyStoragePolicy(const fs::path& sessionFolder,
                                                              const fs::path& recapFile,
                                                              bool captureComplete,
                                                              const fs::path& dataDirectory) {
  return applyStoragePolicy(sessionFolder, recapFile, CategoryManager::retentionPolicy(sessionFolder, dataDirectory),
                            captureComplete,
                            [](const fs::path& item) { platform::Trash::moveToTrash(item); });
}

}  // namespace murmelvane::app
