// The prompt that asks an AI for a session's folder title, and the cleaning of its reply. Both
// programs ask with the same instructions; the application adds examples of bad titles and the
// meeting's calendar lines, the tool passes the content block it built itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/session/SessionContext.h"

namespace murmelvane {

// Pure; callable from any thread.
struct SessionTitlePrompt {
  SessionTitlePrompt() = delete;

  // How much of the content or transcript goes into a prompt, in characters.
  static constexpr std::size_t contentLimit = 4000;

  // The instructions, the first 4,000 characters of the content, and the closing request.
  static std::string forContent(std::string_view content);
  // The instructions with the bad examples, the calendar lines of the context (when given), a line
  // break, the first 4,000 characters of the transcript and the closing request.
  static std::string forTranscript(std::string_view transcript, const std::optional<SessionContext>& context);

  enum class QuoteTrimming {
    once,        // white space, then quotes, each trimmed once
    untilStable  // both trimmed together until nothing changes
  };
  // The first line of the reply (split at every line break), trimmed as asked; nullopt when no
  // reply or nothing is left.
  static std::optional<std::string> cleanTitle(const std::optional<std::string>& reply,
                                               QuoteTrimming trimming);
};

}  // namespace murmelvane
