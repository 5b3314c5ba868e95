// The one Gemini request that asks for a session title: a small model, a short timeout and a tiny
// output limit, so the title never holds up the rest of the work. Both programs send it.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "platform/ai/GeminiClient.h"

namespace murmelvane {

struct GeminiTitleRequest {
  GeminiTitleRequest() = delete;

  // The current alias of the small model, so titles keep working when a preview model is retired.
  static constexpr const char* model = "gemini-flash-lite-latest";

  struct Outcome {
    std::optional<std::string> text;  // the reply's text, uncleaned
    // Why there is no text when that is worth a line for the user (a transfer error or a status-200
    // body that is not JSON); absent for a refusal or a reply without text, which stay silent.
    std::optional<std::string> failure;
  };

  // One attempt, temperature 0.3, 100 output tokens, 15 s. Never throws.
  static Outcome send(const platform::GeminiClient& client, const std::string& prompt,
                      const std::string& apiKey, std::stop_token stop = {});
};

}  // namespace murmelvane
