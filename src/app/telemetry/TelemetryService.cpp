// Telemetry: allow-listed events batched on a serial queue and posted as JSON.
#include "app/telemetry/TelemetryService.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/diagnostics/DiagnosticsRedaction.h"
#include "app/diagnostics/SystemFacts.h"
#include "core/session/SettingsFile.h"
#include "platform/Log.h"
#include "platform/TempDir.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::Json;

namespace {

const platform::Log& telemetryLog() {
  static const platform::Log instance("Telemetry", "Telemetry");
  return instance;
}

}  // namespace

const std::map<std::string, std::set<std::string>>& TelemetryService::allowedEvents() {
  // Counters, codes, statuses and versions only: nothing that names a file, a person or a meeting.
  static const std::map<std::string, std::set<std::string>> events = {
      {"app_launch", {"processingMode", "channelActivity", "callSpeaker"}},
      {"attribution_summary",
       {"speakersStatus",
        "platform",
        "totalSegments",
        "wordSplitSegments",
        "localSegments",
        "remoteNamed",
        "remoteTotal",
        "overlapSegments",
        "oneOnOne",
        "uniqueNamedSpeakers",
        "voiceDiarizerStatus",
        "voiceDiarizerSpeakers",
        "voiceDiarizerSeconds",
        "usedEchoCancellation",
        "bleedGain",
        "meetTalkingClassHits",
        "browserWindowChecks",
        "browserPageSearches",
        "browserPageSearchesOutOfTime",
        "browserPagesUnreadable",
        "browserVersions",
        "matchedWindowPolls",
        "framesWithActiveSpeaker",
        "meetAutoClasses",
        "meetTopTogglingClasses"}},
      {"voice_diarizer_summary",
       {"status", "speakerCount", "segmentCount", "audioDurationSec", "maskedLocalSec", "processingSec",
        "timeoutSec", "errorDomain", "errorCode"}},
      {"overlay_not_presentable", {"retries", "screens", "topAnchored", "frameW", "frameH", "rebuildCount"}},
      {"overlay_occluded_rebuild", {"reason", "recoveries", "screens"}},
      {"overlay_occluded_persistent", {"reason", "recoveries", "screens"}},
      {"recording_alarm_raised", {"code", "severity", "origin"}},
      {"recording_alarm_cleared", {"code", "origin"}},
      {"recording_stopped", {"activeAlarms", "durationSeconds", "systemAudioEnabled", "reason"}},
      {"update_error", {"domain", "code", "underlyingDomain", "underlyingCode", "feedHost"}},
      {"update_found", {"targetVersion", "targetBuild"}},
      {"processing_error", {"mode", "errorDomain", "errorCode", "durationSec", "fileSizeMB"}},
  };
  return events;
}

std::string TelemetryService::configuredEndpoint() {
  std::string base;
  std::shared_ptr<const Json> settings = std::make_shared<const Json>(Json::object());
  try {
    settings = SettingsFile::shared();
  } catch (const SettingsError&) {
    // No endpoint is read from a damaged file; the environment's still counts.
  }
  auto configured = settings->find(baseURLSettingsKey);
  if (configured != settings->end() && configured->is_string()) {
    const std::string value = configured->get<std::string>();
    if (value.starts_with("https://")) base = value;
  }
  base = platform::HttpClient::baseURL(baseURLVariable, base);
  if (base.empty()) return "";
  while (base.ends_with("/")) base.pop_back();
  return base + eventsPath;
}

std::shared_ptr<TelemetryService> TelemetryService::create(platform::Preferences& defaults,
                                                           std::string endpoint, platform::TaskScope tasks,
                                                           std::shared_ptr<platform::HttpClient> http,
                                                           Timing timing) {
  if (!http) http = std::make_shared<platform::HttpClient>();
  return std::shared_ptr<TelemetryService>(new TelemetryService(
      defaults, [endpoint = std::move(endpoint)] { return endpoint; }, std::move(http), timing,
      std::move(tasks)));
}

std::shared_ptr<TelemetryService> TelemetryService::createForConfiguredEndpoint(
    platform::Preferences& defaults, platform::TaskScope tasks) {
  return std::shared_ptr<TelemetryService>(
      new TelemetryService(defaults, &TelemetryService::configuredEndpoint,
                           std::make_shared<platform::HttpClient>(), {}, std::move(tasks)));
}

TelemetryService::TelemetryService(platform::Preferences& defaults, std::function<std::string()> endpoint,
                                   std::shared_ptr<platform::HttpClient> http, Timing timing,
                                   platform::TaskScope tasks)
    : defaults_(defaults),
      readEndpoint_(std::move(endpoint)),
      http_(std::move(http)),
      timing_(timing),
      tasks_(std::move(tasks)),
      queue_(queueName) {
  if (!tasks_) throw std::invalid_argument("TelemetryService needs a task scope");
}

TelemetryService::~TelemetryService() = default;

void TelemetryService::install(AppDiagnosticsLogger& logger) {
  logger.setEventObserver([weak = weak_from_this()](const DiagnosticsEntry& entry) {
    if (auto service = weak.lock()) service->observe(entry);
  });
}

bool TelemetryService::isEnabled() const {
  const char* disabled = std::getenv(disableVariable);
  if (disabled != nullptr && std::string_view(disabled) == "1") return false;
  return defaults_.boolValue(enabledKey).value_or(false);
}

DiagnosticsEntry TelemetryService::reduced(const DiagnosticsEntry& entry) {
  DiagnosticsEntry result = entry;
  result.fields.clear();
  auto allowed = allowedEvents().find(entry.event);
  if (allowed == allowedEvents().end()) return result;
  for (const auto& [key, value] : entry.fields) {
    if (!allowed->second.contains(key)) continue;
    result.fields[key] = DiagnosticsRedaction::withoutPathsOrAddresses(
        platform::Log::redact(key == "reason" ? DiagnosticsRedaction::reducedReason(value) : value));
  }
  return result;
}

void TelemetryService::observe(const DiagnosticsEntry& entry) {
  if (!isEnabled() || !allowedEvents().contains(entry.event)) return;
  queue_.async([weak = weak_from_this(), entry = reduced(entry)] {
    if (auto service = weak.lock()) service->enqueue(entry);
  });
}

void TelemetryService::enqueue(const DiagnosticsEntry& entry) {
  if (!isEnabled()) {
    pending_.clear();
    return;
  }
  if (pending_.size() >= maxQueueSize) pending_.erase(pending_.begin(), pending_.end() - (maxQueueSize - 1));
  pending_.push_back(entry);
  if (pending_.size() < maxBatchSize) {
    scheduleFlush();
  } else {
    flush();
  }
}

void TelemetryService::scheduleFlush() {
  // Counted from the first event of a batch: later events never push the flush back.
  if (flushWork_) return;
  flushWork_ = queue_.after(timing_.flushDelay, [weak = weak_from_this()] {
    if (auto service = weak.lock()) service->flush();
  });
}

void TelemetryService::flushNow() {
  queue_.async([weak = weak_from_this()] {
    if (auto service = weak.lock()) service->flush();
  });
}

void TelemetryService::waitForQueue() {
  queue_.sync([] {});
}

void TelemetryService::flush() {
  if (flushWork_) {
    flushWork_->cancel();
    flushWork_.reset();
  }
  if (!isEnabled() || pending_.empty()) {
    pending_.clear();
    return;
  }
  const std::size_t count = std::min(maxBatchSize, pending_.size());
  std::vector<DiagnosticsEntry> batch(pending_.begin(),
                                      pending_.begin() + static_cast<std::ptrdiff_t>(count));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  if (!endpoint_) endpoint_ = readEndpoint_ ? readEndpoint_() : std::string();
  if (endpoint_->empty()) return;  // no service configured: the batch is dropped

  platform::HttpRequest request;
  request.method = "POST";
  request.url = *endpoint_;
  request.headers = {{"Content-Type", "application/json"}};
  try {
    request.body = platform::JsonFile::compact(payload(batch));
  } catch (const std::exception& failure) {
    telemetryLog().debug(std::string("Dropped a batch that could not be encoded: ") + failure.what());
    return;
  }
  request.idleTimeout = timing_.requestIdleTimeout;
  request.deadline = timing_.requestDeadline;
  // The outcome is not examined: a failed batch is lost, with no retry.
  tasks_.run([http = http_, request = std::move(request)](std::stop_token stop) {
    try {
      http->send(request, stop);
    } catch (...) {
    }
  });
}

std::string TelemetryService::installId() {
  if (auto stored = defaults_.stringValue(installIdKey); stored && !stored->empty()) return *stored;
  const std::string identifier = platform::Text::lowercased(platform::TempDir::uuid());
  try {
    defaults_.set(installIdKey, identifier);
  } catch (const std::exception& failure) {
    telemetryLog().debug(std::string("Could not store the install identifier: ") + failure.what());
  }
  return identifier;
}

Json TelemetryService::payload(const std::vector<DiagnosticsEntry>& batch) {
  Json events = Json::array();
  for (const DiagnosticsEntry& entry : batch) {
    Json fields = Json::object();
    for (const auto& [key, value] : entry.fields) fields[key] = value;
    events.push_back({{"cat", entry.cat},
                      {"event", entry.event},
                      {"fields", fields},
                      {"level", entry.level},
                      {"ts", entry.ts}});
  }
  Json body = Json::object();
  body["appVersion"] = AppDiagnosticsLogger::currentAppVersion().value_or("unknown");
  body["arch"] = SystemFacts::architecture();
  body["events"] = std::move(events);
  body["installId"] = installId();
  body["kernelVersion"] = SystemFacts::kernelVersion();
  return body;
}

}  // namespace murmelvane::app
