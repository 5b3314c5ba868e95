// JSON files and texts: reading with distinct outcomes, sorted pretty output, atomic writes.
#include "platform/Json.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/AtomicFile.h"
#include "platform/Error.h"

namespace murmelvane::platform {

namespace {

enum class ReadOutcome { ok, missing, failed };

// Reads a whole file, telling a missing file from one that exists but cannot be read.
ReadOutcome readWhole(const std::filesystem::path& path, std::string& contents, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int code = errno;
    error = Error::fromErrno(code, "Could not open " + path.string()).description();
    return (code == ENOENT || code == ENOTDIR) ? ReadOutcome::missing : ReadOutcome::failed;
  }
  contents.clear();
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      contents.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      int code = errno;
      ::close(fd);
      error = Error::fromErrno(code, "Could not read " + path.string()).description();
      return ReadOutcome::failed;
    }
  }
  ::close(fd);
  return ReadOutcome::ok;
}

// Parses, keeping the parser's message for the caller's report.
bool parseText(const std::string& text, Json& value, std::string& error) {
  try {
    value = Json::parse(text);
    return true;
  } catch (const Json::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace

JsonFile::ReadResult JsonFile::readObject(const std::filesystem::path& path) {
  ReadResult result;
  std::string contents;
  switch (readWhole(path, contents, result.error)) {
    case ReadOutcome::missing:
      result.status = Status::missing;
      return result;
    case ReadOutcome::failed:
      result.status = Status::unreadable;
      return result;
    case ReadOutcome::ok:
      break;
  }
  Json value;
  std::string parseError;
  if (!parseText(contents, value, parseError)) {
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

Json JsonFile::readValue(const std::filesystem::path& path) {
  std::string contents, error;
  switch (readWhole(path, contents, error)) {
    case ReadOutcome::missing:
      throw Error("JsonFile", 1, error);
    case ReadOutcome::failed:
      throw Error("JsonFile", 2, error);
    case ReadOutcome::ok:
      break;
  }
  Json value;
  if (!parseText(contents, value, error))
    throw Error("JsonFile", 3, path.string() + " is not valid JSON: " + error);
  return value;
}

void JsonFile::writePretty(const std::filesystem::path& path, const Json& value, unsigned mode) {
  AtomicFile::write(path, pretty(value) + "\n", mode);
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
  return Json::parse(text, nullptr, false);
}

}  // namespace murmelvane::platform
