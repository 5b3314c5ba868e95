// What HttpClient and the network helper program (murmelvane-http) say to each other over the
// helper's standard streams. A program that waits for hours in the tray should not keep a TLS stack
// in memory for a few requests an hour, so every request runs in a short-lived helper process: the
// request goes in on its standard input, and progress, then the response or the error, come back
// on its standard output as frames. Both ends are built from one source: a request names the
// version it comes from, and a helper of another version, or any malformed message, is an error,
// never a guess.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "platform/HttpClient.h"

namespace murmelvane::platform {

struct HttpWire {
  class Malformed : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // The request without its callbacks. The helper reports the progress of every transfer, followed
  // or not: its frames are also how the caller knows it is still at work.
  static std::string encodeRequest(const HttpRequest& request);
  // Throws Malformed. The callbacks of the result are empty.
  static HttpRequest decodeRequest(std::string_view bytes);

  struct UploadProgress {
    std::uint64_t sent = 0;
    std::uint64_t total = 0;
  };
  struct DownloadProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
  };
  // The helper's last frame is the response or the error.
  using Frame = std::variant<UploadProgress, DownloadProgress, HttpResponse, HttpError>;

  static std::string encodeFrame(const Frame& frame);

  // Takes the helper's output as it arrives, in pieces of any size, and gives back whole frames.
  class FrameReader {
   public:
    // Appends bytes; throws Malformed for a frame no helper writes.
    void append(std::string_view bytes);
    // The next whole frame, if one has arrived.
    std::optional<Frame> next();
    // Bytes of a frame that has not arrived whole.
    bool hasPartialFrame() const { return offset_ < buffer_.size(); }

   private:
    std::string buffer_;
    std::size_t offset_ = 0;
  };

  // The helper's exit status when it refuses a request it cannot read (another version's, say).
  static constexpr int refusedRequestStatus = 2;

  // Small text rules both ends use.
  static bool equalsIgnoringCase(std::string_view a, std::string_view b);
  static bool isDigits(std::string_view text);
  // The host of a URL, without scheme, user part and port: what a person recognises in a message.
  static std::string hostOf(std::string_view url);
};

}  // namespace murmelvane::platform
