// The tool's Gemini client over platform HttpClient.
#include "cli/recap/GeminiClient.h"

#include <charconv>
#include <chrono>
#include <system_error>

#include "cli/Config.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Json;
using platform::Text;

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

bool isSuccess(int status) {
  return status >= 200 && status <= 299;
}

}  // namespace

// MARK: SummarizeError

SummarizeError::SummarizeError(Code code, std::string description, std::string message)
    : Error(domainName, code, std::move(description)), message_(std::move(message)) {}

SummarizeError SummarizeError::api(std::string message) {
  return SummarizeError(apiError, "AI provider error: " + Text::graphemePrefix(message, 200), message);
}

SummarizeError SummarizeError::parse() {
  return SummarizeError(parseError, "Failed to parse Gemini response", "");
}

SummarizeError SummarizeError::upload() {
  return SummarizeError(uploadFailed, "Failed to upload audio file", "");
}

// MARK: Configuration

std::string GeminiClient::configuredBaseURL() {
  return HttpClient::baseURL(baseURLEnvironmentKey, defaultBaseURL);
}

GeminiClient::GeminiClient(std::string baseURL, std::shared_ptr<HttpClient> http)
    : baseURL_(std::move(baseURL)), http_(std::move(http)) {
  while (baseURL_.ends_with("/")) baseURL_.pop_back();
}

std::string GeminiClient::currentModelName(std::string_view stored) {
  if (stored == "gemini-3-flash-preview" || stored == "gemini-2.5-flash") return "gemini-flash-latest";
  if (stored == "gemini-3.1-flash-lite-preview") return "gemini-flash-lite-latest";
  if (stored == "gemini-3.1-pro-preview") return "gemini-pro-latest";
  return std::string(stored);
}

std::string GeminiClient::geminiModelName() {
  const fs::path path = Config::applicationSupportDirectory() / "model-settings.json";
  Config::migrateDataDirectoryFileIfNeeded("model-settings.json", path);
  const auto read = platform::JsonFile::readObject(path);
  if (!read.isObject()) return defaultModel;
  const auto active = read.object.find("active");
  if (active == read.object.end() || !active->is_string()) return defaultModel;
  const std::string trimmed = Text::trim(active->get<std::string>());
  if (trimmed.empty()) return defaultModel;
  return currentModelName(trimmed);
}

bool GeminiClient::isOnConfiguredHost(std::string_view url) const {
  const auto target = originOf(url);
  const auto configured = originOf(baseURL_);
  if (!target || !configured || !(*target == *configured)) return false;
  return target->scheme == "https" || HttpClient::isLoopbackURL(baseURL_);
}

// MARK: Requests

Json GeminiClient::textRequestBody(const std::string& prompt) {
  return Json{{"contents", Json::array({Json{{"parts", Json::array({Json{{"text", prompt}}})}}})},
              {"generationConfig", Json{{"temperature", 0.2}, {"maxOutputTokens", 65536}}}};
}

Json GeminiClient::audioRequestBody(const std::string& mimeType, const std::string& fileURI,
                                    const std::string& prompt) {
  Json parts = Json::array();
  parts.push_back(Json{{"file_data", Json{{"mime_type", mimeType}, {"file_uri", fileURI}}}});
  parts.push_back(Json{{"text", prompt}});
  return Json{{"contents", Json::array({Json{{"parts", parts}}})},
              {"generationConfig", Json{{"temperature", 0.2}, {"maxOutputTokens", 65536}}}};
}

std::string GeminiClient::redacted(std::string text, const std::string& apiKey) const {
  if (!apiKey.empty()) text = Text::replaceAll(text, apiKey, "[redacted]");
  return text;
}

HttpResponse GeminiClient::send(HttpRequest request, const std::string& apiKey) const {
  request.headers.emplace_back("x-goog-api-key", apiKey);
  return http_->send(request);
}

GeminiResult GeminiClient::callGemini(const std::string& prompt, const std::string& apiKey) const {
  return callGeminiRaw(textRequestBody(prompt), apiKey);
}

GeminiResult GeminiClient::callGeminiRaw(const Json& body, const std::string& apiKey) const {
  const std::string model = geminiModelName();
  HttpRequest request;
  request.method = "POST";
  request.url = baseURL_ + "/v1beta/models/" + HttpClient::percentEncode(model) + ":generateContent";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = platform::JsonFile::compact(body);
  request.idleTimeout = 1200s;
  const HttpResponse response = send(std::move(request), apiKey);
  if (response.status != 200) {
    throw SummarizeError::api(Text::isValidUtf8(response.body) ? redacted(response.body, apiKey)
                                                               : "Unknown error");
  }

  const Json reply = platform::JsonFile::parse(response.body);
  if (reply.is_discarded() || !reply.is_object()) throw SummarizeError::parse();
  const auto candidates = reply.find("candidates");
  if (candidates == reply.end() || !candidates->is_array() || candidates->empty())
    throw SummarizeError::parse();
  const Json& candidate = candidates->front();
  if (!candidate.is_object()) throw SummarizeError::parse();
  const auto content = candidate.find("content");
  if (content == candidate.end() || !content->is_object()) throw SummarizeError::parse();
  const auto parts = content->find("parts");
  if (parts == content->end() || !parts->is_array() || parts->empty() || !parts->front().is_object()) {
    throw SummarizeError::parse();
  }
  const auto text = parts->front().find("text");
  if (text == parts->front().end() || !text->is_string()) throw SummarizeError::parse();

  GeminiResult result;
  result.text = text->get<std::string>();
  result.model = model;
  if (const auto usage = reply.find("usageMetadata"); usage != reply.end() && usage->is_object()) {
    auto count = [&](const char* key) -> std::int64_t {
      const auto value = usage->find(key);
      if (value == usage->end() || !value->is_number_integer()) return 0;
      return value->is_number_unsigned() ? static_cast<std::int64_t>(value->get<std::uint64_t>())
                                         : value->get<std::int64_t>();
    };
    result.promptTokens = count("promptTokenCount");
    result.responseTokens = count("candidatesTokenCount");
    result.totalTokens = count("totalTokenCount");
  }
  return result;
}

std::string GeminiClient::uploadFile(const fs::path& audioFile, const std::string& mimeType,
                                     const std::string& apiKey) const {
  const std::uintmax_t size = fs::file_size(audioFile);  // throws the file system's error
  auto failure = [&](const HttpResponse& response) {
    if (!response.body.empty() && Text::isValidUtf8(response.body)) {
      return SummarizeError::api(redacted(response.body, apiKey));
    }
    return SummarizeError::upload();
  };

  HttpRequest start;
  start.method = "POST";
  start.url = baseURL_ + "/upload/v1beta/files";
  start.headers = {{"X-Goog-Upload-Protocol", "resumable"},
                   {"X-Goog-Upload-Command", "start"},
                   {"X-Goog-Upload-Header-Content-Type", mimeType},
                   {"X-Goog-Upload-Header-Content-Length", std::to_string(size)},
                   {"Content-Type", "application/json"}};
  start.body =
      platform::JsonFile::compact(Json{{"file", Json{{"display_name", audioFile.filename().string()}}}});
  start.idleTimeout = 60s;
  const HttpResponse started = send(std::move(start), apiKey);
  const auto uploadURL = started.header("X-Goog-Upload-URL");
  if (!isSuccess(started.status) || !uploadURL || !originOf(*uploadURL)) throw failure(started);
  if (!isOnConfiguredHost(*uploadURL)) {
    throw SummarizeError::api(
        "Gemini named an upload address outside the configured Gemini host; the audio was not sent.");
  }

  HttpRequest upload;
  upload.method = "PUT";
  upload.url = *uploadURL;
  upload.headers = {{"Content-Length", std::to_string(size)},
                    {"X-Goog-Upload-Command", "upload, finalize"},
                    {"X-Goog-Upload-Offset", "0"}};
  upload.bodyFile = HttpRequest::FileRange{audioFile, 0, size};
  upload.idleTimeout = 600s;
  const HttpResponse finished = http_->send(upload);
  if (finished.status != 200) throw failure(finished);
  const Json reply = platform::JsonFile::parse(finished.body);
  if (reply.is_discarded() || !reply.is_object()) throw SummarizeError::upload();
  const auto file = reply.find("file");
  if (file == reply.end() || !file->is_object()) throw SummarizeError::upload();
  const auto uri = file->find("uri");
  if (uri == file->end() || !uri->is_string()) throw SummarizeError::upload();
  return uri->get<std::string>();
}

std::optional<std::string> GeminiClient::deleteFile(const std::string& fileURI,
                                                    const std::string& apiKey) const {
  if (!originOf(fileURI)) return "the file address is not a valid URL";
  if (!isOnConfiguredHost(fileURI)) return "the file address is not on the configured Gemini host";
  try {
    HttpRequest request;
    request.method = "DELETE";
    request.url = fileURI;
    request.idleTimeout = 60s;
    const HttpResponse response = send(std::move(request), apiKey);
    if (isSuccess(response.status)) return std::nullopt;
    return "Gemini answered with HTTP status " + std::to_string(response.status);
  } catch (const Error& error) {
    return redacted(error.description(), apiKey);
  } catch (const std::exception& error) {
    return redacted(error.what(), apiKey);
  }
}

}  // namespace murmelvane::cli
