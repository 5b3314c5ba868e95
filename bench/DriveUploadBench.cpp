// Uploads sparse files of 64 MiB and 1 GiB to the loopback Drive with the resumable upload both
// programs send their files through, and prints the throughput and the peak memory of each: the
// peak should not grow with the file, and the throughput should stay near the loopback's. It
// reports; it never fails on a figure, but an upload that fails fails it.
// Usage: bench-DriveUploadBench [--smoke] (the smoke run: files of 1 MiB and 16 MiB).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Smoke.h"
#include "platform/Error.h"
#include "platform/HttpClient.h"
#include "platform/TempDir.h"
#include "platform/google/DriveUploader.h"
#include "support/FakeDrive.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using murmelvane::platform::DriveUploader;
using murmelvane::platform::HttpClient;
using murmelvane::platform::HttpRequest;
using murmelvane::platform::TempDir;

bool makeSparseFile(const fs::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  return sized;
}

// False (said) when the upload failed.
bool run(const fs::path& folder, std::uint64_t size, const char* label) {
  murmelvane::testing::FakeDrive drive([](const std::string& token) { return token == "bench"; });
  HttpClient http;
  const fs::path path = folder / (std::string(label) + ".wav");
  if (!makeSparseFile(path, size)) {
    std::fprintf(stderr, "%-8s could not create the file\n", label);
    return false;
  }
  const DriveUploader::File file{path, "audio", "audio/wav", "audio/wav", path.filename().string()};
  const DriveUploader::Options options;
  const auto send = [&http](const std::function<HttpRequest(const std::string&)>& build) {
    return http.send(build("bench"));
  };
  const auto before = murmelvane::testing::peakResidentKiB(true);
  const auto start = std::chrono::steady_clock::now();
  bool uploaded = false;
  try {
    const auto session = DriveUploader::startSession(file, size, "bench-folder", std::nullopt, send, options);
    const auto answer = DriveUploader::transfer(http, session, path, file.sourceMimeType, size, options, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto peak = murmelvane::testing::peakResidentKiB();
    std::printf("%-8s status %d  %7.1f MiB in %6.2f s  %8.1f MiB/s  peak RSS %7.1f MiB (+%.1f MiB)\n", label,
                answer.status, static_cast<double>(size) / (1024.0 * 1024.0), seconds,
                static_cast<double>(size) / (1024.0 * 1024.0) / seconds, static_cast<double>(peak) / 1024.0,
                static_cast<double>(peak - before) / 1024.0);
    uploaded = answer.status >= 200 && answer.status < 300;
    if (!uploaded) std::fprintf(stderr, "%-8s failed: Drive answered %d\n", label, answer.status);
  } catch (const murmelvane::Error& error) {
    std::fprintf(stderr, "%-8s failed: %s\n", label, error.description().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%-8s failed: %s\n", label, error.what());
  }
  std::error_code ignored;
  fs::remove(path, ignored);
  return uploaded;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = murmelvane::bench::takeSmoke(argc, argv);
  TempDir folder("murmelvane-drive-bench-");
  std::printf(
      "Resumable upload of sparse files to the loopback Drive (the fake reads and hashes every byte)\n");
  const bool small = smoke ? run(folder.path(), 1ull * 1024 * 1024, "1 MiB")
                           : run(folder.path(), 64ull * 1024 * 1024, "64 MiB");
  const bool large = smoke ? run(folder.path(), 16ull * 1024 * 1024, "16 MiB")
                           : run(folder.path(), 1024ull * 1024 * 1024, "1 GiB");
  return small && large ? 0 : 1;
}
