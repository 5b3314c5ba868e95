// Reading a whole file away from the caller's thread (large recordings sent from memory).
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

namespace murmelvane::app {

// Reads the whole file on a pool thread (platform::Tasks) while the caller waits; for worker
// threads only, never the main thread. Returns the bytes, or rethrows the read's
// murmelvane::Error (missing file, no permission, a folder) unchanged. A stop request ends the
// read at its next chunk and throws platform::TaskCancelled; nothing is left running afterwards.
std::string loadFileData(const std::filesystem::path& path, std::stop_token stop = {});

}  // namespace murmelvane::app
