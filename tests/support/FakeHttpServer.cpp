// The loopback test server over cpp-httplib: one catch-all route per method hands every request to
// the routes a test registered, so tests can add routes while the server runs.
#include "support/FakeHttpServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace murmelvane::testing {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Pseudo-headers the server library adds to every request; no client sent them.
bool isAddedByServer(std::string_view name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

FakeResponse FakeResponse::text(int status, std::string body, std::string contentType) {
  FakeResponse response;
  response.status = status;
  response.headers = {{"Content-Type", std::move(contentType)}};
  response.body = std::move(body);
  return response;
}

FakeResponse FakeResponse::json(int status, std::string body) {
  return text(status, std::move(body), "application/json; charset=UTF-8");
}

FakeResponse FakeResponse::stalling(std::string body, std::size_t bytesBeforeStall,
                                    std::chrono::milliseconds stall) {
  FakeResponse response = text(200, std::move(body), "application/octet-stream");
  response.pauses = {{bytesBeforeStall, stall}};
  return response;
}

FakeResponse FakeResponse::trickling(std::string body, std::chrono::milliseconds interval) {
  FakeResponse response = text(200, std::move(body), "application/octet-stream");
  for (std::size_t i = 1; i < response.body.size(); ++i) response.pauses.push_back({i, interval});
  return response;
}

FakeResponse FakeResponse::cut(int status, std::string body, std::size_t bytesBeforeCut) {
  FakeResponse response;
  response.status = status;
  response.body = std::move(body);
  response.closeAfterBytes = bytesBeforeCut;
  return response;
}

FakeResponse FakeResponse::resumeIncomplete(std::uint64_t receivedBytes) {
  FakeResponse response;
  response.status = 308;
  if (receivedBytes > 0) response.headers = {{"Range", "bytes=0-" + std::to_string(receivedBytes - 1)}};
  return response;
}

FakeHttpServer::FakeHttpServer() : server_(std::make_unique<httplib::Server>()) {
  server_->set_keep_alive_timeout(1);
  // Set here rather than left to the library's default, as stop() binds beside the listener.
  server_->set_socket_options([](socket_t socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  });
  const auto serve = [this](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    recorded.target = request.target;
    const auto question = request.target.find('?');
    if (question != std::string::npos) recorded.query = request.target.substr(question + 1);
    for (const auto& [name, value] : request.headers) {
      if (!isAddedByServer(name)) recorded.headers.emplace_back(name, value);
    }
    recorded.body = request.body;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(recorded);
    }
    changed_.notify_all();

    FakeResponse answer = this->answer(recorded);
    if (answer.delay.count() > 0 && !sleepUnlessStopped(answer.delay)) {
      response.status = 503;
      return;
    }
    response.status = answer.status;
    // The library applies ranges after this handler, from the request it was given.
    if (answer.ignoreRange) const_cast<httplib::Request&>(request).ranges.clear();
    std::string contentType;
    for (const auto& [name, value] : answer.headers) {
      if (equalsIgnoringCase(name, "Content-Type")) {
        contentType = value;
      } else if (!equalsIgnoringCase(name, "Content-Length")) {
        response.set_header(name, value);
      }
    }
    if (answer.pauses.empty() && !answer.closeAfterBytes) {
      if (!contentType.empty()) response.set_header("Content-Type", contentType);
      response.body = std::move(answer.body);
      return;
    }
    struct Paced {
      std::string body;
      std::vector<FakeResponse::Pause> pauses;
      std::size_t nextPause = 0;
      std::optional<std::size_t> closeAfter;
    };
    auto paced = std::make_shared<Paced>(
        Paced{std::move(answer.body), std::move(answer.pauses), 0, answer.closeAfterBytes});
    const auto length = paced->body.size();
    response.set_content_provider(length, contentType.empty() ? "application/octet-stream" : contentType,
                                  [this, paced](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    while (paced->nextPause < paced->pauses.size() &&
                                           paced->pauses[paced->nextPause].afterBytes <= offset) {
                                      if (!sleepUnlessStopped(paced->pauses[paced->nextPause].duration))
                                        return false;
                                      ++paced->nextPause;
                                    }
                                    std::size_t end = paced->body.size();
                                    if (paced->nextPause < paced->pauses.size()) {
                                      end = std::min(end, paced->pauses[paced->nextPause].afterBytes);
                                    }
                                    if (paced->closeAfter) {
                                      // Returning false makes the server drop the connection.
                                      if (offset >= *paced->closeAfter) return false;
                                      end = std::min(end, *paced->closeAfter);
                                    }
                                    return sink.write(paced->body.data() + offset, end - offset);
                                  });
  };
  const std::string any = ".*";
  server_->Get(any, serve);
  server_->Post(any, serve);
  server_->Put(any, serve);
  server_->Patch(any, serve);
  server_->Delete(any, serve);
  server_->Options(any, serve);

  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("FakeHttpServer: could not bind to a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the loop runs would be lost and leave the thread listening forever.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer() {
  stop();
  if (heldPort_ >= 0) ::close(heldPort_);
}

std::string FakeHttpServer::baseURL() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeHttpServer::on(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.push_back(Route{std::move(method), std::move(path), std::nullopt, std::move(handler)});
}

void FakeHttpServer::on(std::string method, std::string path, FakeResponse response) {
  on(std::move(method), std::move(path), [response](const RecordedRequest&) { return response; });
}

void FakeHttpServer::onRegex(std::string method, const std::string& pathPattern, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.push_back(Route{std::move(method), std::nullopt, std::regex(pathPattern), std::move(handler)});
}

void FakeHttpServer::onRegex(std::string method, const std::string& pathPattern, FakeResponse response) {
  onRegex(std::move(method), pathPattern, [response](const RecordedRequest&) { return response; });
}

FakeResponse FakeHttpServer::answer(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    for (auto route = routes_.rbegin(); route != routes_.rend(); ++route) {
      if (route->method != request.method) continue;
      const bool matches = route->exactPath ? *route->exactPath == request.path
                                            : std::regex_match(request.path, *route->pattern);
      if (matches) {
        handler = route->handler;
        break;
      }
    }
  }
  if (!handler) return FakeResponse::text(404, "Not Found");
  return handler(request);
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool FakeHttpServer::sleepUnlessStopped(std::chrono::milliseconds duration) const {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, duration, [&] { return stopping_; });
}

void FakeHttpServer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  changed_.notify_all();
  // Held before the listening socket closes: held after it, the port was free while the serving
  // thread wound down, and a server another test started in that moment could take it. Binding
  // beside a live listener needs SO_REUSEPORT on both (the listener's is set in the constructor);
  // unlike SO_REUSEADDR it also binds where a closed connection of the server still waits out its
  // time on the port. Bound without listening, the port refuses connections, and no other socket
  // can have it: the system's choice of a free port passes over every bound one, and an explicit
  // bind would need SO_REUSEPORT under this user.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  if (held >= 0 && ::setsockopt(held, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes) == 0 &&
      ::bind(held, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    heldPort_ = held;
  } else if (held >= 0) {
    ::close(held);
  }
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace murmelvane::testing
