// The metadata.json update after a recap and the recap file contents.
#include "cli/recap/RecapMetadata.h"

#include <chrono>
#include <system_error>

#include "cli/MetadataTiming.h"
#include "core/recap/AIRunRecord.h"
#include "core/recap/RecapFile.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionMetadata.h"
#include "core/session/SessionMetadataFile.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;
using platform::Text;

namespace {

// The tool's totals: a count of 0 means the provider told none.
std::optional<std::int64_t> knownTotal(std::int64_t total) {
  return total >= 1 ? std::optional<std::int64_t>(total) : std::nullopt;
}

}  // namespace

RecapMetadataError::RecapMetadataError(std::string description)
    : Error("RecapMetadata", 1, std::move(description)) {}

void RecapMetadata::apply(Json& metadata, const SummaryMetadataUpdate& update, const std::string& sessionPath,
                          const std::string& templateName, platform::TimePoint now,
                          const std::string& timeZone) {
  if (!metadata.is_object()) metadata = Json::object();
  SessionMetadata::AIMetadata ai;
  ai.provider = update.provider;
  ai.model = update.model;
  ai.execution = AIRunRecord::execution(update.provider);
  ai.billing = AIRunRecord::billing(update.provider);
  ai.processingTimeSeconds = update.processingTimeSeconds;
  if (update.provider == "codex" || update.provider == "claude")
    ai.reasoningEffort = update.reasoningEffort.value_or(update.provider + "-default");
  if (update.provider == "codex") ai.serviceTier = update.serviceTier.value_or("codex-default");
  ai.promptTokens = update.promptTokens;
  ai.responseTokens = update.responseTokens;
  ai.totalTokens = knownTotal(update.totalTokens);
  ai.contextRevision = update.contextRevision;
  ai.writeInto(metadata["ai"]);

  MetadataTiming::updateKnownTotal(metadata);
  metadata["processingMode"] = update.processingMode;

  if (!sessionPath.empty()) {
    if (const auto folder = SessionLookup::categoryForSessionPath(sessionPath))
      SessionMetadata::putCategory(metadata, *folder);
  }

  metadata["template"] = templateName;
  metadata["lastProcessedAt"] = platform::Dates::iso8601(now);
  metadata["timezone"] = timeZone;

  if (update.provider == "gemini") {
    SessionMetadata::GeminiMetadata gemini;
    gemini.model = update.model;
    gemini.processingTimeSeconds = update.processingTimeSeconds;
    gemini.promptTokens = update.promptTokens;
    gemini.responseTokens = update.responseTokens;
    gemini.totalTokens = knownTotal(update.totalTokens);
    gemini.writeInto(metadata["gemini"]);
  } else {
    metadata.erase("gemini");
  }
}

void RecapMetadata::updateSummaryMetadata(const SessionEntry& session, const SummaryMetadataUpdate& update,
                                          const std::string& templateName) {
  try {
    SessionMetadataFile::update(session.url, [&](Json& metadata) {
      apply(metadata, update, session.path, templateName, std::chrono::system_clock::now(),
            platform::Dates::currentTimeZone());
      return true;
    });
  } catch (const SessionMetadataError& failure) {
    throw RecapMetadataError("Could not update " +
                             SessionMetadataFile::path(session.url).filename().string() + ": " +
                             failure.description() + " The file was left unchanged; the recap was saved.");
  }
  std::error_code error;
  fs::remove(preferredSessionFile(session.url, SessionFileKind::error), error);
}

std::string RecapMetadata::savedTextContent(const std::string& text, const std::optional<std::string>& header,
                                            const std::string& folderName, const std::string& timestamp) {
  if (header || Text::trim(text).starts_with("#")) return RecapFile::content(text, header);
  const std::string trimmed = Text::trim(text);
  return "# Recap - " + folderName + "\n\n**Generated:** " + timestamp + "\n\n---\n\n" + trimmed;
}

}  // namespace murmelvane::cli
