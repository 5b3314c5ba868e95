// The meeting context inside a session's metadata.json: reading (with the legacy calendarEvent
// fallback), storing with revision counting, the recap's recorded revision and its staleness.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/session/SessionContext.h"
#include "core/session/SessionMetadataFile.h"
#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane {

class SessionContextStoreError : public Error {
 public:
  static constexpr const char* errorDomain = "SessionContextStore";
  enum Code {
    revisionOverflow = 1,   // the stored revision cannot be raised any further
    metadataNotObject = 2,  // the metadata value handed in is not a JSON object
    contextUnreadable = 5,  // a stored meeting context holds a value it cannot be read from
  };
  SessionContextStoreError(Code code, std::string description);
};

// The dictionary-level operations are pure: they act on the metadata object the caller passes.
// updateContext is the one file-level read-modify-write, for callers that edit a session on disk.
struct SessionContextStore {
  static constexpr std::string_view metadataKey = "meetingContext";
  static constexpr std::string_view legacyCalendarKey = "calendarEvent";
  static constexpr std::string_view aiMetadataKey = "ai";
  static constexpr std::string_view contextRevisionKey = "contextRevision";
  // Dates of the stored context: en_US_POSIX, the current time zone, whole seconds.
  static constexpr std::string_view datePattern = "yyyy-MM-dd'T'HH:mm:ssXXXXX";

  // The stored context, else one rebuilt from the legacy calendar event; never fails. A stored
  // context without a calendar source is merged with the legacy event when there is one.
  static std::optional<SessionContext> context(const platform::Json& in);
  // The same for writers: a stored "meetingContext" that is present but cannot be decoded (not an
  // object, a value of the wrong type, an unknown affiliation…) throws SessionContextStoreError
  // (contextUnreadable) instead of reading as absent, since storing over it would drop the
  // calendar's people, title and sources.
  static std::optional<SessionContext> checkedContext(const platform::Json& in);
  // The same for readers that go on without a damaged context: context(in), after reporting one
  // that cannot be decoded against the folder's metadata file (SessionMetadataFile::reportUnusableValue).
  static std::optional<SessionContext> contextReporting(const platform::Json& in,
                                                        const std::filesystem::path& sessionFolder);
  // Writes the context under "meetingContext" with the stored revision + 1 (0 when none); no other
  // key changes. Throws SessionContextStoreError; `in` is then unchanged.
  static void store(const SessionContext& context, platform::Json& in);
  // The same, keeping the stored revision (or the context's own when none is stored), for
  // rewrites that must not make the recap stale.
  static void storePreservingRevision(const SessionContext& context, platform::Json& in);
  // ai.contextRevision, when an integer.
  static std::optional<std::int64_t> generatedRevision(const platform::Json& in);
  // The recap was written from an older revision than the context's (1 when none was recorded).
  static bool isRecapStale(const platform::Json& in);

  // The store's format first, then ISO 8601 with and without fractional seconds.
  static std::optional<platform::TimePoint> parseDate(std::string_view text);
  // "recordedAt" of metadata read from the folder, parsed as above; nullopt when absent, and when
  // it is not a date, which is then reported (SessionMetadataFile::reportUnusableValue).
  static std::optional<platform::TimePoint> recordedDate(const platform::Json& metadata,
                                                         const std::filesystem::path& sessionFolder);
  static std::string formatDate(platform::TimePoint date);

  // Read-modify-write of one session's meeting context through SessionMetadataFile::update (under
  // the session's lock; a missing or empty file starts from an empty object; an unreadable one
  // throws SessionMetadataError and is left as it is). `change` gets the stored context (or the
  // empty context, revision 1) and returns false to write nothing; a stored context that cannot be
  // decoded throws SessionContextStoreError (contextUnreadable) before `change` runs. The context is
  // stored (raising its revision unless preservingRevision) and the file written only when it is no
  // longer equivalent to the stored one. Returns whether the file was written. Errors of `change`
  // pass through with nothing written.
  static bool updateContext(const std::filesystem::path& sessionFolder,
                            const std::function<bool(SessionContext&)>& change,
                            bool preservingRevision = false,
                            SessionMetadataFile::NewFile newFile = SessionMetadataFile::NewFile::preferred);
};

}  // namespace murmelvane
