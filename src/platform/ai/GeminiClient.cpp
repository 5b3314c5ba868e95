// The Gemini API client over platform HttpClient.
#include "platform/ai/GeminiClient.h"

#include <charconv>
#include <system_error>

#include "platform/Text.h"
#include "platform/ai/JsonFields.h"

namespace murmelvane::platform {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Origin {
  std::string scheme;
  std::string host;
  int port = 0;
  bool operator==(const Origin&) const = default;
};

// Scheme, host and port of an http(s) URL; nullopt for anything that is not one.
std::optional<Origin> originOf(std::string_view url) {
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  Origin origin;
  origin.scheme = Text::lowercased(url.substr(0, separator));
  if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(separator + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find_first_of("@ \t\r\n\\") != std::string_view::npos)
    return std::nullopt;

  std::string_view host = authority;
  std::string_view port;
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  origin.host = Text::lowercased(host);
  if (port.empty()) {
    origin.port = origin.scheme == "https" ? 443 : 80;
  } else {
    const auto parsed = std::from_chars(port.data(), port.data() + port.size(), origin.port);
    if (parsed.ec != std::errc() || parsed.ptr != port.data() + port.size() || origin.port < 1 ||
        origin.port > 65535) {
      return std::nullopt;
    }
  }
  return origin;
}

GeminiClientError wrongShape() {
  return GeminiClientError(GeminiClientError::wrongShape,
                           "The Gemini answer does not have the expected fields.");
}

GeminiClientError offHost() {
  return GeminiClientError(
      GeminiClientError::offHost,
      "Gemini named an address outside the configured Gemini host; nothing was sent to it.");
}

}  // namespace

GeminiClientError::GeminiClientError(Code code, std::string description)
    : Error(domainName, code, std::move(description)) {}

// MARK: Configuration

std::string GeminiClient::configuredBaseURL() {
  return HttpClient::baseURL(baseURLEnvironmentKey, defaultBaseURL);
}

GeminiClient::GeminiClient(std::string baseURL, std::shared_ptr<HttpClient> http)
    : baseURL_(std::move(baseURL)), http_(std::move(http)) {
  while (baseURL_.ends_with("/")) baseURL_.pop_back();
}

std::string GeminiClient::modelsURL() const {
  return baseURL_ + "/v1beta/models";
}

std::string GeminiClient::generateContentURL(std::string_view model) const {
  return modelsURL() + "/" + HttpClient::percentEncode(model) + ":generateContent";
}

bool GeminiClient::isWebAddress(std::string_view url) {
  return originOf(url).has_value();
}

bool GeminiClient::isOnConfiguredHost(std::string_view url) const {
  const auto target = originOf(url);
  const auto configured = originOf(baseURL_);
  if (!target || !configured || !(*target == *configured)) return false;
  return target->scheme == "https" || HttpClient::isLoopbackURL(baseURL_);
}

// MARK: Bodies

std::string GeminiClient::audioMimeType(const fs::path& file) {
  return Text::lowercased(file.extension().string()) == ".m4a" ? "audio/mp4" : "audio/wav";
}

Json GeminiClient::generationConfig(double temperature, std::int64_t maxOutputTokens) {
  return Json{{"temperature", temperature}, {"maxOutputTokens", maxOutputTokens}};
}

Json GeminiClient::textRequestBody(const std::string& prompt, const Json& generationConfig) {
  return Json{{"contents", Json::array({Json{{"parts", Json::array({Json{{"text", prompt}}})}}})},
              {"generationConfig", generationConfig}};
}

Json GeminiClient::fileRequestBody(const std::string& mimeType, const std::string& fileURI,
                                   const std::string& prompt, const Json& generationConfig) {
  Json parts = Json::array();
  parts.push_back(Json{{"file_data", Json{{"mime_type", mimeType}, {"file_uri", fileURI}}}});
  parts.push_back(Json{{"text", prompt}});
  return Json{{"contents", Json::array({Json{{"parts", parts}}})}, {"generationConfig", generationConfig}};
}

// MARK: Requests

HttpResponse GeminiClient::send(HttpRequest request, const std::string& apiKey, std::stop_token stop) const {
  // The key goes in a header only, so it never appears in a URL, a proxy log or an error text.
  request.headers.emplace_back("x-goog-api-key", apiKey);
  return http_->send(request, stop);
}

HttpResponse GeminiClient::generateContent(std::string_view model, const Json& body,
                                           const std::string& apiKey, std::chrono::milliseconds timeout,
                                           std::stop_token stop) const {
  HttpRequest request;
  request.method = "POST";
  request.url = generateContentURL(model);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = JsonFile::compact(body);
  request.idleTimeout = timeout;
  return send(std::move(request), apiKey, stop);
}

HttpResponse GeminiClient::listModels(const std::string& apiKey, std::chrono::milliseconds timeout,
                                      std::stop_token stop) const {
  HttpRequest request;
  request.method = "GET";
  request.url = modelsURL();
  request.idleTimeout = timeout;
  request.deadline = timeout;
  return send(std::move(request), apiKey, stop);
}

GeminiReply GeminiClient::parseReply(std::string_view body, bool refuseSafety) {
  const Json reply = JsonFile::parse(body);
  if (reply.is_discarded()) {
    throw GeminiClientError(GeminiClientError::notJSON, "The Gemini answer is not JSON.");
  }
  if (!reply.is_object()) throw wrongShape();
  const Json* candidates = JsonFields::member(reply, "candidates");
  if (candidates == nullptr || !candidates->is_array() || candidates->empty() ||
      !candidates->front().is_object()) {
    throw wrongShape();
  }
  const Json& candidate = candidates->front();
  GeminiReply result;
  if (const Json* reason = JsonFields::member(candidate, "finishReason");
      reason != nullptr && reason->is_string()) {
    result.finishReason = reason->get<std::string>();
  }
  if (refuseSafety && result.finishReason == "SAFETY") {
    throw GeminiClientError(GeminiClientError::safetyBlocked, "Response blocked by Gemini safety filters");
  }
  const Json* content = JsonFields::member(candidate, "content");
  const Json* parts = content == nullptr ? nullptr : JsonFields::member(*content, "parts");
  if (parts == nullptr || !parts->is_array() || parts->empty()) throw wrongShape();
  const Json* text = JsonFields::member(parts->front(), "text");
  if (text == nullptr || !text->is_string()) throw wrongShape();
  result.text = text->get<std::string>();

  const Json* usage = JsonFields::member(reply, "usageMetadata");
  if (usage != nullptr && !usage->is_object()) usage = nullptr;
  result.promptTokens = JsonFields::count(usage, "promptTokenCount");
  result.responseTokens = JsonFields::count(usage, "candidatesTokenCount");
  result.totalTokens = JsonFields::count(usage, "totalTokenCount");
  return result;
}

// MARK: Files

HttpResponse GeminiClient::startUpload(const std::string& displayName, std::uint64_t size,
                                       const std::string& mimeType, const std::string& apiKey,
                                       std::stop_token stop) const {
  HttpRequest start;
  start.method = "POST";
  start.url = baseURL_ + "/upload/v1beta/files";
  start.headers = {{"X-Goog-Upload-Protocol", "resumable"},
                   {"X-Goog-Upload-Command", "start"},
                   {"X-Goog-Upload-Header-Content-Type", mimeType},
                   {"X-Goog-Upload-Header-Content-Length", std::to_string(size)},
                   {"Content-Type", "application/json"}};
  start.body = JsonFile::compact(Json{{"file", Json{{"display_name", displayName}}}});
  start.idleTimeout = 60s;
  return send(std::move(start), apiKey, stop);
}

std::optional<std::string> GeminiClient::uploadAddress(const HttpResponse& started) {
  auto address = started.header("X-Goog-Upload-URL");
  if (!address || !isWebAddress(*address)) return std::nullopt;
  return address;
}

HttpResponse GeminiClient::sendUpload(const std::string& uploadURL, const fs::path& file, std::uint64_t size,
                                      const std::optional<std::string>& inMemory,
                                      std::stop_token stop) const {
  // The audio goes only where the key may go: an address the service names elsewhere is refused.
  if (!isOnConfiguredHost(uploadURL)) throw offHost();
  HttpRequest upload;
  upload.method = "PUT";
  upload.url = uploadURL;
  upload.headers = {{"Content-Length", std::to_string(size)},
                    {"X-Goog-Upload-Command", "upload, finalize"},
                    {"X-Goog-Upload-Offset", "0"}};
  if (inMemory) {
    upload.body = *inMemory;
  } else {
    upload.bodyFile = HttpRequest::FileRange{file, 0, size};
  }
  upload.idleTimeout = 600s;
  // The upload address carries its own authorization; the key is not sent again.
  return http_->send(upload, stop);
}

std::optional<std::string> GeminiClient::uploadedFileURI(std::string_view body) {
  const Json reply = JsonFile::parse(body);
  const Json* file = reply.is_discarded() ? nullptr : JsonFields::member(reply, "file");
  const Json* uri = file == nullptr ? nullptr : JsonFields::member(*file, "uri");
  if (uri == nullptr || !uri->is_string()) return std::nullopt;
  return uri->get<std::string>();
}

HttpResponse GeminiClient::deleteFile(const std::string& fileURI, const std::string& apiKey,
                                      std::chrono::milliseconds timeout, std::stop_token stop) const {
  if (!isOnConfiguredHost(fileURI)) throw offHost();
  HttpRequest request;
  request.method = "DELETE";
  request.url = fileURI;
  request.idleTimeout = timeout;
  return send(std::move(request), apiKey, stop);
}

}  // namespace murmelvane::platform
