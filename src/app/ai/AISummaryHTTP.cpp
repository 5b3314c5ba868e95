// The web-API providers of the AI recap service: Gemini text, key check, file upload, audio recap
// and OpenAI chat completions, with their retries and deadlines.
#include <algorithm>
#include <cmath>

#include "app/ai/AICancellationError.h"
#include "app/ai/AISummaryService.h"
#include "core/recap/RecapFormatCheck.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::GeminiClient;
using platform::GeminiClientError;
using platform::HttpError;
using platform::HttpResponse;
using platform::Json;
using platform::OpenAIClient;
using platform::OpenAIClientError;
using platform::Text;

namespace {

constexpr std::int64_t outputLimitCeiling = 65536;

std::string bodyText(const std::string& body, const char* otherwise) {
  return Text::isValidUtf8(body) ? body : otherwise;
}

bool isCancellation(const std::exception& error) {
  const auto* http = dynamic_cast<const HttpError*>(&error);
  return http != nullptr && http->kind() == HttpError::Kind::cancelled;
}

// Called in a retry loop's handler of `error`: the service's own errors and a cancellation end the
// retries as they are, and any other failure after a stop (or the transfer's own cancellation)
// becomes a cancellation. Returns for a failure that the caller may retry.
void rethrowUnlessRetryable(const std::exception& error, const std::stop_token& stop) {
  if (dynamic_cast<const AIServiceError*>(&error) != nullptr ||
      dynamic_cast<const AICancellationError*>(&error) != nullptr)
    throw;
  if (isCancellation(error) || stop.stop_requested()) throw AICancellationError();
}

std::string kilobytes(std::uint64_t bytes) {
  return std::to_string(bytes / 1024);
}

// One DELETE; its outcome is only printed. An address off the configured host is not contacted.
void deleteWith(const GeminiClient& client, const std::string& fileURI, const std::string& apiKey,
                const std::function<void(const std::string&)>& print) {
  if (!client.isOnConfiguredHost(fileURI)) return;
  try {
    const HttpResponse response = client.deleteFile(fileURI, apiKey, 30s);
    if (response.status == 200) print("🗑️ Deleted uploaded file");
  } catch (const std::exception& error) {
    print("⚠️ Failed to delete uploaded file (will auto-expire): " + std::string(error.what()));
  }
}

}  // namespace

// MARK: Retries

template <typename Parse>
auto AISummaryService::requestWithRetries(const std::function<HttpResponse()>& send, Parse parse,
                                          const RetryLabels& labels, std::chrono::seconds deadline,
                                          bool retryBodyThatIsNotJSON, AIServiceError::Service service,
                                          std::stop_token stop) const -> decltype(parse("")) {
  const auto deadlineAt = environment_.clock->monotonicNow() + deadline;
  for (int attempt = 1;; ++attempt) {
    if (environment_.clock->monotonicNow() > deadlineAt) {
      throw AIServiceError::timedOut(static_cast<int>(deadline.count()));
    }
    throwIfStopped(stop);
    const auto wait = std::chrono::seconds(1 << attempt);
    const std::string waitText = std::to_string(wait.count());
    const std::string attemptText = " (attempt " + std::to_string(attempt) + "/3)...";
    try {
      const HttpResponse response = send();
      if (response.status == 200) return parse(response.body);
      const std::string body = bodyText(response.body, "Unknown error");
      if ((response.status >= 500 || response.status == 429) && attempt < 3) {
        environment_.print(std::string(labels.apiError) + std::to_string(response.status) +
                           "), retrying in " + waitText + "s" + attemptText);
      } else {
        throw AIServiceError::api(response.status, body, service);
      }
    } catch (const std::exception& error) {
      rethrowUnlessRetryable(error, stop);
      const auto* gemini = dynamic_cast<const GeminiClientError*>(&error);
      const auto* openAI = dynamic_cast<const OpenAIClientError*>(&error);
      const bool notJSON = (gemini != nullptr && gemini->code() == GeminiClientError::notJSON) ||
                           (openAI != nullptr && openAI->code() == OpenAIClientError::notJSON);
      if ((notJSON && !retryBodyThatIsNotJSON) || attempt >= 3) throw;
      environment_.print(std::string(labels.networkError) + std::string(error.what()) + ". Retrying in " +
                         waitText + "s" + attemptText);
    }
    environment_.sleep(wait, stop);
    throwIfStopped(stop);
  }
}

// MARK: Gemini answers

ProcessingResult AISummaryService::parseGeminiResponse(const std::string& body) const {
  platform::GeminiReply reply;
  try {
    reply = GeminiClient::parseReply(body, true);
  } catch (const GeminiClientError& error) {
    if (error.code() == GeminiClientError::safetyBlocked) throw AIServiceError::safety();
    if (error.code() == GeminiClientError::wrongShape) throw AIServiceError::parsing();
    throw;
  }
  const ModelCatalog catalog = loadModelCatalog();
  ProcessingResult result;
  result.summary = reply.text;
  result.finishReason = reply.finishReason;
  result.usage.promptTokens = reply.promptTokens;
  result.usage.responseTokens = reply.responseTokens;
  result.usage.totalTokens = reply.totalTokens;
  result.usage.model = ModelCatalogStore::modelInfo(catalog.activeModelId, catalog.models);
  return result;
}

// MARK: Gemini key check

bool AISummaryService::validateGeminiAPIKey(const std::string& key, std::stop_token stop) const {
  const std::string trimmed = Text::trim(key);
  if (trimmed.empty()) throw AIServiceError::invalidAddress();
  const HttpResponse response = gemini_.listModels(trimmed, 30s, stop);
  if (response.status == 200) {
    verifyGeminiGeneration(trimmed, stop);
    return true;
  }
  if (response.status == 400 || response.status == 401 || response.status == 403) {
    throw AIServiceError::api(response.status, bodyText(response.body, "Invalid API key"));
  }
  throw AIServiceError::api(response.status, "Unexpected error");
}

void AISummaryService::verifyGeminiGeneration(const std::string& apiKey, std::stop_token stop) const {
  const ModelCatalog catalog = loadModelCatalog();
  const Json body =
      GeminiClient::textRequestBody("Reply with exactly: ok", GeminiClient::generationConfig(0, 8));
  const HttpResponse response = gemini_.generateContent(catalog.activeModelId, body, apiKey, 30s, stop);
  if (response.status != 200)
    throw AIServiceError::api(response.status, bodyText(response.body, "Unknown error"));
}

// MARK: Gemini text recap

ProcessingResult AISummaryService::requestGeminiText(const std::string& prompt, const std::string& apiKey,
                                                     std::int64_t maxOutputTokens,
                                                     std::stop_token stop) const {
  const ModelCatalog catalog = loadModelCatalog();
  const AIModelInfo model = ModelCatalogStore::modelInfo(catalog.activeModelId, catalog.models);
  const Json body = GeminiClient::textRequestBody(
      prompt, GeminiClient::generationConfig(model.temperature, maxOutputTokens));
  return requestWithRetries(
      [&] { return gemini_.generateContent(catalog.activeModelId, body, apiKey, 600s, stop); },
      [&](const std::string& answer) { return parseGeminiResponse(answer); },
      {"⚠️ Gemini text API error (", "⚠️ Gemini text network error: "}, 600s, true,
      AIServiceError::Service::gemini, stop);
}

ProcessingResult AISummaryService::generateGeminiRecap(const std::string& transcript,
                                                       const std::string& apiKey,
                                                       const std::optional<SessionContext>& sessionContext,
                                                       std::stop_token stop) const {
  const auto start = environment_.clock->monotonicNow();
  const BuiltRecapPrompt built = promptBuilder().buildRecapPrompt(transcript, sessionContext);
  const ModelCatalog catalog = loadModelCatalog();
  const std::int64_t limit =
      ModelCatalogStore::modelInfo(catalog.activeModelId, catalog.models).maxOutputTokens;

  ProcessingResult result = requestGeminiText(built.prompt, apiKey, limit, stop);
  if (result.finishReason == "MAX_TOKENS") {
    const std::int64_t retryLimit = std::min(2 * limit, outputLimitCeiling);
    if (retryLimit > limit) {
      environment_.print("⚠️ Gemini text recap truncated (MAX_TOKENS). Retrying with maxOutputTokens: " +
                         std::to_string(retryLimit) + "...");
      try {
        result = requestGeminiText(built.prompt, apiKey, retryLimit, stop);
      } catch (const std::exception& error) {
        environment_.print("⚠️ Gemini text MAX_TOKENS retry failed (" + std::string(error.what()) +
                           "); keeping initial response.");
      }
    }
  }
  // A blank answer is no recap: saving it would leave the session looking recapped.
  if (Text::trim(result.summary).empty()) throw AIServiceError::empty("Gemini");
  const std::optional<std::string> truncation =
      result.finishReason == "MAX_TOKENS"
          ? std::optional<std::string>(
                "Gemini recap reached its max output token limit and may be truncated.")
          : std::nullopt;
  const auto format =
      RecapFormatCheck::formatWarningIfNeeded(result.summary, built.prompt, std::string("Gemini"));
  if (format) environment_.print("⚠️ " + *format);
  ProcessingResult kept = result.withProcessingTime(secondsSince(start));
  kept.warning =
      RecapFormatCheck::combinedWarningMessages({result.warning, built.migrationNotice, truncation, format});
  return kept;
}

// MARK: Gemini file upload

std::pair<std::string, std::string> AISummaryService::uploadAttempt(
    const fs::path& fileURL, const std::string& displayName, std::uint64_t fileSize,
    const std::string& mimeType, const std::string& apiKey, bool inMemory, std::stop_token stop) const {
  const HttpResponse started = gemini_.startUpload(displayName, fileSize, mimeType, apiKey, stop);
  const auto address = GeminiClient::uploadAddress(started);
  if (started.status < 200 || started.status > 299 || !address) {
    throw AIServiceError::upload("Failed to get upload URL from initiation response (" +
                                 std::to_string(started.status) +
                                 "): " + bodyText(started.body, "No response body"));
  }
  std::optional<std::string> bytes;
  if (inMemory) {
    environment_.print("📤 Using in-memory upload fallback for " + displayName + "...");
    bytes = platform::AtomicFile::read(fileURL);
  }
  HttpResponse finished;
  try {
    finished = gemini_.sendUpload(*address, fileURL, fileSize, bytes, stop);
  } catch (const GeminiClientError& error) {
    if (error.code() != GeminiClientError::offHost) throw;
    // The audio and the key go only to the configured host, whatever the answer names.
    throw AIServiceError::upload(
        "Gemini named an upload address outside the configured Gemini host; the audio was not sent.");
  }
  if (finished.status != 200) {
    throw AIServiceError::upload("Upload failed (" + std::to_string(finished.status) +
                                 "): " + bodyText(finished.body, "Unknown upload error"));
  }
  const auto uri = GeminiClient::uploadedFileURI(finished.body);
  if (!uri) throw AIServiceError::upload("Failed to parse file URI from upload response");
  environment_.print("📤 Uploaded " + displayName + " (" + kilobytes(fileSize) + " KB) → " + *uri);
  return {*uri, mimeType};
}

std::pair<std::string, std::string> AISummaryService::uploadFile(const fs::path& fileURL,
                                                                 const std::string& mimeType,
                                                                 const std::string& apiKey,
                                                                 std::stop_token stop) const {
  const std::string displayName = fileURL.filename().string();
  const std::uint64_t size = fs::file_size(fileURL);  // the file system's error, unchanged
  const std::string sizeKB = kilobytes(size);
  environment_.print("📤 Uploading " + displayName + " (" + sizeKB + " KB, " + mimeType + ")...");
  const bool memoryFallback = size <= maxInMemoryUploadFallbackBytes_;
  for (int attempt = 1;; ++attempt) {
    throwIfStopped(stop);
    try {
      return uploadAttempt(fileURL, displayName, size, mimeType, apiKey, attempt > 1 && memoryFallback, stop);
    } catch (const std::exception& error) {
      rethrowUnlessRetryable(error, stop);
      if (attempt >= 3) {
        throw AIServiceError::upload(std::string(error.what()) + " (file: " + displayName +
                                     ", size: " + sizeKB + " KB)");
      }
      const auto wait = std::chrono::seconds(1 << attempt);
      environment_.print(
          "⚠️ Upload attempt " + std::to_string(attempt) + "/3 failed: " + std::string(error.what()) +
          ". Retrying in " + std::to_string(wait.count()) + "s." +
          (memoryFallback ? " In-memory fallback enabled for next attempt."
                          : " File too large for in-memory fallback; retrying streamed upload."));
      environment_.sleep(wait, stop);
    }
  }
}

void AISummaryService::deleteUploadedFile(const std::string& fileURI, const std::string& apiKey) const {
  deleteWith(gemini_, fileURI, apiKey, environment_.print);
}

// MARK: Gemini audio recap

ProcessingResult AISummaryService::requestAudioRecap(const std::string& fileURI, const std::string& mimeType,
                                                     const std::optional<SessionContext>& sessionContext,
                                                     const std::string& apiKey, std::int64_t maxOutputTokens,
                                                     std::stop_token stop) const {
  const BuiltRecapPrompt built = promptBuilder().buildRecapPrompt(std::nullopt, sessionContext);
  const ModelCatalog catalog = loadModelCatalog();
  const AIModelInfo model = ModelCatalogStore::modelInfo(catalog.activeModelId, catalog.models);
  const Json body = GeminiClient::fileRequestBody(
      mimeType, fileURI, built.prompt, GeminiClient::generationConfig(model.temperature, maxOutputTokens));
  ProcessingResult result = requestWithRetries(
      [&] { return gemini_.generateContent(catalog.activeModelId, body, apiKey, 1200s, stop); },
      [&](const std::string& answer) { return parseGeminiResponse(answer); },
      {"⚠️ Gemini API error (", "⚠️ Network error: "}, 1200s, true, AIServiceError::Service::gemini,
      stop);
  result.warning = RecapFormatCheck::combinedWarningMessages({result.warning, built.migrationNotice});
  return result;
}

ProcessingResult AISummaryService::generateAudioRecap(const fs::path& audioURL, const std::string& apiKey,
                                                      const std::optional<SessionContext>& sessionContext,
                                                      std::stop_token stop) const {
  const auto start = environment_.clock->monotonicNow();
  const std::string mimeType = audioMimeType(audioURL);
  const auto [fileURI, uploadedType] = uploadFile(audioURL, mimeType, apiKey, stop);

  // From here on the uploaded file is removed on every way out, without waiting for it.
  const auto startDeletion = [this, uri = fileURI, apiKey] {
    std::function<void()> deletion = [client = gemini_, uri, apiKey, print = environment_.print] {
      deleteWith(client, uri, apiKey, print);
    };
    if (environment_.runDetached) {
      environment_.runDetached(std::move(deletion));
    } else if (environment_.tasks) {
      environment_.tasks.run([deletion = std::move(deletion)](std::stop_token) { deletion(); });
    } else {
      deletion();
    }
  };

  ProcessingResult result;
  try {
    const ModelCatalog catalog = loadModelCatalog();
    const std::int64_t limit =
        ModelCatalogStore::modelInfo(catalog.activeModelId, catalog.models).maxOutputTokens;
    result = requestAudioRecap(fileURI, uploadedType, sessionContext, apiKey, limit, stop);
    environment_.print("🔍 Gemini finishReason: " + result.finishReason +
                       " (maxOutputTokens: " + std::to_string(limit) + ")");
    if (result.finishReason == "MAX_TOKENS") {
      const std::int64_t retryLimit = std::min(2 * limit, outputLimitCeiling);
      if (retryLimit > limit) {
        environment_.print("⚠️ Response truncated (MAX_TOKENS). Retrying with maxOutputTokens: " +
                           std::to_string(retryLimit) + "...");
        try {
          ProcessingResult retry =
              requestAudioRecap(fileURI, uploadedType, sessionContext, apiKey, retryLimit, stop);
          environment_.print("🔍 Gemini finishReason: " + retry.finishReason +
                             " (retry, maxOutputTokens: " + std::to_string(retryLimit) + ")");
          if (retry.finishReason == "MAX_TOKENS") {
            environment_.print(
                "⚠️ Response still truncated after retry. Returning best available result.");
          }
          retry.warning = RecapFormatCheck::combinedWarningMessages({retry.warning, result.warning});
          result = std::move(retry);
        } catch (const AIServiceError& error) {
          if (error.code() == AIServiceError::safetyBlocked) throw;
          environment_.print("⚠️ MAX_TOKENS retry failed (" + error.description() +
                             "); keeping initial partial response.");
        } catch (const AICancellationError&) {
          throw;
        } catch (const std::exception& error) {
          environment_.print("⚠️ MAX_TOKENS retry failed (" + std::string(error.what()) +
                             "); keeping initial partial response.");
        }
      } else {
        environment_.print("⚠️ Response truncated at max supported maxOutputTokens (" +
                           std::to_string(limit) + "); returning best available result.");
      }
    }
    if (Text::trim(result.summary).empty()) throw AIServiceError::empty("Gemini");
  } catch (...) {
    startDeletion();
    throw;
  }
  startDeletion();
  return result.withProcessingTime(secondsSince(start));
}

// MARK: OpenAI

ProcessingResult AISummaryService::generateOpenAIRecap(const std::string& transcript,
                                                       const std::string& apiKey, const std::string& model,
                                                       const std::optional<SessionContext>& sessionContext,
                                                       std::stop_token stop) const {
  const auto start = environment_.clock->monotonicNow();
  const BuiltRecapPrompt built = promptBuilder().buildRecapPrompt(transcript, sessionContext);
  const ModelCatalog catalog = loadModelCatalog();
  const AIModelInfo entry = ModelCatalogStore::modelInfo(model, catalog.models);
  const bool reasoning = OpenAIClient::isReasoningModel(model);
  const std::int64_t limit = entry.maxOutputTokens > 0 ? entry.maxOutputTokens : (reasoning ? 65536 : 16384);
  const Json body = OpenAIClient::chatBody(model, built.prompt, limit, entry.temperature);

  const platform::OpenAIReply reply =
      requestWithRetries([&] { return openAI_.chatCompletions(body, apiKey, 600s, stop); },
                         [&](const std::string& answer) {
                           try {
                             return OpenAIClient::parseReply(answer);
                           } catch (const OpenAIClientError& error) {
                             if (error.code() == OpenAIClientError::wrongShape)
                               throw AIServiceError::parsing();
                             throw;
                           }
                         },
                         {"⚠️ OpenAI API error (", "⚠️ OpenAI network error: "}, 600s, false,
                         AIServiceError::Service::openAI, stop);

  if (Text::trim(reply.content).empty()) throw AIServiceError::empty("OpenAI");
  const std::optional<std::string> truncation = reply.finishReason == "length"
                                                    ? std::optional<std::string>(
                                                          "OpenAI recap reached its max output token limit "
                                                          "(finish_reason=length) and may be truncated.")
                                                    : std::nullopt;
  const auto format =
      RecapFormatCheck::formatWarningIfNeeded(reply.content, built.prompt, std::string("OpenAI"));
  if (format) environment_.print("⚠️ " + *format);

  ProcessingResult result;
  result.summary = reply.content;
  result.finishReason = reply.finishReason;
  result.usage.promptTokens = reply.promptTokens;
  result.usage.responseTokens = reply.completionTokens;
  result.usage.totalTokens = reply.totalTokens;
  result.usage.model = entry;
  result.warning = RecapFormatCheck::combinedWarningMessages({built.migrationNotice, truncation, format});
  return result.withProcessingTime(secondsSince(start));
}

}  // namespace murmelvane::app
