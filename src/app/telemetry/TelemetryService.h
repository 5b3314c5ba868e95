// Opt-in anonymous telemetry: a fixed set of diagnostics events, reduced to the fields each event
// lists, sent in batches as JSON to <base URL>/v1/events.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "platform/SerialQueue.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

// How long a batch collects before it is sent, and the limits of one request.
struct TelemetryTiming {
  std::chrono::milliseconds flushDelay{12000};
  std::chrono::milliseconds requestIdleTimeout{8000};
  std::chrono::milliseconds requestDeadline{12000};
};

// Threading: observe() runs on the thread that logged and only hands off; the pending list and
// the armed flush live on the service's serial queue; requests run on the worker pool and their
// outcome is ignored. Every closure handed out holds the service weakly.
class TelemetryService : public std::enable_shared_from_this<TelemetryService> {
 public:
  static constexpr const char* enabledKey = PreferenceKeys::anonymousTelemetryEnabled;
  static constexpr const char* installIdKey = PreferenceKeys::anonymousTelemetryInstallID;
  static constexpr const char* disableVariable = "MURMELVANE_DISABLE_TELEMETRY";
  // Loopback-only override of the base URL (tests).
  static constexpr const char* baseURLVariable = "MURMELVANE_TELEMETRY_BASE_URL";
  // settings.json key holding the service's base URL (an https URL).
  static constexpr const char* baseURLSettingsKey = "telemetryBaseURL";
  static constexpr const char* eventsPath = "/v1/events";
  static constexpr const char* queueName = "murmelvane.telemetry.client";

  static constexpr std::size_t maxQueueSize = 50;
  static constexpr std::size_t maxBatchSize = 20;

  using Timing = TelemetryTiming;

  // The events forwarded, each with the fields it may carry; every other field is dropped.
  static const std::map<std::string, std::set<std::string>>& allowedEvents();

  // The endpoint: the loopback override, else the https base URL of settings.json, + "/v1/events";
  // "" when neither is set (then nothing is ever sent).
  static std::string configuredEndpoint();

  // The batches are sent in `tasks` (required), whose owner stops and joins the requests.
  static std::shared_ptr<TelemetryService> create(platform::Preferences& defaults, std::string endpoint,
                                                  platform::TaskScope tasks,
                                                  std::shared_ptr<platform::HttpClient> http = nullptr,
                                                  Timing timing = {});
  // Over the configured endpoint, read on the service's own queue when the first batch goes (never
  // on the caller's thread: settings.json is on disk).
  static std::shared_ptr<TelemetryService> createForConfiguredEndpoint(platform::Preferences& defaults,
                                                                       platform::TaskScope tasks);
  ~TelemetryService();
  TelemetryService(const TelemetryService&) = delete;
  TelemetryService& operator=(const TelemetryService&) = delete;

  // Becomes the logger's one observer (replacing any other).
  void install(AppDiagnosticsLogger& logger);

  // False when MURMELVANE_DISABLE_TELEMETRY is exactly "1"; else the user's consent (off when
  // absent). Read at every use.
  bool isEnabled() const;

  // The observer: queues an allowed event (its fields reduced) when telemetry is on.
  void observe(const DiagnosticsEntry& entry);
  // Sends what is pending now (on the queue).
  void flushNow();
  // Returns once the work submitted to the queue before the call is done (tests).
  void waitForQueue();

  // The stored install identifier, else a new lower-case UUID stored for good.
  std::string installId();
  // The request body for a batch.
  platform::Json payload(const std::vector<DiagnosticsEntry>& batch);
  // The entry as telemetry carries it: only the event's listed fields, "reason" reduced.
  static DiagnosticsEntry reduced(const DiagnosticsEntry& entry);

 private:
  TelemetryService(platform::Preferences& defaults, std::function<std::string()> endpoint,
                   std::shared_ptr<platform::HttpClient> http, Timing timing, platform::TaskScope tasks);
  void enqueue(const DiagnosticsEntry& entry);
  void scheduleFlush();
  void flush();

  platform::Preferences& defaults_;
  std::function<std::string()> readEndpoint_;  // on queue_ only, until read
  std::optional<std::string> endpoint_;        // on queue_ only
  const std::shared_ptr<platform::HttpClient> http_;
  const Timing timing_;
  const platform::TaskScope tasks_;
  std::vector<DiagnosticsEntry> pending_;                        // on queue_ only
  std::optional<platform::SerialQueue::Cancellable> flushWork_;  // on queue_ only
  platform::SerialQueue queue_;
};

}  // namespace murmelvane::app
