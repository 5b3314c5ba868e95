// The recap command's Gemini calls: the model in effect, a text or file recap in one request, the
// upload of a session's audio and the deletion of the uploaded file, with the command's own errors.
// The key never appears in what the command shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/recap/SummarizeError.h"
#include "platform/Json.h"
#include "platform/ai/GeminiClient.h"

namespace murmelvane::cli {

struct GeminiResult {
  std::string text;
  std::string model;
  std::int64_t promptTokens = 0;
  std::int64_t responseTokens = 0;
  std::int64_t totalTokens = 0;
};

class RecapGemini {
 public:
  static constexpr const char* defaultModel = "gemini-flash-latest";

  explicit RecapGemini(platform::GeminiClient client = platform::GeminiClient());

  // "active" of model-settings.json in the Application Support folder (copied from the data
  // directory first when missing), through the table of retired names; "gemini-flash-latest" when
  // there is none. Read afresh at every call.
  static std::string geminiModelName();

  // Temperature 0.2 and 65,536 output tokens.
  static platform::Json textRequestBody(const std::string& prompt);
  static platform::Json audioRequestBody(const std::string& mimeType, const std::string& fileURI,
                                         const std::string& prompt);

  // One request each. Throw SummarizeError, HttpError or the file system's error.
  GeminiResult callGemini(const std::string& prompt, const std::string& apiKey) const;
  GeminiResult callGeminiRaw(const platform::Json& body, const std::string& apiKey) const;
  // Returns the uploaded file's URI. The upload address the service names must lie on the
  // configured host, else nothing is sent to it and the upload fails.
  std::string uploadFile(const std::filesystem::path& audioFile, const std::string& mimeType,
                         const std::string& apiKey) const;
  // Deletes an uploaded file; returns why it failed, nullopt on success. Never throws. A URI off
  // the configured host is not contacted.
  std::optional<std::string> deleteFile(const std::string& fileURI, const std::string& apiKey) const;

 private:
  platform::GeminiClient client_;
};

}  // namespace murmelvane::cli
