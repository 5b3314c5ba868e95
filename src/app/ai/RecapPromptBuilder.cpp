// The application's recap prompt.
#include "app/ai/RecapPromptBuilder.h"

#include <pwd.h>
#include <unistd.h>

#include <iostream>

#include "app/people/ParticipantDirectoryLoader.h"
#include "app/transcription/GlossaryStore.h"
#include "core/recap/RecapPrompt.h"
#include "core/session/SessionContextRenderer.h"
#include "core/session/DataDirectoryReader.h"
#include "core/transcription/Glossary.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Text;

namespace {

std::string fullNameOfThisUser() {
  const passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr || entry->pw_gecos == nullptr) return "";
  // The comment field's first part is the full name; the rest are office and telephone entries.
  std::string gecos = entry->pw_gecos;
  return gecos.substr(0, gecos.find(','));
}

}  // namespace

RecapPromptBuilder::Sources RecapPromptBuilder::defaultSources(std::function<std::filesystem::path()> dataDirectory) {
  const DataDirectoryReader folder = dataDirectoryReader(std::move(dataDirectory));
  Sources sources{
      PromptTemplateStore(),
      // Through the store, so that an older glossary in the data folder is copied on first use.
      [glossary = GlossaryStore(folder)] { return glossary.loadText(); },
      [folder](const std::string& email) { return ParticipantDirectoryLoader::cachedDirectory(folder()).name(email); },
      fullNameOfThisUser, [](const std::string& line) { std::cout << line << std::endl; }};
  return sources;
}

RecapPromptBuilder::RecapPromptBuilder(Sources sources) : sources_(std::move(sources)) {}

std::optional<SpeakerAttribution::LocalSpeaker> RecapPromptBuilder::promptLocalSpeaker(
    const SessionContext& context) const {
  const auto own = context.localSpeaker();
  if (own && own->name) return own;
  if (context.accountEmail) {
    if (auto name = sources_.directoryName(*context.accountEmail)) {
      return SpeakerAttribution::LocalSpeaker{*name, context.accountEmail};
    }
  }
  const std::string fullName = Text::trim(sources_.systemUserFullName());
  if (fullName.empty()) return own;
  return SpeakerAttribution::LocalSpeaker{fullName, context.accountEmail};
}

std::string RecapPromptBuilder::renderPromptTemplate(
    const std::string& templateText, const std::optional<std::string>& transcript,
    const std::optional<SessionContext>& sessionContext) const {
  std::string calendar;
  if (sessionContext && !sessionContext->isEmpty()) {
    calendar = SessionContextRenderer::promptSection(*sessionContext, promptLocalSpeaker(*sessionContext));
  }
  if (transcript) {
    return RecapPrompt::render(templateText, *transcript, RecapPrompt::transcriptOutputLanguage, calendar,
                               RecapPrompt::wrappedTranscript(*transcript));
  }
  return RecapPrompt::render(templateText, RecapPrompt::audioInput, RecapPrompt::audioOutputLanguage,
                             calendar, std::nullopt);
}

BuiltRecapPrompt RecapPromptBuilder::buildRecapPrompt(
    const std::optional<std::string>& transcript, const std::optional<SessionContext>& sessionContext) const {
  const PromptTemplateLoad load = sources_.templates.loadPromptTemplate();
  std::string prompt = renderPromptTemplate(load.prompt, transcript, sessionContext);
  const std::vector<std::string> terms = Glossary::terms(sources_.glossaryText());
  if (!terms.empty()) sources_.print("📖 Glossary: " + std::to_string(terms.size()) + " terms loaded");
  return {RecapPrompt::withGlossaryAndNotes(prompt, terms, transcript.has_value()), load.migrationNotice};
}

}  // namespace murmelvane::app
