// The application's glossary file.
#include "app/transcription/GlossaryStore.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/session/DataDirectoryReader.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

namespace {

class GlossaryFileError : public Error {
 public:
  GlossaryFileError(int code, std::string description) : Error("GlossaryStore", code, std::move(description)) {}
};

// The name every operation gives the thread checks: each one reads or writes the disk, and the
// older file's place comes from settings.json.
constexpr const char* blockingCall = "Glossary file";

bool entryExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

GlossaryStore::GlossaryStore(std::function<fs::path()> dataDirectory)
    : GlossaryStore(Glossary::defaultFileURL(), [dataDirectory = dataDirectoryReader(std::move(dataDirectory))]()
                                                    -> std::optional<fs::path> {
        try {
          return dataDirectory() / std::string(Glossary::legacyFileName);
        } catch (const std::exception&) {
          return std::nullopt;
        }
      }) {}

GlossaryStore::GlossaryStore(fs::path fileURL, std::function<std::optional<fs::path>()> legacyFileURL)
    : fileURL_(std::move(fileURL)), legacyFileURL_(std::move(legacyFileURL)) {}

std::optional<fs::path> GlossaryStore::legacyFileURL() const {
  return legacyFileURL_ ? legacyFileURL_() : std::nullopt;
}

void GlossaryStore::migrateLegacyGlossaryIfNeeded() const {
  platform::ThreadChecks::assertMayBlock(blockingCall);
  std::error_code error;
  fs::create_directories(fileURL_.parent_path(), error);
  if (entryExists(fileURL_)) return;
  const auto legacy = legacyFileURL();
  if (!legacy || !fs::exists(*legacy, error)) return;
  fs::copy_file(*legacy, fileURL_, fs::copy_options::none, error);
  if (error) std::printf("Failed to migrate legacy glossary: %s\n", error.message().c_str());
}

Glossary::FileRead GlossaryStore::read() const {
  migrateLegacyGlossaryIfNeeded();
  return Glossary::readFile(fileURL_);
}

std::string GlossaryStore::loadText() const {
  platform::ThreadChecks::assertMayBlock(blockingCall);
  try {
    return read().text;
  } catch (...) {
    return "";
  }
}

void GlossaryStore::saveText(const std::string& text) const {
  platform::ThreadChecks::assertMayBlock(blockingCall);
  std::error_code error;
  fs::create_directories(fileURL_.parent_path(), error);
  platform::AtomicFile::write(fileURL_, text);
}

fs::path GlossaryStore::backUp() const {
  platform::ThreadChecks::assertMayBlock(blockingCall);
  fs::path target;
  for (int number = 1; number < 1000; ++number) {
    target = fileURL_;
    target += number == 1 ? ".bak" : ".bak." + std::to_string(number);
    if (!entryExists(target)) break;
  }
  std::error_code error;
  fs::copy_file(fileURL_, target, fs::copy_options::none, error);
  if (error) throw GlossaryFileError(error.value(), "Could not back up the glossary: " + error.message());
  return target;
}

fs::path GlossaryStore::prepareToReveal() const {
  platform::ThreadChecks::assertMayBlock(blockingCall);
  if (!entryExists(fileURL_)) {
    try {
      saveText("");
    } catch (const std::exception&) {
      // The file manager then shows the folder.
    }
  }
  return fileURL_;
}

}  // namespace murmelvane::app
