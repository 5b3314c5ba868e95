// The people of one recorded session: reading them from the stored meeting context, the user's
// additions and removals, the merges of a calendar event and of the call window's names, the
// previous recap run, and the regeneration of a stale recap through the command-line tool.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/people/ParticipantDirectory.h"
#include "core/session/SessionContext.h"
#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane::app {

// One row of the people list.
struct SessionPerson {
  std::string display;
  ParticipantAffiliation affiliation = ParticipantAffiliation::unknown;
  ParticipantSource source = ParticipantSource::manual;
  bool operator==(const SessionPerson&) const = default;
};

class SessionPeopleError : public Error {
 public:
  static constexpr const char* errorDomain = "SessionPeopleError";
  enum Code { commandFailed = 1, cliUnavailable = 2 };

  // The message; "The command failed." when it is empty.
  static SessionPeopleError failed(const std::string& message);
  static SessionPeopleError unavailable();

 private:
  SessionPeopleError(Code code, std::string description);
};

// Static operations without state: every operation reads the session's files afresh and every
// edit is on disk when it returns. Edits hold the session's lock while they read, change and
// write it. Regenerating blocks until the tool exits (no time limit): call it off the main thread.
struct SessionPeopleService {
  struct PreviousRecapRun {
    double seconds = 0;  // above 0
    std::optional<std::string> provider;
    std::optional<std::string> model;
    std::optional<std::string> reasoningEffort;
    std::optional<std::string> serviceTier;
    bool operator==(const PreviousRecapRun&) const = default;
  };

  // The providers the tool's recap command accepts.
  static const std::vector<std::string>& recapProviders();

  // metadata.json (titled copies included) as an object; nullopt when missing, unreadable or not
  // an object.
  static std::optional<platform::Json> metadataDictionary(const std::filesystem::path& sessionFolder);
  // The metadata file, else metadata.json in the folder when the folder exists.
  static std::optional<std::filesystem::path> metadataFileForWriting(
      const std::filesystem::path& sessionFolder);

  static std::vector<SessionPerson> people(const std::filesystem::path& sessionFolder);
  static std::optional<PreviousRecapRun> previousRecapRun(const std::filesystem::path& sessionFolder);
  static std::optional<double> recordedDurationSeconds(const std::filesystem::path& sessionFolder);
  // The stored context merged with an in-memory one, without writing anything.
  static std::optional<SessionContext> mergedSessionContext(const std::filesystem::path& sessionFolder,
                                                            const std::optional<SessionContext>& inMemory);

  // Read-modify-write of the stored context (the empty context, revision 1, when none is stored).
  // Nothing is written when the edit throws or changes nothing but the revision; otherwise the
  // revision is raised so that a recap from an older one is stale. Throws SessionPeopleError
  // ("This session has no metadata to write to."), the edit's error, or the store's error
  // (metadata.json that exists but does not parse is never replaced).
  static void updateContext(const std::filesystem::path& sessionFolder,
                            const std::function<void(SessionContext&)>& edit);
  // Parses "Name <email>", an address or a name and adds or merges it (source manual), then
  // adopts `accountEmail` (the first connected calendar account's address) when the context has
  // none.
  static void addPerson(std::string_view text, std::optional<ParticipantAffiliation> affiliation,
                        const std::filesystem::path& sessionFolder,
                        const std::optional<std::string>& accountEmail);
  // Removes the first person the text names and remembers them as excluded.
  static void removePerson(std::string_view named, const std::filesystem::path& sessionFolder);
  // Merges the context of the calendar event the AI chose into the stored one; errors are swallowed.
  static void storeContext(const std::optional<SessionContext>& context,
                           const std::filesystem::path& sessionFolder);
  // The pipeline's edit after a call: the calendar context (while none is stored), the call
  // window's title and names, the recording account; then unknown affiliations reclassified.
  static void mergeMeetingParticipants(SessionContext& stored,
                                       const std::optional<SessionContext>& calendarContext,
                                       const std::optional<std::string>& callTitle,
                                       const std::vector<std::string>& callParticipantNames,
                                       const ParticipantDirectory& directory,
                                       const std::vector<std::string>& accountEmails,
                                       const std::optional<std::string>& primaryAccountEmail);

  // How long a regeneration may take before the tool is stopped and the run reported as timed out.
  static constexpr std::chrono::minutes regenerationTimeLimit{30};

  // Runs "recap <folder> --if-stale --json [--provider P]" with the first tool copy whose help
  // offers it; returns the tool's "regenerated" answer on standard output. An answer without that
  // Boolean is no answer: the run is reported as failed rather than guessed a success. Throws
  // SessionPeopleError: cliUnavailable, or commandFailed with the tool's message, with the
  // missing answer, or with the time limit that stopped the tool.
  static bool regenerateRecap(const std::filesystem::path& sessionFolder,
                              const std::optional<std::string>& provider);
  static bool regenerateRecap(const std::filesystem::path& sessionFolder,
                              const std::optional<std::string>& provider,
                              const std::vector<std::filesystem::path>& candidates,
                              std::chrono::milliseconds timeLimit = regenerationTimeLimit);
};

}  // namespace murmelvane::app
