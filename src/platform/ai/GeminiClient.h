// The Gemini API as both programs speak it: generateContent with a JSON body, the model list (the
// key check), the Files API's two-step resumable upload and the deletion of an uploaded file, and
// the reader of a generateContent answer. One attempt per call: retries, deadlines and the texts
// the user sees belong to the callers. The key travels in the "x-goog-api-key" header only, and
// nothing is sent to an address off the configured host.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"

namespace murmelvane::platform {

// An answer the client cannot use, or an address it will not contact.
class GeminiClientError : public Error {
 public:
  static constexpr const char* domainName = "GeminiClient";
  enum Code {
    notJSON = 1,        // a status-200 body that is not JSON at all
    wrongShape = 2,     // JSON without the expected fields
    safetyBlocked = 3,  // the first candidate ended with "SAFETY"
    offHost = 4,        // an upload or file address outside the configured host
  };
  GeminiClientError(Code code, std::string description);
};

// What generateContent answered: the first part of the first candidate, and the usage counts.
struct GeminiReply {
  std::string text;
  std::string finishReason = "UNKNOWN";  // "UNKNOWN" when the candidate names none
  std::int64_t promptTokens = 0;
  std::int64_t responseTokens = 0;
  std::int64_t totalTokens = 0;
  bool operator==(const GeminiReply&) const = default;
};

// Thread-safe: each call builds its own request; the HTTP client may be shared.
class GeminiClient {
 public:
  static constexpr const char* defaultBaseURL = "https://generativelanguage.googleapis.com";
  // Accepted only when it names a loopback address (tests).
  static constexpr const char* baseURLEnvironmentKey = "MURMELVANE_GEMINI_BASE_URL";

  // The default host, or a loopback override from the environment.
  static std::string configuredBaseURL();

  explicit GeminiClient(std::string baseURL = configuredBaseURL(),
                        std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>());

  const std::string& baseURL() const { return baseURL_; }
  // "<base>/v1beta/models", the model collection.
  std::string modelsURL() const;
  // "<base>/v1beta/models/<model>:generateContent", the model percent-encoded.
  std::string generateContentURL(std::string_view model) const;

  // {"contents": [{"parts": [{"text": prompt}]}], "generationConfig": {...}}.
  static Json textRequestBody(const std::string& prompt, const Json& generationConfig);
  // The same with a first part {"file_data": {"mime_type", "file_uri"}} before the text.
  static Json fileRequestBody(const std::string& mimeType, const std::string& fileURI,
                              const std::string& prompt, const Json& generationConfig);
  // "audio/mp4" for an .m4a file (in any letter case), else "audio/wav".
  static std::string audioMimeType(const std::filesystem::path& file);
  // {"temperature": t, "maxOutputTokens": n}.
  static Json generationConfig(double temperature, std::int64_t maxOutputTokens);

  // One POST to generateContent; any status is a response. Throws HttpError for transfer failures.
  HttpResponse generateContent(std::string_view model, const Json& body, const std::string& apiKey,
                               std::chrono::milliseconds timeout, std::stop_token stop = {}) const;
  // One GET of the model collection (the key check); the key in the header as everywhere.
  HttpResponse listModels(const std::string& apiKey, std::chrono::milliseconds timeout,
                          std::stop_token stop = {}) const;

  // Reads a status-200 body. Throws GeminiClientError: notJSON, wrongShape, and safetyBlocked
  // (before the content is looked at) when `refuseSafety` and the finish reason is "SAFETY".
  static GeminiReply parseReply(std::string_view body, bool refuseSafety = true);

  // The start request of a resumable upload: POST "<base>/upload/v1beta/files" with the upload
  // headers and {"file": {"display_name": name}}. Throws HttpError.
  HttpResponse startUpload(const std::string& displayName, std::uint64_t size, const std::string& mimeType,
                           const std::string& apiKey, std::stop_token stop = {}) const;
  // The upload address of a start answer: its X-Goog-Upload-URL when that is an http(s) URL.
  static std::optional<std::string> uploadAddress(const HttpResponse& started);
  // The PUT that sends the whole file and finalizes it, streamed from the file or, with `inMemory`,
  // from these bytes. Throws GeminiClientError (offHost) without sending anything when the address
  // is off the configured host, and HttpError.
  HttpResponse sendUpload(const std::string& uploadURL, const std::filesystem::path& file, std::uint64_t size,
                          const std::optional<std::string>& inMemory, std::stop_token stop = {}) const;
  // "file"."uri" of the upload answer.
  static std::optional<std::string> uploadedFileURI(std::string_view body);

  // One DELETE of an uploaded file. Throws GeminiClientError (offHost) without contacting an
  // address off the configured host, and HttpError.
  HttpResponse deleteFile(const std::string& fileURI, const std::string& apiKey,
                          std::chrono::milliseconds timeout, std::stop_token stop = {}) const;

  // Same scheme, host and port as the configured base URL, and HTTPS unless that is loopback.
  bool isOnConfiguredHost(std::string_view url) const;
  // An http(s) URL with a host.
  static bool isWebAddress(std::string_view url);

 private:
  HttpResponse send(HttpRequest request, const std::string& apiKey, std::stop_token stop) const;

  std::string baseURL_;
  std::shared_ptr<HttpClient> http_;
};

}  // namespace murmelvane::platform
