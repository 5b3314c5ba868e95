// Fuzz entries for what a session folder holds: metadata.json with its meeting context and linked
// calendar event, the channel files, prompts.json, dates in texts and folder names, and typed people.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/calendar/CalendarMatchDiagnostics.h"
#include "core/calendar/LinkedCalendarEvent.h"
#include "core/recap/PromptsFile.h"
#include "core/session/SessionContext.h"
#include "core/session/SessionContextRenderer.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionFolderTimestamp.h"
#include "core/session/SessionMetadata.h"
#include "core/transcription/ChannelSpeakerLabels.h"
#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzScratch.h"
#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane::fuzz {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;

namespace {

// The input split at its first line feed: the head chooses or names something, the rest is content.
std::pair<std::string_view, std::string_view> splitFirstLine(std::string_view input) {
  const auto end = input.find('\n');
  if (end == std::string_view::npos) return {input, {}};
  return {input.substr(0, end), input.substr(end + 1)};
}

}  // namespace

void fuzzSessionMetadata(Bytes data) {
  const Json value = JsonFile::parse(text(data));
  if (value.is_object()) {
    SessionMetadata::fromJson(value).toJson();
    if (const auto context = SessionContextStore::context(value)) {
      Json stored = Json::object();
      SessionContextStore::store(*context, stored);
      SessionContextRenderer::promptSection(*context, context->localSpeaker());
      SessionContextRenderer::recapHeader(*context, context->startDate, std::nullopt);
    }
    SessionContextStore::generatedRevision(value);
    SessionContextStore::isRecapStale(value);
    if (const auto event = value.find(SessionMetadata::calendarEventKey); event != value.end()) {
      LinkedCalendarEvent::fromJson(*event);
      SessionContext::fromCalendarEvent(*event);
    }
    if (const auto found = value.find(SessionMetadata::calendarMatchDiagnosticsKey); found != value.end()) {
      CalendarMatchDiagnostics::fromJson(*found);
    }
  }

  // The file-level edit: a file it cannot read stays exactly as it was.
  const fs::path file = FuzzScratch::freshFolder("metadata") / "metadata.json";
  FuzzScratch::write(file, data);
  try {
    SessionContextStore::updateContext(file, [](SessionContext& context) {
      context.title = "Fuzz";
      return true;
    });
  } catch (const Error&) {
    if (platform::AtomicFile::read(file) != text(data)) {
      std::fprintf(stderr, "updateContext replaced a metadata.json it refused to read\n");
      std::abort();
    }
  }
}

// The first line picks the channel file, the rest is its content.
void fuzzChannelFiles(Bytes data) {
  const auto [head, content] = splitFirstLine(text(data));
  const fs::path session = FuzzScratch::freshFolder("channels");
  std::string relative = ChannelActivityFile::relativePath;
  if (head == "voices") relative = VoiceDiarizationFile::relativePath;
  if (head == "speakers") relative = CallSpeakerFile::relativePath;
  FuzzScratch::write(session / relative, content);
  const auto files = ChannelSpeakerLabels::readChannelFiles(session);
  if (files.activity && !files.activity->bins.empty()) {
    ChannelSpeakerLabels::Inputs inputs;
    inputs.bins = files.activity->bins;
    inputs.speakers = files.speakers;
    inputs.voices = files.voices;
    ChannelSpeakerLabels::make(inputs);
  }
}

// The first line is the user's prompts.json, the rest the stock one.
void fuzzPromptsFile(Bytes data) {
  const auto [user, stock] = splitFirstLine(text(data));
  PromptsFile::shouldReplaceLegacyDetailedPrompt(stock,
                                                 PromptsFile::LegacyMarkers::consultantPersonaAndMaker);
  const fs::path folder = FuzzScratch::freshFolder("prompts");
  FuzzScratch::write(folder / "stock.json", stock);
  FuzzScratch::write(folder / "prompts.json", user);
  PromptsFile::migrateLegacyDetailedPrompt(folder / "stock.json", folder / "prompts.json",
                                           PromptsFile::LegacyMarkers::consultantPersonaAndMaker);
}

// Every date reader on the same text, and the text as a session folder path.
void fuzzDates(Bytes data) {
  const std::string_view input = text(data);
  platform::Dates::parseISO8601(input);
  platform::Dates::parse(input, "yyyy-MM-dd");
  platform::Dates::parse(input, "yyyy-MM-dd'T'HH:mm:ssXXXXX");
  SessionMetadata::parseDate(input);
  SessionContextStore::parseDate(input);
  if (input.find('\0') == std::string_view::npos) {
    SessionFolderTimestamp::date(fs::path(std::string(input)), "UTC");
    SessionFolderTimestamp::date(fs::path(std::string(input)), "");
    SessionFolderTimestamp::standardizedComponents(fs::path(std::string(input)));
  }
  if (const auto parsed = platform::Dates::parseISO8601(input)) {
    platform::Dates::iso8601(*parsed, true);
    platform::Dates::civil(*parsed, "UTC");
  }
}

// A typed "Name <email>" as people add reads it; the first line is the account's address.
void fuzzMeetingParticipant(Bytes data) {
  const auto [account, typed] = splitFirstLine(text(data));
  SessionContext context;
  context.accountEmail = std::string(account);
  const auto participant =
      MeetingParticipant::parse(typed, context.accountDomain(), std::nullopt, ParticipantSource::manual);
  if (!participant) return;
  context.upsert(*participant);
  context.detach(typed);
  context.localSpeaker();
  context.remoteParticipants();
}

}  // namespace murmelvane::fuzz
