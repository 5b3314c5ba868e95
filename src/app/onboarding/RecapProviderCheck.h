// The recap provider as the onboarding and the Setup page see it: whether its command-line agent's
// last check found it ready, whether a check runs, the check's message, and starting a check, all
// read from the AI settings controller the page was given. Gemini and OpenAI have no agent check.
//
// Threading: main thread, like the controller.
#pragma once

#include <optional>
#include <string>

#include "core/recap/AIProvider.h"

namespace murmelvane::app {

class AISettingsController;

struct RecapProviderCheck {
  static bool isAgent(AIProvider provider);
  // The agent has a check result (false for a key-based provider).
  static bool hasResult(const AISettingsController& controller, AIProvider provider);
  // The agent's last check found it ready; no result counts as not ready.
  static bool isReady(const AISettingsController& controller, AIProvider provider);
  static bool isChecking(const AISettingsController& controller, AIProvider provider);
  // The agent's last check found no program that answers its version probe: not installed (or
  // broken past running); false without a result and for a key-based provider.
  static bool isMissing(const AISettingsController& controller, AIProvider provider);
  // The agent's last check found the program but not its sign-in ready (not signed in, or not with
  // the account it runs on); false without a result and for a key-based provider.
  static bool isSignedOut(const AISettingsController& controller, AIProvider provider);
  // How the agent is signed in, as the clause after "To sign in, " ("run codex login in a terminal").
  static std::string signInStep(AIProvider provider);
  // The last check's message; none without a result or for a key-based provider.
  static std::optional<std::string> message(const AISettingsController& controller, AIProvider provider);
  // Starts the agent's check (nothing for a key-based provider); `onlyIfNeeded` is a page's check as
  // it appears (AISettingsController::verifyWhenShown): it skips an agent that has a result or a
  // running check.
  static void verify(AISettingsController& controller, AIProvider provider, bool onlyIfNeeded);
  // The two other agents' names ("Claude Code, Antigravity" for Codex).
  static std::string otherAgents(AIProvider provider);
};

}  // namespace murmelvane::app
