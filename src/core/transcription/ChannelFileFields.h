// Strict field readers for the session's channel files: an absent or null optional key is absent, and a
// present key of another type spoils the whole record (`ok` turns false).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"

namespace murmelvane {

struct ChannelFileFields {
  static std::optional<double> optionalNumber(const platform::Json& object, const char* key, bool& ok);
  // A whole number; a float with no fraction counts.
  static std::optional<std::int64_t> optionalInteger(const platform::Json& object, const char* key, bool& ok);
  static std::optional<bool> optionalBool(const platform::Json& object, const char* key, bool& ok);
  static std::optional<std::string> optionalString(const platform::Json& object, const char* key, bool& ok);
  static std::optional<std::vector<std::string>> optionalStrings(const platform::Json& object,
                                                                 const char* key, bool& ok);
  // A missing number is 0 with `ok` false.
  static double requiredNumber(const platform::Json& object, const char* key, bool& ok);
  static const platform::Json* requiredArray(const platform::Json& object, const char* key, bool& ok);
  // A missing value is 0, false or empty with `ok` false.
  static std::int64_t requiredInteger(const platform::Json& object, const char* key, bool& ok);
  static bool requiredBool(const platform::Json& object, const char* key, bool& ok);
  static std::string requiredString(const platform::Json& object, const char* key, bool& ok);
  static std::vector<std::string> requiredStrings(const platform::Json& object, const char* key, bool& ok);
  // Objects whose every value is an integer, or a string.
  static std::optional<std::map<std::string, std::int64_t>> optionalIntegerMap(const platform::Json& object,
                                                                               const char* key, bool& ok);
  static std::optional<std::map<std::string, std::string>> optionalStringMap(const platform::Json& object,
                                                                             const char* key, bool& ok);
  // A text written into our own files: every "/" escaped as "\/", which every JSON reader accepts.
  static std::string prettyWithEscapedSlashes(const platform::Json& value);

  // A channel file read from disk: the record when the file decodes; a problem (a short reason) when
  // it exists but cannot be read, is not a JSON object or does not decode. A missing file has neither.
  template <typename Record>
  struct Reading {
    std::optional<Record> record;
    std::optional<std::string> problem;
  };
  template <typename Record>
  static Reading<Record> read(const std::filesystem::path& path) {
    const auto json = readObject(path);
    if (!json.object) return {std::nullopt, json.problem};
    auto record = Record::decode(*json.object);
    if (!record) return {std::nullopt, std::string("a field is missing or has the wrong type")};
    return {std::move(record), std::nullopt};
  }

 private:
  struct ObjectReading {
    std::optional<platform::Json> object;
    std::optional<std::string> problem;
  };
  static ObjectReading readObject(const std::filesystem::path& path);
};

}  // namespace murmelvane
