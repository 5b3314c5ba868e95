// JSON helpers: nlohmann::json keeps object keys sorted (std::map), which gives the sorted-keys
// output every file of ours uses. Reading a file distinguishes the outcomes callers must treat apart.
// Every JSON text the programs read goes through here, so that one depth and size limit holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/Error.h"
#include "platform/RegularFile.h"

namespace murmelvane::platform {

using Json = nlohmann::json;

class JsonFileError : public Error {
 public:
  enum Code { missing = 1, unreadable = 2, notJSON = 3 };
  JsonFileError(Code code, std::string description) : Error("JsonFile", code, std::move(description)) {}
};

struct JsonFile {
  // Deeper values are refused: copying, comparing and printing a value recurse once per level, and
  // pretty-printing indents each level, so a few kilobytes of brackets would overflow the stack or
  // grow a file a thousandfold on rewrite. Real files of ours nest fewer than ten levels.
  static constexpr std::size_t depthLimit = 256;

  enum class Status { missing, unreadable, notObject, object };
  struct ReadResult {
    Status status = Status::missing;
    Json object = Json::object();  // filled only for Status::object
    std::string error;             // why it could not be read or parsed
    bool isObject() const { return status == Status::object; }
  };

  // missing: no such file (or a parent is not a folder). unreadable: an I/O error (a folder, no
  // permission), not a regular file, a link where `links` refuses them, larger than `limit`,
  // malformed JSON or nested deeper than depthLimit; the file is never touched. notObject: valid
  // JSON of another kind. Session files keep the default (no link as the last component); the
  // user's configuration files pass Links::follow.
  static ReadResult readObject(const std::filesystem::path& path,
                               RegularFile::Links links = RegularFile::Links::refuse,
                               std::uint64_t limit = RegularFile::jsonLimit);
  // Any JSON value, read as readObject reads; throws JsonFileError.
  static Json readValue(const std::filesystem::path& path,
                        RegularFile::Links links = RegularFile::Links::refuse,
                        std::uint64_t limit = RegularFile::jsonLimit);
  // Pretty-printed (2 spaces), sorted keys, trailing newline, written atomically with the mode
  // (through a link only under Links::follow, as AtomicFile::write says).
  static void writePretty(const std::filesystem::path& path, const Json& value, unsigned mode = 0600,
                          RegularFile::Links links = RegularFile::Links::refuse);

  // Invalid UTF-8 in strings becomes U+FFFD; never throws. No trailing newline.
  static std::string pretty(const Json& value);
  static std::string compact(const Json& value);  // one line, sorted keys, same replacement
  // Parses; returns a discarded value (is_discarded()) on malformed input and on input nested
  // deeper than depthLimit.
  static Json parse(std::string_view text);
  // The same, with the reason in `error` when the value is discarded.
  static Json parse(std::string_view text, std::string& error);
};

}  // namespace murmelvane::platform
