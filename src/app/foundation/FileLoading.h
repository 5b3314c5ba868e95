// Reading a whole file away from the caller's thread (large recordings sent from memory).
#pragma once

#include <filesystem>
#include <future>
#include <string>

namespace murmelvane::app {

// Starts a thread of its own that reads the whole file; the future gives its bytes, or rethrows
// the read's murmelvane::Error (missing file, no permission, a folder) unchanged.
std::future<std::string> loadFileData(const std::filesystem::path& path);

}  // namespace murmelvane::app
