// The tool's Gemini client: the model in effect, generateContent for text and for an uploaded
// file, the Files API's resumable upload and the deletion of an uploaded file. The key travels in
// the "x-goog-api-key" header only, and is never sent to a host other than the configured one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"

namespace murmelvane::cli {

// The recap command's provider error; its description is what the command shows.
class SummarizeError : public Error {
 public:
  enum Code { apiError = 1, parseError = 2, uploadFailed = 3 };
  static constexpr const char* domainName = "SummarizeError";

  // "AI provider error: " and the first 200 characters of the message.
  static SummarizeError api(std::string message);
  static SummarizeError parse();
  static SummarizeError upload();

  // The message an apiError carries, untruncated.
  const std::string& message() const { return message_; }

 private:
  SummarizeError(Code code, std::string description, std::string message);
  std::string message_;
};

struct GeminiResult {
  std::string text;
  std::string model;
  std::int64_t promptTokens = 0;
  std::int64_t responseTokens = 0;
  std::int64_t totalTokens = 0;
};

class GeminiClient {
 public:
  static constexpr const char* defaultBaseURL = "https://generativelanguage.googleapis.com";
  // Accepted only when it names a loopback address (tests).
  static constexpr const char* baseURLEnvironmentKey = "MURMELVANE_GEMINI_BASE_URL";
  static constexpr const char* defaultModel = "gemini-flash-latest";

  // The default host, or a loopback override from the environment.
  static std::string configuredBaseURL();

  explicit GeminiClient(
      std::string baseURL = configuredBaseURL(),
      std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>());

  const std::string& baseURL() const { return baseURL_; }

  // "active" of model-settings.json in the Application Support folder (copied from the data
  // directory first when missing), through the table of retired names; "gemini-flash-latest" when
  // there is none. Read afresh at every call.
  static std::string geminiModelName();
  static std::string currentModelName(std::string_view stored);

  static platform::Json textRequestBody(const std::string& prompt);
  static platform::Json audioRequestBody(const std::string& mimeType, const std::string& fileURI,
                                         const std::string& prompt);

  // Throws SummarizeError, HttpError or the file system's error.
  GeminiResult callGemini(const std::string& prompt, const std::string& apiKey) const;
  GeminiResult callGeminiRaw(const platform::Json& body, const std::string& apiKey) const;
  // Returns the uploaded file's URI. The upload address the service names must lie on the
  // configured host (same scheme, host and port; HTTPS unless the host is loopback), else nothing
  // is sent to it and the upload fails.
  std::string uploadFile(const std::filesystem::path& audioFile, const std::string& mimeType,
                         const std::string& apiKey) const;
  // Deletes an uploaded file; returns why it failed, nullopt on success. Never throws. A URI off
  // the configured host is not contacted.
  std::optional<std::string> deleteFile(const std::string& fileURI, const std::string& apiKey) const;

  // Same scheme, host and port as the configured base URL, and HTTPS unless that is loopback.
  bool isOnConfiguredHost(std::string_view url) const;

 private:
  platform::HttpResponse send(platform::HttpRequest request, const std::string& apiKey) const;
  std::string redacted(std::string text, const std::string& apiKey) const;

  std::string baseURL_;
  std::shared_ptr<platform::HttpClient> http_;
};

}  // namespace murmelvane::cli
