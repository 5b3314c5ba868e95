// Fields are written in the request's own order: numbers as eight bytes
// (little-endian), texts as their length and their bytes. A frame is its kind (one byte), the
// length of what follows (eight bytes) and that.
#include "platform/HttpWire.h"

#include <algorithm>
#include <vector>

#include "murmelvane/Version.h"
#include "platform/RegularFile.h"

namespace murmelvane::platform {

namespace {

// A program updated while an older one runs starts the new helper: the version tells them apart.
const std::string requestMagic = std::string("murmelvane-http-request ") + build::version + "\n";
// The largest answer the helper sends (HttpResponse's limits) and room for the numbers around it; an
// error text is far smaller. A length beyond it is damage, and must not make the reader wait for (or
// gather) more.
constexpr std::uint64_t largestFrame =
    HttpResponse::bodyLimit + HttpResponse::headersLimit + (std::uint64_t{1} << 16);

enum FrameKind : char { uploadKind = 'u', downloadKind = 'd', responseKind = 'r', errorKind = 'e' };

class WireWriter {
 public:
  void number(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes_ += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  void signedNumber(std::int64_t value) { number(static_cast<std::uint64_t>(value)); }
  void flag(bool value) { bytes_ += value ? '\1' : '\0'; }
  void text(std::string_view value) {
    number(value.size());
    bytes_ += value;
  }
  void byte(char value) { bytes_ += value; }
  void reserve(std::size_t size) { bytes_.reserve(size); }
  std::size_t size() const { return bytes_.size(); }
  // Writes `value` over the eight bytes at `offset`.
  void numberAt(std::size_t offset, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes_[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  void headers(const HttpHeaders& headers) {
    number(headers.size());
    for (const auto& [name, value] : headers) {
      text(name);
      text(value);
    }
  }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

class WireReader {
 public:
  explicit WireReader(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t number() {
    need(8);
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes_[i])} << (8 * i);
    bytes_.remove_prefix(8);
    return value;
  }
  std::int64_t signedNumber() { return static_cast<std::int64_t>(number()); }
  bool flag() {
    need(1);
    const char value = bytes_[0];
    bytes_.remove_prefix(1);
    if (value != '\0' && value != '\1') throw HttpWire::Malformed("a flag is neither set nor clear");
    return value == '\1';
  }
  std::string text() {
    const std::uint64_t length = number();
    need(length);
    std::string value(bytes_.substr(0, length));
    bytes_.remove_prefix(length);
    return value;
  }
  HttpHeaders headers() {
    const std::uint64_t count = number();
    // Each header takes at least its two lengths: a count beyond that is damage.
    if (count > bytes_.size() / 16) throw HttpWire::Malformed("more headers than bytes");
    HttpHeaders headers;
    headers.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      std::string name = text();
      headers.emplace_back(std::move(name), text());
    }
    return headers;
  }
  void expectMagic(std::string_view magic) {
    if (!bytes_.starts_with(magic)) throw HttpWire::Malformed("not a request of this version");
    bytes_.remove_prefix(magic.size());
  }
  void expectEnd() const {
    if (!bytes_.empty()) throw HttpWire::Malformed("bytes after the end");
  }

 private:
  void need(std::uint64_t count) const {
    if (count > bytes_.size()) throw HttpWire::Malformed("ends early");
  }
  std::string_view bytes_;
};

std::chrono::milliseconds wireMilliseconds(std::uint64_t value) {
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(value));
}

std::uint64_t wireCount(std::chrono::milliseconds value) {
  return static_cast<std::uint64_t>(std::max<std::chrono::milliseconds::rep>(0, value.count()));
}

// The causes under an error, as the types they were made as where callers tell them apart.
std::shared_ptr<const Error> rebuildWireCause(const std::string& domain, int code, std::string description,
                                          std::shared_ptr<const Error> underlying) {
  if (domain == CurlError::domainName && !underlying) return std::make_shared<CurlError>(code, std::move(description));
  if (domain == HttpBodyFileError::domainName && !underlying && code == HttpBodyFileError::endedEarly) {
    return std::make_shared<HttpBodyFileError>(HttpBodyFileError::endedEarly, std::move(description));
  }
  if (domain == "RegularFile" && !underlying) return std::make_shared<RegularFileError>(code, std::move(description));
  return std::make_shared<Error>(domain, code, std::move(description), std::move(underlying));
}

void encodeWireError(WireWriter& writer, const HttpError& error) {
  writer.number(static_cast<std::uint64_t>(error.kind()));
  std::vector<const Error*> chain;
  for (const Error* level = &error; level != nullptr; level = level->underlying()) chain.push_back(level);
  writer.number(chain.size());
  for (const Error* level : chain) {
    writer.text(level->domain());
    writer.signedNumber(level->code());
    writer.text(level->description());
  }
}

HttpError decodeWireError(WireReader& reader) {
  const std::uint64_t kindValue = reader.number();
  if (kindValue > static_cast<std::uint64_t>(HttpError::Kind::other)) throw HttpWire::Malformed("unknown kind");
  const std::uint64_t levels = reader.number();
  if (levels == 0 || levels > 64) throw HttpWire::Malformed("no error");
  struct Level {
    std::string domain;
    int code;
    std::string description;
  };
  std::vector<Level> chain;
  for (std::uint64_t i = 0; i < levels; ++i) {
    std::string domain = reader.text();
    const auto code = static_cast<int>(reader.signedNumber());
    chain.push_back({std::move(domain), code, reader.text()});
  }
  std::shared_ptr<const Error> underlying;
  for (std::size_t i = chain.size() - 1; i > 0; --i) {
    underlying = rebuildWireCause(chain[i].domain, chain[i].code, std::move(chain[i].description), std::move(underlying));
  }
  if (chain[0].domain != HttpError::domainName) throw HttpWire::Malformed("not a network error");
  return HttpError(static_cast<HttpError::Kind>(kindValue), chain[0].code, std::move(chain[0].description),
                   std::move(underlying));
}

}  // namespace

std::string HttpWire::encodeRequest(const HttpRequest& request) {
  WireWriter writer;
  std::string bytes = requestMagic;
  writer.text(request.method);
  writer.text(request.url);
  writer.headers(request.headers);
  writer.text(request.body);
  writer.flag(request.bodyFile.has_value());
  if (request.bodyFile) {
    writer.text(request.bodyFile->path.native());
    writer.number(request.bodyFile->offset);
    writer.number(request.bodyFile->length);
  }
  writer.number(wireCount(request.idleTimeout));
  writer.flag(request.deadline.has_value());
  if (request.deadline) writer.number(wireCount(*request.deadline));
  writer.flag(request.responseFile.has_value());
  if (request.responseFile) writer.text(request.responseFile->native());
  writer.flag(request.resumeOffset.has_value());
  if (request.resumeOffset) writer.number(*request.resumeOffset);
  return bytes + writer.take();
}

HttpRequest HttpWire::decodeRequest(std::string_view bytes) {
  WireReader reader(bytes);
  reader.expectMagic(requestMagic);
  HttpRequest request;
  request.method = reader.text();
  request.url = reader.text();
  request.headers = reader.headers();
  request.body = reader.text();
  if (reader.flag()) {
    HttpRequest::FileRange range;
    range.path = reader.text();
    range.offset = reader.number();
    range.length = reader.number();
    request.bodyFile = std::move(range);
  }
  request.idleTimeout = wireMilliseconds(reader.number());
  if (reader.flag()) request.deadline = wireMilliseconds(reader.number());
  if (reader.flag()) request.responseFile = std::filesystem::path(reader.text());
  if (reader.flag()) request.resumeOffset = reader.number();
  reader.expectEnd();
  return request;
}

std::string HttpWire::encodeFrame(const Frame& frame) {
  // The kind and the length (filled in at the end) go first, so that a body is copied once, into the
  // frame.
  WireWriter writer;
  const auto start = [&writer](char kind, std::size_t payloadSize) {
    writer.reserve(9 + payloadSize);
    writer.byte(kind);
    writer.number(0);
  };
  if (const auto* upload = std::get_if<UploadProgress>(&frame)) {
    start(uploadKind, 16);
    writer.number(upload->sent);
    writer.number(upload->total);
  } else if (const auto* download = std::get_if<DownloadProgress>(&frame)) {
    start(downloadKind, 16);
    writer.number(download->received);
    writer.number(download->total);
  } else if (const auto* response = std::get_if<HttpResponse>(&frame)) {
    std::size_t headerSize = 8;
    for (const auto& [name, value] : response->headers) headerSize += 16 + name.size() + value.size();
    start(responseKind, 8 + headerSize + 8 + response->body.size());
    writer.signedNumber(response->status);
    writer.headers(response->headers);
    writer.text(response->body);
  } else {
    start(errorKind, 256);
    encodeWireError(writer, std::get<HttpError>(frame));
  }
  writer.numberAt(1, writer.size() - 9);
  return writer.take();
}

void HttpWire::FrameReader::append(std::string_view bytes) {
  if (offset_ > 0 && offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  }
  buffer_ += bytes;
}

std::optional<HttpWire::Frame> HttpWire::FrameReader::next() {
  const std::string_view pending = std::string_view(buffer_).substr(offset_);
  if (pending.size() < 9) return std::nullopt;
  const char kind = pending[0];
  if (kind != uploadKind && kind != downloadKind && kind != responseKind && kind != errorKind) {
    throw Malformed("unknown frame");
  }
  const std::uint64_t length = WireReader(pending.substr(1, 8)).number();
  if (length > largestFrame) throw Malformed("frame too large");
  if (pending.size() - 9 < length) return std::nullopt;
  WireReader reader(pending.substr(9, length));
  offset_ += 9 + length;
  Frame frame;
  switch (kind) {
    case uploadKind: {
      const std::uint64_t sent = reader.number();
      frame = UploadProgress{sent, reader.number()};
      break;
    }
    case downloadKind: {
      const std::uint64_t received = reader.number();
      frame = DownloadProgress{received, reader.number()};
      break;
    }
    case responseKind: {
      HttpResponse response;
      response.status = static_cast<int>(reader.signedNumber());
      response.headers = reader.headers();
      response.body = reader.text();
      frame = std::move(response);
      break;
    }
    default:
      frame = decodeWireError(reader);
      break;
  }
  reader.expectEnd();
  // What was read is dropped once in a while, not on every frame: a long download sends many.
  if (offset_ > (1 << 20) && offset_ * 2 > buffer_.size()) {
    buffer_.erase(0, offset_);
    offset_ = 0;
  }
  return frame;
}

bool HttpWire::equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

bool HttpWire::isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string HttpWire::hostOf(std::string_view url) {
  const auto scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with("[")) return std::string(rest.substr(0, rest.find(']') + 1));
  return std::string(rest.substr(0, rest.find(':')));
}

}  // namespace murmelvane::platform
