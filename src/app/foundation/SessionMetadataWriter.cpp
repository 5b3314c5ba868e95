// The application's metadata.json writer.
#include "app/foundation/SessionMetadataWriter.h"

#include <memory>

#include "app/foundation/CategoryManager.h"
#include "core/SessionContextStore.h"
#include "core/SessionFileKind.h"
#include "core/SettingsFile.h"
#include "core/recap/AIRunRecord.h"
#include "platform/AtomicFile.h"
#include "platform/FileLock.h"

namespace murmelvane::app {
namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;

namespace {

// The previous file's kept keys, or nothing when there is no previous file (or it is empty, which
// holds nothing to keep). A file that exists but cannot be read as an object is reported, never replaced.
Json keptValues(const fs::path& target) {
  Json kept = Json::object();
  std::error_code error;
  if (!fs::exists(fs::symlink_status(target, error))) return kept;
  std::string bytes;
  try {
    bytes = platform::AtomicFile::read(target);
  } catch (const Error& readError) {
    throw SessionMetadataError(
        SessionMetadataError::unreadableFile,
        "The session metadata " + target.string() + " could not be read, so it was left unchanged.",
        std::make_shared<Error>(readError));
  }
  if (bytes.empty()) return kept;
  const Json previous = JsonFile::parse(bytes);
  if (previous.is_discarded() || !previous.is_object()) {
    throw SessionMetadataError(
        SessionMetadataError::unreadableFile,
        "The session metadata " + target.string() +
            (previous.is_discarded() ? " is not valid JSON" : " is not a JSON object") +
            ", so it was left unchanged.");
  }
  for (const auto key : SessionMetadata::keptKeys) {
    const auto found = previous.find(key);
    if (found != previous.end()) kept[std::string(key)] = *found;
  }
  return kept;
}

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
  const fs::path folder = write.recordingURL.parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw Error::fromErrno(error.value(), "Could not create " + folder.string());

  const fs::path plain = folder / SessionFileKinds::baseFilename(SessionFileKind::metadata);
  const fs::path target = sessionFile(folder, SessionFileKind::metadata).value_or(plain);

  SessionMetadata record;
  record.recordedAt = write.recordedAt;
  record.timezone = platform::Dates::currentTimeZone();
  record.durationSeconds = write.durationSeconds;
  record.processingTimeSeconds = write.processingTimeSeconds;
  record.lastProcessedAt = std::chrono::system_clock::now();
  record.templateName = write.usage ? activeTemplateName() : "none";
  record.processingMode = rawValue(write.processingMode);
  if (const auto category = CategoryManager::category(folder)) {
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

  {
    auto lock = platform::FileLock::forFile(target);
    object.update(keptValues(target));
    if (write.calendarEvent) syncMeetingContext(object);
    JsonFile::writePretty(target, object);
  }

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
  const auto prompts = JsonFile::readObject(SettingsFile::applicationSupportDirectory() / "prompts.json");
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
