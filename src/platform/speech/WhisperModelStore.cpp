// The shared Whisper model store: catalogue, completeness, locking and verified hub downloads.
#include "platform/speech/WhisperModelStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <tuple>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Crypto.h"
#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

namespace murmelvane::platform {
namespace fs = std::filesystem;

// --- Catalogue ------------------------------------------------------------------------------------------

namespace {

std::optional<std::string> lowerHex(const Json& value, std::size_t length) {
  if (!value.is_string()) return std::nullopt;
  std::string hex = value.get<std::string>();
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (hex.size() != length || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
    return std::nullopt;
  return hex;
}

}  // namespace

WhisperModelCatalogue WhisperModelCatalogue::fromJson(const Json& json) {
  WhisperModelCatalogue catalogue;
  if (!json.is_object()) return catalogue;
  const auto files = json.find("files");
  if (files == json.end() || !files->is_object()) return catalogue;
  for (const auto& [name, entry] : files->items()) {
    if (!entry.is_object() || name.empty()) continue;
    WhisperModelFile file;
    file.fileName = name;
    if (const auto sha = entry.find("sha1"); sha != entry.end()) file.sha1 = lowerHex(*sha, 40).value_or("");
    catalogue.files_.emplace(name, std::move(file));
  }
  return catalogue;
}

WhisperModelCatalogue WhisperModelCatalogue::load() {
  fs::path path = Paths::resourcesDir() / resourceName;
  if (const char* value = std::getenv(overrideVariable)) {
    std::string text = value;
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos) {
      text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
      path = Paths::expandTilde(text);
    }
  }
  const auto read = JsonFile::readObject(path, RegularFile::Links::follow);
  if (!read.isObject()) return {};
  return fromJson(read.object);
}

std::optional<WhisperModelFile> WhisperModelCatalogue::file(std::string_view fileName) const {
  const auto found = files_.find(fileName);
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

// --- Layout ---------------------------------------------------------------------------------------------

bool WhisperModelStore::isValidModelId(std::string_view modelId) {
  if (modelId.empty() || modelId == "." || modelId.find("..") != std::string_view::npos) return false;
  return std::all_of(modelId.begin(), modelId.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
  });
}

std::optional<std::string> WhisperModelStore::ggmlFileName(std::string_view modelId) {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"openai_whisper-large-v3-v20240930", "ggml-large-v3-turbo.bin"},
      {"openai_whisper-large-v3-v20240930_626MB", "ggml-large-v3-turbo-q5_0.bin"},
      {"openai_whisper-large-v3", "ggml-large-v3.bin"},
      {"openai_whisper-large-v2", "ggml-large-v2.bin"},
      {"openai_whisper-small", "ggml-small.bin"},
      {"openai_whisper-base", "ggml-base.bin"},
      {"openai_whisper-tiny", "ggml-tiny.bin"},
  };
  if (const auto found = table.find(modelId); found != table.end()) return found->second;
  constexpr std::string_view prefix = "openai_whisper-";
  if (modelId.starts_with(prefix) && modelId.size() > prefix.size() && isValidModelId(modelId)) {
    return "ggml-" + std::string(modelId.substr(prefix.size())) + ".bin";
  }
  return std::nullopt;
}

fs::path WhisperModelStore::modelsBase(const fs::path& dataDirectory) {
  return dataDirectory / baseFolderName;
}

fs::path WhisperModelStore::repositoryFolder(const fs::path& modelsBase) {
  return modelsBase / "models" / repositoryOwner / repositoryName;
}

fs::path WhisperModelStore::modelFolder(const fs::path& modelsBase, std::string_view modelId) {
  return repositoryFolder(modelsBase) / std::string(modelId);
}

std::optional<fs::path> WhisperModelStore::modelFile(const fs::path& folder, std::string_view modelId) {
  const auto name = ggmlFileName(modelId);
  if (!name) return std::nullopt;
  return folder / *name;
}

std::optional<fs::path> WhisperModelStore::partialFile(const fs::path& folder, std::string_view modelId) {
  const auto name = ggmlFileName(modelId);
  if (!name) return std::nullopt;
  return folder / ("." + *name + ".partial");
}

// --- Checksums ------------------------------------------------------------------------------------------

std::optional<WhisperModelStore::FileHashes> WhisperModelStore::hashesOfFile(const fs::path& path) {
  StreamDigests digests;
  try {
    const RegularFile::Descriptor file =
        RegularFile::open(path, RegularFile::Links::refuse, RegularFile::modelLimit);
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t offset = 0;;) {
      const std::size_t got = RegularFile::readAt(file, offset, buffer.data(), buffer.size(), path);
      if (got == 0) break;
      digests.update(buffer.data(), got);
      offset += got;
    }
  } catch (const RegularFileError&) {
    return std::nullopt;
  }
  auto hex = digests.finish();
  return FileHashes{std::move(hex.sha1), std::move(hex.sha256)};
}

std::optional<std::string> WhisperModelStore::sha256OfFile(const fs::path& path) {
  auto hashes = hashesOfFile(path);
  if (!hashes) return std::nullopt;
  return std::move(hashes->sha256);
}

std::optional<std::string> WhisperModelStore::sha1OfFile(const fs::path& path) {
  auto hashes = hashesOfFile(path);
  if (!hashes) return std::nullopt;
  return std::move(hashes->sha1);
}

namespace {

// Hashing a model of several GB takes seconds, and one run checks the same folder several times.
struct HashKey {
  std::string path;
  std::uint64_t size;
  std::int64_t mtimeSeconds;
  std::int64_t mtimeNanoseconds;
  std::uint64_t inode;
  bool operator<(const HashKey& other) const {
    return std::tie(path, size, mtimeSeconds, mtimeNanoseconds, inode) <
           std::tie(other.path, other.size, other.mtimeSeconds, other.mtimeNanoseconds, other.inode);
  }
};

std::optional<WhisperModelStore::FileHashes> cachedHashes(const fs::path& path, const struct stat& info) {
  static std::mutex mutex;
  static std::map<HashKey, WhisperModelStore::FileHashes> cache;
  const HashKey key{path.string(), static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec,
                    info.st_mtim.tv_nsec, static_cast<std::uint64_t>(info.st_ino)};
  {
    std::lock_guard lock(mutex);
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
  }
  auto hashes = WhisperModelStore::hashesOfFile(path);
  if (hashes) {
    std::lock_guard lock(mutex);
    cache[key] = *hashes;
  }
  return hashes;
}

bool hasGgmlMagic(const fs::path& path, bool& readable) {
  unsigned char magic[4] = {};
  try {
    const RegularFile::Descriptor file =
        RegularFile::open(path, RegularFile::Links::refuse, RegularFile::modelLimit);
    readable = true;
    if (RegularFile::readAt(file, 0, magic, sizeof magic, path) < sizeof magic) return false;
  } catch (const RegularFileError&) {
    readable = false;
    return false;
  }
  // 0x67676d6c stored little-endian.
  return magic[0] == 0x6c && magic[1] == 0x6d && magic[2] == 0x67 && magic[3] == 0x67;
}

bool isRegularFile(const fs::path& path, struct stat& info) {
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The SHA-256 recorded beside a verified download ("<hex>  <name>"); nullopt without a record,
// an empty string for a record that cannot be read.
std::optional<std::string> recordedSha256(const fs::path& file) {
  const fs::path record = fs::path(file.string() + WhisperModelStore::verifiedChecksumSuffix);
  struct stat info {};
  if (::lstat(record.c_str(), &info) != 0) return std::nullopt;
  const auto text = RegularFile::tryRead(record, RegularFile::Links::refuse, 4096);
  if (!text) return std::string();
  std::istringstream in(*text);
  std::string first;
  if (!(in >> first)) return std::string();
  return lowerHex(Json(first), 64).value_or("");
}

}  // namespace

std::optional<std::string> WhisperModelStore::integrityIssue(const fs::path& folder, std::string_view modelId,
                                                             const WhisperModelCatalogue& catalogue) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return "model folder is missing";
  const auto name = ggmlFileName(modelId);
  if (!name) return "no ggml file is known for " + std::string(modelId);
  const fs::path file = folder / *name;
  struct stat info {};
  if (!isRegularFile(file, info) || info.st_size <= 0) return "missing " + *name;
  bool readable = false;
  const bool magic = hasGgmlMagic(file, readable);
  if (!readable) return "cannot read " + *name;
  if (!magic) return *name + " is not a ggml model";
  const auto pinned = catalogue.file(*name);
  if (!pinned || !pinned->isPinned()) return "no pinned checksum for " + *name;
  const auto hashes = cachedHashes(file, info);
  if (!hashes) return "cannot read " + *name;
  if (hashes->sha1 != pinned->sha1) return *name + " does not match its checksum";
  if (const auto recorded = recordedSha256(file); recorded && *recorded != hashes->sha256) {
    return *name + " does not match its recorded checksum";
  }
  return std::nullopt;
}

// --- Locking, removal -----------------------------------------------------------------------------------

FileLock WhisperModelStore::lockModel(const fs::path& modelsBase, std::string_view modelId) {
  return FileLock::forFile(modelFolder(modelsBase, modelId), FileLock::Mode::exclusive);
}

std::string WhisperModelStore::hubBaseURL() {
  return HttpClient::baseURL(hubURLVariable, defaultHubURL);
}

bool WhisperModelStore::removeModelFolder(const fs::path& modelsBase, const fs::path& folder) {
  std::error_code error;
  const fs::path repository = fs::weakly_canonical(repositoryFolder(modelsBase), error);
  if (error) return false;
  const fs::path normal = folder.lexically_normal();
  const std::string name = normal.filename().string();
  if (!isValidModelId(name)) return false;
  // The parent is resolved (the data directory may itself be reached through a link); the folder
  // itself is not followed.
  const fs::path parent = fs::weakly_canonical(normal.parent_path(), error);
  if (error || parent != repository) return false;
  const fs::path target = parent / name;
  const auto status = fs::symlink_status(target, error);
  if (error || status.type() == fs::file_type::not_found) return true;
  fs::remove_all(target, error);
  if (error) {
    throw WhisperModelError(
        WhisperModelError::fileSystem,
        "The model folder " + target.string() + " could not be removed: " + error.message() + ".");
  }
  return true;
}

// --- Downloads ------------------------------------------------------------------------------------------

namespace {

// The absolute form of a Location header against the URL it answered.
std::string resolveLocation(const std::string& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  const auto schemeEnd = base.find("://");
  if (schemeEnd == std::string::npos) return location;
  const auto pathStart = base.find('/', schemeEnd + 3);
  const std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
  if (location.starts_with("//")) return base.substr(0, schemeEnd + 1) + location;
  if (location.starts_with("/")) return origin + location;
  const std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

bool isAllowedURL(const std::string& url) {
  return url.starts_with("https://") || (url.starts_with("http://") && HttpClient::isLoopbackURL(url));
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The hub's ETag of a large file is its SHA-256, quoted, sometimes marked weak.
std::optional<std::string> announcedSha256(const HttpResponse& response) {
  auto value = response.header("X-Linked-Etag");
  if (!value) return std::nullopt;
  std::string text = *value;
  if (text.starts_with("W/")) text.erase(0, 2);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return lowerHex(Json(text), 64);
}

std::optional<std::uint64_t> announcedSize(const HttpResponse& response) {
  const auto value = response.header("X-Linked-Size");
  if (!value || value->empty() || value->size() > 19 ||
      value->find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoull(*value);
}

std::uint64_t regularFileSize(const fs::path& path) {
  struct stat info {};
  if (!isRegularFile(path, info)) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

void removeQuietly(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
}

// Why a copy failed, as the suffix of its set-aside name.
const char* setAsideSuffix(const std::string& issue, const struct stat& info) {
  if (issue.ends_with("does not match its checksum") || issue.ends_with("does not match its recorded checksum"))
    return "checksum-mismatch";
  if (issue.ends_with("is not a ggml model")) return "not-a-model";
  if (issue.starts_with("cannot read")) return "unreadable";
  if (S_ISREG(info.st_mode) && info.st_size == 0) return "empty";
  return "not-a-file";
}

}  // namespace

// The caller holds the model's lock.
std::optional<WhisperModelStore::SetAsideCopy> WhisperModelStore::setAsideLocked(
    const fs::path& folder, std::string_view modelId, const WhisperModelCatalogue& catalogue) {
  const auto file = modelFile(folder, modelId);
  struct stat info {};
  if (!file || ::lstat(file->c_str(), &info) != 0) return std::nullopt;
  const auto issue = integrityIssue(folder, modelId, catalogue);
  if (!issue) return std::nullopt;
  const std::string name = file->filename().string();
  const auto pinned = catalogue.file(name);
  // Nothing is moved for a file that no download could replace with a verified copy.
  if (!pinned || !pinned->isPinned()) return std::nullopt;

  SetAsideCopy copy;
  copy.file = *file;
  copy.issue = *issue;
  copy.pinnedSha1 = pinned->sha1;
  if (S_ISREG(info.st_mode)) {
    copy.size = static_cast<std::uint64_t>(info.st_size);
    // The check has just hashed it: the cache answers.
    if (info.st_size > 0) {
      if (const auto hashes = cachedHashes(*file, info)) copy.sha1 = hashes->sha1;
    }
  }
  const std::string stem = name + "." + setAsideSuffix(*issue, info);
  copy.asideAs = folder / stem;
  for (int n = 2; ::lstat(copy.asideAs.c_str(), &info) == 0; ++n) {
    if (n > 999) {
      throw WhisperModelError(WhisperModelError::fileSystem,
                              "The copy of " + name + " in " + folder.string() +
                                  " fails its check and could not be set aside: too many copies are set aside there.");
    }
    copy.asideAs = folder / (stem + "." + std::to_string(n));
  }
  std::error_code error;
  fs::rename(*file, copy.asideAs, error);
  if (error) {
    throw WhisperModelError(WhisperModelError::fileSystem, "The copy of " + name + " in " + folder.string() +
                                                               " fails its check and could not be set aside: " +
                                                               error.message() + ".");
  }
  // The record is ours, and describes a file that is no longer there.
  removeQuietly(fs::path(file->string() + verifiedChecksumSuffix));
  return copy;
}

fs::path WhisperModelStore::download(std::string_view modelId, const fs::path& modelsBase,
                                     const WhisperModelCatalogue& catalogue, HttpClient& http,
                                     const std::string& hubBaseURL,
                                     const WhisperModelDownloadProgressHandler& onProgress,
                                     std::stop_token stop, const Clock& clock) {
  const auto name = ggmlFileName(modelId);
  if (!name) {
    throw WhisperModelError(
        WhisperModelError::unknownFile,
        "No ggml model file is known for the Whisper model " + std::string(modelId) + ".");
  }
  const auto pinned = catalogue.file(*name);
  if (!pinned || !pinned->isPinned()) {
    throw WhisperModelError(WhisperModelError::notPinned, "There is no pinned SHA-1 checksum for " + *name +
                                                              " in " + WhisperModelCatalogue::resourceName +
                                                              ", so a download of it cannot be verified.");
  }

  const fs::path folder = modelFolder(modelsBase, modelId);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    throw WhisperModelError(
        WhisperModelError::fileSystem,
        "The model folder " + folder.string() + " could not be created: " + error.message() + ".");
  }
  const fs::path partial = *partialFile(folder, modelId);
  const fs::path final = folder / *name;

  // 1. What the hub says the file is, without following it to the download host yet.
  std::string base = hubBaseURL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string hubURL = base + "/" + repositoryOwner + "/" + repositoryName + "/resolve/main/" + *name;
  if (!isAllowedURL(hubURL)) {
    throw WhisperModelError(WhisperModelError::downloadFailed,
                            "The model hub address is not HTTPS: " + base + ".");
  }
  HttpRequest head;
  head.method = "HEAD";
  head.url = hubURL;
  head.idleTimeout = std::chrono::milliseconds(60000);
  const HttpResponse announcement = http.send(head, stop);
  if (!isRedirect(announcement.status) && announcement.status != 200) {
    throw WhisperModelError(
        WhisperModelError::downloadFailed,
        "The model hub answered HTTP " + std::to_string(announcement.status) + " for " + *name + ".");
  }
  const auto sha256 = announcedSha256(announcement);
  const auto size = announcedSize(announcement);
  if (!sha256 || !size || *size == 0) {
    throw WhisperModelError(WhisperModelError::downloadFailed,
                            "The model hub did not announce the SHA-256 checksum and size of " + *name +
                                ", so its download cannot be verified.");
  }
  std::string url = hubURL;
  if (isRedirect(announcement.status)) {
    const auto location = announcement.header("Location");
    if (!location || location->empty()) {
      throw WhisperModelError(WhisperModelError::downloadFailed,
                              "The model hub redirected the download of " + *name + " without an address.");
    }
    url = resolveLocation(hubURL, *location);
  }

  // 2. The transfer, continuing an earlier attempt's partial file when there is one.
  if (std::uint64_t kept = regularFileSize(partial); kept > *size) removeQuietly(partial);
  bool restarted = false;
  for (int hop = 0; regularFileSize(partial) < *size; ++hop) {
    if (!isAllowedURL(url)) {
      throw WhisperModelError(
          WhisperModelError::downloadFailed,
          "The model hub sent the download of " + *name + " to an address that is not HTTPS.");
    }
    if (hop > 5) {
      throw WhisperModelError(WhisperModelError::downloadFailed,
                              "The model hub redirected the download of " + *name + " without end.");
    }
    const std::uint64_t resumeFrom = regularFileSize(partial);
    HttpRequest request;
    request.url = url;
    request.responseFile = partial;
    request.idleTimeout = std::chrono::milliseconds(60000);
    if (resumeFrom > 0) {
      request.resumeOffset = resumeFrom;
      request.headers.emplace_back("Range", "bytes=" + std::to_string(resumeFrom) + "-");
    }
    WhisperModelDownloadProgress::Meter meter(clock, *size);
    if (onProgress) {
      request.onDownloadProgress = [&](std::uint64_t received, std::uint64_t) {
        onProgress(meter.update(received));
      };
    }
    const HttpResponse response = http.send(request, stop);
    if (isRedirect(response.status)) {
      const auto location = response.header("Location");
      if (!location || location->empty()) {
        throw WhisperModelError(WhisperModelError::downloadFailed,
                                "The download host redirected " + *name + " without an address.");
      }
      url = resolveLocation(url, *location);
      continue;
    }
    if (response.status == 416 && resumeFrom > 0 && !restarted) {
      // The host cannot continue from there: start over once.
      removeQuietly(partial);
      restarted = true;
      continue;
    }
    if (response.status != 200 && response.status != 206) {
      throw WhisperModelError(
          WhisperModelError::downloadFailed,
          "The download host answered HTTP " + std::to_string(response.status) + " for " + *name + ".");
    }
    break;
  }

  // 3. The checks, before the file gets its name.
  const std::uint64_t arrived = regularFileSize(partial);
  if (arrived != *size) {
    // A short file is kept to be continued; a longer one can only be wrong.
    if (arrived > *size) removeQuietly(partial);
    throw WhisperModelError(WhisperModelError::incomplete,
                            "The download of " + *name + " is incomplete: " + std::to_string(arrived) +
                                " of " + std::to_string(*size) + " bytes arrived.");
  }
  const auto hashes = hashesOfFile(partial);
  if (!hashes || hashes->sha1 != pinned->sha1) {
    removeQuietly(partial);
    throw WhisperModelError(WhisperModelError::checksumMismatch,
                            "The download of " + *name + " does not match its pinned SHA-1 checksum.");
  }
  if (hashes->sha256 != *sha256) {
    removeQuietly(partial);
    throw WhisperModelError(
        WhisperModelError::checksumMismatch,
        "The download of " + *name + " does not match the SHA-256 checksum the model hub announced.");
  }
  try {
    // Readable to all like the model beside it: no one's data.
    AtomicFile::write(fs::path(final.string() + verifiedChecksumSuffix),
                      hashes->sha256 + "  " + *name + "\n", 0644);
  } catch (const Error& failure) {
    throw WhisperModelError(WhisperModelError::fileSystem,
                            "The checksum of " + *name + " could not be recorded.",
                            std::make_shared<Error>(failure));
  }
  fs::permissions(
      partial,
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, error);
  fs::rename(partial, final, error);
  if (error) {
    throw WhisperModelError(
        WhisperModelError::fileSystem,
        "The downloaded " + *name + " could not be moved into place: " + error.message() + ".");
  }
  if (onProgress) {
    WhisperModelDownloadProgress done;
    done.receivedBytes = *size;
    done.totalBytes = *size;
    done.secondsRemaining = 0;
    done.finished = true;
    onProgress(done);
  }
  return folder;
}

fs::path WhisperModelStore::ensureDownloaded(std::string_view modelId, const fs::path& modelsBase,
                                             const WhisperModelCatalogue& catalogue, HttpClient& http,
                                             const std::string& hubBaseURL,
                                             const WhisperModelDownloadProgressHandler& onProgress,
                                             std::stop_token stop, const Clock& clock) {
  if (!isValidModelId(modelId)) {
    throw WhisperModelError(
        WhisperModelError::unknownFile,
        "No ggml model file is known for the Whisper model " + std::string(modelId) + ".");
  }
  const fs::path folder = modelFolder(modelsBase, modelId);
  if (!integrityIssue(folder, modelId, catalogue)) return folder;
  std::error_code error;
  fs::create_directories(modelsBase, error);
  if (error) {
    throw WhisperModelError(
        WhisperModelError::fileSystem,
        "The models folder " + modelsBase.string() + " could not be created: " + error.message() + ".");
  }
  // The other program may be downloading the same model; its partial file must survive.
  auto lock = lockModel(modelsBase, modelId);
  if (!integrityIssue(folder, modelId, catalogue)) return folder;
  setAsideLocked(folder, modelId, catalogue);
  return download(modelId, modelsBase, catalogue, http, hubBaseURL, onProgress, stop, clock);
}

std::optional<WhisperModelStore::SetAsideCopy> WhisperModelStore::setAsideFailedCopy(
    const fs::path& modelsBase, std::string_view modelId, const WhisperModelCatalogue& catalogue) {
  if (!isValidModelId(modelId)) return std::nullopt;
  const fs::path folder = modelFolder(modelsBase, modelId);
  const auto file = modelFile(folder, modelId);
  struct stat info {};
  if (!file || ::lstat(file->c_str(), &info) != 0) return std::nullopt;
  auto lock = lockModel(modelsBase, modelId);
  return setAsideLocked(folder, modelId, catalogue);
}

std::vector<fs::path> WhisperModelStore::setAsideCopies(const fs::path& folder, std::string_view modelId) {
  std::vector<fs::path> copies;
  const auto name = ggmlFileName(modelId);
  if (!name) return copies;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (!entry.starts_with(*name + ".")) continue;
    const std::string rest = entry.substr(name->size() + 1);
    for (const char* suffix : setAsideSuffixes) {
      const std::string reason(suffix);
      // "<reason>" or "<reason>.<n>"
      if (rest == reason || (rest.starts_with(reason + ".") && rest.size() > reason.size() + 1 &&
                             rest.find_first_not_of("0123456789", reason.size() + 1) == std::string::npos)) {
        copies.push_back(it->path());
        break;
      }
    }
  }
  std::sort(copies.begin(), copies.end());
  return copies;
}

std::string WhisperModelStore::SetAsideCopy::description() const {
  const std::string name = file.filename().string();
  std::string what;
  std::string facts;
  if (size) facts = std::to_string(*size) + " bytes";
  if (issue.ends_with("does not match its checksum")) {
    if (!sha1.empty()) facts += ", SHA-1 " + sha1;
    what = "does not match the pinned SHA-1 " + pinnedSha1;
  } else if (issue.ends_with("does not match its recorded checksum")) {
    what = "has changed since it was downloaded and verified";
  } else if (issue.ends_with("is not a ggml model")) {
    what = "is not a ggml model file";
  } else if (issue.starts_with("cannot read")) {
    what = "cannot be read";
  } else if (size && *size == 0) {
    facts.clear();
    what = "is empty";
  } else {
    what = "is not a regular file";
  }
  return name + " in " + file.parent_path().string() + (facts.empty() ? "" : " (" + facts + ")") + " " + what +
         "; it was set aside as " + asideAs.filename().string() + ", not deleted";
}

std::string WhisperModelStore::hubHost(const std::string& hubBaseURL) {
  const auto scheme = hubBaseURL.find("://");
  std::string host = hubBaseURL.substr(scheme == std::string::npos ? 0 : scheme + 3);
  return host.substr(0, host.find('/'));
}

std::string WhisperModelStore::manualDownloadAdvice(std::string_view modelId, const fs::path& folder,
                                                    const std::string& hubBaseURL,
                                                    const WhisperModelCatalogue& catalogue) {
  const auto file = ggmlFileName(modelId);
  if (!file) return {};
  std::string base = hubBaseURL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string advice = "To transcribe without the download, get " + *file + " on a computer that is online (" +
                       base + "/" + repositoryOwner + "/" + repositoryName + "/resolve/main/" + *file +
                       ") and put it into " + folder.string();
  const auto aside = setAsideCopies(folder, modelId);
  const auto pinned = catalogue.file(*file);
  if (!aside.empty() && pinned && pinned->isPinned()) {
    advice += " (it must match the pinned SHA-1 " + pinned->sha1 + ", which the copy set aside there as " +
              aside.back().filename().string() + " does not)";
  }
  return advice;
}

}  // namespace murmelvane::platform
