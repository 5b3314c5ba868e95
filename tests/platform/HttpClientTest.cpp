// The client (through its network helper) against a loopback server: bodies, streamed uploads and
// downloads, redirects left to the caller, timeouts, cancellation, transport failures and the
// loopback-only overrides.
// label: integration
#include "platform/HttpClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "support/FakeHttpServer.h"
#include "support/ProcessState.h"
#include "support/PlantedSecrets.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;
using testing::FakeResponse;
using testing::RecordedRequest;
using Kind = HttpError::Kind;

std::string randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(count, '\0');
  for (auto& c : bytes) c = static_cast<char>(byte(generator));
  return bytes;
}

// Sends and expects a transport failure; returns it.
HttpError sendExpectingError(const HttpRequest& request, std::stop_token stop = {}) {
  try {
    const auto response = HttpClient().send(request, stop);
    ADD_FAILURE() << "expected a transport error, got status " << response.status;
  } catch (const HttpError& error) {
    return error;
  }
  return HttpError(Kind::other, "no error");
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("murmelvane-http-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    // Echoes method and body so each case can check what actually went over the wire.
    for (const std::string method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
      server_.onRegex(method, "/echo.*", [](const RecordedRequest& request) {
        FakeResponse response = FakeResponse::text(201, request.body, "application/octet-stream");
        response.headers.emplace_back("X-Method", request.method);
        response.headers.emplace_back("X-Request-Length", std::to_string(request.body.size()));
        return response;
      });
    }
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  HttpRequest request(std::string method, std::string path) const {
    HttpRequest request;
    request.method = std::move(method);
    request.url = server_.baseURL() + path;
    request.idleTimeout = 10s;
    return request;
  }

  FakeHttpServer server_;
  std::filesystem::path folder_;
};

TEST_F(HttpClientTest, SendsMethodHeadersAndBodyAndReturnsTheResponse) {
  struct Case {
    std::string method;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"GET", ""},
      {"POST", R"({"model":"x","input":"Grüße"})"},
      {"PUT", std::string("binary\0with\r\nbreaks", 19)},
      {"PATCH", "patch"},
      {"DELETE", ""},
      {"POST", ""},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.method + " with " + std::to_string(testCase.body.size()) + " bytes");
    auto req = request(testCase.method, "/echo/item?alt=json&q=a%20b");
    req.body = testCase.body;
    req.headers = {{"Content-Type", "application/json"}, {"X-Api-Key", "secret"}};
    const auto before = server_.requests().size();

    const auto response = HttpClient().send(req);

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, testCase.body);
    EXPECT_EQ(response.header("x-method"), testCase.method);
    EXPECT_EQ(response.header("X-REQUEST-LENGTH"), std::to_string(testCase.body.size()));
    EXPECT_EQ(response.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(response.header("X-Not-There"), std::nullopt);

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), before + 1);
    const auto& received = requests.back();
    EXPECT_EQ(received.method, testCase.method);
    EXPECT_EQ(received.path, "/echo/item");
    EXPECT_EQ(received.query, "alt=json&q=a%20b");
    EXPECT_EQ(received.body, testCase.body);
    EXPECT_EQ(received.header("x-api-key"), "secret");
    EXPECT_EQ(received.header("Content-Type"), "application/json");
    if (!testCase.body.empty() || testCase.method == "POST" || testCase.method == "PUT") {
      EXPECT_EQ(received.header("Content-Length"), std::to_string(testCase.body.size()));
    }
  }
}

TEST_F(HttpClientTest, ResponseHeadersKeepArrivalOrderAndLookupIgnoresCase) {
  FakeResponse answer = FakeResponse::json(200, "{}");
  answer.headers.emplace_back("X-Upload-Id", "abc");
  answer.headers.emplace_back("Location", "http://127.0.0.1/next");
  server_.on("GET", "/headers", answer);

  const auto response = HttpClient().send(request("GET", "/headers"));

  EXPECT_EQ(response.header("x-upload-id"), "abc");
  EXPECT_EQ(response.header("LOCATION"), "http://127.0.0.1/next");
  EXPECT_EQ(response.header("content-type"), "application/json; charset=UTF-8");
  // Names come as sent, values without the surrounding white space or line ends.
  bool sawUploadId = false;
  for (const auto& [name, value] : response.headers) {
    EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos) << name;
    if (name == "X-Upload-Id") sawUploadId = true;
    EXPECT_FALSE(name.starts_with("HTTP/")) << name;
  }
  EXPECT_TRUE(sawUploadId);
}

TEST_F(HttpClientTest, UploadsAFileRangeByteExactWithProgress) {
  // Larger than curl's threshold for "Expect: 100-continue", so an interim response precedes the
  // final one and its status line must not leak into the headers.
  const std::string contents = randomBytes(3 * 1024 * 1024 + 123, 7);
  const auto path = folder_ / "recording.m4a";
  testing::writeFile(path, contents);
  const std::uint64_t offset = 1000;
  const std::uint64_t length = 2 * 1024 * 1024 + 17;

  for (const std::string method : {"PUT", "POST"}) {
    SCOPED_TRACE(method);
    auto req = request(method, "/echo/upload");
    req.bodyFile = HttpRequest::FileRange{path, offset, length};
    req.headers = {{"Content-Range", "bytes 1000-2098168/3145851"}};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    req.onUploadProgress = [&](std::uint64_t sent, std::uint64_t total) {
      progress.emplace_back(sent, total);
    };

    const auto response = HttpClient().send(req);

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.header("X-Request-Length"), std::to_string(length));
    const auto received = server_.requests().back();
    EXPECT_EQ(received.method, method);
    EXPECT_EQ(received.header("Content-Length"), std::to_string(length));
    EXPECT_EQ(received.header("Content-Type"), std::nullopt) << "no content type was given";
    ASSERT_EQ(received.body.size(), length);
    EXPECT_TRUE(received.body == contents.substr(offset, length))
        << "uploaded bytes differ from the file range";
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(length, length));
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1].first, progress[i].first);
    EXPECT_EQ(response.header("X-Method"), method);
    EXPECT_EQ(response.header("Content-Type"), "application/octet-stream");
  }
}

TEST_F(HttpClientTest, UploadFromMissingOrShortFileFailsWithoutSuccess) {
  const auto path = folder_ / "short.bin";
  testing::writeFile(path, "0123456789");

  auto missing = request("PUT", "/echo/upload");
  missing.bodyFile = HttpRequest::FileRange{folder_ / "missing.bin", 0, 10};
  const auto missingError = sendExpectingError(missing);
  EXPECT_EQ(missingError.kind(), Kind::other);
  ASSERT_NE(missingError.underlying(), nullptr);

  // The file holds fewer bytes than announced: sending less than Content-Length would corrupt
  // the upload, so the request fails instead.
  auto shortRange = request("PUT", "/echo/upload");
  shortRange.bodyFile = HttpRequest::FileRange{path, 4, 100};
  const auto shortError = sendExpectingError(shortRange);
  EXPECT_EQ(shortError.kind(), Kind::other);
  EXPECT_EQ(shortError.description(), "Could not read the request body.");
}

TEST_F(HttpClientTest, StreamsTheResponseIntoAFile) {
  const std::string payload = randomBytes(1024 * 1024 + 5, 11);
  server_.on("GET", "/model.bin", FakeResponse::text(200, payload, "application/octet-stream"));
  server_.on("GET", "/empty", FakeResponse::text(200, "", "application/octet-stream"));
  const auto target = folder_ / "model.bin";
  testing::writeFile(target, "old contents that are longer than nothing");

  auto req = request("GET", "/model.bin");
  req.responseFile = target;
  const auto response = HttpClient().send(req);
  EXPECT_EQ(response.status, 200);
  EXPECT_TRUE(response.body.empty());
  EXPECT_TRUE(testing::readFile(target) == payload) << "downloaded file differs";

  auto empty = request("GET", "/empty");
  empty.responseFile = folder_ / "empty.bin";
  EXPECT_EQ(HttpClient().send(empty).status, 200);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "empty.bin"));
  EXPECT_EQ(std::filesystem::file_size(folder_ / "empty.bin"), 0u);
  struct stat info {};
  ASSERT_EQ(::stat((folder_ / "empty.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto unwritable = request("GET", "/model.bin");
  unwritable.responseFile = folder_ / "no-such-folder" / "model.bin";
  const auto error = sendExpectingError(unwritable);
  EXPECT_EQ(error.kind(), Kind::other);
  EXPECT_NE(error.underlying(), nullptr);
}

TEST_F(HttpClientTest, OnlySuccessfulBodiesReachTheResponseFileAndAContinuationIsAppended) {
  const auto target = folder_ / "model.bin";
  testing::writeFile(target, "0123456789");

  // An error page or a redirect never replaces what the file holds.
  server_.on("GET", "/missing", FakeResponse::text(404, "Entry not found"));
  auto missing = request("GET", "/missing");
  missing.responseFile = target;
  const auto notFound = HttpClient().send(missing);
  EXPECT_EQ(notFound.status, 404);
  EXPECT_EQ(notFound.body, "Entry not found");
  EXPECT_EQ(testing::readFile(target), "0123456789");

  // A 206 that starts where the file ends is appended; progress counts the file's bytes.
  FakeResponse rest = FakeResponse::text(206, "ABCDEF");
  rest.ignoreRange = true;
  rest.headers.emplace_back("Content-Range", "bytes 10-15/16");
  server_.on("GET", "/rest", rest);
  auto resume = request("GET", "/rest");
  resume.responseFile = target;
  resume.resumeOffset = 10;
  resume.headers = {{"Range", "bytes=10-"}};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  resume.onDownloadProgress = [&](std::uint64_t received, std::uint64_t total) {
    reports.emplace_back(received, total);
  };
  EXPECT_EQ(HttpClient().send(resume).status, 206);
  EXPECT_EQ(testing::readFile(target), "0123456789ABCDEF");
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), (std::pair<std::uint64_t, std::uint64_t>{16, 16}));

  // A 206 from another offset, or a whole 200, replaces the file.
  FakeResponse elsewhere = FakeResponse::text(206, "xyz");
  elsewhere.ignoreRange = true;
  elsewhere.headers.emplace_back("Content-Range", "bytes 3-5/16");
  server_.on("GET", "/elsewhere", elsewhere);
  auto wrong = request("GET", "/elsewhere");
  wrong.responseFile = target;
  wrong.resumeOffset = 16;
  EXPECT_EQ(HttpClient().send(wrong).status, 206);
  EXPECT_EQ(testing::readFile(target), "xyz");
}

TEST_F(HttpClientTest, TheResponseFileIsNeverWrittenThroughALinkOrIntoAFifo) {
  server_.on("GET", "/model.bin", FakeResponse::text(200, "downloaded bytes", "application/octet-stream"));
  FakeResponse rest = FakeResponse::text(206, "ABCDEF");
  rest.ignoreRange = true;
  rest.headers.emplace_back("Content-Range", "bytes 4-9/10");
  server_.on("GET", "/rest", rest);
  const auto outside = folder_ / "outside.txt";
  const auto missing = folder_ / "not-there.txt";
  const auto fifo = folder_ / "fifo.partial";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string name;
    std::filesystem::path file;
    std::string path;
    std::optional<std::uint64_t> resumeOffset;
    std::string why;
  };
  const std::string link = "it is a symbolic link, which is not followed here.";
  const std::vector<Case> cases = {
      {"a link to a file elsewhere", folder_ / "link.partial", "/model.bin", std::nullopt, link},
      {"a link to a file elsewhere, continued", folder_ / "link.partial", "/rest", 4, link},
      {"a link to nothing", folder_ / "dangling.partial", "/model.bin", std::nullopt, link},
      {"a FIFO", fifo, "/model.bin", std::nullopt, "it is not a regular file."},
  };
  std::filesystem::create_symlink(outside, folder_ / "link.partial");
  std::filesystem::create_symlink(missing, folder_ / "dangling.partial");
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    testing::writeFile(outside, "keep this");
    auto req = request("GET", testCase.path);
    req.responseFile = testCase.file;
    req.resumeOffset = testCase.resumeOffset;
    const auto error = sendExpectingError(req);
    EXPECT_EQ(error.kind(), Kind::other);
    const auto* cause = dynamic_cast<const RegularFileError*>(error.underlying());
    ASSERT_NE(cause, nullptr) << error.debugDescription();
    // What the user reads says why, at which path.
    EXPECT_EQ(error.description(), "Could not save the response. Could not write " + testCase.file.string() +
                                       ": " + testCase.why);
    EXPECT_EQ(testing::readFile(outside), "keep this");
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
}

TEST_F(HttpClientTest, AnErrorBodyIsKeptAsItsFirstBytesAndAnOverlongSuccessFailsTheRequest) {
  const std::string huge = randomBytes(8 << 20, 5);
  server_.on("GET", "/error", [&huge](const RecordedRequest&) { return FakeResponse::text(500, huge); });
  const auto target = folder_ / "model.bin";
  testing::writeFile(target, "kept");
  for (const bool toFile : {false, true}) {
    SCOPED_TRACE(toFile ? "with a response file" : "in memory");
    auto req = request("GET", "/error");
    if (toFile) req.responseFile = target;
    const auto response = HttpClient().send(req);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.header("Content-Type"), "text/plain");
    ASSERT_EQ(response.body.size(), HttpResponse::errorBodyLimit);
    EXPECT_TRUE(response.body == huge.substr(0, HttpResponse::errorBodyLimit))
        << "not the body's first bytes";
    EXPECT_EQ(testing::readFile(target), "kept");
  }

  // A successful body past what memory may hold fails the request rather than filling it.
  const std::string overlong(HttpResponse::bodyLimit + 1, 'x');
  server_.on("GET", "/overlong",
             [&overlong](const RecordedRequest&) { return FakeResponse::text(200, overlong); });
  const auto error = sendExpectingError(request("GET", "/overlong"));
  EXPECT_EQ(error.kind(), Kind::other);
  EXPECT_EQ(error.description(), "The answer from 127.0.0.1 is larger than any this program reads.");
}

TEST_F(HttpClientTest, PermanentRedirectReachesTheCaller) {
  FakeResponse resume = FakeResponse::resumeIncomplete(262144);
  resume.headers.emplace_back("Location", server_.baseURL() + "/elsewhere");
  server_.on("PUT", "/upload/session", resume);

  auto req = request("PUT", "/upload/session");
  req.headers = {{"Content-Range", "bytes */1000000"}};
  const auto response = HttpClient().send(req);

  EXPECT_EQ(response.status, 308);
  EXPECT_EQ(response.header("range"), "bytes=0-262143");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].header("Content-Length"), "0");
  EXPECT_EQ(server_.requests()[0].header("Content-Range"), "bytes */1000000");
}

TEST_F(HttpClientTest, IdleTimeoutFailsAStalledTransferButNotASlowSteadyOne) {
  server_.on("GET", "/stall", FakeResponse::stalling("0123456789", 4, 30s));
  server_.on("GET", "/silent", [](const RecordedRequest&) {
    FakeResponse response = FakeResponse::text(200, "late");
    response.delay = 30s;
    return response;
  });
  server_.on("GET", "/steady", FakeResponse::trickling("abcdefgh", 200ms));

  for (const std::string path : {"/stall", "/silent"}) {
    SCOPED_TRACE(path);
    auto req = request("GET", path);
    req.idleTimeout = 1s;
    const auto error = sendExpectingError(req);
    EXPECT_EQ(error.kind(), Kind::timedOut);
    EXPECT_EQ(error.domain(), "Network");
    EXPECT_EQ(error.code(), -1001);
    EXPECT_EQ(error.description(), "The request to 127.0.0.1 timed out.");
  }

  // Bytes keep arriving, each well within the idle timeout, for longer than the idle timeout.
  auto steady = request("GET", "/steady");
  steady.idleTimeout = 1s;
  const auto response = HttpClient().send(steady);
  EXPECT_EQ(response.body, "abcdefgh");
}

TEST_F(HttpClientTest, DeadlineEndsATransferThatKeepsMoving) {
  server_.on("GET", "/slow", FakeResponse::trickling(std::string(100, 'x'), 100ms));
  auto req = request("GET", "/slow");
  req.idleTimeout = 10s;
  req.deadline = 500ms;
  const auto error = sendExpectingError(req);
  EXPECT_EQ(error.kind(), Kind::timedOut);
}

TEST_F(HttpClientTest, StopFromAnotherThreadCancelsTheRequest) {
  server_.on("POST", "/slow", [](const RecordedRequest&) {
    FakeResponse response = FakeResponse::json(200, "{}");
    response.delay = 60s;
    return response;
  });
  std::stop_source stop;
  auto req = request("POST", "/slow");
  req.body = "payload";
  auto pending = std::async(std::launch::async, [&] { return sendExpectingError(req, stop.get_token()); });
  ASSERT_TRUE(server_.waitForRequests(1, 10s));
  stop.request_stop();
  ASSERT_EQ(pending.wait_for(30s), std::future_status::ready) << "the request did not end after the stop";
  const auto error = pending.get();
  EXPECT_EQ(error.kind(), Kind::cancelled);
  EXPECT_EQ(error.description(), "The request was cancelled.");

  // Already stopped: nothing is sent.
  const auto before = server_.requests().size();
  EXPECT_EQ(sendExpectingError(request("GET", "/echo"), stop.get_token()).kind(), Kind::cancelled);
  EXPECT_EQ(server_.requests().size(), before);
}

TEST_F(HttpClientTest, ConcurrentRequestsDoNotMixUp) {
  std::vector<std::future<std::string>> results;
  for (int i = 0; i < 8; ++i) {
    results.push_back(std::async(std::launch::async, [this, i] {
      std::string collected;
      for (int j = 0; j < 5; ++j) {
        auto req = request("POST", "/echo/" + std::to_string(i));
        req.body = "body-" + std::to_string(i) + "-" + std::to_string(j);
        collected += HttpClient().send(req).body + ";";
      }
      return collected;
    }));
  }
  for (int i = 0; i < 8; ++i) {
    const auto prefix = "body-" + std::to_string(i) + "-";
    EXPECT_EQ(results[i].get(),
              prefix + "0;" + prefix + "1;" + prefix + "2;" + prefix + "3;" + prefix + "4;");
  }
}

TEST_F(HttpClientTest, AProgressCallbackThatThrowsEndsTheTransferAndReachesTheCaller) {
  const std::string big = randomBytes(8 * 1024 * 1024, 11);
  server_.on("GET", "/big", [&big](const RecordedRequest&) {
    return FakeResponse::text(200, big, "application/octet-stream");
  });
  struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  auto req = request("GET", "/big");
  req.responseFile = folder_ / "big.bin";
  int calls = 0;
  req.onDownloadProgress = [&calls](std::uint64_t received, std::uint64_t) {
    ++calls;
    if (received > 0) throw Refused("no room for this download");
  };
  EXPECT_THROW(HttpClient().send(req), Refused);
  EXPECT_EQ(calls, 1) << "progress went on after the callback refused it";

  // The next request runs as usual.
  EXPECT_EQ(HttpClient().send(request("GET", "/echo")).status, 201);
}

TEST_F(HttpClientTest, AHelperThatNeverAnswersIsEndedWithItsGroup) {
  // Stand-ins that take the request and never answer, each with a child of its own: one silent, one
  // that reports progress for ever (it is ended by the request's deadline).
  const auto childFile = folder_ / "child.pid";
  const std::string startChild = "#!/bin/sh\nsleep 600 &\necho $! > '" + childFile.string() + "'\n";
  struct Case {
    std::string name;
    std::string script;
    std::optional<std::chrono::milliseconds> deadline;
  };
  // A download frame: its kind, the length 16, and two numbers (1 of 2 bytes).
  const std::string frame =
      "d\\020\\000\\000\\000\\000\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000"
      "\\002\\000\\000\\000\\000\\000\\000\\000";
  const std::vector<Case> cases = {
      {"silent", startChild + "wait\n", std::nullopt},
      {"reporting progress", startChild + "while :; do printf '" + frame + "'; sleep 0.1; done\n", 1s},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    std::filesystem::remove(childFile);
    const auto helper = folder_ / "stand-in-helper";
    testing::writeFile(helper, testCase.script);
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);

    auto req = request("GET", "/echo");
    req.idleTimeout = 1s;
    req.deadline = testCase.deadline;
    int reports = 0;
    req.onDownloadProgress = [&reports](std::uint64_t received, std::uint64_t total) {
      EXPECT_EQ(received, 1u);
      EXPECT_EQ(total, 2u);
      ++reports;
    };
    auto pending = std::async(std::launch::async, [&] {
      try {
        HttpClient(helper).send(req);
      } catch (const HttpError& error) {
        return error;
      }
      return HttpError(Kind::other, "no error");
    });
    ASSERT_EQ(pending.wait_for(testing::patience(60s)), std::future_status::ready)
        << "the caller still waits";
    const auto error = pending.get();
    EXPECT_EQ(error.kind(), Kind::timedOut) << error.debugDescription();
    EXPECT_EQ(error.description(), "The request to 127.0.0.1 timed out.");
    ASSERT_NE(error.underlying(), nullptr);
    EXPECT_NE(error.underlying()->description().find("stopped answering"), std::string::npos);
    EXPECT_EQ(reports > 0, testCase.script.find("printf") != std::string::npos);
    const std::string child = testing::readFile(childFile);
    ASSERT_FALSE(child.empty());
    EXPECT_FALSE(testing::isRunning(std::stoi(child))) << "the helper's child outlived it";
  }
  EXPECT_TRUE(server_.requests().empty());
}

// The program that sends never maps the HTTP and TLS libraries: a process that waits in the tray
// for hours keeps none of their memory for a few requests an hour.
TEST_F(HttpClientTest, TheSendingProcessNeverMapsTheHttpLibraries) {
  auto req = request("POST", "/echo/x");
  req.body = "payload";
  ASSERT_EQ(HttpClient().send(req).body, "payload");
  const std::string maps = testing::readFile("/proc/self/maps");
  for (const char* library : {"libcurl", "libgnutls", "libnghttp2"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped in this process";
  }
}

// The running network helpers this process started.
std::vector<pid_t> runningHelpers() {
  std::vector<pid_t> helpers;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (comm) state ppid ...": the name may hold spaces, so the fields are read after its ")".
    const std::string stat = testing::readFile(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(murmelvane-http)") == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent == ::getpid()) helpers.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return helpers;
}

TEST_F(HttpClientTest, TheHelperInheritsNoSecretButKeepsProxiesAndCertificates) {
  // The planted proxies would be used for this request but for no_proxy: the request arriving
  // shows the helper read both.
  testing::PlantedEnvironment planted;
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt"},
      {"LC_ALL", "C.UTF-8"},
  };
  std::vector<std::unique_ptr<testing::ScopedEnvironment>> environment;
  for (const auto& [name, value] : kept)
    environment.push_back(std::make_unique<testing::ScopedEnvironment>(name, value));
  server_.on("GET", "/held", [](const RecordedRequest&) {
    FakeResponse response = FakeResponse::text(200, "late");
    response.delay = 60s;
    return response;
  });

  std::stop_source stop;
  auto pending = std::async(std::launch::async,
                            [&] { return sendExpectingError(request("GET", "/held"), stop.get_token()); });
  ASSERT_TRUE(server_.waitForRequests(1, testing::patience(10s)));
  // The server holds the answer, so the helper that sent the request is still there.
  const auto helpers = runningHelpers();
  ASSERT_EQ(helpers.size(), 1u);
  const std::string environ = testing::readFile("/proc/" + std::to_string(helpers[0]) + "/environ");
  stop.request_stop();
  EXPECT_EQ(pending.get().kind(), Kind::cancelled);

  auto seen = testing::environFrom(environ);
  EXPECT_EQ(testing::environmentFaults(seen, {}, false), std::vector<std::string>{});
  for (const auto& [name, value] : kept) EXPECT_EQ(seen[name], value) << name;
  for (const auto& variable : testing::plantedSessionVariables()) {
    const bool network = variable.name.ends_with("_proxy");
    EXPECT_EQ(seen.contains(variable.name), network) << variable.name;
    if (network) {
      EXPECT_EQ(seen[variable.name], variable.value) << variable.name;
    }
  }
  EXPECT_TRUE(seen.contains("PATH"));
  EXPECT_TRUE(seen.contains("HOME"));
}

TEST(HttpClientFailureTest, RefusedConnectionIsCannotConnect) {
  // A socket bound but not listening: the port is ours, so nothing else can answer on it.
  const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &size), 0);

  HttpRequest req;
  req.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";
  const auto error = sendExpectingError(req);
  ::close(socketFd);
  EXPECT_EQ(error.kind(), Kind::cannotConnect);
  EXPECT_EQ(error.code(), -1004);
  EXPECT_EQ(error.description(), "Could not connect to 127.0.0.1.");
}

TEST(HttpClientFailureTest, AStoppedTestServersAddressKeepsRefusingAndNoOtherServerTakesIt) {
  // Tests stop a server to stand for one that is down; its port freed, another test's server could
  // take it in the meantime and answer in its place.
  FakeHttpServer server;
  server.on("GET", "/x", FakeResponse::text(200, "up"));
  server.stop();
  HttpRequest req;
  req.url = server.baseURL() + "/x";
  EXPECT_EQ(sendExpectingError(req).kind(), Kind::cannotConnect);

  const int other = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(other, 0);
  const int reuse = 1;
  ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  EXPECT_NE(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
      << "the stopped server's port was free for another server";
  ::close(other);
}

// The child half of the port test below: runs only in the network namespace it makes, where the
// system has a single port to give out. One server takes it and stops, again and again, while
// another is started as fast as it can be: that one must never get the port while the first lives.
TEST(StoppedServerPortChild, NoServerStartedWhileAnotherStopsGetsItsPort) {
  if (std::getenv("MURMELVANE_TEST_ONE_PORT_CHILD") == nullptr) {
    GTEST_SKIP() << "runs only as the child of the port test";
  }
  int taken = 0;
  for (int round = 0; round < 300 && taken == 0; ++round) {
    auto first = std::make_unique<FakeHttpServer>();
    std::atomic<bool> stopped = false;
    std::thread starter([&] {
      // Started before the stop and ended after it, so that it covers every moment of the stop.
      do {
        try {
          FakeHttpServer second;
          ++taken;
        } catch (const std::runtime_error&) {
          // The one port is held: what should happen.
        }
      } while (!stopped);
    });
    std::this_thread::sleep_for(1ms);
    first->stop();
    stopped = true;
    starter.join();
  }
  EXPECT_EQ(taken, 0) << "a server started while another stopped got its port";
}

TEST(HttpClientFailureTest, NoServerStartedAsAStoppedOneStopsTakesItsPort) {
  // Another test's server would be started by another process at any moment; with a single port
  // for the system to give out, the moment of a stop is all there is.
  platform::ProcessOptions child;
  child.executable = "unshare";
  child.arguments = {"--net", "sh", "-c",
                     "ip link set lo up && echo '40001 40001' > /proc/sys/net/ipv4/ip_local_port_range "
                     "|| exit 77; exec \"$0\" --gtest_filter=StoppedServerPortChild.*",
                     std::filesystem::read_symlink("/proc/self/exe").string()};
  if (::geteuid() != 0) child.arguments.insert(child.arguments.begin(), {"--user", "--map-root-user"});
  auto environment = platform::Process::currentEnvironment();
  environment["MURMELVANE_TEST_ONE_PORT_CHILD"] = "1";
  child.environment = std::move(environment);
  child.timeout = 120s;
  const auto ran = platform::Process::run(child);
  if (ran.exitStatus == 77 || ran.standardError.find("unshare: ") != std::string::npos) {
    GTEST_SKIP() << "no private network namespace here: " << ran.standardError;
  }
  EXPECT_EQ(ran.exitStatus, 0) << ran.standardOutput << ran.standardError;
  EXPECT_NE(ran.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << ran.standardOutput;
}

TEST(HttpClientFailureTest, UnresolvableHostIsNameResolution) {
  // A label longer than 63 characters is refused by the system resolver before any query goes
  // out, so this fails the same way an unknown host does without sending traffic anywhere.
  HttpRequest req;
  req.url = "http://" + std::string(64, 'a') + ".invalid/x";
  req.deadline = 30s;  // a hanging lookup would show up as timedOut instead
  const auto error = sendExpectingError(req);
  EXPECT_EQ(error.kind(), Kind::nameResolution);
  EXPECT_EQ(error.code(), -1003);
  // The host is named, and what it almost always means for our fixed hosts.
  EXPECT_EQ(error.description(),
            "The server " + std::string(64, 'a') + ".invalid could not be found, so this computer looks offline.");
}

TEST(HttpClientFailureTest, HttpsToAPlainHttpServerNeverSucceeds) {
  FakeHttpServer server;
  server.on("GET", "/x", FakeResponse::text(200, "plain"));
  HttpRequest req;
  req.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/x";
  req.deadline = 30s;
  const auto error = sendExpectingError(req);
  EXPECT_EQ(error.kind(), Kind::tls) << error.debugDescription();
  EXPECT_EQ(error.description(), "A TLS error occurred and a secure connection to 127.0.0.1 cannot be made.");
}

TEST(HttpClientFailureTest, RefusesBadURLsAndHeadersWithoutSending) {
  FakeHttpServer server;
  const std::vector<std::string> urls = {"file:///etc/passwd", "ftp://127.0.0.1/x", "http://", "not a url",
                                         "gopher://127.0.0.1:" + std::to_string(server.port()) + "/"};
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    HttpRequest req;
    req.url = url;
    EXPECT_EQ(sendExpectingError(req).kind(), Kind::invalidURL);
  }

  const std::vector<std::pair<std::string, std::string>> badHeaders = {
      {"X-Injected", "a\r\nX-Evil: 1"}, {"X-Bad\r\nX-Evil", "1"}, {"X-Colon:", "1"}, {"", "1"}};
  for (const auto& header : badHeaders) {
    HttpRequest req;
    req.url = server.baseURL() + "/x";
    req.headers = {header};
    EXPECT_EQ(sendExpectingError(req).kind(), Kind::other);
  }
  HttpRequest badMethod;
  badMethod.url = server.baseURL() + "/x";
  badMethod.method = "GET / HTTP/1.1\r\nX:";
  EXPECT_EQ(sendExpectingError(badMethod).kind(), Kind::other);
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClientBaseURLTest, AcceptsOnlyLoopbackOverrides) {
  const std::string fallback = "https://api.example.com";
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, fallback},
      {"", fallback},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/v1beta", "http://127.0.0.1:8080/v1beta"},
      {"https://127.1.2.3", "https://127.1.2.3"},
      {"http://localhost:9000/", "http://localhost:9000/"},
      {"HTTP://LOCALHOST:9000", "HTTP://LOCALHOST:9000"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      {"http://10.0.0.1:8080", fallback},
      {"http://192.168.1.10", fallback},
      {"https://example.com", fallback},
      {"https://evil.example.org/v1", fallback},
      {"file:///etc/passwd", fallback},
      {"ftp://127.0.0.1", fallback},
      {"http://127.0.0.1.example.com", fallback},
      {"http://localhost.example.com", fallback},
      {"http://127.0.0.1@example.com", fallback},
      {"http://user:pw@127.0.0.1", fallback},
      {"http://127.0.0.1:80@example.com", fallback},
      {"http://127.0.0.1\\@example.com", fallback},
      {"http://127.0.0.1:notaport", fallback},
      {"http://127.0.0.1:99999", fallback},
      {"http://127.1", fallback},
      {"http://0x7f.0.0.1", fallback},
      {"http://[::2]", fallback},
      {"http://[::ffff:10.0.0.1]", fallback},
      {" http://127.0.0.1", fallback},
      {"127.0.0.1:8080", fallback},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.value_or("(unset)"));
    testing::ScopedEnvironment environment("MURMELVANE_TEST_BASE_URL", value);
    EXPECT_EQ(HttpClient::baseURL("MURMELVANE_TEST_BASE_URL", fallback), expected);
  }
  EXPECT_TRUE(HttpClient::isLoopbackURL("http://127.255.255.254/x?y#z"));
  EXPECT_FALSE(HttpClient::isLoopbackURL("http://128.0.0.1/"));
}

TEST(HttpClientEncodingTest, PercentEncodeKeepsOnlyUnreservedCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b+c&d=e/f?g#h%", "a%20b%2Bc%26d%3De%2Ff%3Fg%23h%25"},
      {"Grüße", "Gr%C3%BC%C3%9Fe"},
      {"name='Meeting Notes' and trashed=false", "name%3D%27Meeting%20Notes%27%20and%20trashed%3Dfalse"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(HttpClient::percentEncode(text), encoded) << text;
}

}  // namespace
}  // namespace murmelvane::platform
