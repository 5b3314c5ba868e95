// Update checks. Nothing is ever downloaded or installed: a check reads the update feed (an RSS
// "appcast" on the update host), compares the newest version it lists with this build's, and tells
// the person, who may open the download page. The feed is probed before a check (the primary, then
// the fallback, the first that answers a HEAD); automatic checks run 5 s after launch and then
// every 24 hours, are only logged when they fail, and retry once on the fallback feed; a check the
// person asked for runs under a 45 s watchdog and ends in an alert. Every step goes to the update
// log. A launch after an update relaunch reopens the settings window (`reopenSettingsAfterUpdateRelaunchIfNeeded`).
//
// Threading: UpdateChecker is a QObject of the main thread; the probes and the feed requests run on
// the worker pool and post their results back. The rules (versions, feed parsing, error texts) are
// pure functions usable from any thread.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/NonModalAlert.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/TaskScope.h"

namespace murmelvane::platform {
class HttpClient;
class Preferences;
}  // namespace murmelvane::platform

namespace murmelvane::app {

class AppDiagnosticsLogger;
class PanelTimers;
class UpdateLog;

// Why a check ended without an answer. The codes for "no update" and "installation cancelled" are
// the benign ones: they are logged as information and never alert or retry.
class UpdateCheckError : public Error {
 public:
  static constexpr const char* domainName = "MurmelvaneUpdate";
  enum Code {
    noUpdateFound = 1001,
    feedUnreachable = 2001,  // the request failed; the transport error is underneath
    feedStatus = 2002,       // the feed answered, but not with 200
    feedTooLarge = 2003,
    feedNotXML = 2004,
    feedWithoutVersions = 2005,
    installationCancelled = 4007,
  };
  UpdateCheckError(Code code, std::string description, std::string failingURL = {},
                   std::shared_ptr<const Error> underlying = nullptr);
  // The feed the failed request was for ("" when none).
  const std::string& failingURL() const { return failingURL_; }

 private:
  std::string failingURL_;
};

// One release as the feed lists it: its display version ("1.16") and its build ("210").
struct AppcastItem {
  std::string title;
  std::string version;             // the build
  std::string shortVersionString;  // the display version
  bool operator==(const AppcastItem&) const = default;
};

struct UpdateRules {
  // Compares two version texts part by part: runs of digits as numbers ("1.9" < "1.10", "1.02" ==
  // "1.2"), other runs as text, dots and dashes only separate; a missing part counts as 0.
  // Negative, zero or positive as `a` is older, the same or newer.
  static int compareVersions(std::string_view a, std::string_view b);
  // The releases of an RSS feed: each <item> with a version and a short version string, taken from
  // elements of those names or from its <enclosure>'s attributes (whatever their namespace).
  // Throws UpdateCheckError (feedNotXML, feedWithoutVersions) for a feed that is not well-formed XML
  // or lists no release with both versions.
  static std::vector<AppcastItem> parseAppcast(std::string_view xml);
  // The newest release that is newer than this build (display version first, then the build), or
  // none.
  static std::optional<AppcastItem> newerRelease(const std::vector<AppcastItem>& items, std::string_view version,
                                                 std::string_view build);

  static bool isBenignError(const Error& error);
  // The error and up to four errors under it: "domain(code): text [url=…] [reason=…]", joined by " -> ".
  static std::string describeError(const Error& error);
  // The error's text, with the first error under it as "Details: …" when that one says something else.
  static std::string userFacingMessage(const Error& error);
  // The host of an address ("" when it has none).
  static std::string hostOf(std::string_view url);
};

class UpdateChecker : public QObject {
  Q_OBJECT
  // A check the person asked for is running: the tray's item reads "Checking for Updates…".
  Q_PROPERTY(bool manualCheckRunning READ isManualCheckRunning NOTIFY manualCheckRunningChanged FINAL)

 public:
  struct Alert {
    QString title;
    QString message;
    NonModalAlert::Style style = NonModalAlert::Style::warning;
    std::vector<NonModalAlert::Button> buttons;
  };

  // Which kind of check a cycle was.
  enum class CheckKind { userInitiated = 0, background = 1 };

  struct Options {
    std::string primaryFeedURL;
    std::string fallbackFeedURL;  // "" = no fallback feed
    // Opened by "Open Website" only when it is an https address.
    std::string downloadPageURL;
    std::string version;  // this build's display version and build number
    std::string build;
    std::shared_ptr<platform::HttpClient> http;  // required
    std::shared_ptr<UpdateLog> log;              // required
    PanelTimers* timers = nullptr;               // required
    AppDiagnosticsLogger* diagnostics = nullptr;
    // The application's alert window; tests read what is shown.
    std::function<void(Alert)> showAlert;
    // Opens an https page in the browser.
    std::function<void(const std::string& url)> openURL;
    // Runs once the launch's first check was asked for (the speaker model's download follows it).
    std::function<void()> afterLaunchCheck;
    // The scope the probes and checks run in (required): the checker stops them as it goes, and the
    // scope's owner waits for them.
    platform::TaskScope tasks;

    std::chrono::milliseconds launchDelay{5000};
    std::chrono::milliseconds checkInterval{std::chrono::hours(24)};
    std::chrono::milliseconds fallbackRetryDelay{1000};
    std::chrono::milliseconds manualTimeout{45000};
    // A probe that has no answer within these is unreachable.
    std::chrono::milliseconds probeIdleTimeout{4000};
    std::chrono::milliseconds probeDeadline{5000};
    std::chrono::milliseconds feedIdleTimeout{30000};
    std::chrono::milliseconds feedDeadline{60000};
    std::size_t maxFeedBytes = 2 * 1024 * 1024;
  };

  // The application's: the update host (MURMELVANE_UPDATE_BASE_URL for a loopback host in tests),
  // the build's fallback host and download page, this build's version, the alert window and
  // xdg-open, the system's timers and the application's diagnostics log.
  static Options applicationOptions(std::shared_ptr<UpdateLog> log, AppDiagnosticsLogger& diagnostics);

  explicit UpdateChecker(Options options, QObject* parent = nullptr);
  ~UpdateChecker() override;

  // Schedules the automatic checks: the first after `launchDelay`, then every `checkInterval`.
  void start();
  // The check a person asks for (the tray's item, "Try Again", the settings' button).
  Q_INVOKABLE void checkForUpdates();

  bool isManualCheckRunning() const { return manualCheckInProgress_; }
  bool isCheckInProgress() const { return checkInProgress_; }
  const std::string& activeFeedURL() const { return activeFeedURL_; }
  // This copy is quitting as a duplicate: checks a person asks for do nothing.
  void setTerminatingDuplicate(bool terminating) { terminatingDuplicate_ = terminating; }

 signals:
  void manualCheckRunningChanged();

 private:
  struct CheckResult;

  void runAutomaticCheck();
  void scheduleNextAutomaticCheck();
  // Probes the feeds (off the main thread) and hands the chosen one to `done` on the main thread.
  void selectFeed(std::function<void(std::string feed)> done);
  bool canCheck() const;
  void startCheck(CheckKind kind);
  void finishCheck(CheckKind kind, const CheckResult& result);

  void armManualTimeout();
  void manualCheckTimedOut();
  void finishManualCheck();
  void setManualCheckInProgress(bool running);

  void handleUpdateFound(const AppcastItem& item);
  void handleNoUpdateFound();
  void handleUpdateAborted(const Error& error);
  void handleUpdateCycleFinished(CheckKind kind, const Error* error);

  void showAlert(Alert alert);
  void showFailureAlert(const std::string& message);
  NonModalAlert::Button downloadButton();
  void logUpdate(const std::string& message, bool isError);

  Options options_;
  std::string activeFeedURL_;
  bool attemptedBackgroundFallbackForCycle_ = false;
  bool manualCheckInProgress_ = false;
  bool manualCheckTimedOut_ = false;
  bool checkInProgress_ = false;  // a feed request is out (the stand-in for an update session)
  bool terminatingDuplicate_ = false;
  bool started_ = false;
  // Bumped to void a pending timeout: the timers cannot be cancelled.
  std::uint64_t timeoutGeneration_ = 0;
  // Asks the requests still out to stop when the checker goes.
  std::stop_source stop_;
};

// After an update relaunch the settings window comes back: when the marker is set and at most
// 600 s old, `openSettings` runs 0.8 s later. The marker's two keys are removed whenever it is set,
// whatever its age. Nothing here writes the marker: this build never relaunches itself.
struct UpdateRelaunchMarker {
  static constexpr const char* openSettingsKey = PreferenceKeys::openSettingsAfterUpdateRelaunch;
  static constexpr const char* openSettingsAtKey = PreferenceKeys::openSettingsAfterUpdateRelaunchAt;
  static constexpr double maximumAgeSeconds = 600;
  static constexpr std::chrono::milliseconds reopenDelay{800};

  // True when the settings window was scheduled to open.
  static bool reopenSettingsAfterUpdateRelaunchIfNeeded(platform::Preferences& preferences,
                                                        const platform::Clock& clock, PanelTimers& timers,
                                                        std::function<void()> openSettings);
};

}  // namespace murmelvane::app
