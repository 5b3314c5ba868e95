// Fuzz entries for JSON text and the JSON files both programs share: settings.json and the
// preferences store.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/session/RecordingCategory.h"
#include "core/session/SettingsFile.h"
#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzScratch.h"
#include "platform/AtomicFile.h"
#include "platform/Json.h"
#include "platform/Preferences.h"

namespace murmelvane::fuzz {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;

namespace {

// A refused write must leave the file exactly as it was: the one invariant every reader here keeps.
void expectUnchanged(const fs::path& file, std::string_view before, const char* what) {
  if (platform::AtomicFile::read(file) != before) {
    std::fprintf(stderr, "%s replaced a file it refused to read\n", what);
    std::abort();
  }
}

}  // namespace

void fuzzJsonText(Bytes data) {
  const Json value = JsonFile::parse(text(data));
  if (value.is_discarded()) return;
  // Writing back must work for anything that parsed, including strings that are not UTF-8.
  const std::string compact = JsonFile::compact(value);
  JsonFile::pretty(value);
  if (JsonFile::parse(compact).is_discarded()) {
    std::fprintf(stderr, "compact output does not parse again\n");
    std::abort();
  }
}

void fuzzJsonFile(Bytes data) {
  const fs::path file = FuzzScratch::freshFolder("json") / "file.json";
  FuzzScratch::write(file, data);
  const auto read = JsonFile::readObject(file);
  if (read.isObject()) JsonFile::pretty(read.object);
  JsonFile::readValue(file);
}

void fuzzSettingsFile(Bytes data) {
  FuzzScratch::freshFolder("settings");
  const fs::path file = SettingsFile::path();
  FuzzScratch::write(file, data);
  if (const auto settings = SettingsFile::read()) RecordingCategory::categories(*settings);
  SettingsFile::dataDirectory();
  const std::string before(text(data));
  try {
    SettingsFile::update([](Json& settings) { settings["fuzz"] = true; });
  } catch (const Error&) {
    expectUnchanged(file, before, "SettingsFile::update");
  }
}

void fuzzPreferences(Bytes data) {
  const fs::path folder = FuzzScratch::freshFolder("preferences");
  platform::Preferences preferences("fuzz.domain", folder);
  FuzzScratch::write(preferences.filePath(), data);
  // Every key the file holds, read as every type.
  const Json stored = JsonFile::parse(text(data));
  if (stored.is_object()) {
    for (const auto& [key, value] : stored.items()) {
      preferences.boolValue(key);
      preferences.integerValue(key);
      preferences.doubleValue(key);
      preferences.stringValue(key);
      preferences.dateValue(key);
      preferences.dataValue(key);
      preferences.arrayValue(key);
      preferences.dictionaryValue(key);
      preferences.contains(key);
    }
  }
  preferences.stringValue("missing");
  const std::string before(text(data));
  try {
    preferences.set("fuzz", std::string("value"));
  } catch (const Error&) {
    expectUnchanged(preferences.filePath(), before, "Preferences::set");
  }
}

}  // namespace murmelvane::fuzz
