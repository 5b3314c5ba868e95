// Recording a recap in the session: the metadata.json update after a generated recap (provider,
// model, time, tokens, the context revision it was made from, folder, template and time stamps)
// and the file content of a recap given as text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/sessions/SessionLookup.h"
#include "platform/Dates.h"
#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane::cli {

// The provider and model of one recap run and what it spent: an agent's answer carries them and the
// metadata update records them.
struct RecapRunUsage {
  std::string provider;
  std::string model;
  std::optional<std::int64_t> promptTokens;
  std::optional<std::int64_t> responseTokens;
  std::optional<std::string> reasoningEffort;
  std::optional<std::string> serviceTier;
  std::int64_t totalTokens = 0;
};

struct SummaryMetadataUpdate : RecapRunUsage {
  double processingTimeSeconds = 0;
  std::string processingMode;
  // The meeting context's revision as read before the prompt was rendered; nullopt without a
  // context. A person added while the provider ran therefore leaves the recap stale.
  std::optional<std::int64_t> contextRevision;
};

// metadata.json exists but cannot be read as a JSON object: it is reported and left untouched.
class RecapMetadataError : public Error {
 public:
  explicit RecapMetadataError(std::string description);
};

struct RecapMetadata {
  // The pure part of the update: sets and removes the keys of a recap run in `metadata`.
  static void apply(platform::Json& metadata, const SummaryMetadataUpdate& update,
                    const std::string& sessionPath, const std::string& templateName, platform::TimePoint now,
                    const std::string& timeZone);

  // One read-modify-write of the session's metadata.json under its file lock (a missing file
  // starts from an empty object), then removes a leftover error.txt. Throws RecapMetadataError for
  // a file that exists but is not a readable object, and the write's error; the file is unchanged
  // then and error.txt stays.
  static void updateSummaryMetadata(const SessionEntry& session, const SummaryMetadataUpdate& update,
                                    const std::string& templateName);

  // The content of a recap saved with --text: the header and the trimmed text; else the trimmed
  // text when it starts with "#"; else a "# Recap - <folder>" title block with the time stamp
  // (and no final line break).
  static std::string savedTextContent(const std::string& text, const std::optional<std::string>& header,
                                      const std::string& folderName, const std::string& timestamp);
};

}  // namespace murmelvane::cli
