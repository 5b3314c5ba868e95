// The shared Whisper model store on disk: which ggml file each model id stands for, the pinned
// size and SHA-256 of every file, when a model folder is complete, and verified downloads from the
// model hub. Both programs use it, so they agree on layout, completeness and locking.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/Json.h"

namespace murmelvane::platform {

class HttpClient;

class WhisperModelError : public Error {
 public:
  enum Code {
    unknownFile = 1,       // no ggml file is known for the model id
    notPinned = 2,         // the catalogue has no checksum for the file
    downloadFailed = 3,    // the hub answered with an error status or too many redirects
    incomplete = 4,        // the download's size differs from the pinned size
    checksumMismatch = 5,  // the download's SHA-256 differs from the pinned one
    fileSystem = 6,        // a folder or file could not be made or moved
  };
  WhisperModelError(Code code, std::string description, std::shared_ptr<const Error> underlying = nullptr)
      : Error("WhisperModel", code, std::move(description), std::move(underlying)) {}
};

struct WhisperModelFile {
  std::string fileName;
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex; empty when not pinned
  bool isPinned() const { return sha256.size() == 64 && size > 0; }
};

// The pinned files (resources/whisper-models.json).
class WhisperModelCatalogue {
 public:
  static constexpr const char* resourceName = "whisper-models.json";
  // Names another catalogue file (tests and custom builds).
  static constexpr const char* overrideVariable = "MURMELVANE_WHISPER_MODEL_CATALOGUE";

  // The override file when the variable is set and not blank, else the bundled resource. A missing
  // or malformed file gives an empty catalogue (no file is then complete). Never throws.
  static WhisperModelCatalogue load();
  // {"files": {"<name>": {"size": <bytes>, "sha256": "<hex>"}}}; entries of the wrong shape are skipped.
  static WhisperModelCatalogue fromJson(const Json& json);

  std::optional<WhisperModelFile> file(std::string_view fileName) const;
  const std::map<std::string, WhisperModelFile, std::less<>>& files() const { return files_; }

 private:
  std::map<std::string, WhisperModelFile, std::less<>> files_;
};

struct WhisperModelStore {
  static constexpr const char* repositoryOwner = "ggerganov";
  static constexpr const char* repositoryName = "whisper.cpp";
  static constexpr const char* defaultHubURL = "https://huggingface.co";
  // Accepted only for loopback addresses (tests).
  static constexpr const char* hubURLVariable = "MURMELVANE_MODEL_HUB_URL";

  // The ggml file of a model id: the seven built-in ids by their table, any other "openai_whisper-X"
  // as "ggml-X.bin"; nullopt otherwise.
  static std::optional<std::string> ggmlFileName(std::string_view modelId);

  // <models base>/models/ggerganov/whisper.cpp
  static std::filesystem::path repositoryFolder(const std::filesystem::path& modelsBase);
  // <repository folder>/<model id>
  static std::filesystem::path modelFolder(const std::filesystem::path& modelsBase, std::string_view modelId);
  // The ggml file inside a model folder; nullopt when the id has no known file.
  static std::optional<std::filesystem::path> modelFile(const std::filesystem::path& folder,
                                                        std::string_view modelId);

  // Why the folder is not a complete copy of the model, or nullopt when it is. In order:
  // "model folder is missing"; "no ggml file is known for <id>"; "missing <file>" (not a regular file
  // of more than 0 bytes; a link does not count); "cannot read <file>"; "<file> is not a ggml model";
  // "no pinned checksum for <file>"; "<file> has the wrong size"; "<file> does not match its checksum".
  // The checksum of an unchanged file (same size, modification time and inode) is computed once per
  // process. Blocks on disk; thread-safe.
  static std::optional<std::string> integrityIssue(const std::filesystem::path& folder,
                                                   std::string_view modelId,
                                                   const WhisperModelCatalogue& catalogue);

  // The lock both programs hold while they check, clear or download one model's folder, so neither
  // deletes the other's download in progress. Blocks until it is held; creates the repository folder.
  static FileLock lockModel(const std::filesystem::path& modelsBase, std::string_view modelId);

  // The hub base URL: MURMELVANE_MODEL_HUB_URL when it is a loopback URL, else the default.
  static std::string hubBaseURL();

  // Downloads the model's ggml file from <hub>/ggerganov/whisper.cpp/resolve/main/<file> into its
  // folder: streamed to a private temporary file in the same folder, checked against the pinned size
  // and SHA-256, then renamed into place. Redirects (to https, or to loopback) are followed up to 5
  // times. Refuses a file without a pinned checksum before any request. The caller holds lockModel.
  // Returns the model folder. Throws WhisperModelError or HttpError; nothing is left behind on failure.
  static std::filesystem::path download(std::string_view modelId, const std::filesystem::path& modelsBase,
                                        const WhisperModelCatalogue& catalogue, HttpClient& http,
                                        const std::string& hubBaseURL, std::stop_token stop = {});

  // Lower-case hex SHA-256 of a file; nullopt when it cannot be read.
  static std::optional<std::string> sha256OfFile(const std::filesystem::path& path);
};

}  // namespace murmelvane::platform
