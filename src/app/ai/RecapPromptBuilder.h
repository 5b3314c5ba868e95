// The application's recap prompt: the active template rendered for a transcript (or, for the audio
// recap, for the attached recording) with the meeting's calendar block, the user glossary and the
// notes on automatic transcripts.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/recap/PromptTemplateStore.h"
#include "core/recap/SpeakerAttribution.h"
#include "core/session/SessionContext.h"

namespace murmelvane::app {

struct BuiltRecapPrompt {
  std::string prompt;
  std::optional<std::string> migrationNotice;
  bool operator==(const BuiltRecapPrompt&) const = default;
};

// Reads the template, the glossary and the people directory afresh for every prompt; never throws.
class RecapPromptBuilder {
 public:
  struct Sources {
    PromptTemplateStore templates;
    // The glossary file's text ("" when there is none).
    std::function<std::string()> glossaryText;
    // The people directory's name for an e-mail address.
    std::function<std::optional<std::string>(const std::string&)> directoryName;
    // The logged-in user's full name ("" when the system has none).
    std::function<std::string()> systemUserFullName;
    // Progress lines ("📖 Glossary: …").
    std::function<void(const std::string&)> print;
  };

  // The Application Support glossary, the cached people directory of the data folder `dataDirectory`
  // reads (settings.json's, read at each call, when empty), the account's full name and standard
  // output.
  static Sources defaultSources(std::function<std::filesystem::path()> dataDirectory = {});

  explicit RecapPromptBuilder(Sources sources = defaultSources());

  // Without a transcript the prompt is the audio recap's.
  BuiltRecapPrompt buildRecapPrompt(const std::optional<std::string>& transcript,
                                    const std::optional<SessionContext>& sessionContext) const;
  std::string renderPromptTemplate(const std::string& templateText,
                                   const std::optional<std::string>& transcript,
                                   const std::optional<SessionContext>& sessionContext) const;
  // The context's own speaker when it has a name, else the directory's name for the account, else the
  // system user's full name with the account's address.
  std::optional<SpeakerAttribution::LocalSpeaker> promptLocalSpeaker(const SessionContext& context) const;

 private:
  Sources sources_;
};

}  // namespace murmelvane::app
