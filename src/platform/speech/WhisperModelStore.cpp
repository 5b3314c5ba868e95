// The shared Whisper model store: catalogue, completeness, locking and verified hub downloads.
#include "platform/speech/WhisperModelStore.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "platform/TempDir.h"

namespace murmelvane::platform {
namespace fs = std::filesystem;

// --- Catalogue ------------------------------------------------------------------------------------------

WhisperModelCatalogue WhisperModelCatalogue::fromJson(const Json& json) {
  WhisperModelCatalogue catalogue;
  if (!json.is_object()) return catalogue;
  const auto files = json.find("files");
  if (files == json.end() || !files->is_object()) return catalogue;
  for (const auto& [name, entry] : files->items()) {
    if (!entry.is_object() || name.empty()) continue;
    WhisperModelFile file;
    file.fileName = name;
    if (const auto size = entry.find("size"); size != entry.end() && size->is_number_unsigned()) {
      file.size = size->get<std::uint64_t>();
    }
    if (const auto sha = entry.find("sha256"); sha != entry.end() && sha->is_string()) {
      std::string hex = sha->get<std::string>();
      for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const bool valid = hex.size() == 64 && hex.find_first_not_of("0123456789abcdef") == std::string::npos;
      if (valid) file.sha256 = hex;
    }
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
  const auto read = JsonFile::readObject(path);
  if (!read.isObject()) return {};
  return fromJson(read.object);
}

std::optional<WhisperModelFile> WhisperModelCatalogue::file(std::string_view fileName) const {
  const auto found = files_.find(fileName);
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

// --- Layout ---------------------------------------------------------------------------------------------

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
  if (modelId.starts_with(prefix) && modelId.size() > prefix.size()) {
    const std::string_view rest = modelId.substr(prefix.size());
    // Only plain names: the id becomes part of a file name and of a URL path.
    for (char c : rest) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
        return std::nullopt;
    }
    if (rest.find("..") != std::string_view::npos) return std::nullopt;
    return "ggml-" + std::string(rest) + ".bin";
  }
  return std::nullopt;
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

// --- Checksums ------------------------------------------------------------------------------------------

std::optional<std::string> WhisperModelStore::sha256OfFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = in.gcount();
    if (got > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) {
      return std::nullopt;
    }
  }
  if (in.bad()) return std::nullopt;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return std::nullopt;
  std::string hex;
  char byte[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", digest[i]);
    hex += byte;
  }
  return hex;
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

std::optional<std::string> cachedSha256(const fs::path& path, const struct stat& info) {
  static std::mutex mutex;
  static std::map<HashKey, std::string> cache;
  const HashKey key{path.string(), static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec,
                    info.st_mtim.tv_nsec, static_cast<std::uint64_t>(info.st_ino)};
  {
    std::lock_guard lock(mutex);
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
  }
  auto hash = WhisperModelStore::sha256OfFile(path);
  if (hash) {
    std::lock_guard lock(mutex);
    cache[key] = *hash;
  }
  return hash;
}

bool hasGgmlMagic(const fs::path& path, bool& readable) {
  std::ifstream in(path, std::ios::binary);
  readable = static_cast<bool>(in);
  if (!in) return false;
  unsigned char magic[4] = {};
  if (!in.read(reinterpret_cast<char*>(magic), 4)) return false;
  // 0x67676d6c stored little-endian.
  return magic[0] == 0x6c && magic[1] == 0x6d && magic[2] == 0x67 && magic[3] == 0x67;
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
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
    return "missing " + *name;
  bool readable = false;
  const bool magic = hasGgmlMagic(file, readable);
  if (!readable) return "cannot read " + *name;
  if (!magic) return *name + " is not a ggml model";
  const auto pinned = catalogue.file(*name);
  if (!pinned || !pinned->isPinned()) return "no pinned checksum for " + *name;
  if (static_cast<std::uint64_t>(info.st_size) != pinned->size) return *name + " has the wrong size";
  const auto hash = cachedSha256(file, info);
  if (!hash) return "cannot read " + *name;
  if (*hash != pinned->sha256) return *name + " does not match its checksum";
  return std::nullopt;
}

// --- Locking and downloads ------------------------------------------------------------------------------

FileLock WhisperModelStore::lockModel(const fs::path& modelsBase, std::string_view modelId) {
  return FileLock::forFile(modelFolder(modelsBase, modelId), FileLock::Mode::exclusive);
}

std::string WhisperModelStore::hubBaseURL() {
  return HttpClient::baseURL(hubURLVariable, defaultHubURL);
}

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

}  // namespace

fs::path WhisperModelStore::download(std::string_view modelId, const fs::path& modelsBase,
                                     const WhisperModelCatalogue& catalogue, HttpClient& http,
                                     const std::string& hubBaseURL, std::stop_token stop) {
  const auto name = ggmlFileName(modelId);
  if (!name) {
    throw WhisperModelError(
        WhisperModelError::unknownFile,
        "No ggml model file is known for the Whisper model " + std::string(modelId) + ".");
  }
  const auto pinned = catalogue.file(*name);
  if (!pinned || !pinned->isPinned()) {
    throw WhisperModelError(WhisperModelError::notPinned,
                            "There is no pinned size and SHA-256 checksum for " + *name + " in " +
                                WhisperModelCatalogue::resourceName +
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
  const fs::path partial = TempDir::createPrivateFile(folder, "murmelvane-", ".download");
  try {
    std::string base = hubBaseURL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string url = base + "/" + repositoryOwner + "/" + repositoryName + "/resolve/main/" + *name;
    HttpResponse response;
    for (int hop = 0;; ++hop) {
      if (!isAllowedURL(url)) {
        throw WhisperModelError(
            WhisperModelError::downloadFailed,
            "The model hub sent the download of " + *name + " to an address that is not HTTPS.");
      }
      HttpRequest request;
      request.url = url;
      request.responseFile = partial;
      request.idleTimeout = std::chrono::milliseconds(60000);
      response = http.send(request, stop);
      const bool redirect = response.status == 301 || response.status == 302 || response.status == 303 ||
                            response.status == 307 || response.status == 308;
      if (!redirect) break;
      const auto location = response.header("Location");
      if (!location || location->empty() || hop >= 5) {
        throw WhisperModelError(WhisperModelError::downloadFailed,
                                "The model hub redirected the download of " + *name + " without end.");
      }
      url = resolveLocation(url, *location);
    }
    if (response.status != 200) {
      throw WhisperModelError(
          WhisperModelError::downloadFailed,
          "The model hub answered HTTP " + std::to_string(response.status) + " for " + *name + ".");
    }
    const auto size = fs::file_size(partial, error);
    if (error || size != pinned->size) {
      throw WhisperModelError(WhisperModelError::incomplete,
                              "The download of " + *name +
                                  " is incomplete: " + std::to_string(error ? 0 : size) + " of " +
                                  std::to_string(pinned->size) + " bytes arrived.");
    }
    const auto hash = sha256OfFile(partial);
    if (!hash || *hash != pinned->sha256) {
      throw WhisperModelError(WhisperModelError::checksumMismatch,
                              "The download of " + *name + " does not match its pinned SHA-256 checksum.");
    }
    fs::permissions(
        partial,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
        error);
    fs::rename(partial, folder / *name, error);
    if (error) {
      throw WhisperModelError(
          WhisperModelError::fileSystem,
          "The downloaded " + *name + " could not be moved into place: " + error.message() + ".");
    }
  } catch (...) {
    fs::remove(partial, error);
    throw;
  }
  return folder;
}

}  // namespace murmelvane::platform
