// JSON files and texts: reading with distinct outcomes, sorted pretty output, atomic writes.
#include "platform/Json.h"

#include "platform/AtomicFile.h"

namespace murmelvane::platform {

namespace {

// Whether brackets outside strings nest deeper than the limit. Linear, and it never builds a
// value, so that the parser and everything after it only ever see shallow input. Malformed text
// may be counted loosely; the parser rejects it anyway.
bool nestsTooDeep(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > JsonFile::depthLimit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string tooDeepMessage() {
  return "values are nested deeper than " + std::to_string(JsonFile::depthLimit) + " levels";
}

// Reads the file as readObject describes; fills `error` and returns false with the status to report.
bool readText(const std::filesystem::path& path, RegularFile::Links links, std::uint64_t limit,
              std::string& contents, JsonFile::Status& status, std::string& error) {
  try {
    contents = RegularFile::read(path, links, limit);
    return true;
  } catch (const RegularFileError& failure) {
    status = failure.isMissing() ? JsonFile::Status::missing : JsonFile::Status::unreadable;
    error = failure.description();
    return false;
  }
}

}  // namespace

JsonFile::ReadResult JsonFile::readObject(const std::filesystem::path& path, RegularFile::Links links,
                                          std::uint64_t limit) {
  ReadResult result;
  std::string contents;
  if (!readText(path, links, limit, contents, result.status, result.error)) return result;
  std::string parseError;
  Json value = parse(contents, parseError);
  if (value.is_discarded()) {
    result.status = Status::unreadable;
    result.error = path.string() + " is not valid JSON: " + parseError;
    return result;
  }
  if (!value.is_object()) {
    result.status = Status::notObject;
    result.error = path.string() + " does not hold a JSON object.";
    return result;
  }
  result.status = Status::object;
  result.object = std::move(value);
  result.error.clear();
  return result;
}

Json JsonFile::readValue(const std::filesystem::path& path, RegularFile::Links links, std::uint64_t limit) {
  std::string contents, error;
  Status status = Status::missing;
  if (!readText(path, links, limit, contents, status, error))
    throw JsonFileError(status == Status::missing ? JsonFileError::missing : JsonFileError::unreadable,
                        error);
  Json value = parse(contents, error);
  if (value.is_discarded())
    throw JsonFileError(JsonFileError::notJSON, path.string() + " is not valid JSON: " + error);
  return value;
}

void JsonFile::writePretty(const std::filesystem::path& path, const Json& value, unsigned mode,
                           RegularFile::Links links) {
  AtomicFile::write(path, pretty(value) + "\n", mode, links);
}

std::string JsonFile::pretty(const Json& value) {
  try {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
  } catch (const Json::exception&) {
    return "null";
  }
}

std::string JsonFile::compact(const Json& value) {
  try {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const Json::exception&) {
    return "null";
  }
}

Json JsonFile::parse(std::string_view text) {
  std::string ignored;
  return parse(text, ignored);
}

Json JsonFile::parse(std::string_view text, std::string& error) {
  if (nestsTooDeep(text)) {
    error = tooDeepMessage();
    return Json(Json::value_t::discarded);
  }
  try {
    error.clear();
    return Json::parse(text);
  } catch (const Json::exception& e) {
    error = e.what();
    return Json(Json::value_t::discarded);
  }
}

}  // namespace murmelvane::platform
