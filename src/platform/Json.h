// JSON helpers: nlohmann::json keeps object keys sorted (std::map), which gives the sorted-keys
// output every file of ours uses. Reading a file distinguishes the outcomes callers must treat apart.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace murmelvane::platform {

using Json = nlohmann::json;

struct JsonFile {
  enum class Status { missing, unreadable, notObject, object };
  struct ReadResult {
    Status status = Status::missing;
    Json object = Json::object();  // filled only for Status::object
    std::string error;             // why it could not be read or parsed
    bool isObject() const { return status == Status::object; }
  };

  // missing: no such file (or a parent is not a folder). unreadable: an I/O error (a folder, no
  // permission) or malformed JSON; the file is never touched. notObject: valid JSON of another kind.
  static ReadResult readObject(const std::filesystem::path& path);
  // Any JSON value; throws murmelvane::Error (domain "JsonFile", code 1 missing, 2 unreadable,
  // 3 not JSON).
  static Json readValue(const std::filesystem::path& path);
  // Pretty-printed (2 spaces), sorted keys, trailing newline, written atomically with the mode.
  static void writePretty(const std::filesystem::path& path, const Json& value, unsigned mode = 0644);

  // Invalid UTF-8 in strings becomes U+FFFD; never throws. No trailing newline.
  static std::string pretty(const Json& value);
  static std::string compact(const Json& value);  // one line, sorted keys, same replacement
  // Parses; returns a discarded value (is_discarded()) on malformed input.
  static Json parse(std::string_view text);
};

}  // namespace murmelvane::platform
