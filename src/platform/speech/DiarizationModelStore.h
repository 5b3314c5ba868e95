// Where the diarization engine's parameter file lives, whether it is there and intact, and its
// installation from the bundled resources: checked against a pinned SHA-256 before it is moved
// into place, so the engine never loads a file we did not ship.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/Error.h"

namespace murmelvane::platform {

class DiarizationModelError : public Error {
 public:
  enum Code {
    fileSystem = 1,        // the folder cannot be created or written
    bundleMissing = 2,     // the bundled parameter file cannot be read
    checksumMismatch = 3,  // the bundled file is not the one this build pins
  };
  DiarizationModelError(Code code, std::string description)
      : Error("DiarizationModel", code, std::move(description)) {}
};

struct DiarizationModelStore {
  // The identifier written into voice-diarization.json as modelRepo.
  static constexpr const char* repository = "murmelvane/voice-clusters-v1";
  static constexpr const char* parametersFileName = "parameters.json";
  static constexpr const char* pinnedSha256 =
      "48ce8fb522aca757e93be370e28289102505bc85fc871b3aceac999427539602";

  // The models' base folder: diarization-models in the application's own data folder (not the
  // recordings folder, which may be shared or synced).
  static std::filesystem::path defaultBase();
  // The parameter file as shipped with the program.
  static std::filesystem::path bundledParameters();
  // The folder the engine loads from, inside `base`.
  static std::filesystem::path modelFolder(const std::filesystem::path& base);
  // The parameter file is present, a regular file, and matches the pinned checksum.
  static bool isComplete(const std::filesystem::path& folder);
  // Copies `source` into modelFolder(base) after checking it; reports 0…1. Throws
  // DiarizationModelError; an existing complete installation is replaced only by a verified one.
  static void install(const std::filesystem::path& source, const std::filesystem::path& base,
                      const std::function<void(double)>& progress = {});
};

}  // namespace murmelvane::platform
