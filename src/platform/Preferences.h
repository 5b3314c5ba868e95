// The preferences store (one JSON file per domain under ~/.config/murmelvane-app/preferences),
// typed like the desktop's user defaults: a value of another type reads as absent. Dates are
// {"$date": ISO 8601 UTC with ms}, data is {"$data": base64}. Registered defaults live in memory.
// Writes are atomic under flock, mode 0600; a change written by another process is seen at the
// next read. Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/PreferencesError.h"

namespace murmelvane::platform {

// Threading: every member may be called from any thread; no lock is held while observers run.
// Every write is a read-modify-write of the file under an exclusive lock on its sibling lock file,
// so writers in other threads and processes never lose each other's keys.
//
// A file that exists but is not a JSON object is never replaced: reads treat it as empty (and log
// once per version of the file), and writes throw PreferencesError (code malformedFile) until the
// file is repaired or removed.
class Preferences {
 public:
  static constexpr const char* appDomain = "murmelvane.murmelvane";
  static constexpr const char* cliDomain = "murmelvane-cli";

  static constexpr const char* errorDomain = PreferencesError::domainName;
  using ErrorCode = PreferencesError::Code;
  static constexpr ErrorCode malformedFile = PreferencesError::malformedFile;
  static constexpr ErrorCode invalidValue = PreferencesError::invalidValue;
  static constexpr ErrorCode writeFailed = PreferencesError::writeFailed;

  // The domain's file lies in `directory` (default: Paths::preferencesDirectory() at call time).
  explicit Preferences(std::string domain, std::optional<std::filesystem::path> directory = std::nullopt);
  // Must not run inside one of this object's observers.
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  const std::string& domain() const;
  std::filesystem::path filePath() const;

  // Stored value, else registered default, else nullopt; a stored value of another type reads
  // as absent (and does not fall back to the default, as user defaults behave).
  // bool: JSON true/false only. integer: JSON integers, and floats with an integral value.
  // double: any number. date/data: the wrappers above. dictionary: an object that is no wrapper.
  std::optional<bool> boolValue(const std::string& key) const;
  std::optional<std::int64_t> integerValue(const std::string& key) const;
  std::optional<double> doubleValue(const std::string& key) const;  // any number
  std::optional<std::string> stringValue(const std::string& key) const;
  std::optional<TimePoint> dateValue(const std::string& key) const;
  std::optional<std::vector<std::uint8_t>> dataValue(const std::string& key) const;
  std::optional<Json> arrayValue(const std::string& key) const;
  std::optional<Json> dictionaryValue(const std::string& key) const;
  std::optional<Json> rawValue(const std::string& key) const;  // the JSON as stored (else the default)
  bool contains(const std::string& key) const;                 // stored (not default)

  // Each write throws murmelvane::Error when the file is malformed or cannot be written.
  void set(const std::string& key, bool value);
  void set(const std::string& key, std::int64_t value);
  void set(const std::string& key, int value) { set(key, static_cast<std::int64_t>(value)); }
  void set(const std::string& key, double value);  // finite values only (invalidValue otherwise)
  void set(const std::string& key, const std::string& value);
  void set(const std::string& key, const char* value) { set(key, std::string(value)); }
  void setDate(const std::string& key, TimePoint value);  // kept to the millisecond
  void setData(const std::string& key, const std::vector<std::uint8_t>& value);
  void setJson(const std::string& key, const Json& value);  // array or object (any non-null value)
  void remove(const std::string& key);

  // Merges into the defaults (a later registration of a key replaces the earlier one).
  void registerDefaults(const Json& defaults);

  // Called with the changed key after a set/remove here, and for each key that differs after a
  // change by another process is noticed (checked on reads and by the watcher thread while any
  // observer is registered). Callbacks run on the thread that noticed the change. A callback
  // already on its way may still arrive once after removeObserver returns.
  using Observer = std::function<void(const std::string& key)>;
  int addObserver(Observer observer);
  void removeObserver(int token);

  // Re-reads the file when it changed on disk; returns true when it did.
  bool reload() const;
  // Why the file, as it is now, is ignored (it exists but is no JSON object, or cannot be read);
  // nullopt when it is missing or sound.
  std::optional<std::string> damage() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace murmelvane::platform
