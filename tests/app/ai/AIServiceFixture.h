// The frame of the AI recap service's tests: a temporary home with its own preferences and prompt
// template, loopback Gemini and OpenAI servers, a clock that moves only when the service waits,
// the printed lines, and fake agents in the home's ~/.local/bin.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/ai/AISummaryService.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app::aitest {

namespace fs = std::filesystem;
using platform::Json;
using testing::FakeResponse;
using testing::RecordedRequest;

// The answers of one route in turn; the last one repeats.
inline testing::FakeHttpServer::Handler inTurn(std::vector<FakeResponse> answers) {
  auto state = std::make_shared<std::pair<std::mutex, std::size_t>>();
  return [answers = std::move(answers), state](const RecordedRequest&) {
    std::lock_guard lock(state->first);
    const std::size_t index = std::min(state->second++, answers.size() - 1);
    return answers[index];
  };
}

// A generateContent answer with the text, finish reason and usage.
inline std::string geminiReply(const std::string& text, const std::string& finishReason = "STOP",
                               int prompt = 100, int response = 20) {
  Json candidate{{"content", {{"parts", Json::array({Json{{"text", text}}})}}}};
  if (!finishReason.empty()) candidate["finishReason"] = finishReason;
  return Json{{"candidates", Json::array({candidate})},
              {"usageMetadata",
               {{"promptTokenCount", prompt},
                {"candidatesTokenCount", response},
                {"totalTokenCount", prompt + response}}}}
      .dump();
}

inline std::string openAIReply(const std::string& content, const std::string& finishReason = "stop") {
  return Json{{"choices", Json::array({Json{{"message", {{"role", "assistant"}, {"content", content}}},
                                            {"finish_reason", finishReason}}})},
              {"usage", {{"prompt_tokens", 50}, {"completion_tokens", 10}, {"total_tokens", 60}}}}
      .dump();
}

class AIServiceTest : public ::testing::Test {
 protected:
  static constexpr const char* templateText =
      "Recap this meeting in {{ outputLanguage }}.\n\n{{ input }}\n\nUnder each ### header use bullets.\n"
      "<final_trigger>\nGo.";

  AIServiceTest() {
    home_.writeFile(".local/share/Quillhaven/prompts.json",
                    Json{{"active", "test"}, {"test", templateText}}.dump());
  }

  AISummaryEnvironment environment() {
    AISummaryEnvironment environment;
    environment.openAIBaseURL = openAI_.baseURL();
    environment.clock = &clock_;
    environment.sleep = [this](std::chrono::milliseconds duration, std::stop_token) {
      std::lock_guard lock(mutex_);
      waits_.push_back(duration);
      clock_.advance(duration + extraWait_);
    };
    environment.print = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
    environment.preferences = &preferences_;
    environment.homeDirectory = home_.path();
    environment.promptSources = RecapPromptBuilder::Sources{
        PromptTemplateStore(home_.path() / ".local/share/Quillhaven/prompts.json", std::nullopt,
                            [this](const std::string& line) { lines_.push_back(line); }),
        [this] { return glossary_; }, [](const std::string&) { return std::optional<std::string>(); },
        [] { return std::string(); }, [this](const std::string& line) { lines_.push_back(line); }};
    environment.catalog =
        ModelCatalogStore(std::nullopt, home_.path() / ".local/share/Quillhaven", &preferences_);
    environment.codexFailureLog = home_.path() / "logs/codex.log";
    environment.runDetached = [](std::function<void()> work) { work(); };
    return environment;
  }

  AISummaryService service(
      std::uint64_t maxInMemory = AISummaryService::defaultMaxInMemoryUploadFallbackBytes) {
    return AISummaryService(gemini_.baseURL() + "/v1beta/models", maxInMemory, environment());
  }

  // A fake agent in ~/.local/bin, where every agent is looked for first.
  fs::path agent(const std::string& name, const std::string& script) {
    const fs::path path = home_.writeFile(".local/bin/" + name, script);
    ::chmod(path.c_str(), 0755);
    return path;
  }

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::chrono::milliseconds> waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  std::vector<RecordedRequest> geminiRequests(const std::string& method) const {
    std::vector<RecordedRequest> matching;
    for (const auto& request : gemini_.requests())
      if (request.method == method) matching.push_back(request);
    return matching;
  }

  testing::TemporaryHome home_;
  testing::ScopedEnvironment gemini_key_{"GEMINI_API_KEY", std::nullopt};
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
  platform::FakeClock clock_;
  testing::FakeHttpServer gemini_;
  testing::FakeHttpServer openAI_;
  std::string glossary_;
  std::chrono::milliseconds extraWait_{0};
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::chrono::milliseconds> waits_;
};

}  // namespace murmelvane::app::aitest
