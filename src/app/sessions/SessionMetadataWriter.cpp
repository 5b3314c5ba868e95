// The application's metadata.json writer.
#include "app/sessions/SessionMetadataWriter.h"

#include <algorithm>
#include <memory>

#include "app/categories/CategoryManager.h"
#include "core/recap/AIRunRecord.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionMetadataFile.h"
#include "core/session/SettingsFile.h"
#include "platform/PrivateFiles.h"
#include "platform/UnreadableInput.h"

namespace murmelvane::app {
namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;

namespace {

// A meeting context kept from the previous file takes in the linked event, without raising its revision
// (the recap stays as fresh as it was). A context that cannot be stored is left as it was.
void syncMeetingContext(Json& object) {
  if (!object.contains(SessionContextStore::metadataKey)) return;
  const auto context = SessionContextStore::context(object);
  if (!context) return;
  Json updated = object;
  try {
    SessionContextStore::storePreservingRevision(*context, updated);
  } catch (const Error&) {
    return;
  }
  object = std::move(updated);
}

}  // namespace

void SessionMetadataWriter::writeMetadataFile(const SessionMetadataWrite& write) {
  // The session folder is never made here: one that went away (its disk pulled or unmounted) would
  // come back as a second session folder where the mount point is left. The lock refuses a folder
  // that is not there.
  const fs::path folder = write.recordingURL.parent_path();
  std::error_code error;

  SessionMetadata record;
  record.recordedAt = write.recordedAt;
  record.timezone = platform::Dates::currentTimeZone();
  record.durationSeconds = write.durationSeconds;
  record.processingTimeSeconds = write.processingTimeSeconds;
  record.lastProcessedAt = std::chrono::system_clock::now();
  record.templateName = write.usage ? activeTemplateName() : "none";
  record.processingMode = rawValue(write.processingMode);
  if (const auto category = CategoryManager::category(folder, write.dataDirectory)) {
    record.category = category->slug;
    record.categoryName = category->name;
  }
  if (write.usage) {
    record.ai = AIRunRecord::metadata(*write.usage, write.contextRevision);
    record.gemini = geminiMetadata(*write.usage);
  }
  record.whisper = write.whisper;
  record.calendarEvent = write.calendarEvent;
  record.calendarMatchDiagnostics = write.calendarMatchDiagnostics;
  Json object = record.toJson();

  const SessionLock lock = SessionLock::acquire(folder);
  SessionMetadataFile::update(
      lock,
      [&](Json& previous) {
        // What the record does not own stays: the keys of the other writers (the kept keys among
        // them) and any the user added by hand.
        for (const auto& [key, value] : previous.items()) {
          const bool own = std::find(SessionMetadata::recordKeys.begin(), SessionMetadata::recordKeys.end(),
                                     key) != SessionMetadata::recordKeys.end();
          if (!own) object[key] = value;
        }
        // One of its own members that is not of its type was not written by this record: it stays
        // as it stands, beside the new value under a name of its own when the record writes one.
        for (const auto key : SessionMetadata::recordKeys) {
          const auto found = previous.find(std::string(key));
          if (found == previous.end() || SessionMetadata::hasMemberType(key, *found)) continue;
          if (!object.contains(std::string(key))) {
            object[std::string(key)] = *found;
            continue;
          }
          std::string aside = std::string(key) + unreadableSuffix;
          for (int n = 2; object.contains(aside); ++n) aside = std::string(key) + unreadableSuffix + "-" + std::to_string(n);
          object[aside] = *found;
        }
        if (write.calendarEvent) syncMeetingContext(object);
        previous = std::move(object);
        return true;
      },
      SessionMetadataFile::NewFile::plain);

  const fs::path plain = folder / SessionFileKinds::baseFilename(SessionFileKind::metadata);
  const fs::path target = SessionMetadataFile::path(folder, SessionMetadataFile::NewFile::plain);
  if (target.lexically_normal() != plain.lexically_normal() && fs::exists(fs::symlink_status(plain, error))) {
    // The titled copy is the session's metadata now; the stale plain file would only mislead readers.
    fs::remove(plain, error);
  }
}

std::optional<SessionMetadata::GeminiMetadata> SessionMetadataWriter::geminiMetadata(
    const AIUsageMetadata& usage) {
  if (usage.model.provider != "gemini") return std::nullopt;
  SessionMetadata::GeminiMetadata gemini;
  gemini.model = usage.model.id;
  gemini.promptTokens = usage.promptTokens;
  gemini.responseTokens = usage.responseTokens;
  gemini.totalTokens = usage.totalTokens;
  gemini.estimatedCostUSD = AIRunRecord::estimatedCostUSD(usage);
  gemini.processingTimeSeconds = usage.processingTimeSeconds;
  return gemini;
}

std::string SessionMetadataWriter::activeTemplateName() {
  const auto file = SettingsFile::applicationSupportDirectory() / "prompts.json";
  const auto prompts = JsonFile::readObject(file, platform::RegularFile::Links::follow);
  if (prompts.status == JsonFile::Status::unreadable || prompts.status == JsonFile::Status::notObject) {
    platform::UnreadableInput::report(file, prompts.error);
  }
  if (prompts.isObject()) {
    const auto active = prompts.object.find("active");
    if (active != prompts.object.end() && active->is_string()) {
      const std::string name = active->get<std::string>();
      const auto prompt = prompts.object.find(name);
      if (prompt != prompts.object.end() && prompt->is_string()) return name;
    }
  }
  return "detailed";
}

}  // namespace murmelvane::app
