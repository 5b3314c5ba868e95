// The metadata.json update after a recap and the recap file contents.
#include "cli/recap/RecapMetadata.h"

#include <chrono>
#include <system_error>

#include "cli/MetadataTiming.h"
#include "core/recap/AIRunRecord.h"
#include "core/recap/RecapFile.h"
#include "core/session/SessionContextStore.h"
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

Json objectOrEmpty(const Json& metadata, const char* key) {
  const auto found = metadata.find(key);
  if (found != metadata.end() && found->is_object()) return *found;
  return Json::object();
}

void setOrRemove(Json& object, const char* key, const std::optional<std::int64_t>& value) {
  if (value) {
    object[key] = *value;
  } else {
    object.erase(key);
  }
}

void setTokens(Json& object, const SummaryMetadataUpdate& update) {
  setOrRemove(object, "promptTokens", update.promptTokens);
  setOrRemove(object, "responseTokens", update.responseTokens);
  setOrRemove(object, "totalTokens",
              update.totalTokens >= 1 ? std::optional<std::int64_t>(update.totalTokens) : std::nullopt);
}

}  // namespace

RecapMetadataError::RecapMetadataError(std::string description)
    : Error("RecapMetadata", 1, std::move(description)) {}

void RecapMetadata::apply(Json& metadata, const SummaryMetadataUpdate& update, const std::string& sessionPath,
                          const std::string& templateName, platform::TimePoint now,
                          const std::string& timeZone) {
  if (!metadata.is_object()) metadata = Json::object();
  Json ai = objectOrEmpty(metadata, "ai");
  ai["provider"] = update.provider;
  ai["model"] = update.model;
  ai["execution"] = AIRunRecord::execution(update.provider);
  ai["billing"] = AIRunRecord::billing(update.provider);
  ai["processingTimeSeconds"] = update.processingTimeSeconds;
  if (update.provider == "codex" || update.provider == "claude") {
    ai["reasoningEffort"] = update.reasoningEffort.value_or(update.provider + "-default");
  } else {
    ai.erase("reasoningEffort");
  }
  if (update.provider == "codex") {
    ai["serviceTier"] = update.serviceTier.value_or("codex-default");
  } else {
    ai.erase("serviceTier");
  }
  setTokens(ai, update);
  ai.erase("estimatedCostUSD");
  setOrRemove(ai, std::string(SessionContextStore::contextRevisionKey).c_str(), update.contextRevision);
  metadata["ai"] = std::move(ai);

  MetadataTiming::updateKnownTotal(metadata);
  metadata["processingMode"] = update.processingMode;

  if (!sessionPath.empty()) {
    if (const auto folder = SessionLookup::categoryForSessionPath(sessionPath)) {
      if (folder->slug.empty() || folder->slug == "legacy") {
        metadata.erase("category");
        metadata.erase("categoryName");
      } else {
        metadata["category"] = folder->slug;
        metadata["categoryName"] = folder->name;
      }
    }
  }

  metadata["template"] = templateName;
  metadata["lastProcessedAt"] = platform::Dates::iso8601(now);
  metadata["timezone"] = timeZone;

  if (update.provider == "gemini") {
    Json gemini = objectOrEmpty(metadata, "gemini");
    gemini["model"] = update.model;
    gemini["processingTimeSeconds"] = update.processingTimeSeconds;
    setTokens(gemini, update);
    gemini.erase("estimatedCostUSD");
    metadata["gemini"] = std::move(gemini);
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
