// label: integration
// The Gemini audio recap over a loopback server that speaks the Files API's resumable upload and
// deletion: the two upload steps with the key only in a header, retries from memory after a failed
// transfer, an upload address off the configured host refused, the recap request, its output-limit
// retry and the deletion on every way out.
#include <gtest/gtest.h>

#include <atomic>

#include "app/ai/AICancellationError.h"
#include "app/ai/AIServiceFixture.h"

namespace murmelvane::app::aitest {
namespace {

using namespace std::chrono_literals;

constexpr const char* audioTestKey = "gemini-secret-key";
constexpr const char* audioGeneratePath = "/v1beta/models/gemini-flash-latest:generateContent";

// Fails the first uploads (PUT) with a transfer error before anything is sent, and notes for each
// upload whether its body came from memory.
class FlakyUploads : public platform::HttpClient {
 public:
  std::atomic<int> failuresLeft{0};
  std::vector<bool> fromMemory;
  platform::HttpResponse send(const platform::HttpRequest& request, std::stop_token stop) override {
    if (request.method == "PUT") {
      fromMemory.push_back(!request.bodyFile.has_value());
      if (failuresLeft > 0) {
        --failuresLeft;
        throw platform::HttpError(platform::HttpError::Kind::cannotConnect,
                                  "Could not connect to the server.");
      }
    }
    return HttpClient::send(request, stop);
  }
};

class AISummaryAudioTest : public AIServiceTest {
 protected:
  AISummaryAudioTest() {
    gemini_.on("POST", "/upload/v1beta/files", [this](const RecordedRequest&) {
      FakeResponse answer = FakeResponse::json(200, "{}");
      answer.headers.emplace_back("X-Goog-Upload-URL",
                                  uploadURL_.empty() ? gemini_.baseURL() + "/upload/abc" : uploadURL_);
      return answer;
    });
    gemini_.on(
        "PUT", "/upload/abc",
        FakeResponse::json(200, R"({"file": {"uri": ")" + gemini_.baseURL() + R"(/v1beta/files/abc123"}})"));
    gemini_.on("DELETE", "/v1beta/files/abc123", FakeResponse::json(200, "{}"));
  }

  AISummaryService flakyService(int failures, std::uint64_t maxInMemory) {
    flaky_->failuresLeft = failures;
    auto environment = this->environment();
    environment.http = flaky_;
    return AISummaryService(gemini_.baseURL() + "/v1beta/models", maxInMemory, environment);
  }

  std::vector<std::string> routes() const {
    std::vector<std::string> names;
    for (const auto& request : gemini_.requests()) names.push_back(request.method + " " + request.path);
    return names;
  }

  fs::path recording(const std::string& name, std::size_t bytes = 1263616) {
    return home_.writeFile("session/" + name, std::string(bytes, 'a'));
  }

  std::string uploadURL_;
  std::shared_ptr<FlakyUploads> flaky_ = std::make_shared<FlakyUploads>();
};

TEST_F(AISummaryAudioTest, UploadsRecapsAndDeletes) {
  gemini_.on("POST", audioGeneratePath, FakeResponse::json(200, geminiReply("## Recap\n### A\n- done")));
  const fs::path audio = recording("recording.m4a");
  const ProcessingResult result = service().generateAudioRecap(audio, audioTestKey, std::nullopt);
  EXPECT_EQ(result.summary, "## Recap\n### A\n- done");
  EXPECT_TRUE(result.usage.processingTimeSeconds.has_value());
  EXPECT_EQ(routes(),
            (std::vector<std::string>{"POST /upload/v1beta/files", "PUT /upload/abc",
                                      "POST " + std::string(audioGeneratePath), "DELETE /v1beta/files/abc123"}));
  for (const auto& request : gemini_.requests()) {
    EXPECT_EQ(request.query, "") << "the key never travels in a URL: " << request.method << " "
                                 << request.path;
    if (request.method != "PUT") {
      EXPECT_EQ(request.header("x-goog-api-key"), audioTestKey) << request.method;
    }
  }
  const auto start = gemini_.requests()[0];
  EXPECT_EQ(start.header("X-Goog-Upload-Protocol"), "resumable");
  EXPECT_EQ(start.header("X-Goog-Upload-Header-Content-Type"), "audio/mp4");
  EXPECT_EQ(start.header("X-Goog-Upload-Header-Content-Length"), "1263616");
  EXPECT_EQ(Json::parse(start.body), (Json{{"file", {{"display_name", "recording.m4a"}}}}));
  const auto upload = gemini_.requests()[1];
  EXPECT_EQ(upload.header("X-Goog-Upload-Command"), "upload, finalize");
  EXPECT_EQ(upload.header("X-Goog-Upload-Offset"), "0");
  EXPECT_EQ(upload.body.size(), 1263616u);
  const Json body = Json::parse(gemini_.requests()[2].body);
  EXPECT_EQ(body["contents"][0]["parts"][0]["file_data"]["file_uri"],
            gemini_.baseURL() + "/v1beta/files/abc123");
  const std::string prompt = body["contents"][0]["parts"][1]["text"];
  EXPECT_NE(prompt.find("The meeting audio is attached as a file in this request."), std::string::npos);
  EXPECT_NE(prompt.find("the same language as the audio"), std::string::npos);
  EXPECT_EQ(prompt.find("<transcript_notes>"), std::string::npos);
  EXPECT_EQ(lines().front(), "📤 Uploading recording.m4a (1234 KB, audio/mp4)...");
  EXPECT_EQ(lines().back(), "🗑️ Deleted uploaded file");
}

TEST_F(AISummaryAudioTest, TheMimeTypeIgnoresTheExtensionsLetterCase) {
  EXPECT_EQ(AISummaryService::audioMimeType("recording.m4a"), "audio/mp4");
  EXPECT_EQ(AISummaryService::audioMimeType("recording.M4A"), "audio/mp4");
  EXPECT_EQ(AISummaryService::audioMimeType("recording.wav"), "audio/wav");
  EXPECT_EQ(AISummaryService::audioMimeType("recording"), "audio/wav");
}

TEST_F(AISummaryAudioTest, FailedTransfersAreRetriedFromMemoryWhenTheFileIsSmallEnough) {
  const fs::path audio = recording("recording.m4a", 2048);
  const auto uploaded = flakyService(2, 2048).uploadFile(audio, "audio/mp4", audioTestKey);
  EXPECT_EQ(uploaded.first, gemini_.baseURL() + "/v1beta/files/abc123");
  EXPECT_EQ(flaky_->fromMemory, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(waits(), (std::vector<std::chrono::milliseconds>{2s, 4s}));
  EXPECT_EQ(lines()[1],
            "⚠️ Upload attempt 1/3 failed: Could not connect to the server.. Retrying in 2s. In-memory "
            "fallback enabled "
            "for next attempt.");

  flaky_->fromMemory.clear();
  lines_.clear();
  try {
    flakyService(3, 2047).uploadFile(audio, "audio/mp4", audioTestKey);
    FAIL() << "three failed transfers";
  } catch (const AIServiceError& error) {
    EXPECT_EQ(error.code(), AIServiceError::uploadFailed);
    EXPECT_EQ(error.message(), "Could not connect to the server. (file: recording.m4a, size: 2 KB)");
  }
  EXPECT_EQ(flaky_->fromMemory, (std::vector<bool>{false, false, false})) << "one byte over the limit";
  EXPECT_TRUE(lines()[1].ends_with(" File too large for in-memory fallback; retrying streamed upload."))
      << lines()[1];
}

TEST_F(AISummaryAudioTest, RefusedStepsFailAtOnce) {
  const fs::path audio = recording("recording.wav", 1023);
  gemini_.on("POST", "/upload/v1beta/files", FakeResponse::json(200, "no address"));
  try {
    service().uploadFile(audio, "audio/wav", audioTestKey);
    FAIL();
  } catch (const AIServiceError& error) {
    EXPECT_EQ(error.message(), "Failed to get upload URL from initiation response (200): no address");
    EXPECT_EQ(error.description(),
              "File upload failed: Failed to get upload URL from initiation response (200): no address");
  }
  EXPECT_EQ(lines().front(), "📤 Uploading recording.wav (0 KB, audio/wav)...");
  EXPECT_EQ(gemini_.requests().size(), 1u) << "no retry";
}

TEST_F(AISummaryAudioTest, AnUploadAddressOffTheConfiguredHostGetsNothing) {
  const fs::path audio = recording("recording.m4a", 10);
  for (const std::string& address :
       {std::string("http://127.0.0.2:") + std::to_string(gemini_.port()) + "/upload/abc",
        std::string("https://uploads.example.test/upload/abc")}) {
    uploadURL_ = address;
    const std::size_t before = gemini_.requests().size();
    try {
      service().uploadFile(audio, "audio/mp4", audioTestKey);
      FAIL() << address;
    } catch (const AIServiceError& error) {
      EXPECT_EQ(error.code(), AIServiceError::uploadFailed);
      EXPECT_NE(error.message().find("outside the configured Gemini host"), std::string::npos);
    }
    EXPECT_EQ(gemini_.requests().size(), before + 1) << "only the start request, to the configured host";
  }
}

TEST_F(AISummaryAudioTest, AFailedRecapStillDeletesTheUploadedFile) {
  gemini_.on("POST", audioGeneratePath, FakeResponse::json(400, R"({"error": {"message": "bad audio"}})"));
  EXPECT_THROW(service().generateAudioRecap(recording("recording.wav"), audioTestKey, std::nullopt), AIServiceError);
  EXPECT_EQ(routes().back(), "DELETE /v1beta/files/abc123");

  gemini_.on("POST", audioGeneratePath, FakeResponse::json(200, geminiReply(" ")));
  try {
    service().generateAudioRecap(recording("recording.wav"), audioTestKey, std::nullopt);
    FAIL() << "a blank recap";
  } catch (const AIServiceError& error) {
    EXPECT_EQ(error.code(), AIServiceError::emptyResponse);
  }
  EXPECT_EQ(routes().back(), "DELETE /v1beta/files/abc123");
}

TEST_F(AISummaryAudioTest, TruncatedAudioRecapsAreRetriedWithoutUploadingAgain) {
  home_.writeFile(".local/share/Quillhaven/model-settings.json",
                  R"({"modelSettings": {"gemini-flash-latest": {"maxOutputTokens": 40000}}})");
  gemini_.on("POST", audioGeneratePath,
             inTurn({FakeResponse::json(200, geminiReply("cut", "MAX_TOKENS")),
                     FakeResponse::json(200, geminiReply("still cut", "MAX_TOKENS"))}));
  const ProcessingResult result = service().generateAudioRecap(recording("recording.m4a"), audioTestKey, std::nullopt);
  EXPECT_EQ(result.summary, "still cut");
  EXPECT_EQ(result.finishReason, "MAX_TOKENS");
  const auto posts = geminiRequests("POST");
  ASSERT_EQ(posts.size(), 3u);  // start, recap, retry
  EXPECT_EQ(Json::parse(posts[2].body)["generationConfig"]["maxOutputTokens"], 65536);
  EXPECT_EQ(geminiRequests("PUT").size(), 1u);
  const auto printed = lines();
  EXPECT_NE(std::find(printed.begin(), printed.end(),
                      "⚠️ Response still truncated after retry. Returning best available result."),
            printed.end());

  // A retry blocked by the safety filter fails the whole recap, and the file is still deleted.
  gemini_.on("POST", audioGeneratePath,
             inTurn({FakeResponse::json(200, geminiReply("cut", "MAX_TOKENS")),
                     FakeResponse::json(200, R"({"candidates": [{"finishReason": "SAFETY"}]})")}));
  try {
    service().generateAudioRecap(recording("recording.m4a"), audioTestKey, std::nullopt);
    FAIL();
  } catch (const AIServiceError& error) {
    EXPECT_EQ(error.code(), AIServiceError::safetyBlocked);
  }
  EXPECT_EQ(routes().back(), "DELETE /v1beta/files/abc123");
}

}  // namespace
}  // namespace murmelvane::app::aitest
