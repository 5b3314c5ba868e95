// label: integration
// shares: gemini-key
// The real recap command against a loopback Gemini fake speaking the Files API and generateContent
// wire formats: the audio recap's upload, generation and deletion on every path, the refused
// upload address, the key kept out of URLs, the transcript recap, the fallback from Codex, and a
// damaged metadata.json left untouched.
#include <gtest/gtest.h>

#include "cli/recap/RecapPromptTemplates.h"
#include "cli/recap/RecapToolSupport.h"
#include "support/FakeHttpServer.h"
#include "support/SecretSpellings.h"

namespace murmelvane::cli::recaptest {
namespace {

using testing::FakeResponse;
using testing::RecordedRequest;
using Strings = std::vector<std::string>;

const std::string kKey = "test-key-0123456789";

std::string generateReply(const std::string& text) {
  return platform::JsonFile::compact(Json{
      {"candidates",
       Json::array({{{"content",
                      {{"parts", Json::array({{{"text", text}}, {{"text", "ignored"}}})}, {"role", "model"}}},
                     {"finishReason", "STOP"}}})},
      {"usageMetadata",
       {{"promptTokenCount", 1200}, {"candidatesTokenCount", 300}, {"totalTokenCount", 1500}}}});
}

class RecapGeminiTest : public RecapToolTest {
 protected:
  RecapGeminiTest() {
    server_.on("POST", "/upload/v1beta/files", [this](const RecordedRequest&) {
      FakeResponse response = FakeResponse::json(200, "{}");
      response.headers.emplace_back("X-Goog-Upload-URL", uploadURL_);
      response.headers.emplace_back("X-Goog-Upload-Status", "active");
      return response;
    });
    server_.on("PUT", "/upload/v1beta/files",
               FakeResponse::json(200, platform::JsonFile::compact(
                                           Json{{"file",
                                                 {{"name", "files/abc123"},
                                                  {"uri", server_.baseURL() + "/v1beta/files/abc123"},
                                                  {"state", "ACTIVE"}}}})));
    server_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent",
               FakeResponse::json(
                   200, generateReply("\n## Recap\n### Budget\n- Total 12.000 euros, due in March.\n")));
    server_.on("DELETE", "/v1beta/files/abc123", FakeResponse::json(200, "{}"));
  }

  ToolRun recap(Strings arguments, std::map<std::string, std::string> extra = {}) {
    arguments.insert(arguments.begin(), "recap");
    extra.emplace("MURMELVANE_GEMINI_BASE_URL", server_.baseURL());
    extra.emplace("GEMINI_API_KEY", kKey);
    return run(arguments, extra);
  }
  Strings routes() const {
    Strings result;
    for (const auto& request : server_.requests()) result.push_back(request.method + " " + request.path);
    return result;
  }
  void expectKeyOnlyInItsHeader() const {
    for (const auto& request : server_.requests()) {
      EXPECT_EQ(request.target.find(kKey), std::string::npos) << request.target;
      EXPECT_EQ(request.body.find(kKey), std::string::npos);
    }
  }

  testing::FakeHttpServer server_;
  std::string uploadURL_ =
      server_.baseURL() + "/upload/v1beta/files?upload_id=up-1&upload_protocol=resumable";
};

TEST_F(RecapGeminiTest, AudioRecapUploadsGeneratesAndDeletes) {
  const std::string audio = "m4a-bytes-" + std::string(3000, 'x');
  const fs::path folder =
      session("2026/03/18/10-14-43", {{"recording.m4a", audio},
                                      {"recording.wav", "RIFF"},
                                      {"metadata.json", fixture("metadata-with-context.json")}});
  // Two earlier audio recaps with the model in use give an estimate; one with another model does not count.
  for (const auto& [path, model] :
       std::vector<std::pair<std::string, std::string>>{{"2026/03/01/09-00-00", "gemini-flash-latest"},
                                                        {"2026/03/02/09-00-00", "gemini-flash-latest"},
                                                        {"2026/03/03/09-00-00", "gemini-pro-latest"}}) {
    session(path,
            {{"metadata.json",
              platform::JsonFile::compact(
                  Json{{"processingMode", "gemini"},
                       {"durationSeconds", 100},
                       {"ai", {{"provider", "gemini"}, {"model", model}, {"processingTimeSeconds", 20}}}})}});
  }
  const auto printed = run({"recap", "2026/03/18/10-14-43", "--from-audio", "--print-prompt"});
  const std::string prompt = printed.out.substr(0, printed.out.size() - 1);

  const auto result = recap({folder.string(), "--from-audio", "--json"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  ASSERT_EQ(routes(), (Strings{"POST /upload/v1beta/files", "PUT /upload/v1beta/files",
                               "POST /v1beta/models/gemini-flash-latest:generateContent",
                               "DELETE /v1beta/files/abc123"}));
  const auto requests = server_.requests();

  const RecordedRequest& start = requests[0];
  EXPECT_EQ(start.header("x-goog-api-key"), kKey);
  EXPECT_EQ(start.header("X-Goog-Upload-Protocol"), "resumable");
  EXPECT_EQ(start.header("X-Goog-Upload-Command"), "start");
  EXPECT_EQ(start.header("X-Goog-Upload-Header-Content-Type"), "audio/mp4");
  EXPECT_EQ(start.header("X-Goog-Upload-Header-Content-Length"), std::to_string(audio.size()));
  EXPECT_EQ(start.header("Content-Type"), "application/json");
  EXPECT_EQ(platform::JsonFile::parse(start.body), (Json{{"file", {{"display_name", "recording.m4a"}}}}));

  const RecordedRequest& upload = requests[1];
  EXPECT_EQ(upload.query, "upload_id=up-1&upload_protocol=resumable");
  EXPECT_EQ(upload.header("X-Goog-Upload-Command"), "upload, finalize");
  EXPECT_EQ(upload.header("X-Goog-Upload-Offset"), "0");
  EXPECT_EQ(upload.header("x-goog-api-key"), std::nullopt);
  EXPECT_EQ(upload.body, audio);

  const RecordedRequest& generate = requests[2];
  EXPECT_EQ(generate.header("x-goog-api-key"), kKey);
  EXPECT_EQ(generate.header("Content-Type"), "application/json");
  EXPECT_EQ(platform::JsonFile::parse(generate.body),
            (Json{{"contents",
                   Json::array({{{"parts",
                                  Json::array({{{"file_data",
                                                 {{"mime_type", "audio/mp4"},
                                                  {"file_uri", server_.baseURL() + "/v1beta/files/abc123"}}}},
                                               {{"text", prompt}}})}}})},
                  {"generationConfig", {{"temperature", 0.2}, {"maxOutputTokens", 65536}}}}));
  EXPECT_EQ(requests[3].header("x-goog-api-key"), kKey);
  expectKeyOnlyInItsHeader();

  EXPECT_EQ(result.eventNames(), (Strings{"recommendation", "summarize_start", "summarize_uploaded"}));
  const Json started = *result.event("summarize_start");
  EXPECT_EQ(started["fileSizeMB"], "0.0");
  EXPECT_EQ(started["source"], "audio");
  EXPECT_EQ(started["eta"], (Json{{"estimatedTotalSeconds", 25.0}, {"sampleCount", 2}}));
  Json answer = result.json();
  answer.erase("processingTimeSeconds");
  EXPECT_EQ(answer, (Json{{"path", "2026/03/18/10-14-43"},
                          {"file", "recap.md"},
                          {"source", "audio"},
                          {"provider", "gemini"},
                          {"model", "gemini-flash-latest"},
                          {"tokens", 1500},
                          {"eta", {{"estimatedTotalSeconds", 25.0}, {"sampleCount", 2}}},
                          {"regenerated", true}}));

  EXPECT_EQ(testing::readFile(folder / "recap.md"), fixture("recap.md"));
  const Json metadata = platform::JsonFile::readValue(folder / "metadata.json");
  EXPECT_EQ(metadata["processingMode"], "gemini");
  EXPECT_EQ(metadata["ai"]["execution"], "api");
  EXPECT_EQ(metadata["ai"]["contextRevision"], 2);
  EXPECT_EQ(metadata["ai"]["totalTokens"], 1500);
  EXPECT_EQ(metadata["gemini"]["model"], "gemini-flash-latest");
  EXPECT_EQ(metadata["gemini"]["promptTokens"], 1200);
}

TEST_F(RecapGeminiTest, FailedGenerationStillDeletesTheUpload) {
  const fs::path folder =
      session("2026/03/18/10-14-43", {{"recording.wav", "RIFFwav"}, {"recap.md", "previous"}});
  server_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent",
             FakeResponse::json(429, R"({"error": {"code": 429, "message": "Quota exceeded"}})"));
  const auto result = recap({"latest", "--from-audio", "--json"});
  EXPECT_EQ(result.status, 1);
  // The provider's error leaves the command: the entry reports it on standard error, no JSON form.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(lastLine(result.err),
            R"(Error: AI provider error: {"error": {"code": 429, "message": "Quota exceeded"}})");
  EXPECT_EQ(routes().back(), "DELETE /v1beta/files/abc123");
  EXPECT_EQ(server_.requests()[0].header("X-Goog-Upload-Header-Content-Type"), "audio/wav");
  EXPECT_EQ(testing::readFile(folder / "recap.md"), "previous");
  EXPECT_FALSE(fs::exists(folder / "metadata.json"));
}

TEST_F(RecapGeminiTest, ServiceErrorsNeverShowTheKey) {
  session("2026/03/18/10-14-43", {{"transcript.md", "plain notes"}, {"recording.wav", "RIFF"}});
  server_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent",
             FakeResponse::json(400, "API key " + kKey + " not valid."));
  const auto result = recap({"latest", "--provider", "gemini", "--json"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(lastLine(result.err), "Error: AI provider error: API key [redacted] not valid.");
  EXPECT_EQ(result.err.find(kKey), std::string::npos);

  // A token the service echoes inside its message sits behind escaped quotes in the raw body.
  server_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent",
             FakeResponse::json(400, R"({"error": {"message": "Bad request {\"access_token\": \"ya29.echoed\", )"
                                     R"(\"clientSecret\": \"GOCSPX-echoed\"}"}})"));
  const auto echoed = recap({"latest", "--provider", "gemini"});
  EXPECT_EQ(echoed.status, 1);
  EXPECT_EQ(lastLine(echoed.err),
            R"(Error: AI provider error: {"error": {"message": "Bad request {\"access_token\": \"[redacted]\", )"
            R"(\"clientSecret\": \"[redacted]\"}"}})");
  EXPECT_EQ(echoed.err.find("echoed"), std::string::npos) << echoed.err;
}

// Gemini's error body is shown raw, so every spelling of a secret in it is tried as Google writes
// it ("=" as \u003d) and as plain JSON: neither the output nor the session's files show the value.
TEST_F(RecapGeminiTest, NoSpellingOfASecretInGeminisErrorIsShown) {
  const fs::path folder =
      session("2026/03/18/10-14-43", {{"transcript.md", "plain notes"}, {"recording.wav", "RIFF"}});
  for (const auto& spelling : testing::secretSpellings()) {
    for (const std::string& body :
         {testing::googleErrorBody(400, spelling.text),
          platform::JsonFile::compact(Json{{"error", {{"code", 400}, {"message", spelling.text}}}})}) {
      server_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent", FakeResponse::json(400, body));
      const auto result = recap({"latest", "--provider", "gemini", "--json"});
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err.find(spelling.secret), std::string::npos) << result.err;
      EXPECT_NE(lastLine(result.err).find("[redacted]"), std::string::npos) << result.err << result.out;
      EXPECT_EQ(result.out.find(spelling.secret), std::string::npos) << result.out;
    }
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string text = testing::readFile(entry.path());
    for (const auto& spelling : testing::secretSpellings())
      EXPECT_EQ(text.find(spelling.secret), std::string::npos) << entry.path();
  }
}

// A held key that the provider's raw body splits with a JSON string's escaped line break and tab
// is hidden on standard error, in text and under --json, from the environment or the option.
TEST_F(RecapGeminiTest, AHeldKeySplitByAnEscapedBreakAndTabIsNotShown) {
  session("2026/03/18/10-14-43", {{"transcript.md", "plain notes"}, {"recording.wav", "RIFF"}});
  const std::string heldKey = "AIzaSyHeldSplitKey-0123456789abcdef";
  server_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent",
             FakeResponse::json(400, R"({"error": {"code": 400, "message": "API key )" + heldKey.substr(0, 18) +
                                         R"(\n\t)" + heldKey.substr(18) + R"( not valid"}})"));
  for (const Strings& arguments : {Strings{"latest", "--provider", "gemini"},
                                   Strings{"latest", "--provider", "gemini", "--json"},
                                   Strings{"latest", "--provider", "gemini", "--api-key", heldKey},
                                   Strings{"latest", "--provider", "gemini", "--api-key", heldKey, "--json"}}) {
    SCOPED_TRACE(arguments.size());
    const bool option = arguments.size() > 4;
    const auto result = option ? recap(arguments) : recap(arguments, {{"GEMINI_API_KEY", heldKey}});
    EXPECT_EQ(result.status, 1);
    for (const std::string& piece : {heldKey.substr(0, 18), heldKey.substr(18)}) {
      EXPECT_EQ(result.err.find(piece), std::string::npos) << result.err;
      EXPECT_EQ(result.out.find(piece), std::string::npos) << result.out;
    }
    EXPECT_NE(result.err.find("API key [redacted] not valid"), std::string::npos) << result.err;
  }
}

// A key given on the command line is a secret the tool holds as much as one from the keyring: a
// service that echoes it in words no pattern knows shows it nowhere.
TEST_F(RecapGeminiTest, AKeyFromTheOptionEchoedInAnyWordsIsNotShown) {
  session("2026/03/18/10-14-43", {{"transcript.md", "plain notes"}, {"recording.wav", "RIFF"}});
  const std::string optionKey = "AIzaOptionKey-0123456789abcdef";
  server_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent",
             FakeResponse::json(400, R"({"error": {"code": 400, "message": "credential <<)" + optionKey +
                                         R"(>> is unknown"}})"));
  for (const Strings& arguments : {Strings{"latest", "--provider", "gemini", "--api-key", optionKey},
                                   Strings{"latest", "--provider", "gemini", "--api-key", optionKey, "--json"}}) {
    const auto result = recap(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.find(optionKey), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find(optionKey), std::string::npos) << result.out;
    EXPECT_NE((result.err + result.out).find("credential <<[redacted]>> is unknown"), std::string::npos)
        << result.err << result.out;
  }
}

TEST_F(RecapGeminiTest, FailedDeletionIsAWarning) {
  const fs::path folder = session("2026/03/18/10-14-43", {{"recording.wav", "RIFFwav"}});
  server_.on("DELETE", "/v1beta/files/abc123", FakeResponse::json(503, "{}"));
  const auto json = recap({"latest", "--from-audio", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(
      *json.event("gemini_file_delete_failed"),
      (Json{
          {"event", "gemini_file_delete_failed"},
          {"message",
           "Could not delete the uploaded audio file from Gemini: Gemini answered with HTTP status 503."}}));
  EXPECT_TRUE(fs::exists(folder / "recap.md"));

  const auto human = recap({"latest", "--from-audio"});
  EXPECT_EQ(human.status, 0);
  EXPECT_NE(
      human.out.find(
          "  Could not delete the uploaded audio file from Gemini: Gemini answered with HTTP status 503."),
      std::string::npos);
  EXPECT_NE(human.out.find("  Tokens:  1500"), std::string::npos);
}

TEST_F(RecapGeminiTest, UploadAddressOffTheConfiguredHostIsRefused) {
  session("2026/03/18/10-14-43", {{"recording.wav", "RIFFwav"}});
  const std::string port = std::to_string(server_.port());
  for (const std::string& address :
       Strings{"http://127.0.0.2:" + port + "/upload/v1beta/files?upload_id=x",
               std::string("https://uploads.example.test/upload?upload_id=x"),
               "http://127.0.0.1:" + std::to_string(server_.port() + 1) + "/upload"}) {
    uploadURL_ = address;
    const std::size_t before = server_.requests().size();
    const auto result = recap({"latest", "--from-audio", "--json"});
    EXPECT_EQ(result.status, 1) << address;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(lastLine(result.err),
              "Error: AI provider error: Gemini named an upload address outside the configured "
              "Gemini host; the audio was not sent.");
    EXPECT_EQ(server_.requests().size(), before + 1) << address;  // the start request only
  }
}

TEST_F(RecapGeminiTest, TranscriptRecapThroughGeminiWithWarnings) {
  const fs::path folder = session("2026/03/18/10-14-43",
                                  {{"transcript.md", fixture("transcript.md")}, {"recording.wav", "RIFF"}});
  home_.writeFile(".local/share/Quillhaven/model-settings.json", R"({"active": " gemini-2.5-flash "})");
  server_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent",
             FakeResponse::json(200, generateReply("## Recap\n### Budget\nProse only.")));
  const std::string legacy =
      R"({"detailed": "Strategy Consultant and professional note taker. provided audio"})";
  home_.writeFile(".local/share/Quillhaven/prompts.json", legacy);
  const auto printed = run({"recap", "latest", "--print-prompt"});
  home_.writeFile(".local/share/Quillhaven/prompts.json", legacy);
  const std::string prompt = printed.out.substr(0, printed.out.size() - 1);

  const auto result = recap({"latest", "--provider", "gemini", "--json"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  ASSERT_EQ(routes(), Strings{"POST /v1beta/models/gemini-flash-latest:generateContent"});
  EXPECT_EQ(platform::JsonFile::parse(server_.requests()[0].body),
            (Json{{"contents", Json::array({{{"parts", Json::array({{{"text", prompt}}})}}})},
                  {"generationConfig", {{"temperature", 0.2}, {"maxOutputTokens", 65536}}}}));
  expectKeyOnlyInItsHeader();

  const std::string formatWarning =
      "Recap format warning: active prompt is up to date and explicitly requires bullet points under each "
      "### "
      "section, but the model output did not follow that rule (No bullet points found under ## Recap.). "
      "Saved as "
      "generated; review provider output or rerun.";
  EXPECT_EQ(result.eventNames(), (Strings{"prompt_migration", "summarize_start", "recap_format_warning"}));
  EXPECT_EQ(*result.event("recap_format_warning"),
            (Json{{"event", "recap_format_warning"}, {"message", formatWarning}, {"provider", "gemini"}}));
  const Json answer = result.json();
  EXPECT_EQ(answer["formatWarning"], formatWarning);
  EXPECT_EQ(answer["promptMigrationWarning"], RecapPromptTemplates::migrationWarningText);
  EXPECT_EQ(answer["warning"],
            std::string(RecapPromptTemplates::migrationWarningText) + "\n" + formatWarning);
  EXPECT_EQ(answer["tokens"], 1500);
  EXPECT_EQ(answer["model"], "gemini-flash-latest");
  EXPECT_EQ(testing::readFile(folder / "recap.md"), "## Recap\n### Budget\nProse only.\n");
  EXPECT_EQ(testing::readFile(folder / ".recap-input.vtt"), fixture("recap-input.vtt"));
  const Json metadata = platform::JsonFile::readValue(folder / "metadata.json");
  EXPECT_EQ(metadata["processingMode"], "hybrid");
  EXPECT_EQ(metadata["gemini"]["totalTokens"], 1500);
  // What the recap wrote of the meeting is private, the metadata it rewrote included.
  for (const char* written : {"recap.md", ".recap-input.vtt", "metadata.json"})
    EXPECT_EQ(testing::modeOf(folder / written), 0600u) << written;
}

TEST_F(RecapGeminiTest, AutoFallsBackToGeminiWhenCodexIsNotReady) {
  session("2026/03/18/10-14-43", {{"transcript.md", fixture("transcript.md")}, {"recording.wav", "RIFF"}});
  scripts_.add("codex",
               "#!/bin/sh\n[ \"$1\" = --version ] && { echo codex-cli 0.99.0; exit 0; }\n"
               "echo 'Not logged in'; exit 1\n");
  const auto result = recap({"latest", "--json"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.eventNames(), (Strings{"codex_unavailable", "summarize_start"}));
  EXPECT_EQ((*result.event("codex_unavailable"))["fallback"], true);
  EXPECT_EQ((*result.event("summarize_start"))["provider"], "gemini");
  EXPECT_EQ(result.json()["provider"], "gemini");

  const auto human = recap({"latest"});
  ASSERT_EQ(human.status, 0);
  const Strings shown = lines(human.out);
  ASSERT_GE(shown.size(), 14u);
  EXPECT_EQ(shown[1],
            "  Codex is recommended for transcript recaps. Codex is not ready, so the CLI will fall back to "
            "Gemini.");
  EXPECT_NE(human.out.find("  Provider: Gemini (Codex is recommended when available)\n"), std::string::npos);
  EXPECT_NE(human.out.find("  Sending text to Gemini...\n"), std::string::npos);
  EXPECT_NE(human.out.find("  Provider:  gemini (gemini-flash-latest)\n"), std::string::npos);

  // Without a key the fallback ends with the key messages.
  const auto noKey = run({"recap", "latest", "--json"}, {{"MURMELVANE_GEMINI_BASE_URL", server_.baseURL()}});
  EXPECT_EQ(noKey.status, 1);
  EXPECT_EQ(noKey.eventNames(), (Strings{"codex_unavailable", "summarize_start"}));
  EXPECT_EQ(noKey.json()["error"],
            "Gemini API key required. Codex is recommended for transcript recaps; set up Codex "
            "or provide a Gemini key for fallback/audio mode.");
  // This Codex is there, only not signed in: logging in is what it needs.
  const auto humanNoKey = run({"recap", "latest"}, {{"MURMELVANE_GEMINI_BASE_URL", server_.baseURL()}});
  EXPECT_NE(
      humanNoKey.out.find("  Recommended:\n  codex login\n  murmelvane recap latest --provider codex\n"),
      std::string::npos)
      << humanNoKey.out;
}

TEST_F(RecapGeminiTest, AutoWithoutCodexNamesTheMissingAgentAndAnotherProvider) {
  session("2026/03/18/10-14-43", {{"transcript.md", fixture("transcript.md")}, {"recording.wav", "RIFF"}});
  // No codex anywhere: the search ends with the search path, where there is none either.
  const auto result = recap({"latest", "--json"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const auto unavailable = result.event("codex_unavailable");
  ASSERT_TRUE(unavailable) << result.err;
  EXPECT_EQ((*unavailable)["message"], "Codex CLI is not installed: no codex program was found on this computer.");
  EXPECT_EQ((*unavailable)["executablePath"], "codex from PATH");
  EXPECT_EQ(result.err.find("/usr/bin/env"), std::string::npos) << result.err;

  const auto human = recap({"latest"});
  ASSERT_EQ(human.status, 0);
  const Strings shown = lines(human.out);
  ASSERT_GE(shown.size(), 8u);
  EXPECT_EQ(Strings(shown.begin() + 1, shown.begin() + 8),
            (Strings{"  Codex is recommended for transcript recaps. Codex is not ready, so the CLI will fall back "
                     "to Gemini.",
                     "  Codex status: Codex CLI is not installed: no codex program was found on this computer.",
                     "  Executable: codex from PATH", "", "  Fix recommended path: install the Codex CLI, then codex login",
                     "  Or force Gemini: murmelvane recap latest --provider gemini", ""}));
  EXPECT_EQ(human.out.find("/usr/bin/env"), std::string::npos);

  // Without a key either, the advice is the same as the fallback's: Codex is to be installed first,
  // not logged in to; and a short transcript is counted in characters, not as "0K".
  const auto noKey = run({"recap", "latest"}, {{"MURMELVANE_GEMINI_BASE_URL", server_.baseURL()}});
  EXPECT_EQ(noKey.status, 1);
  EXPECT_NE(noKey.out.find("  Recommended:\n  install the Codex CLI, then codex login\n"), std::string::npos)
      << noKey.out;
  EXPECT_EQ(noKey.out.find("\n  codex login\n"), std::string::npos) << noKey.out;
  EXPECT_EQ(noKey.out.find("0K"), std::string::npos) << noKey.out;
}

TEST_F(RecapGeminiTest, DamagedMetadataIsReportedAndKept) {
  const fs::path folder = session("2026/03/18/10-14-43", {{"transcript.md", fixture("transcript.md")},
                                                          {"recording.wav", "RIFF"},
                                                          {"metadata.json", "{\"ai\": {"},
                                                          {"error.txt", "earlier"}});
  const auto result = recap({"latest", "--provider", "gemini", "--json"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(lastLine(result.err).starts_with("Error: ")) << result.err;
  EXPECT_NE(lastLine(result.err).find("The file was left unchanged; the recap was saved."),
            std::string::npos);
  EXPECT_EQ(testing::readFile(folder / "metadata.json"), "{\"ai\": {");
  EXPECT_TRUE(fs::exists(folder / "error.txt"));
  EXPECT_TRUE(fs::exists(folder / "recap.md"));
}

}  // namespace
}  // namespace murmelvane::cli::recaptest
