#include "app/shell/UpdateChecker.h"

#include <QPointer>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/kit/DesktopLaunch.h"
#include "app/kit/PanelTimers.h"
#include "app/shell/UpdateLog.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "murmelvane/UpdateFeeds.h"
#include "murmelvane/Version.h"
#include "platform/Dates.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

namespace {

constexpr const char* feedPath = "/appcast.xml";

std::string feedURL(std::string base) {
  if (base.empty()) return {};
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + feedPath;
}

bool isSeparator(char c) { return c == '.' || c == '-' || c == '_' || c == '+' || c == ' '; }

struct VersionPart {
  bool numeric = true;
  std::string text;  // digits without leading zeros ("" is 0), or the text run
};

std::vector<VersionPart> versionParts(std::string_view version) {
  std::vector<VersionPart> parts;
  std::size_t i = 0;
  while (i < version.size()) {
    const char c = version[i];
    if (isSeparator(c)) {
      ++i;
      continue;
    }
    const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    std::size_t end = i;
    while (end < version.size() && !isSeparator(version[end]) &&
           (std::isdigit(static_cast<unsigned char>(version[end])) != 0) == digit)
      ++end;
    VersionPart part{digit, std::string(version.substr(i, end - i))};
    if (digit) part.text.erase(0, std::min(part.text.find_first_not_of('0'), part.text.size()));
    parts.push_back(std::move(part));
    i = end;
  }
  return parts;
}

int comparePart(const VersionPart& a, const VersionPart& b) {
  if (a.numeric && b.numeric) {
    if (a.text.size() != b.text.size()) return a.text.size() < b.text.size() ? -1 : 1;
    return a.text.compare(b.text) < 0 ? -1 : (a.text == b.text ? 0 : 1);
  }
  // A release ("1.0") is newer than a pre-release of it ("1.0b1").
  if (a.numeric != b.numeric) return a.numeric ? 1 : -1;
  const int order = a.text.compare(b.text);
  return order < 0 ? -1 : (order == 0 ? 0 : 1);
}

// Newer display version, then newer build.
int compareRelease(const AppcastItem& item, std::string_view version, std::string_view build) {
  const int byVersion = UpdateRules::compareVersions(item.shortVersionString, version);
  return byVersion != 0 ? byVersion : UpdateRules::compareVersions(item.version, build);
}

std::string trimmed(const QString& text) { return text.trimmed().toStdString(); }

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// MARK: Errors

UpdateCheckError::UpdateCheckError(Code code, std::string description, std::string failingURL,
                                   std::shared_ptr<const Error> underlying)
    : Error(domainName, code, std::move(description), std::move(underlying)), failingURL_(std::move(failingURL)) {}

bool UpdateRules::isBenignError(const Error& error) {
  return error.domain() == UpdateCheckError::domainName &&
         (error.code() == UpdateCheckError::noUpdateFound || error.code() == UpdateCheckError::installationCancelled);
}

std::string UpdateRules::describeError(const Error& error) {
  std::string text;
  const Error* current = &error;
  for (int count = 0; current != nullptr && count < 5; ++count, current = current->underlying()) {
    if (count > 0) text += " -> ";
    text += current->domain() + "(" + std::to_string(current->code()) + "): " + current->description();
    if (const auto* update = dynamic_cast<const UpdateCheckError*>(current); update && !update->failingURL().empty())
      text += " [url=" + update->failingURL() + "]";
  }
  return text;
}

std::string UpdateRules::userFacingMessage(const Error& error) {
  const Error* underlying = error.underlying();
  if (underlying != nullptr && !underlying->description().empty() && underlying->description() != error.description())
    return error.description() + "\n\nDetails: " + underlying->description();
  return error.description();
}

std::string UpdateRules::hostOf(std::string_view url) {
  return QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))).host().toStdString();
}

// MARK: Versions and the feed

int UpdateRules::compareVersions(std::string_view a, std::string_view b) {
  const auto left = versionParts(a);
  const auto right = versionParts(b);
  const VersionPart zero{true, ""};
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const int order = comparePart(i < left.size() ? left[i] : zero, i < right.size() ? right[i] : zero);
    if (order != 0) return order;
  }
  return 0;
}

std::vector<AppcastItem> UpdateRules::parseAppcast(std::string_view xml) {
  QXmlStreamReader reader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
  std::vector<AppcastItem> items;
  std::optional<AppcastItem> item;
  int itemDepth = 0;
  int depth = 0;
  bool sawItem = false;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      ++depth;
      const auto name = reader.name();
      if (!item && name == u"item") {
        item.emplace();
        itemDepth = depth;
        sawItem = true;
        continue;
      }
      if (!item) continue;
      if (name == u"enclosure") {
        const auto attributes = reader.attributes();
        for (const auto& attribute : attributes) {
          if (attribute.name() == u"version" && item->version.empty()) item->version = trimmed(attribute.value().toString());
          if (attribute.name() == u"shortVersionString" && item->shortVersionString.empty())
            item->shortVersionString = trimmed(attribute.value().toString());
        }
      } else if (depth == itemDepth + 1 && (name == u"version" || name == u"shortVersionString" || name == u"title")) {
        const QString element = name.toString();
        const std::string text = trimmed(reader.readElementText(QXmlStreamReader::SkipChildElements));
        --depth;  // readElementText consumed the end element
        if (element == "version") item->version = text;
        if (element == "shortVersionString") item->shortVersionString = text;
        if (element == "title") item->title = text;
      }
    } else if (reader.isEndElement()) {
      if (item && depth == itemDepth) {
        if (!item->version.empty() && !item->shortVersionString.empty()) items.push_back(*item);
        item.reset();
      }
      --depth;
    }
  }
  if (reader.hasError()) {
    throw UpdateCheckError(UpdateCheckError::feedNotXML,
                           "The update feed could not be read: it is not valid XML (line " +
                               std::to_string(reader.lineNumber()) + ", column " +
                               std::to_string(reader.columnNumber()) + ": " + reader.errorString().toStdString() + ").");
  }
  if (items.empty()) {
    throw UpdateCheckError(UpdateCheckError::feedWithoutVersions,
                           sawItem ? "The update feed lists no release with a version."
                                   : "The update feed lists no release.");
  }
  return items;
}

std::optional<AppcastItem> UpdateRules::newerRelease(const std::vector<AppcastItem>& items, std::string_view version,
                                                     std::string_view build) {
  std::optional<AppcastItem> newest;
  for (const auto& item : items) {
    if (compareRelease(item, version, build) <= 0) continue;
    if (!newest || compareRelease(item, newest->shortVersionString, newest->version) > 0) newest = item;
  }
  return newest;
}

// MARK: The checker

struct UpdateChecker::CheckResult {
  std::optional<AppcastItem> found;
  std::shared_ptr<const Error> error;
};

namespace {

struct FeedRequestLimits {
  std::chrono::milliseconds idleTimeout;
  std::chrono::milliseconds deadline;
};

bool isFeedReachable(platform::HttpClient& http, const std::string& url, FeedRequestLimits limits,
                     std::stop_token stop) {
  const QUrl parsed(qt(url), QUrl::StrictMode);
  if (url.empty() || !parsed.isValid() || parsed.host().isEmpty()) return false;
  platform::HttpRequest request;
  request.method = "HEAD";
  request.url = url;
  request.headers = {{"Cache-Control", "no-cache"}};
  request.idleTimeout = limits.idleTimeout;
  request.deadline = limits.deadline;
  try {
    const auto response = http.send(request, stop);
    return response.status >= 200 && response.status <= 299;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

UpdateChecker::Options UpdateChecker::applicationOptions(std::shared_ptr<UpdateLog> log,
                                                        AppDiagnosticsLogger& diagnostics) {
  Options options;
  options.primaryFeedURL = feedURL(
      platform::HttpClient::baseURL(MeetTalkingClassConfig::baseURLVariable, MeetTalkingClassConfig::defaultBaseURL));
  options.fallbackFeedURL = feedURL(build::updateFallbackBaseURL);
  options.downloadPageURL = build::updateDownloadPageURL;
  options.version = build::version;
  options.build = build::buildNumber;
  options.http = std::make_shared<platform::HttpClient>();
  options.log = std::move(log);
  options.timers = &PanelTimers::system();
  options.diagnostics = &diagnostics;
  options.showAlert = [](Alert alert) {
    NonModalAlert::show(alert.title, alert.message, alert.style, std::move(alert.buttons));
  };
  options.openURL = [](const std::string& url) {
    DesktopLaunch::open(qt(url));
  };
  return options;
}

UpdateChecker::UpdateChecker(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), activeFeedURL_(options_.primaryFeedURL) {
  if (!options_.tasks) throw std::invalid_argument("UpdateChecker needs a task scope");
}

UpdateChecker::~UpdateChecker() { stop_.request_stop(); }

void UpdateChecker::logUpdate(const std::string& message, bool isError) { options_.log->log(message, isError); }

void UpdateChecker::start() {
  if (started_) return;
  started_ = true;
  QPointer<UpdateChecker> self(this);
  options_.timers->after(options_.launchDelay, [self] {
    if (!self) return;
    self->runAutomaticCheck();
    if (self && self->options_.afterLaunchCheck) self->options_.afterLaunchCheck();
  });
}

void UpdateChecker::scheduleNextAutomaticCheck() {
  QPointer<UpdateChecker> self(this);
  options_.timers->after(options_.checkInterval, [self] {
    if (self) self->runAutomaticCheck();
  });
}

void UpdateChecker::runAutomaticCheck() {
  scheduleNextAutomaticCheck();
  // A check already under way (the person's, or one still waiting for the feed) is this one.
  if (checkInProgress_ || manualCheckInProgress_) return;
  QPointer<UpdateChecker> self(this);
  selectFeed([self](std::string feed) {
    if (!self || self->checkInProgress_ || self->manualCheckInProgress_) return;
    self->attemptedBackgroundFallbackForCycle_ =
        !self->options_.fallbackFeedURL.empty() && feed == self->options_.fallbackFeedURL;
    self->activeFeedURL_ = std::move(feed);
    self->startCheck(CheckKind::background);
  });
}

void UpdateChecker::selectFeed(std::function<void(std::string feed)> done) {
  const FeedRequestLimits limits{options_.probeIdleTimeout, options_.probeDeadline};
  QPointer<UpdateChecker> self(this);
  options_.tasks.run<std::string>(
      [http = options_.http, primary = options_.primaryFeedURL, fallback = options_.fallbackFeedURL, limits,
       stop = stop_.get_token()](std::stop_token) -> std::string {
        if (isFeedReachable(*http, primary, limits, stop)) return primary;
        if (!fallback.empty() && isFeedReachable(*http, fallback, limits, stop)) return fallback;
        return primary;
      },
      [self, done = std::move(done)](std::string feed) {
        if (!self) return;
        if (feed != self->options_.primaryFeedURL)
          self->logUpdate("Primary update feed unavailable; falling back to " + feed, false);
        done(std::move(feed));
      });
}

bool UpdateChecker::canCheck() const {
  const QUrl url(qt(options_.primaryFeedURL), QUrl::StrictMode);
  return url.isValid() && (url.scheme() == "https" || url.scheme() == "http") && !url.host().isEmpty();
}

void UpdateChecker::startCheck(CheckKind kind) {
  checkInProgress_ = true;
  const std::string feed = activeFeedURL_;
  QPointer<UpdateChecker> self(this);
  options_.tasks.run<CheckResult>(
      [http = options_.http, feed, version = options_.version, build = options_.build,
       limits = FeedRequestLimits{options_.feedIdleTimeout, options_.feedDeadline},
       maxBytes = options_.maxFeedBytes, stop = stop_.get_token()](std::stop_token) -> CheckResult {
        CheckResult result;
        const auto fail = [&](UpdateCheckError::Code code, std::string text, std::shared_ptr<const Error> under = nullptr) {
          result.error = std::make_shared<UpdateCheckError>(code, std::move(text), feed, std::move(under));
          return result;
        };
        const std::string tooLarge = "The update feed is larger than " + std::to_string(maxBytes / (1024 * 1024)) +
                                     " MB, so Murmelvane did not read it.";
        // A feed that goes on and on is cut off as soon as it passes the limit.
        std::stop_source cutOff;
        std::stop_callback forward(stop, [&cutOff] { cutOff.request_stop(); });
        bool overLimit = false;
        platform::HttpRequest request;
        request.url = feed;
        request.headers = {{"Accept", "application/rss+xml, application/xml, text/xml"}, {"Cache-Control", "no-cache"}};
        request.idleTimeout = limits.idleTimeout;
        request.deadline = limits.deadline;
        request.onDownloadProgress = [&](std::uint64_t received, std::uint64_t total) {
          if (received > maxBytes || total > maxBytes) {
            overLimit = true;
            cutOff.request_stop();
          }
        };
        platform::HttpResponse response;
        try {
          response = http->send(request, cutOff.get_token());
        } catch (const platform::HttpError& error) {
          if (overLimit) return fail(UpdateCheckError::feedTooLarge, tooLarge);
          return fail(UpdateCheckError::feedUnreachable, "Murmelvane could not reach the update server.",
                      std::make_shared<platform::HttpError>(error));
        } catch (const Error& error) {
          return fail(UpdateCheckError::feedUnreachable, "Murmelvane could not reach the update server.",
                      std::make_shared<Error>(error));
        }
        if (overLimit || response.body.size() > maxBytes)
          return fail(UpdateCheckError::feedTooLarge, tooLarge);
        if (response.status != 200) {
          return fail(UpdateCheckError::feedStatus,
                      "The update server answered with HTTP status " + std::to_string(response.status) + ".");
        }
        try {
          result.found = UpdateRules::newerRelease(UpdateRules::parseAppcast(response.body), version, build);
        } catch (const UpdateCheckError& error) {
          return fail(static_cast<UpdateCheckError::Code>(error.code()), error.description());
        }
        return result;
      },
      [self, kind](CheckResult result) {
        if (self) self->finishCheck(kind, result);
      });
}

void UpdateChecker::finishCheck(CheckKind kind, const CheckResult& result) {
  checkInProgress_ = false;
  if (result.error) {
    handleUpdateAborted(*result.error);
    handleUpdateCycleFinished(kind, result.error.get());
    return;
  }
  if (result.found) {
    handleUpdateFound(*result.found);
    const AppcastItem item = *result.found;
    showAlert(
        {qt("Murmelvane " + item.shortVersionString + " is available"),
         qt("You have Murmelvane " + options_.version + " (build " + options_.build +
            "). To update, run git pull in the clone Murmelvane was installed from, then its install line "
            "again (scripts/setup && cmake --install build/default --prefix ~/.local). The website tells "
            "what is new."),
         NonModalAlert::Style::informational,
         {downloadButton(), {"Later", {}}}});
  } else {
    handleNoUpdateFound();
    if (kind == CheckKind::userInitiated) {
      showAlert({"Murmelvane is up to date",
                 qt("Murmelvane " + options_.version + " (build " + options_.build +
                    ") is the newest version available."),
                 NonModalAlert::Style::informational,
                 {{"OK", {}}}});
    }
  }
  handleUpdateCycleFinished(kind, nullptr);
}

// MARK: The person's check

void UpdateChecker::checkForUpdates() {
  if (terminatingDuplicate_) return;
  if (manualCheckInProgress_ || checkInProgress_) {
    showAlert({"Update Check Already Running",
               "Murmelvane is already checking for updates. If this does not finish, quit and reopen Murmelvane, "
               "then try again.",
               NonModalAlert::Style::warning,
               {{"OK", {}}, downloadButton()}});
    return;
  }
  if (!canCheck()) {
    showAlert({"Update Check Unavailable",
               "Murmelvane cannot start a new update check right now. Quit and reopen Murmelvane, then try again.",
               NonModalAlert::Style::warning,
               {{"OK", {}}, downloadButton()}});
    return;
  }
  armManualTimeout();
  QPointer<UpdateChecker> self(this);
  const std::uint64_t attempt = timeoutGeneration_;
  selectFeed([self, attempt](std::string feed) {
    if (!self) return;
    // A probe that came back after the watchdog gave up (or for an earlier attempt) asks for nothing.
    if (!self->manualCheckInProgress_ || self->manualCheckTimedOut_ || self->timeoutGeneration_ != attempt) {
      self->logUpdate("Update feed probe ended after the manual check was given up; no check started", false);
      return;
    }
    self->activeFeedURL_ = feed;
    self->logUpdate("Manual update check started (version=" + self->options_.version +
                        " build=" + self->options_.build + " feed=" + feed + ")",
                    false);
    self->startCheck(CheckKind::userInitiated);
  });
}

void UpdateChecker::setManualCheckInProgress(bool running) {
  if (manualCheckInProgress_ == running) return;
  manualCheckInProgress_ = running;
  emit manualCheckRunningChanged();
}

void UpdateChecker::armManualTimeout() {
  manualCheckTimedOut_ = false;
  setManualCheckInProgress(true);
  const std::uint64_t generation = ++timeoutGeneration_;
  QPointer<UpdateChecker> self(this);
  options_.timers->after(options_.manualTimeout, [self, generation] {
    if (self && self->timeoutGeneration_ == generation) self->manualCheckTimedOut();
  });
}

void UpdateChecker::manualCheckTimedOut() {
  if (!manualCheckInProgress_) return;
  manualCheckTimedOut_ = true;
  ++timeoutGeneration_;
  setManualCheckInProgress(false);
  showAlert({"Update Check Is Taking Too Long",
             "Murmelvane is still waiting for the update check to finish. This can happen when the update session "
             "gets stuck. Quit and reopen Murmelvane, then try Check for Updates again.",
             NonModalAlert::Style::warning,
             {{"OK", {}}, downloadButton()}});
}

void UpdateChecker::finishManualCheck() {
  ++timeoutGeneration_;
  setManualCheckInProgress(false);
}

// MARK: Outcomes

void UpdateChecker::handleUpdateFound(const AppcastItem& item) {
  logUpdate("Found valid update " + item.shortVersionString + " (build " + item.version + ")", false);
  if (options_.diagnostics) {
    options_.diagnostics->log("update", "update_found", "info",
                              {{"targetVersion", item.shortVersionString}, {"targetBuild", item.version}});
  }
  finishManualCheck();
}

void UpdateChecker::handleNoUpdateFound() {
  logUpdate("No update available (already on " + options_.version + " build " + options_.build + ")", false);
  finishManualCheck();
}

void UpdateChecker::handleUpdateAborted(const Error& error) {
  const bool benign = UpdateRules::isBenignError(error);
  logUpdate("Update aborted: " + UpdateRules::describeError(error), !benign);
  if (!benign && options_.diagnostics) {
    const Error* under = error.underlying();
    options_.diagnostics->log("update", "update_error", "error",
                              {{"domain", error.domain()},
                               {"code", std::to_string(error.code())},
                               {"underlyingDomain", under ? under->domain() : std::string()},
                               {"underlyingCode", under ? std::to_string(under->code()) : std::string()},
                               {"feedHost", UpdateRules::hostOf(activeFeedURL_)}});
  }
  const bool wasManual = manualCheckInProgress_;
  finishManualCheck();
  if (wasManual && !manualCheckTimedOut_ && !benign) showFailureAlert(UpdateRules::userFacingMessage(error));
}

void UpdateChecker::handleUpdateCycleFinished(CheckKind kind, const Error* error) {
  const std::string cycle = "Update cycle finished (check=" + std::to_string(static_cast<int>(kind)) + "): ";
  if (error != nullptr) {
    const bool benign = UpdateRules::isBenignError(*error);
    logUpdate(cycle + UpdateRules::describeError(*error), !benign);
    // Only an automatic check falls back, once per cycle; the person's own check never does, even
    // after its failure already ended it.
    if (!benign && kind == CheckKind::background && !manualCheckInProgress_ &&
        activeFeedURL_ == options_.primaryFeedURL && !attemptedBackgroundFallbackForCycle_ &&
        !options_.fallbackFeedURL.empty()) {
      attemptedBackgroundFallbackForCycle_ = true;
      activeFeedURL_ = options_.fallbackFeedURL;
      logUpdate("Automatic update check failed on primary feed; retrying once via fallback feed", false);
      QPointer<UpdateChecker> self(this);
      options_.timers->after(options_.fallbackRetryDelay, [self] {
        if (self && !self->checkInProgress_ && !self->manualCheckInProgress_) self->startCheck(CheckKind::background);
      });
      return;
    }
  } else {
    logUpdate(cycle + "ok", false);
    attemptedBackgroundFallbackForCycle_ = false;
    activeFeedURL_ = options_.primaryFeedURL;
  }
  const bool wasManual = manualCheckInProgress_;
  finishManualCheck();
  if (wasManual && error != nullptr && !manualCheckTimedOut_ && !UpdateRules::isBenignError(*error))
    showFailureAlert(UpdateRules::userFacingMessage(*error));
}

// MARK: Alerts

void UpdateChecker::showAlert(Alert alert) {
  if (options_.showAlert) options_.showAlert(std::move(alert));
}

void UpdateChecker::showFailureAlert(const std::string& message) {
  QPointer<UpdateChecker> self(this);
  showAlert({"Update Check Failed", qt(message), NonModalAlert::Style::warning,
             {{"OK", {}},
              {"Try Again",
               [self] {
                 if (self) self->checkForUpdates();
               }},
              downloadButton()}});
}

NonModalAlert::Button UpdateChecker::downloadButton() {
  // This installation is updated from its clone, not by a download: the button opens the page.
  return {"Open Website", [page = options_.downloadPageURL, open = options_.openURL] {
            // The page comes from the build, never from the feed, and only a secure one is opened.
            const QUrl url(qt(page), QUrl::StrictMode);
            if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return;
            if (open) open(page);
          }};
}

// MARK: The relaunch marker

bool UpdateRelaunchMarker::reopenSettingsAfterUpdateRelaunchIfNeeded(platform::Preferences& preferences,
                                                                      const platform::Clock& clock,
                                                                      PanelTimers& timers,
                                                                      std::function<void()> openSettings) {
  if (preferences.boolValue(openSettingsKey) != true) return false;
  const double at = preferences.doubleValue(openSettingsAtKey).value_or(0);
  preferences.remove(openSettingsKey);
  preferences.remove(openSettingsAtKey);
  if (!(at > 0)) return false;
  if (platform::Dates::secondsSince1970(clock.now()) - at > maximumAgeSeconds) return false;
  timers.after(reopenDelay, std::move(openSettings));
  return true;
}

}  // namespace murmelvane::app
