// The recap command's Gemini calls over the shared Gemini client.
#include "cli/recap/RecapGemini.h"

#include <chrono>

#include "core/recap/ModelCatalogStore.h"
#include "core/session/SettingsFile.h"
#include "platform/Log.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::GeminiClientError;
using platform::HttpResponse;
using platform::Json;
using platform::Text;

namespace {

bool isSuccess(int status) {
  return status >= 200 && status <= 299;
}

}  // namespace

RecapGemini::RecapGemini(platform::GeminiClient client) : client_(std::move(client)) {}

std::string RecapGemini::geminiModelName() {
  const fs::path path = SettingsFile::applicationSupportDirectory() / "model-settings.json";
  SettingsFile::migrateDataDirectoryFileIfNeeded("model-settings.json", path);
  const auto read = platform::JsonFile::readObject(path, platform::RegularFile::Links::follow);
  if (!read.isObject()) return defaultModel;
  const auto active = read.object.find("active");
  if (active == read.object.end() || !active->is_string()) return defaultModel;
  const std::string trimmed = Text::trim(active->get<std::string>());
  if (trimmed.empty()) return defaultModel;
  return ModelCatalogStore::currentModelId(trimmed);
}

Json RecapGemini::textRequestBody(const std::string& prompt) {
  return platform::GeminiClient::textRequestBody(prompt,
                                                 platform::GeminiClient::generationConfig(0.2, 65536));
}

Json RecapGemini::audioRequestBody(const std::string& mimeType, const std::string& fileURI,
                                   const std::string& prompt) {
  return platform::GeminiClient::fileRequestBody(mimeType, fileURI, prompt,
                                                 platform::GeminiClient::generationConfig(0.2, 65536));
}

GeminiResult RecapGemini::callGemini(const std::string& prompt, const std::string& apiKey) const {
  return callGeminiRaw(textRequestBody(prompt), apiKey);
}

GeminiResult RecapGemini::callGeminiRaw(const Json& body, const std::string& apiKey) const {
  const std::string model = geminiModelName();
  const HttpResponse response = client_.generateContent(model, body, apiKey, 1200s);
  if (response.status != 200) {
    // The key was registered where it was found, so the one redaction both programs use hides it
    // with every other secret, after reading JSON's escapes as a reader would.
    throw SummarizeError::api(Text::isValidUtf8(response.body) ? response.body : "Unknown error");
  }
  platform::GeminiReply reply;
  try {
    // The tool reads the text whatever the finish reason.
    reply = platform::GeminiClient::parseReply(response.body, false);
  } catch (const GeminiClientError&) {
    throw SummarizeError::parse();
  }
  return {reply.text, model, reply.promptTokens, reply.responseTokens, reply.totalTokens};
}

std::string RecapGemini::uploadFile(const fs::path& audioFile, const std::string& mimeType,
                                    const std::string& apiKey) const {
  const std::uintmax_t size = fs::file_size(audioFile);  // throws the file system's error
  auto failure = [&](const HttpResponse& response) {
    if (!response.body.empty() && Text::isValidUtf8(response.body)) {
      return SummarizeError::api(response.body);
    }
    return SummarizeError::upload();
  };

  const HttpResponse started = client_.startUpload(audioFile.filename().string(), size, mimeType, apiKey);
  const auto uploadURL = platform::GeminiClient::uploadAddress(started);
  if (!isSuccess(started.status) || !uploadURL) throw failure(started);

  HttpResponse finished;
  try {
    finished = client_.sendUpload(*uploadURL, audioFile, size, std::nullopt);
  } catch (const GeminiClientError& error) {
    if (error.code() != GeminiClientError::offHost) throw;
    throw SummarizeError::api(
        "Gemini named an upload address outside the configured Gemini host; the audio was not sent.");
  }
  if (finished.status != 200) throw failure(finished);
  const auto uri = platform::GeminiClient::uploadedFileURI(finished.body);
  if (!uri) throw SummarizeError::upload();
  return *uri;
}

std::optional<std::string> RecapGemini::deleteFile(const std::string& fileURI,
                                                   const std::string& apiKey) const {
  if (!platform::GeminiClient::isWebAddress(fileURI)) return "the file address is not a valid URL";
  if (!client_.isOnConfiguredHost(fileURI)) return "the file address is not on the configured Gemini host";
  try {
    const HttpResponse response = client_.deleteFile(fileURI, apiKey, 60s);
    if (isSuccess(response.status)) return std::nullopt;
    return "Gemini answered with HTTP status " + std::to_string(response.status);
  } catch (const Error& error) {
    return error.description();
  } catch (const std::exception& error) {
    return platform::Log::redact(error.what());
  }
}

}  // namespace murmelvane::cli
