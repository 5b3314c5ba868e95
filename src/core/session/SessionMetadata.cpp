// The metadata.json record and its JSON coding.
#include "core/session/SessionMetadata.h"

#include <cmath>
#include <limits>

#include "core/session/SessionContextStore.h"

namespace murmelvane {
using platform::Json;
using platform::TimePoint;

SessionMetadataError::SessionMetadataError(Code code, std::string description,
                                           std::shared_ptr<const Error> underlying)
    : Error(errorDomain, code, std::move(description), std::move(underlying)) {}

// The writer keeps the meeting context under the key its store reads.
static_assert(SessionMetadata::keptKeys[2] == SessionContextStore::metadataKey);

namespace {

Json finite(double value, std::string_view key) {
  if (!std::isfinite(value)) {
    throw SessionMetadataError(
        SessionMetadataError::encodingFailed,
        "The session metadata could not be encoded: \"" + std::string(key) + "\" is not a finite number.");
  }
  return value;
}

void putOptional(Json& object, std::string_view key, const std::optional<double>& value) {
  if (value) object[std::string(key)] = finite(*value, key);
}
void putOptional(Json& object, std::string_view key, const std::optional<std::int64_t>& value) {
  if (value) object[std::string(key)] = *value;
}
void putOptional(Json& object, std::string_view key, const std::optional<std::string>& value) {
  if (value) object[std::string(key)] = *value;
}

[[noreturn]] void decodingFailure(std::string_view key, std::string_view problem) {
  throw SessionMetadataError(
      SessionMetadataError::decodingFailed,
      "The session metadata could not be read: \"" + std::string(key) + "\" " + std::string(problem) + ".");
}

const Json& objectValue(const Json& value, std::string_view what) {
  if (!value.is_object()) decodingFailure(what, "is not an object");
  return value;
}

const Json* present(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::optional<std::string> optionalText(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) decodingFailure(key, "is not a text");
  return value->get<std::string>();
}

std::string requiredText(const Json& object, std::string_view key) {
  auto value = optionalText(object, key);
  if (!value) decodingFailure(key, "is missing");
  return *value;
}

std::optional<double> optionalNumber(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_number()) decodingFailure(key, "is not a number");
  return value->get<double>();
}

double requiredNumber(const Json& object, std::string_view key) {
  auto value = optionalNumber(object, key);
  if (!value) decodingFailure(key, "is missing");
  return *value;
}

std::optional<std::int64_t> integer(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.2e18) {
      return static_cast<std::int64_t>(number);
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  const auto number = integer(*value);
  if (!number) decodingFailure(key, "is not an integer");
  return number;
}

TimePoint requiredDate(const Json& object, std::string_view key) {
  const std::string text = requiredText(object, key);
  const auto date = SessionMetadata::parseDate(text);
  if (!date) decodingFailure(key, "is not a date");
  return *date;
}

std::optional<Json> optionalObject(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  return objectValue(*value, key);
}

void putObject(Json& object, std::string_view key, const std::optional<Json>& value) {
  if (!value) return;
  if (!value->is_object()) {
    throw SessionMetadataError(
        SessionMetadataError::encodingFailed,
        "The session metadata could not be encoded: \"" + std::string(key) + "\" is not an object.");
  }
  object[std::string(key)] = *value;
}

// Replaces the keys `encoded` may hold with its values (removing those it leaves out) and keeps the rest.
void mergeSection(Json& section, const Json& encoded, std::initializer_list<std::string_view> keys) {
  if (!section.is_object()) section = Json::object();
  for (const auto key : keys) section.erase(std::string(key));
  for (const auto& [key, value] : encoded.items()) section[key] = value;
}

}  // namespace

Json SessionMetadata::AIMetadata::toJson() const {
  Json object{{"provider", provider}, {"model", model}, {"execution", execution}, {"billing", billing}};
  putOptional(object, "processingTimeSeconds", processingTimeSeconds);
  putOptional(object, "reasoningEffort", reasoningEffort);
  putOptional(object, "serviceTier", serviceTier);
  putOptional(object, "promptTokens", promptTokens);
  putOptional(object, "responseTokens", responseTokens);
  putOptional(object, "totalTokens", totalTokens);
  putOptional(object, "estimatedCostUSD", estimatedCostUSD);
  putOptional(object, "contextRevision", contextRevision);
  return object;
}

void SessionMetadata::AIMetadata::writeInto(Json& section) const {
  mergeSection(section, toJson(),
               {"provider", "model", "execution", "billing", "processingTimeSeconds", "reasoningEffort",
                "serviceTier", "promptTokens", "responseTokens", "totalTokens", "estimatedCostUSD",
                "contextRevision"});
}

SessionMetadata::AIMetadata SessionMetadata::AIMetadata::fromJson(const Json& value) {
  const Json& object = objectValue(value, "ai");
  AIMetadata ai;
  ai.provider = requiredText(object, "provider");
  ai.model = requiredText(object, "model");
  ai.execution = requiredText(object, "execution");
  ai.billing = requiredText(object, "billing");
  ai.processingTimeSeconds = optionalNumber(object, "processingTimeSeconds");
  ai.reasoningEffort = optionalText(object, "reasoningEffort");
  ai.serviceTier = optionalText(object, "serviceTier");
  ai.promptTokens = optionalInteger(object, "promptTokens");
  ai.responseTokens = optionalInteger(object, "responseTokens");
  ai.totalTokens = optionalInteger(object, "totalTokens");
  ai.estimatedCostUSD = optionalNumber(object, "estimatedCostUSD");
  ai.contextRevision = optionalInteger(object, "contextRevision");
  return ai;
}

Json SessionMetadata::GeminiMetadata::toJson() const {
  Json object{{"model", model}};
  putOptional(object, "promptTokens", promptTokens);
  putOptional(object, "responseTokens", responseTokens);
  putOptional(object, "totalTokens", totalTokens);
  putOptional(object, "estimatedCostUSD", estimatedCostUSD);
  putOptional(object, "processingTimeSeconds", processingTimeSeconds);
  return object;
}

void SessionMetadata::GeminiMetadata::writeInto(Json& section) const {
  mergeSection(section, toJson(),
               {"model", "promptTokens", "responseTokens", "totalTokens", "estimatedCostUSD",
                "processingTimeSeconds"});
}

SessionMetadata::GeminiMetadata SessionMetadata::GeminiMetadata::fromJson(const Json& value) {
  const Json& object = objectValue(value, "gemini");
  GeminiMetadata gemini;
  gemini.model = requiredText(object, "model");
  gemini.promptTokens = optionalInteger(object, "promptTokens");
  gemini.responseTokens = optionalInteger(object, "responseTokens");
  gemini.totalTokens = optionalInteger(object, "totalTokens");
  gemini.estimatedCostUSD = optionalNumber(object, "estimatedCostUSD");
  gemini.processingTimeSeconds = optionalNumber(object, "processingTimeSeconds");
  return gemini;
}

Json SessionMetadata::WhisperMetadata::toJson() const {
  Json object{{"model", model},
              {"language", language},
              {"processingTimeSeconds", finite(processingTimeSeconds, "processingTimeSeconds")}};
  putOptional(object, "requestedLanguage", requestedLanguage);
  putOptional(object, "detectedLanguage", detectedLanguage);
  if (detectedLanguages) object["detectedLanguages"] = *detectedLanguages;
  putOptional(object, "modelPreparationTimeSeconds", modelPreparationTimeSeconds);
  putOptional(object, "commandProcessingTimeSeconds", commandProcessingTimeSeconds);
  putObject(object, "glossaryPrompt", glossaryPrompt);
  return object;
}

SessionMetadata::WhisperMetadata SessionMetadata::WhisperMetadata::fromJson(const Json& value) {
  const Json& object = objectValue(value, "whisper");
  WhisperMetadata whisper;
  whisper.model = requiredText(object, "model");
  whisper.language = requiredText(object, "language");
  whisper.requestedLanguage = optionalText(object, "requestedLanguage");
  whisper.detectedLanguage = optionalText(object, "detectedLanguage");
  whisper.processingTimeSeconds = requiredNumber(object, "processingTimeSeconds");
  whisper.modelPreparationTimeSeconds = optionalNumber(object, "modelPreparationTimeSeconds");
  whisper.commandProcessingTimeSeconds = optionalNumber(object, "commandProcessingTimeSeconds");
  whisper.glossaryPrompt = optionalObject(object, "glossaryPrompt");
  if (const auto counts = optionalObject(object, "detectedLanguages")) {
    std::map<std::string, std::int64_t> languages;
    for (const auto& [code, count] : counts->items()) {
      const auto number = integer(count);
      if (!number) decodingFailure("detectedLanguages", "holds a count that is not an integer");
      languages[code] = *number;
    }
    whisper.detectedLanguages = std::move(languages);
  }
  return whisper;
}

Json SessionMetadata::toJson() const {
  Json object{{"recordedAt", formatDate(recordedAt)},
              {"timezone", timezone},
              {"durationSeconds", finite(durationSeconds, "durationSeconds")},
              {"lastProcessedAt", formatDate(lastProcessedAt)},
              {"template", templateName}};
  putOptional(object, "processingTimeSeconds", processingTimeSeconds);
  putOptional(object, "processingMode", processingMode);
  putOptional(object, "category", category);
  putOptional(object, "categoryName", categoryName);
  if (ai) object["ai"] = ai->toJson();
  if (gemini) object["gemini"] = gemini->toJson();
  if (whisper) object["whisper"] = whisper->toJson();
  putObject(object, calendarEventKey, calendarEvent);
  putObject(object, calendarMatchDiagnosticsKey, calendarMatchDiagnostics);
  return object;
}

SessionMetadata SessionMetadata::fromJson(const Json& value) {
  const Json& object = objectValue(value, "metadata");
  SessionMetadata metadata;
  metadata.recordedAt = requiredDate(object, "recordedAt");
  metadata.timezone = requiredText(object, "timezone");
  metadata.durationSeconds = requiredNumber(object, "durationSeconds");
  metadata.processingTimeSeconds = optionalNumber(object, "processingTimeSeconds");
  metadata.lastProcessedAt = requiredDate(object, "lastProcessedAt");
  metadata.templateName = requiredText(object, "template");
  metadata.processingMode = optionalText(object, "processingMode");
  metadata.category = optionalText(object, "category");
  metadata.categoryName = optionalText(object, "categoryName");
  if (const Json* ai = present(object, "ai")) metadata.ai = AIMetadata::fromJson(*ai);
  if (const Json* gemini = present(object, "gemini")) metadata.gemini = GeminiMetadata::fromJson(*gemini);
  if (const Json* whisper = present(object, "whisper"))
    metadata.whisper = WhisperMetadata::fromJson(*whisper);
  metadata.calendarEvent = optionalObject(object, calendarEventKey);
  metadata.calendarMatchDiagnostics = optionalObject(object, calendarMatchDiagnosticsKey);
  return metadata;
}

bool SessionMetadata::hasMemberType(std::string_view key, const Json& value) {
  if (value.is_null()) return true;  // read as absent
  if (key == "durationSeconds" || key == "processingTimeSeconds") return value.is_number();
  if (key == "ai" || key == "gemini" || key == "whisper" || key == calendarEventKey ||
      key == calendarMatchDiagnosticsKey)
    return value.is_object();
  // A date is a text that reads as one: any other text would be lost to the rewrite as surely as
  // a number.
  if (key == "recordedAt" || key == "lastProcessedAt")
    return value.is_string() && parseDate(value.get_ref<const std::string&>()).has_value();
  return value.is_string();
}

void SessionMetadata::putCategory(Json& metadata, const RecordingCategory& folder) {
  if (folder.slug.empty() || folder.slug == RecordingCategory::legacySlug) {
    metadata.erase("category");
    metadata.erase("categoryName");
  } else {
    metadata["category"] = folder.slug;
    metadata["categoryName"] = folder.name;
  }
}

std::string SessionMetadata::formatDate(TimePoint date) {
  return SessionContextStore::formatDate(date);
}

std::optional<TimePoint> SessionMetadata::parseDate(std::string_view text) {
  return SessionContextStore::parseDate(text);
}

}  // namespace murmelvane
