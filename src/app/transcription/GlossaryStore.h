// The application's glossary file: where it lies (recap-glossary.txt in the Application Support
// folder), the one-time copy of glossary.txt from the data directory, reading that tells a missing
// file from one that cannot be read, the atomic save, the backup kept before an unreadable file is
// replaced, and the file prepared for the file manager. Transcription and recaps read the glossary
// through loadText(), so the copy happens whoever reads first.
//
// Threading: plain C++ with no state of its own; any thread. Every operation touches the disk and
// refuses the GUI thread; making a store (its default place included) does not.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/transcription/Glossary.h"

namespace murmelvane::app {

class GlossaryStore {
 public:
  // The file in the Application Support folder; the older file in the data folder `dataDirectory`
  // reads, looked up at each migration (none when it cannot be read).
  explicit GlossaryStore(std::function<std::filesystem::path()> dataDirectory);
  GlossaryStore(std::filesystem::path fileURL, std::function<std::optional<std::filesystem::path>()> legacyFileURL);

  const std::filesystem::path& fileURL() const { return fileURL_; }
  std::optional<std::filesystem::path> legacyFileURL() const;

  // Copies the older file when the current one does not exist; the older one stays. A failed copy
  // prints "Failed to migrate legacy glossary: …" and the next read tries again.
  void migrateLegacyGlossaryIfNeeded() const;
  // The migration, then the file: its text, missing, or unreadable (not UTF-8, no permission…).
  Glossary::FileRead read() const;
  // The text; "" for a missing or unreadable file. Never throws.
  std::string loadText() const;
  // Creates the folder, then replaces the file in one step; throws murmelvane::Error.
  void saveText(const std::string& text) const;
  // Copies the current file beside it under the first free name of "recap-glossary.txt.bak",
  // "….bak.2", …; returns that path. Throws murmelvane::Error when the copy fails.
  std::filesystem::path backUp() const;
  // Writes an empty file when there is none (a failure is ignored); the file to show.
  std::filesystem::path prepareToReveal() const;

 private:
  std::filesystem::path fileURL_;
  std::function<std::optional<std::filesystem::path>()> legacyFileURL_;
};

}  // namespace murmelvane::app
