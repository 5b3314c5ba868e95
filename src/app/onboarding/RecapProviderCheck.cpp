// The recap provider's agent check, by provider.
#include "app/onboarding/RecapProviderCheck.h"

#include "app/settings/AISettingsController.h"

namespace murmelvane::app {

bool RecapProviderCheck::isAgent(AIProvider provider) {
  return provider == AIProvider::codex || provider == AIProvider::claude || provider == AIProvider::antigravity;
}

bool RecapProviderCheck::hasResult(const AISettingsController& controller, AIProvider provider) {
  switch (provider) {
    case AIProvider::codex:
      return controller.codexVerification().has_value();
    case AIProvider::claude:
      return controller.claudeVerification().has_value();
    case AIProvider::antigravity:
      return controller.antigravityVerification().has_value();
    case AIProvider::gemini:
    case AIProvider::openai:
      return false;
  }
  return false;
}

bool RecapProviderCheck::isReady(const AISettingsController& controller, AIProvider provider) {
  switch (provider) {
    case AIProvider::codex:
      return controller.codexVerification() && controller.codexVerification()->isReady;
    case AIProvider::claude:
      return controller.claudeVerification() && controller.claudeVerification()->isReady;
    case AIProvider::antigravity:
      return controller.antigravityVerification() && controller.antigravityVerification()->isReady;
    case AIProvider::gemini:
    case AIProvider::openai:
      return false;
  }
  return false;
}

bool RecapProviderCheck::isChecking(const AISettingsController& controller, AIProvider provider) {
  switch (provider) {
    case AIProvider::codex:
      return controller.isVerifyingCodex();
    case AIProvider::claude:
      return controller.isVerifyingClaude();
    case AIProvider::antigravity:
      return controller.isVerifyingAntigravity();
    case AIProvider::gemini:
    case AIProvider::openai:
      return false;
  }
  return false;
}

bool RecapProviderCheck::isMissing(const AISettingsController& controller, AIProvider provider) {
  switch (provider) {
    case AIProvider::codex:
      return controller.codexVerification() && !controller.codexVerification()->version;
    case AIProvider::claude:
      return controller.claudeVerification() && !controller.claudeVerification()->version;
    case AIProvider::antigravity:
      return controller.antigravityVerification() && !controller.antigravityVerification()->version;
    case AIProvider::gemini:
    case AIProvider::openai:
      return false;
  }
  return false;
}

bool RecapProviderCheck::isSignedOut(const AISettingsController& controller, AIProvider provider) {
  return hasResult(controller, provider) && !isMissing(controller, provider) &&
         !isReady(controller, provider);
}

std::string RecapProviderCheck::signInStep(AIProvider provider) {
  switch (provider) {
    case AIProvider::codex:
      return "run codex login in a terminal";
    case AIProvider::claude:
      return "run claude auth login in a terminal";
    case AIProvider::antigravity:
      return "run agy once in a terminal and sign in with Google";
    case AIProvider::gemini:
    case AIProvider::openai:
      return "paste an API key in Settings > AI";
  }
  return "";
}

std::optional<std::string> RecapProviderCheck::message(const AISettingsController& controller,
                                                       AIProvider provider) {
  switch (provider) {
    case AIProvider::codex:
      if (controller.codexVerification()) return controller.codexVerification()->message;
      return std::nullopt;
    case AIProvider::claude:
      if (controller.claudeVerification()) return controller.claudeVerification()->message;
      return std::nullopt;
    case AIProvider::antigravity:
      if (controller.antigravityVerification()) return controller.antigravityVerification()->message;
      return std::nullopt;
    case AIProvider::gemini:
    case AIProvider::openai:
      return std::nullopt;
  }
  return std::nullopt;
}

void RecapProviderCheck::verify(AISettingsController& controller, AIProvider provider, bool onlyIfNeeded) {
  // The check of a page as it appears, which no one asked for.
  if (onlyIfNeeded) {
    controller.verifyWhenShown(provider);
    return;
  }
  switch (provider) {
    case AIProvider::codex:
      controller.verifyCodex();
      return;
    case AIProvider::claude:
      controller.verifyClaude();
      return;
    case AIProvider::antigravity:
      controller.verifyAntigravity();
      return;
    case AIProvider::gemini:
    case AIProvider::openai:
      return;
  }
}

std::string RecapProviderCheck::otherAgents(AIProvider provider) {
  switch (provider) {
    case AIProvider::codex:
      return "Claude Code, Antigravity";
    case AIProvider::claude:
      return "Codex, Antigravity";
    case AIProvider::antigravity:
      return "Codex, Claude Code";
    case AIProvider::gemini:
    case AIProvider::openai:
      return "Codex, Claude Code, Antigravity";
  }
  return "";
}

}  // namespace murmelvane::app
