// Coding of automation run records.
#include "app/automations/LocalAutomationRunRecord.h"

#include <chrono>
#include <cmath>

namespace murmelvane::app {

using platform::Dates;
using platform::Json;

namespace {

platform::TimePoint wholeSeconds(platform::TimePoint time) {
  return std::chrono::floor<std::chrono::seconds>(time);
}

std::optional<std::string> text(const Json& value, const char* key) {
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The whole-second form only: "2025-03-04T10:11:12Z".
std::optional<platform::TimePoint> wholeSecondDate(const Json& value, const char* key) {
  const auto raw = text(value, key);
  if (!raw || raw->size() != 20 || raw->back() != 'Z') return std::nullopt;
  return Dates::parseISO8601(*raw);
}

}  // namespace

std::string LocalAutomationRunRecord::rawValue(LocalAutomationRunStatus status) {
  switch (status) {
    case LocalAutomationRunStatus::success:
      return "success";
    case LocalAutomationRunStatus::failed:
      return "failed";
    case LocalAutomationRunStatus::timedOut:
      return "timedOut";
    case LocalAutomationRunStatus::skipped:
      return "skipped";
  }
  return "failed";
}

std::optional<LocalAutomationRunStatus> LocalAutomationRunRecord::statusFromRawValue(std::string_view raw) {
  if (raw == "success") return LocalAutomationRunStatus::success;
  if (raw == "failed") return LocalAutomationRunStatus::failed;
  if (raw == "timedOut") return LocalAutomationRunStatus::timedOut;
  if (raw == "skipped") return LocalAutomationRunStatus::skipped;
  return std::nullopt;
}

Json LocalAutomationRunRecord::toJson() const {
  Json json{{"id", id},
            {"trigger", trigger},
            {"status", rawValue(status)},
            {"scriptName", scriptName},
            {"scriptPath", scriptPath},
            {"scriptPathHash", scriptPathHash},
            {"sessionFolderPath", sessionFolderPath},
            {"folderSlug", folderSlug},
            {"folderName", folderName},
            {"startedAt", Dates::iso8601(wholeSeconds(startedAt), false)},
            {"finishedAt", Dates::iso8601(wholeSeconds(finishedAt), false)},
            {"durationSeconds", std::isfinite(durationSeconds) ? durationSeconds : 0.0}};
  if (exitCode) json["exitCode"] = *exitCode;
  if (error) json["error"] = *error;
  if (stdoutTail) json["stdoutTail"] = *stdoutTail;
  if (stderrTail) json["stderrTail"] = *stderrTail;
  return json;
}

std::optional<LocalAutomationRunRecord> LocalAutomationRunRecord::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  LocalAutomationRunRecord record;
  const auto id = text(value, "id");
  const auto trigger = text(value, "trigger");
  const auto status = text(value, "status");
  const auto scriptName = text(value, "scriptName");
  const auto scriptPath = text(value, "scriptPath");
  const auto hash = text(value, "scriptPathHash");
  const auto folderPath = text(value, "sessionFolderPath");
  const auto slug = text(value, "folderSlug");
  const auto name = text(value, "folderName");
  const auto started = wholeSecondDate(value, "startedAt");
  const auto finished = wholeSecondDate(value, "finishedAt");
  const auto duration = value.find("durationSeconds");
  if (!id || !trigger || !status || !scriptName || !scriptPath || !hash || !folderPath || !slug || !name ||
      !started || !finished || duration == value.end() || !duration->is_number())
    return std::nullopt;
  const auto parsedStatus = statusFromRawValue(*status);
  if (!parsedStatus) return std::nullopt;
  record.id = *id;
  record.trigger = *trigger;
  record.status = *parsedStatus;
  record.scriptName = *scriptName;
  record.scriptPath = *scriptPath;
  record.scriptPathHash = *hash;
  record.sessionFolderPath = *folderPath;
  record.folderSlug = *slug;
  record.folderName = *name;
  record.startedAt = *started;
  record.finishedAt = *finished;
  record.durationSeconds = duration->get<double>();
  if (const auto code = value.find("exitCode"); code != value.end() && code->is_number_integer())
    record.exitCode = code->get<int>();
  record.error = text(value, "error");
  record.stdoutTail = text(value, "stdoutTail");
  record.stderrTail = text(value, "stderrTail");
  return record;
}

Json LocalAutomationRunRecord::metadataEntry() const {
  Json entry{{"id", id},
             {"trigger", trigger},
             {"status", rawValue(status)},
             {"scriptName", scriptName},
             {"scriptPathHash", scriptPathHash},
             {"folderSlug", folderSlug},
             {"folderName", folderName},
             {"startedAt", Dates::iso8601(startedAt, true)},
             {"finishedAt", Dates::iso8601(finishedAt, true)},
             {"durationSeconds", std::isfinite(durationSeconds) ? durationSeconds : 0.0}};
  if (exitCode) entry["exitCode"] = *exitCode;
  if (error && !error->empty()) entry["error"] = *error;
  return entry;
}

}  // namespace murmelvane::app
