// Why the recording now running is expected to lose its recap or its upload, and the text the
// overlay shows for it.
#pragma once

#include <string>
#include <variant>

#include "app/drive/CloudSyncTypes.h"
#include "core/agents/CodexVerificationResult.h"

namespace murmelvane::app {

using RecordingPrerequisiteProblem = std::variant<CodexVerificationResult, DrivePreflightResult>;

struct RecordingPrerequisiteWarning {
  RecordingPrerequisiteProblem problem;

  // The prefix runs straight into the check's own message.
  std::string message() const {
    if (const auto* drive = std::get_if<DrivePreflightResult>(&problem))
      return "Google Drive upload will fail: " + drive->message;
    return "Recap model unavailable: " + std::get<CodexVerificationResult>(problem).message;
  }

  // The notification: the message, and for Codex what makes the recap work again (the Drive check's
  // message says that already).
  std::string notificationText() const {
    const auto* codex = std::get_if<CodexVerificationResult>(&problem);
    if (!codex) return message();
    std::string text = message();
    if (!text.empty() && text.back() != '.') text += '.';
    return text +
           (codex->version ? " To sign in, run codex login in a terminal"
                           : " Install Codex and run codex login in a terminal") +
           ", or choose another provider in Settings > AI. The transcript is still made.";
  }
};

}  // namespace murmelvane::app
