// The tool's reading of the user glossary.
#include "cli/recap/RecapGlossary.h"

#include <cstdlib>
#include <optional>
#include <system_error>

#include "core/session/SettingsFile.h"
#include "core/transcription/Glossary.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> overrideFileURL() {
  const char* value = std::getenv("MURMELVANE_GLOSSARY_FILE");
  if (value == nullptr) return std::nullopt;
  const std::string trimmed = platform::Text::trim(value);
  if (trimmed.empty()) return std::nullopt;
  fs::path path = platform::Paths::expandTilde(trimmed);
  if (path.is_relative()) {
    std::error_code error;
    path = fs::current_path(error) / path;
  }
  return path;
}

}  // namespace

fs::path RecapGlossary::fileURL() {
  if (auto path = overrideFileURL()) return *path;
  return SettingsFile::applicationSupportDirectory() / std::string(Glossary::fileName);
}

std::vector<std::string> RecapGlossary::loadTerms() {
  if (auto path = overrideFileURL()) return Glossary::terms(Glossary::readText(*path));
  const fs::path current = SettingsFile::applicationSupportDirectory() / std::string(Glossary::fileName);
  const fs::path legacy = SettingsFile::dataDirectory() / std::string(Glossary::legacyFileName);
  return Glossary::terms(Glossary::readText(current, legacy));
}

}  // namespace murmelvane::cli
