// The loopback Drive upload stand-in.
#include "support/FakeDrive.h"

#include <httplib.h>

#include <fstream>

#include "platform/google/GoogleEndpoints.h"

namespace murmelvane::testing {

using platform::Json;

void ContentHash::add(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    value ^= static_cast<unsigned char>(data[i]);
    value *= 1099511628211ull;
  }
}

std::uint64_t ContentHash::ofFile(const std::string& path) {
  ContentHash hash;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    hash.add(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  return hash.value;
}

namespace {

// "bytes a-b/total", "bytes */total"; nullopt parts when absent.
struct Range {
  std::optional<std::uint64_t> first, last;
  std::uint64_t total = 0;
  bool valid = false;
};

Range parseRange(const std::string& header) {
  Range range;
  if (!header.starts_with("bytes ")) return range;
  const auto slash = header.find('/');
  if (slash == std::string::npos) return range;
  const std::string span = header.substr(6, slash - 6);
  try {
    range.total = std::stoull(header.substr(slash + 1));
    if (span != "*") {
      const auto dash = span.find('-');
      range.first = std::stoull(span.substr(0, dash));
      range.last = std::stoull(span.substr(dash + 1));
    }
    range.valid = true;
  } catch (const std::exception&) {
    range.valid = false;
  }
  return range;
}

void setRangeHeader(httplib::Response& response, std::uint64_t received) {
  if (received > 0) response.set_header("Range", "bytes=0-" + std::to_string(received - 1));
}

}  // namespace

FakeDrive::FakeDrive(std::function<bool(const std::string&)> validToken)
    : server_(std::make_unique<httplib::Server>()),
      upload_(platform::GoogleEndpoints::uploadBaseVariable, std::nullopt),
      validToken_(std::move(validToken)) {
  server_->set_keep_alive_timeout(1);
  server_->set_payload_max_length(std::numeric_limits<std::size_t>::max());

  const auto start = [this](const httplib::Request& request, httplib::Response& response) {
    const std::string authorization = request.get_header_value("Authorization");
    const std::string token = authorization.starts_with("Bearer ") ? authorization.substr(7) : "";
    std::lock_guard lock(mutex_);
    SessionStart started{request.method,
                         "",
                         Json::parse(request.body, nullptr, false),
                         request.get_header_value("X-Upload-Content-Type"),
                         request.get_header_value("X-Upload-Content-Length"),
                         authorization};
    const std::string prefix = "/upload/drive/v3/files/";
    if (request.path.starts_with(prefix)) started.fileId = request.path.substr(prefix.size());
    starts_.push_back(started);
    if (!validToken_(token)) {
      response.status = 401;
      response.set_content(R"({"error":{"code":401,"message":"Invalid Credentials"}})", "application/json");
      return;
    }
    if (refusal_) {
      response.status = refusal_->first;
      response.set_content(refusal_->second, "application/json");
      refusal_.reset();
      return;
    }
    if (request.get_param_value("uploadType") != "resumable") {
      response.status = 400;
      return;
    }
    if (!started.fileId.empty() && !files_.contains(started.fileId)) {
      response.status = 404;
      response.set_content(R"({"error":{"code":404,"message":"File not found: )" + started.fileId + R"(."}})",
                           "application/json");
      return;
    }
    Session session;
    session.fileId = started.fileId;
    session.replacing = !started.fileId.empty();
    session.metadata = started.metadata;
    session.total = std::stoull(started.uploadLength.empty() ? "0" : started.uploadLength);
    const std::string id = "session-" + std::to_string(nextId_++);
    sessions_[id] = session;
    response.status = 200;
    response.set_header("Location",
                        baseURL() + "/upload/drive/v3/files?uploadType=resumable&upload_id=" + id);
  };
  server_->Post("/upload/drive/v3/files", start);
  server_->Patch(R"(/upload/drive/v3/files/([^/]+))", start);

  server_->Put("/upload/drive/v3/files", [this](const httplib::Request& request, httplib::Response& response,
                                                const httplib::ContentReader& reader) {
    const std::string id = request.get_param_value("upload_id");
    const Range range = parseRange(request.get_header_value("Content-Range"));
    Transfer transfer;
    transfer.contentRange = request.get_header_value("Content-Range");
    const std::string length = request.get_header_value("Content-Length");
    transfer.contentLength = length.empty() ? 0 : std::stoull(length);
    std::optional<Trouble> trouble;
    {
      std::lock_guard lock(mutex_);
      if (!sessions_.contains(id)) {
        response.status = 404;
        transfers_.push_back(transfer);
        return;
      }
      transfer.statusQuery = range.valid && !range.first;
      if (!transfer.statusQuery && !troubles_.empty()) {
        trouble = troubles_.front();
        troubles_.pop_front();
      }
    }
    // Reads the body, keeping only the bytes that continue what arrived so far (and at most
    // `keep` of them), without ever holding it.
    std::uint64_t kept = 0;
    std::uint64_t read = 0;
    // A refused transfer keeps nothing, as when the server failed before storing anything.
    const std::uint64_t keep = trouble ? (trouble->kind == Trouble::Kind::status ? 0 : trouble->keepBytes)
                                       : std::numeric_limits<std::uint64_t>::max();
    bool stalled = false;
    reader([&](const char* data, std::size_t size) {
      std::lock_guard lock(mutex_);
      Session& session = sessions_[id];
      const std::uint64_t position = range.first.value_or(0) + read;
      read += size;
      for (std::size_t i = 0; i < size; ++i) {
        if (position + i != session.received || kept >= keep) continue;
        session.hash.add(data + i, 1);
        ++session.received;
        ++kept;
      }
      if (trouble && trouble->kind == Trouble::Kind::stall && kept >= keep) {
        stalled = true;
        return false;
      }
      return true;
    });
    if (stalled) {
      std::this_thread::sleep_for(trouble->stall);
      response.status = 503;
      std::lock_guard lock(mutex_);
      transfer.bytesRead = read;
      transfer.status = 0;
      transfers_.push_back(transfer);
      return;
    }

    std::lock_guard lock(mutex_);
    Session& session = sessions_[id];
    transfer.bytesRead = read;
    if (trouble && trouble->kind == Trouble::Kind::status) {
      response.status = trouble->status;
      response.set_content(
          R"({"error":{"code":)" + std::to_string(trouble->status) + R"(,"message":"Backend Error"}})",
          "application/json");
    } else if (session.received < session.total) {
      response.status = 308;
      setRangeHeader(response, session.received);
    } else {
      if (!session.complete) {
        session.complete = true;
        if (session.fileId.empty()) session.fileId = "file-" + std::to_string(nextId_++);
        StoredFile& file = files_[session.fileId];
        file.id = session.fileId;
        if (session.metadata.is_object()) {
          file.name = session.metadata.value("name", file.name);
          file.mimeType = session.metadata.value("mimeType", file.mimeType);
          if (session.metadata.contains("parents"))
            file.parents = session.metadata["parents"].get<std::vector<std::string>>();
        }
        file.size = session.received;
        file.hash = session.hash.value;
        ++file.versions;
      }
      const StoredFile& file = files_[session.fileId];
      response.status = session.replacing ? 200 : 201;
      response.set_content(Json{{"id", file.id},
                                {"name", file.name},
                                {"mimeType", file.mimeType},
                                {"webViewLink", "https://drive.example/file/d/" + file.id + "/view"}}
                               .dump(),
                           "application/json");
    }
    transfer.status = response.status;
    transfers_.push_back(transfer);
  });

  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("FakeDrive: could not bind to a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::setenv(platform::GoogleEndpoints::uploadBaseVariable, baseURL().c_str(), 1);
}

FakeDrive::~FakeDrive() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeDrive::baseURL() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::map<std::string, FakeDrive::StoredFile> FakeDrive::files() const {
  std::lock_guard lock(mutex_);
  return files_;
}

std::vector<FakeDrive::SessionStart> FakeDrive::sessionStarts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

std::vector<FakeDrive::Transfer> FakeDrive::transfers() const {
  std::lock_guard lock(mutex_);
  return transfers_;
}

void FakeDrive::addTransferTrouble(Trouble trouble) {
  std::lock_guard lock(mutex_);
  troubles_.push_back(trouble);
}

void FakeDrive::refuseNextSession(int status, std::string body) {
  std::lock_guard lock(mutex_);
  refusal_ = std::pair{status, std::move(body)};
}

}  // namespace murmelvane::testing
