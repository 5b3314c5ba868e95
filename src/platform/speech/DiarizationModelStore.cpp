// Installing and checking the diarization parameter file.
#include "platform/speech/DiarizationModelStore.h"

#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/speech/WhisperModelStore.h"

namespace murmelvane::platform {
namespace fs = std::filesystem;

fs::path DiarizationModelStore::defaultBase() {
  return Paths::applicationSupport() / "diarization-models";
}

fs::path DiarizationModelStore::bundledParameters() {
  return Paths::resourcesDir() / "diarization" / parametersFileName;
}

fs::path DiarizationModelStore::modelFolder(const fs::path& base) {
  return base / repository;
}

bool DiarizationModelStore::isComplete(const fs::path& folder) {
  std::error_code error;
  const auto file = folder / parametersFileName;
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return false;
  const auto hash = WhisperModelStore::sha256OfFile(file);
  return hash && *hash == pinnedSha256;
}

void DiarizationModelStore::install(const fs::path& source, const fs::path& base,
                                    const std::function<void(double)>& progress) {
  auto report = [&](double value) {
    if (progress) progress(value);
  };
  report(0);
  std::error_code error;
  fs::create_directories(base, error);
  if (error) {
    throw DiarizationModelError(DiarizationModelError::fileSystem,
                                "Could not create the diarization model folder: " + error.message());
  }
  std::string contents;
  try {
    contents = AtomicFile::read(source, RegularFile::Links::follow);
  } catch (const Error& e) {
    throw DiarizationModelError(DiarizationModelError::bundleMissing,
                                "The bundled diarization parameters could not be read: " + e.description());
  }
  report(0.5);
  const auto folder = modelFolder(base);
  fs::create_directories(folder, error);
  if (error) {
    throw DiarizationModelError(DiarizationModelError::fileSystem,
                                "Could not create the diarization model folder: " + error.message());
  }
  // Written beside the target, checked there, and only then renamed over it.
  const auto staging = folder / (std::string(".") + parametersFileName + ".verify");
  try {
    AtomicFile::write(staging, contents, 0644);  // shipped parameters, no one's data
  } catch (const Error& e) {
    throw DiarizationModelError(DiarizationModelError::fileSystem,
                                "Could not write the diarization parameters: " + e.description());
  }
  const auto hash = WhisperModelStore::sha256OfFile(staging);
  if (!hash || *hash != pinnedSha256) {
    fs::remove(staging, error);
    throw DiarizationModelError(DiarizationModelError::checksumMismatch,
                                "The diarization parameters do not match the checksum this version expects.");
  }
  fs::rename(staging, folder / parametersFileName, error);
  if (error) {
    fs::remove(staging, error);
    throw DiarizationModelError(DiarizationModelError::fileSystem,
                                "Could not install the diarization parameters.");
  }
  report(1);
}

}  // namespace murmelvane::platform
