// The storage policy carried out once a session has its recap: the folder's retention policy moves
// the audio, the transcripts or both to the Trash, unless part of the recording was not captured.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/session/StorageRetentionPolicy.h"

namespace murmelvane::app {

// Threading: any thread; blocks on the disk. Never throws.
struct StorageCleanup {
  static constexpr const char* incompleteCaptureNote =
      "Storage cleanup skipped because part of this recording was not captured; its audio and transcript "
      "were kept.";

  using Trash = std::function<void(const std::filesystem::path& item)>;  // throws when it cannot

  // Moves the session's files of the policy's kinds (audio first, then transcripts, titled copies
  // included) to the Trash. Nothing happens without an existing recap file or a flag. Returns the
  // note for the run's warnings: the skip note for an incomplete capture, or "Storage cleanup failed
  // for " and each file that stayed with its reason; none when there was nothing to say.
  static std::optional<std::string> applyStoragePolicy(const std::filesystem::path& sessionFolder,
                                                       const std::filesystem::path& recapFile,
                                                       const StorageRetentionPolicy& policy,
                                                       bool captureComplete, const Trash& trash);
  // The same with the policy of the session's folder of `dataDirectory` (else the default) and the
  // freedesktop Trash.
  static std::optional<std::string> applyStoragePolicy(const std::filesystem::path& sessionFolder,
                                                       const std::filesystem::path& recapFile,
                                                       bool captureComplete,
                                                       const std::filesystem::path& dataDirectory);
};

}  // namespace murmelvane::app
