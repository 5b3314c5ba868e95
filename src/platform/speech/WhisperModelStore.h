// The shared Whisper model store on disk: which ggml file each model id stands for, the pinned SHA-1 of
// every file, when a model folder is complete, safe removal, and verified, resumable downloads from the
// model hub. Both programs use it, so they agree on layout, completeness and locking.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/Json.h"
#include "platform/speech/WhisperModelDownloadProgress.h"

namespace murmelvane::platform {

class HttpClient;

class WhisperModelError : public Error {
 public:
  enum Code {
    unknownFile = 1,       // no ggml file is known for the model id (or the id is not a plain name)
    notPinned = 2,         // the catalogue has no checksum for the file
    downloadFailed = 3,    // the hub answered with an error status, too many redirects or no checksum
    incomplete = 4,        // fewer or more bytes arrived than the hub announced
    checksumMismatch = 5,  // the download's SHA-1 or SHA-256 differs from the expected one
    fileSystem = 6,        // a folder or file could not be made, moved or removed
  };
  WhisperModelError(Code code, std::string description, std::shared_ptr<const Error> underlying = nullptr)
      : Error("WhisperModel", code, std::move(description), std::move(underlying)) {}
};

struct WhisperModelFile {
  std::string fileName;
  std::string sha1;  // lower-case hex; empty when not pinned
  bool isPinned() const { return sha1.size() == 40; }
};

// The pinned files (resources/whisper-models.json): the SHA-1 values whisper.cpp publishes for its
// ggml files. The hub announces each file's SHA-256; a download must match both.
class WhisperModelCatalogue {
 public:
  static constexpr const char* resourceName = "whisper-models.json";
  // Names another catalogue file (tests and custom builds).
  static constexpr const char* overrideVariable = "MURMELVANE_WHISPER_MODEL_CATALOGUE";

  // The override file when the variable is set and not blank, else the bundled resource. A missing
  // or malformed file gives an empty catalogue (no file is then complete). Never throws.
  static WhisperModelCatalogue load();
  // {"files": {"<name>": {"sha1": "<hex>"}}}; entries of the wrong shape are skipped.
  static WhisperModelCatalogue fromJson(const Json& json);

  std::optional<WhisperModelFile> file(std::string_view fileName) const;
  const std::map<std::string, WhisperModelFile, std::less<>>& files() const { return files_; }

 private:
  std::map<std::string, WhisperModelFile, std::less<>> files_;
};

struct WhisperModelStore {
  static constexpr const char* baseFolderName = "whisper-models";
  static constexpr const char* repositoryOwner = "ggerganov";
  static constexpr const char* repositoryName = "whisper.cpp";
  static constexpr const char* defaultHubURL = "https://huggingface.co";
  // Accepted only for loopback addresses (tests).
  static constexpr const char* hubURLVariable = "MURMELVANE_MODEL_HUB_URL";
  // The suffix of the file beside a model that records its verified SHA-256 ("<hex>  <file name>").
  static constexpr const char* verifiedChecksumSuffix = ".sha256";

  // Letters, digits, ".", "_" and "-", not "." or "..", and no "..": an id becomes a folder name and part
  // of a URL path.
  static bool isValidModelId(std::string_view modelId);
  // The ggml file of a model id: the seven built-in ids by their table, any other valid
  // "openai_whisper-X" as "ggml-X.bin"; nullopt otherwise.
  static std::optional<std::string> ggmlFileName(std::string_view modelId);

  // <data directory>/whisper-models
  static std::filesystem::path modelsBase(const std::filesystem::path& dataDirectory);
  // <models base>/models/ggerganov/whisper.cpp
  static std::filesystem::path repositoryFolder(const std::filesystem::path& modelsBase);
  // <repository folder>/<model id>; callers check the id first (isValidModelId).
  static std::filesystem::path modelFolder(const std::filesystem::path& modelsBase, std::string_view modelId);
  // The ggml file inside a model folder; nullopt when the id has no known file.
  static std::optional<std::filesystem::path> modelFile(const std::filesystem::path& folder,
                                                        std::string_view modelId);
  // The partial download kept for resuming: ".<file>.partial" in the model folder.
  static std::optional<std::filesystem::path> partialFile(const std::filesystem::path& folder,
                                                          std::string_view modelId);

  // Why the folder is not a complete copy of the model, or nullopt when it is. In order:
  // "model folder is missing"; "no ggml file is known for <id>"; "missing <file>" (not a regular file
  // of more than 0 bytes; a link does not count); "cannot read <file>"; "<file> is not a ggml model";
  // "no pinned checksum for <file>"; "<file> does not match its checksum" (SHA-1 against the pin);
  // "<file> does not match its recorded checksum" (SHA-256 against the record beside it, when there
  // is one). The hashes of an unchanged file (same size, modification time and inode) are computed
  // once per process. Blocks on disk; thread-safe.
  static std::optional<std::string> integrityIssue(const std::filesystem::path& folder,
                                                   std::string_view modelId,
                                                   const WhisperModelCatalogue& catalogue);

  // The lock both programs hold while they check, clear or download one model's folder, so neither
  // deletes the other's download in progress. Blocks until it is held; creates the repository folder.
  static FileLock lockModel(const std::filesystem::path& modelsBase, std::string_view modelId);

  // The hub base URL: MURMELVANE_MODEL_HUB_URL when it is a loopback URL, else the default.
  static std::string hubBaseURL();

  // Downloads the model's ggml file: asks <hub>/ggerganov/whisper.cpp/resolve/main/<file> (without
  // following its redirect) for the file's announced SHA-256 and size (X-Linked-Etag, X-Linked-Size),
  // then fetches it from the redirect's target over HTTPS (loopback only in tests), resuming a partial
  // download of an earlier attempt when the host allows. The file must have the announced size, the
  // pinned SHA-1 and the announced SHA-256; then its SHA-256 is recorded beside it and the partial file
  // is renamed into place, so the final name never holds a partial or unverified file. A cut or
  // cancelled transfer keeps the partial file for the next attempt; a file that fails its checks is
  // removed. The caller holds lockModel. Returns the model folder. Throws WhisperModelError or
  // HttpError (transport, cancelled).
  static std::filesystem::path download(std::string_view modelId, const std::filesystem::path& modelsBase,
                                        const WhisperModelCatalogue& catalogue, HttpClient& http,
                                        const std::string& hubBaseURL,
                                        const WhisperModelDownloadProgressHandler& onProgress = {},
                                        std::stop_token stop = {}, const Clock& clock = Clock::system());

  // A copy of a model's file that failed the check, moved aside instead of removed: nobody can tell
  // a broken download from a file the user copied in by hand.
  struct SetAsideCopy {
    std::filesystem::path file;     // where it was
    std::filesystem::path asideAs;  // its new name, beside it: the file's name and why
                                    // ("ggml-tiny.bin.checksum-mismatch")
    std::string issue;              // integrityIssue's reason
    std::optional<std::uint64_t> size;  // of a regular file
    std::string sha1;                   // of the copy; empty when it could not be read
    std::string pinnedSha1;
    // "ggml-tiny.bin in <folder> (<size> bytes, SHA-1 <hex>) does not match the pinned SHA-1 <hex>;
    // it was set aside as ggml-tiny.bin.checksum-mismatch, not deleted", and so for the other
    // reasons (not a ggml model, empty, unreadable, not a regular file).
    std::string description() const;
  };
  // The suffixes of set-aside copies, each after the file's name and a ".".
  static constexpr std::array<const char*, 5> setAsideSuffixes = {"checksum-mismatch", "not-a-model", "empty",
                                                                  "unreadable", "not-a-file"};
  // Under the model's lock: when something is at the model's file name that fails the check and
  // the catalogue pins the file (so a download could replace it), it is renamed aside (".2", ".3" …
  // after a name already taken) and our record of its checksum is removed. Returns what was set
  // aside; nullopt when nothing was. Throws WhisperModelError fileSystem when the rename fails.
  static std::optional<SetAsideCopy> setAsideFailedCopy(const std::filesystem::path& modelsBase,
                                                        std::string_view modelId,
                                                        const WhisperModelCatalogue& catalogue);
  // The copies set aside in a model's folder, by name.
  static std::vector<std::filesystem::path> setAsideCopies(const std::filesystem::path& folder,
                                                           std::string_view modelId);

  // The host of a hub base URL ("huggingface.co").
  static std::string hubHost(const std::string& hubBaseURL);
  // What a person does when a model cannot be downloaded: "To transcribe without the download, get
  // <file> on a computer that is online (<address>) and put it into <folder>", and, when a copy was
  // set aside there, what the file must match. The caller ends the sentence. Empty for an id without
  // a known file.
  static std::string manualDownloadAdvice(std::string_view modelId, const std::filesystem::path& folder,
                                          const std::string& hubBaseURL, const WhisperModelCatalogue& catalogue);

  // A complete copy on disk: under the model's lock, returns the folder when it is complete; else
  // sets aside what fails the check (setAsideFailedCopy; the partial download stays) and downloads.
  // Throws like download, and WhisperModelError fileSystem when the folder cannot be made.
  static std::filesystem::path ensureDownloaded(std::string_view modelId,
                                                const std::filesystem::path& modelsBase,
                                                const WhisperModelCatalogue& catalogue, HttpClient& http,
                                                const std::string& hubBaseURL,
                                                const WhisperModelDownloadProgressHandler& onProgress = {},
                                                std::stop_token stop = {},
                                                const Clock& clock = Clock::system());

  // Removes a model folder, but only one that lies directly in the repository folder of `modelsBase`
  // (its parent resolved, links not followed: a link is removed, never its target). Returns false and
  // removes nothing for any other path. Throws WhisperModelError fileSystem when removal fails.
  static bool removeModelFolder(const std::filesystem::path& modelsBase, const std::filesystem::path& folder);

  struct FileHashes {
    std::string sha1;    // lower-case hex
    std::string sha256;  // lower-case hex
  };
  // Both hashes in one pass; nullopt when the file cannot be read.
  static std::optional<FileHashes> hashesOfFile(const std::filesystem::path& path);
  static std::optional<std::string> sha256OfFile(const std::filesystem::path& path);
  static std::optional<std::string> sha1OfFile(const std::filesystem::path& path);

 private:
  static std::optional<SetAsideCopy> setAsideLocked(const std::filesystem::path& folder, std::string_view modelId,
                                                    const WhisperModelCatalogue& catalogue);
};

}  // namespace murmelvane::platform
