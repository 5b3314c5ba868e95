// The recap command (alias "summarize"): its options and help texts; the run lives in
// cli/recap/SummarizeCommand.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "cli/commands/Commands.h"
#include "cli/recap/SummarizeCommand.h"
#include "cli/recap/SummarizeOptions.h"
#include "cli/sessions/SessionArgument.h"

namespace murmelvane::cli {

void addRecapCommand(CLI::App& root) {
  auto* command = root.add_subcommand("recap",
                                      "Generate or save a recap for a session. Codex is recommended for "
                                      "transcript-based recaps; Claude Code and Antigravity are available as "
                                      "explicit providers.");
  command->alias("summarize");
  auto options = std::make_shared<SummarizeOptions>();
  auto provider = std::make_shared<std::string>("auto");

  SessionArgument::addArgument(*command, options->session)->required();
  command->add_option("--text", options->text, "Save this text as the recap (no API key needed)");
  command->add_option("--template", options->templateName,
                      "Prompt template from prompts.json (default: detailed)");
  command
      ->add_option(
          "--provider", *provider,
          "Recap provider: auto, codex, claude, antigravity, or gemini. Default: auto uses Codex when ready "
          "(recommended) and falls back to Gemini.")
      ->check(CLI::IsMember(SummaryProviders::rawValues()))
      ->default_str("auto");
  command->add_option("--api-key", options->apiKey,
                      "Gemini API key for Gemini fallback or --from-audio (or set GEMINI_API_KEY env var)");
  command->add_option("--codex-model", options->codexModel,
                      "Codex model to use when provider is codex (default: Codex CLI/app default)");
  command->add_option("--codex-reasoning-effort", options->codexReasoningEffort,
                      "Codex reasoning effort: low, medium, high, or xhigh (default: Codex CLI/app default)");
  command->add_option(
      "--codex-service-tier", options->codexServiceTier,
      "Codex service tier: fast, or flex with an API key login (default: Codex CLI/app default). A "
      "ChatGPT login rejects flex; the recap then runs at the default speed.");
  command->add_option("--codex-path", options->codexPath, "Path to Codex CLI if it is not on PATH");
  command->add_option("--claude-model", options->claudeModel,
                      "Claude Code model to use when provider is claude (default: sonnet)");
  command->add_option("--claude-effort", options->claudeEffort,
                      "Claude Code effort: low, medium, high, xhigh, or max (default: medium)");
  command->add_option("--claude-path", options->claudePath, "Path to Claude Code CLI if it is not on PATH");
  command->add_option(
      "--antigravity-model", options->antigravityModel,
      "Antigravity model id from 'agy models' when provider is antigravity (default: Antigravity's "
      "own default)");
  command->add_option("--antigravity-path", options->antigravityPath,
                      "Path to the Antigravity CLI (agy) if it is not in ~/.local/bin or on PATH");
  SessionArgument::addFolderOption(*command, options->category);
  command->add_flag("--from-audio", options->fromAudio,
                    "Generate recap from audio instead of transcript (costs more)");
  command->add_flag(
      "--print-prompt", options->printPrompt,
      "Print the effective rendered prompt and exit without calling an AI provider or writing recap.md");
  command->add_flag("--if-stale", options->ifStale,
                    "Only regenerate if the people attached to the session changed since the current recap");
  command->add_flag("--json", options->json, "Output as JSON");

  command->callback([options, provider] {
    options->provider = SummaryProviders::fromRawValue(*provider).value_or(SummaryProvider::automatic);
    SummarizeCommand(*options).run();
  });
}

}  // namespace murmelvane::cli
