// The record stored as a session's metadata.json, with its AI, Gemini and Whisper sections, their
// JSON coding, and the keys of other owners that a rewrite of the record carries over.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/session/RecordingCategory.h"
#include "platform/Dates.h"
#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane {

class SessionMetadataError : public Error {
 public:
  static constexpr const char* errorDomain = "SessionMetadata";
  enum Code {
    encodingFailed = 1,  // a value cannot be written as JSON (a number that is not finite, …)
    decodingFailed = 2,  // a stored record lacks a required key or holds a value of the wrong type
    unreadableFile = 3,  // metadata.json exists but cannot be read or parsed
    notObject = 4,       // metadata.json holds JSON whose top level is not an object
  };
  SessionMetadataError(Code code, std::string description, std::shared_ptr<const Error> underlying = nullptr);
};

struct SessionMetadata {
  // Keys owned by other components; a rewrite of the record copies them from the previous file.
  static constexpr std::array<std::string_view, 4> keptKeys = {"automationRuns", "cloudSync",
                                                               "meetingContext", "userTitle"};
  // The record's own keys: a rewrite replaces them, and drops those the new record leaves out. Every
  // other key of the previous file (another owner's, or the user's own) is kept as it is.
  static constexpr std::array<std::string_view, 14> recordKeys = {
      "recordedAt",      "timezone",
      "durationSeconds", "processingTimeSeconds",
      "lastProcessedAt", "template",
      "processingMode",  "category",
      "categoryName",    "ai",
      "gemini",          "whisper",
      "calendarEvent",   "calendarMatchDiagnostics"};
  static constexpr std::string_view calendarEventKey = "calendarEvent";
  static constexpr std::string_view calendarMatchDiagnosticsKey = "calendarMatchDiagnostics";

  // The `ai` section: which provider and model wrote the recap, how it ran and what it cost.
  struct AIMetadata {
    std::string provider;
    std::string model;
    std::string execution;  // "api" or "cli"
    std::string billing;    // "api_estimated" or "not_applicable_local_cli_or_subscription"
    std::optional<double> processingTimeSeconds;
    std::optional<std::string> reasoningEffort;
    std::optional<std::string> serviceTier;
    std::optional<std::int64_t> promptTokens;
    std::optional<std::int64_t> responseTokens;
    std::optional<std::int64_t> totalTokens;
    std::optional<double> estimatedCostUSD;
    std::optional<std::int64_t> contextRevision;

    platform::Json toJson() const;
    // The first four keys are required; throws SessionMetadataError (decodingFailed).
    static AIMetadata fromJson(const platform::Json& value);
    // `section` updated in place: the keys of this section are set or removed as toJson writes
    // them, any other key (another version's) is kept. The tool records a recap this way.
    void writeInto(platform::Json& section) const;
    bool operator==(const AIMetadata&) const = default;
  };

  // The `gemini` section, written only for a run of a Gemini model. The application records the
  // tokens and the estimated cost of every run; the tool the tokens it was told, and no cost.
  struct GeminiMetadata {
    std::string model;
    std::optional<std::int64_t> promptTokens;
    std::optional<std::int64_t> responseTokens;
    std::optional<std::int64_t> totalTokens;
    std::optional<double> estimatedCostUSD;
    std::optional<double> processingTimeSeconds;

    platform::Json toJson() const;
    static GeminiMetadata fromJson(const platform::Json& value);
    // As AIMetadata::writeInto.
    void writeInto(platform::Json& section) const;
    bool operator==(const GeminiMetadata&) const = default;
  };

  // The `whisper` section, filled by the transcription stage. The tool adds its own timings and the
  // glossary prompt it decoded with.
  struct WhisperMetadata {
    std::string model;
    std::string language;
    std::optional<std::string> requestedLanguage;
    std::optional<std::string> detectedLanguage;
    std::optional<std::map<std::string, std::int64_t>> detectedLanguages;
    double processingTimeSeconds = 0;
    std::optional<double> modelPreparationTimeSeconds;
    std::optional<double> commandProcessingTimeSeconds;
    std::optional<platform::Json> glossaryPrompt;  // an object

    platform::Json toJson() const;
    static WhisperMetadata fromJson(const platform::Json& value);
    bool operator==(const WhisperMetadata&) const = default;
  };

  platform::TimePoint recordedAt;
  std::string timezone;
  double durationSeconds = 0;
  std::optional<double> processingTimeSeconds;
  platform::TimePoint lastProcessedAt;
  std::string templateName;  // key "template"
  std::optional<std::string> processingMode;
  std::optional<std::string> category;
  std::optional<std::string> categoryName;
  std::optional<AIMetadata> ai;
  std::optional<GeminiMetadata> gemini;
  std::optional<WhisperMetadata> whisper;
  // The linked calendar event and the match diagnostics belong to the calendar, which encodes them
  // (dates with formatDate); the record stores them whole. Each must be a JSON object.
  std::optional<platform::Json> calendarEvent;
  std::optional<platform::Json> calendarMatchDiagnostics;

  // Optional values are left out. Throws SessionMetadataError (encodingFailed) for a number that is
  // not finite or a calendar record that is not an object.
  platform::Json toJson() const;
  // Throws SessionMetadataError (decodingFailed).
  static SessionMetadata fromJson(const platform::Json& value);
  // Whether `value` has the JSON type of the record's member `key` (one of recordKeys): a number,
  // an object (the sections and the calendar's records), a text that parseDate reads (the dates)
  // or a text (the rest).
  static bool hasMemberType(std::string_view key, const platform::Json& value);

  // "yyyy-MM-dd'T'HH:mm:ssXXXXX", en_US_POSIX, the current time zone: the meeting context's format.
  static std::string formatDate(platform::TimePoint date);
  // That format, else ISO 8601 with or without fractional seconds.
  static std::optional<platform::TimePoint> parseDate(std::string_view text);

  // The folder keys of a session that lies in `folder`: "category" and "categoryName" for a listed
  // folder, none for the main folder.
  static void putCategory(platform::Json& metadata, const RecordingCategory& folder);

  bool operator==(const SessionMetadata&) const = default;
};

}  // namespace murmelvane
