// What HttpClient and the network helper say to each other: a request and the helper's frames come
// through whole however the pipe cuts them, and damage is refused rather than read as something else.
#include "platform/HttpWire.h"

#include <gtest/gtest.h>

#include <vector>

#include "murmelvane/Version.h"
#include "platform/RegularFile.h"

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;
using Frame = HttpWire::Frame;

std::vector<Frame> readInPieces(std::string_view bytes, std::size_t pieceSize) {
  HttpWire::FrameReader reader;
  std::vector<Frame> frames;
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
    reader.append(bytes.substr(at, pieceSize));
    while (auto frame = reader.next()) frames.push_back(std::move(*frame));
  }
  EXPECT_FALSE(reader.hasPartialFrame());
  return frames;
}

TEST(HttpWireTest, RequestsComeThroughWithEveryField) {
  HttpRequest full;
  full.method = "PUT";
  full.url = "https://www.googleapis.com/upload/drive/v3/files?uploadType=resumable&upload_id=x%20y";
  full.headers = {{"Authorization", "Bearer token"}, {"Content-Range", "bytes 0-9/10"}, {"X-Empty", ""}};
  full.body = std::string("binary\0body\r\n", 13);
  full.bodyFile = HttpRequest::FileRange{"/home/someone/Murmelvane-App/Meeting ü/audio.m4a", 1000, 2 << 20};
  full.idleTimeout = 1500ms;
  full.deadline = 90s;
  full.responseFile = "/tmp/model.part";
  full.resumeOffset = 0;
  full.onUploadProgress = [](std::uint64_t, std::uint64_t) {};

  HttpRequest bare;
  bare.url = "http://127.0.0.1:8080/";
  bare.onDownloadProgress = [](std::uint64_t, std::uint64_t) {};

  for (const HttpRequest* sent : {&full, &bare}) {
    SCOPED_TRACE(sent->url);
    const HttpRequest got = HttpWire::decodeRequest(HttpWire::encodeRequest(*sent));
    EXPECT_EQ(got.method, sent->method);
    EXPECT_EQ(got.url, sent->url);
    EXPECT_EQ(got.headers, sent->headers);
    EXPECT_EQ(got.body, sent->body);
    ASSERT_EQ(got.bodyFile.has_value(), sent->bodyFile.has_value());
    if (sent->bodyFile) {
      EXPECT_EQ(got.bodyFile->path, sent->bodyFile->path);
      EXPECT_EQ(got.bodyFile->offset, sent->bodyFile->offset);
      EXPECT_EQ(got.bodyFile->length, sent->bodyFile->length);
    }
    EXPECT_EQ(got.idleTimeout, sent->idleTimeout);
    EXPECT_EQ(got.deadline, sent->deadline);
    EXPECT_EQ(got.responseFile, sent->responseFile);
    EXPECT_EQ(got.resumeOffset, sent->resumeOffset);
    EXPECT_FALSE(got.onUploadProgress || got.onDownloadProgress) << "callbacks are the caller's own";
  }
}

TEST(HttpWireTest, FramesComeThroughWholeHoweverThePipeCutsThem) {
  HttpResponse response;
  response.status = 206;
  response.headers = {{"Content-Range", "bytes 5-9/10"}, {"x-goog-upload-status", "active"}};
  response.body = std::string("{\"a\":\0}", 8);
  const HttpError error(HttpError::Kind::other, HttpError::networkConnectionLostCode,
                        "The network connection to www.googleapis.com was lost.",
                        std::make_shared<HttpBodyFileError>(HttpBodyFileError::endedEarly, "The upload file ended early."));
  const std::string bytes = HttpWire::encodeFrame(HttpWire::UploadProgress{10, 20}) +
                            HttpWire::encodeFrame(HttpWire::DownloadProgress{3, 0}) +
                            HttpWire::encodeFrame(response) + HttpWire::encodeFrame(error);

  for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{7}, std::size_t{9}, bytes.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(pieceSize));
    const auto frames = readInPieces(bytes, pieceSize);
    ASSERT_EQ(frames.size(), 4u);
    const auto& upload = std::get<HttpWire::UploadProgress>(frames[0]);
    EXPECT_EQ(upload.sent, 10u);
    EXPECT_EQ(upload.total, 20u);
    const auto& download = std::get<HttpWire::DownloadProgress>(frames[1]);
    EXPECT_EQ(download.received, 3u);
    EXPECT_EQ(download.total, 0u);
    const auto& gotResponse = std::get<HttpResponse>(frames[2]);
    EXPECT_EQ(gotResponse.status, 206);
    EXPECT_EQ(gotResponse.headers, response.headers);
    EXPECT_EQ(gotResponse.body, response.body);
    const auto& gotError = std::get<HttpError>(frames[3]);
    EXPECT_EQ(gotError.kind(), HttpError::Kind::other);
    EXPECT_EQ(gotError.code(), HttpError::networkConnectionLostCode);
    EXPECT_EQ(gotError.description(), error.description());
    // Callers tell causes apart by their type, as they would in one process.
    ASSERT_NE(dynamic_cast<const HttpBodyFileError*>(gotError.underlying()), nullptr);
    EXPECT_EQ(gotError.underlying()->description(), "The upload file ended early.");
  }
}

TEST(HttpWireTest, ErrorCausesKeepTheirTypesAndOrder) {
  const auto innermost = std::make_shared<Error>("POSIX", 13, "Could not open x: Permission denied");
  const auto middle = std::make_shared<Error>("Drive", 4, "middle", innermost);
  const std::vector<std::pair<HttpError, std::string>> cases = {
      {HttpError(HttpError::Kind::timedOut, "The request to example.com timed out.",
                 std::make_shared<CurlError>(28, "Operation timed out")),
       "curl"},
      {HttpError(HttpError::Kind::other, "Could not read the request body.",
                 std::make_shared<RegularFileError>(2, "No such file")),
       "RegularFile"},
      {HttpError(HttpError::Kind::other, "Could not save the response.", middle), "Drive"},
      {HttpError(HttpError::Kind::cancelled, "The request was cancelled."), ""},
  };
  for (const auto& [sent, causeDomain] : cases) {
    SCOPED_TRACE(sent.debugDescription());
    const auto frames = readInPieces(HttpWire::encodeFrame(sent), 3);
    ASSERT_EQ(frames.size(), 1u);
    const auto& got = std::get<HttpError>(frames[0]);
    EXPECT_EQ(got.kind(), sent.kind());
    EXPECT_EQ(got.debugDescription(), sent.debugDescription());
    if (causeDomain == "curl") {
      EXPECT_NE(dynamic_cast<const CurlError*>(got.underlying()), nullptr);
    }
    if (causeDomain == "RegularFile") {
      const auto* cause = dynamic_cast<const RegularFileError*>(got.underlying());
      ASSERT_NE(cause, nullptr);
      EXPECT_TRUE(cause->isMissing());
    }
  }
}

TEST(HttpWireTest, DamageIsRefusedNotRead) {
  HttpRequest request;
  request.url = "http://127.0.0.1/";
  const std::string good = HttpWire::encodeRequest(request);
  std::string otherVersion = good;
  otherVersion.replace(otherVersion.find(build::version), std::string_view(build::version).size(), "0.0.1");
  const std::vector<std::pair<std::string, std::string>> requests = {
      {"empty", ""},
      {"another program's input", "GET / HTTP/1.1\r\n\r\n"},
      {"another version's request", otherVersion},
      {"cut short", good.substr(0, good.size() - 1)},
      {"bytes after the end", good + "x"},
      {"a flag that is neither", good.substr(0, good.size() - 1) + "\2"},
  };
  for (const auto& [what, bytes] : requests) {
    SCOPED_TRACE(what);
    EXPECT_THROW(HttpWire::decodeRequest(bytes), HttpWire::Malformed);
  }

  std::string hugeLength = HttpWire::encodeFrame(HttpWire::UploadProgress{1, 2});
  hugeLength[8] = '\x7f';  // the length's highest byte
  std::string shortPayload = HttpWire::encodeFrame(HttpWire::UploadProgress{1, 2});
  shortPayload[1] = 8;  // claims one number where two are
  shortPayload.resize(9 + 8);
  std::string errorOfAnotherDomain = HttpWire::encodeFrame(HttpError(HttpError::Kind::other, "x"));
  errorOfAnotherDomain.replace(errorOfAnotherDomain.find(HttpError::domainName), 7, "Netwerk");
  const std::vector<std::pair<std::string, std::string>> frames = {
      {"unknown kind", std::string("x") + std::string(8, '\0')},
      {"a length no helper writes", hugeLength},
      {"a payload shorter than its kind", shortPayload},
      {"an error that is not a network error", errorOfAnotherDomain},
  };
  for (const auto& [what, bytes] : frames) {
    SCOPED_TRACE(what);
    HttpWire::FrameReader reader;
    EXPECT_THROW(
        {
          reader.append(bytes);
          reader.next();
        },
        HttpWire::Malformed);
  }
}

}  // namespace
}  // namespace murmelvane::platform
