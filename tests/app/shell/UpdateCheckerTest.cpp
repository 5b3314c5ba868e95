// Update checks against loopback update hosts speaking HTTP, with the checker's delays on a clock
// moved by hand: which feed a probe picks, what a feed's versions mean against this build, what a
// bad feed ends in, the quiet automatic checks with their one retry on the fallback feed, the
// person's check with its watchdog and alerts, and the settings window after an update relaunch.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/kit/PanelFakes.h"
#include "app/shell/UpdateChecker.h"
#include "app/shell/UpdateLog.h"
#include "app/support/QtTestLoop.h"
#include "platform/Dates.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;

// An RSS feed listing these releases (display version, build) the way update feeds do: the two
// versions as elements of their own namespace.
std::string releaseFeed(const std::vector<std::pair<std::string, std::string>>& releases) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<rss version=\"2.0\" xmlns:rel=\"http://example.invalid/releases\"><channel><title>Murmelvane</title>\n";
  for (const auto& [shortVersion, build] : releases) {
    xml += "<item><title>Version " + shortVersion + "</title><rel:version>" + build +
           "</rel:version><rel:shortVersionString>" + shortVersion +
           "</rel:shortVersionString><enclosure url=\"https://example.invalid/m.tar.gz\" length=\"1\"/></item>\n";
  }
  return xml + "</channel></rss>\n";
}

// MARK: Rules

TEST(UpdateRulesTest, VersionsCompareNumericallyPartByPart) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  for (const Case& c : {Case{"1.9", "1.10", -1}, Case{"1.10", "1.9", 1}, Case{"1.2", "1.2.0", 0},
                        Case{"1.02", "1.2", 0}, Case{"2", "1.99.99", 1}, Case{"1.15.0", "1.16", -1},
                        Case{"1.0b1", "1.0", -1}, Case{"1.0b2", "1.0b10", -1}, Case{"210", "99", 1},
                        Case{"1.99999999999999999999", "1.100000000000000000000", -1}, Case{"", "0", 0}}) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(UpdateRules::compareVersions(c.a, c.b), c.order);
  }
}

TEST(UpdateRulesTest, AFeedGivesItsReleasesAndTheNewestOneNewerThanThisBuild) {
  const std::string feed =
      "<rss xmlns:rel=\"http://example.invalid/releases\"><channel>"
      "<item><title>Old</title><rel:version>150</rel:version><rel:shortVersionString>1.9</rel:shortVersionString></item>"
      "<item><title>Attributes</title><enclosure url=\"https://example.invalid/a\" rel:version=\"300\" "
      "rel:shortVersionString=\"1.10\"/></item>"
      "<item><title>No build</title><rel:shortVersionString>9.0</rel:shortVersionString></item>"
      "</channel></rss>";
  const auto items = UpdateRules::parseAppcast(feed);
  ASSERT_EQ(items.size(), 2u) << "the release without a build is left out";
  EXPECT_EQ(items[0], (AppcastItem{"Old", "150", "1.9"}));
  EXPECT_EQ(items[1], (AppcastItem{"Attributes", "300", "1.10"}));

  EXPECT_EQ(UpdateRules::newerRelease(items, "1.9", "150"), items[1]) << "1.10 is newer than 1.9";
  EXPECT_EQ(UpdateRules::newerRelease(items, "1.10", "300"), std::nullopt) << "the same version";
  EXPECT_EQ(UpdateRules::newerRelease(items, "2.0", "1"), std::nullopt) << "an older one";
  EXPECT_EQ(UpdateRules::newerRelease(items, "1.10", "299"), items[1]) << "the same version, a later build";
}

TEST(UpdateRulesTest, AFeedThatIsNotXMLOrListsNoVersionIsAFailureWithAClearMessage) {
  struct Case {
    std::string feed;
    int code;
    std::string says;
  };
  const std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
      "<rss><channel><item><title>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</title></item></channel></rss>";
  for (const Case& c : {Case{"", UpdateCheckError::feedNotXML, "not valid XML"},
                        Case{"<html><body>Moved</body>", UpdateCheckError::feedNotXML, "not valid XML"},
                        Case{"{\"version\": \"2.0\"}", UpdateCheckError::feedNotXML, "not valid XML"},
                        Case{bomb, UpdateCheckError::feedNotXML, "not valid XML"},
                        Case{"<rss><channel></channel></rss>", UpdateCheckError::feedWithoutVersions,
                             "lists no release."},
                        Case{"<rss><channel><item><title>2.0</title></item></channel></rss>",
                             UpdateCheckError::feedWithoutVersions, "lists no release with a version."}}) {
    SCOPED_TRACE(c.feed.substr(0, 40));
    try {
      UpdateRules::parseAppcast(c.feed);
      ADD_FAILURE() << "parsed";
    } catch (const UpdateCheckError& error) {
      EXPECT_EQ(error.code(), c.code);
      EXPECT_NE(error.description().find(c.says), std::string::npos) << error.description();
    }
  }
}

TEST(UpdateRulesTest, ErrorTextsFollowTheChainAndOnlyNoUpdateAndCancelledAreBenign) {
  const auto transport = std::make_shared<platform::HttpError>(platform::HttpError::Kind::cannotConnect,
                                                               "Could not connect to the server.");
  const UpdateCheckError error(UpdateCheckError::feedUnreachable, "Murmelvane could not reach the update server.",
                               "https://updates.example.invalid/appcast.xml", transport);
  EXPECT_EQ(UpdateRules::describeError(error),
            "MurmelvaneUpdate(2001): Murmelvane could not reach the update server. "
            "[url=https://updates.example.invalid/appcast.xml] -> Network(" +
                std::to_string(transport->code()) + "): Could not connect to the server.");
  EXPECT_EQ(UpdateRules::userFacingMessage(error),
            "Murmelvane could not reach the update server.\n\nDetails: Could not connect to the server.");
  EXPECT_EQ(UpdateRules::userFacingMessage(UpdateCheckError(UpdateCheckError::feedStatus, "Status 500.")), "Status 500.");

  EXPECT_FALSE(UpdateRules::isBenignError(error));
  EXPECT_TRUE(UpdateRules::isBenignError(UpdateCheckError(UpdateCheckError::noUpdateFound, "none")));
  EXPECT_TRUE(UpdateRules::isBenignError(UpdateCheckError(UpdateCheckError::installationCancelled, "cancelled")));
  EXPECT_FALSE(UpdateRules::isBenignError(Error("Other", 1001, "same code, other domain")));
}

// MARK: The checker

class UpdateCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApplication();
    diagnostics_.setEventObserver([this](const DiagnosticsEntry& entry) { events_.push_back(entry); });
  }

  std::unique_ptr<UpdateChecker> makeChecker(bool withFallback = true, std::string version = "1.15.0",
                                             std::string build = "200") {
    UpdateChecker::Options options;
    options.primaryFeedURL = primary_.baseURL() + "/appcast.xml";
    if (withFallback) options.fallbackFeedURL = fallback_.baseURL() + "/appcast.xml";
    options.downloadPageURL = downloadPage_;
    options.version = std::move(version);
    options.build = std::move(build);
    options.http = std::make_shared<platform::HttpClient>();
    options.log = log_;
    options.timers = &timers_;
    options.diagnostics = &diagnostics_;
    options.showAlert = [this](UpdateChecker::Alert alert) { alerts_.push_back(std::move(alert)); };
    options.openURL = [this](const std::string& url) { opened_.push_back(url); };
    options.afterLaunchCheck = [this] { ++afterLaunch_; };
    options.tasks = tasks_;
    options.probeIdleTimeout = 300ms;
    options.probeDeadline = 400ms;
    return std::make_unique<UpdateChecker>(std::move(options));
  }

  static void serve(testing::FakeHttpServer& server, int headStatus, testing::FakeResponse get) {
    server.on("HEAD", "/appcast.xml", testing::FakeResponse::text(headStatus, ""));
    server.on("GET", "/appcast.xml", std::move(get));
  }
  static testing::FakeResponse feedAnswer(const std::vector<std::pair<std::string, std::string>>& releases) {
    return testing::FakeResponse::text(200, releaseFeed(releases), "application/rss+xml");
  }
  static std::size_t count(const testing::FakeHttpServer& server, const std::string& method) {
    const auto requests = server.requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(),
                                                  [&](const auto& request) { return request.method == method; }));
  }

  // Runs the loop until the checker is idle again (no request out, no person's check).
  bool settle(const UpdateChecker& checker) {
    return testing::runUntil([&] { return !checker.isCheckInProgress() && !checker.isManualCheckRunning(); });
  }
  std::string logText() {
    log_->flush();
    return testing::readFile(log_->file());
  }
  bool logHas(const std::string& text) { return logText().find(text) != std::string::npos; }
  bool waitForLog(const std::string& text) {
    return testing::runUntil([&] { return logHas(text); });
  }
  std::vector<std::string> alertTitles() const {
    std::vector<std::string> titles;
    for (const auto& alert : alerts_) titles.push_back(alert.title.toStdString());
    return titles;
  }
  static std::vector<std::string> buttonTitles(const UpdateChecker::Alert& alert) {
    std::vector<std::string> titles;
    for (const auto& button : alert.buttons) titles.push_back(button.title.toStdString());
    return titles;
  }
  static void press(const UpdateChecker::Alert& alert, const std::string& title) {
    for (const auto& button : alert.buttons)
      if (button.title.toStdString() == title && button.action) button.action();
  }

  testing::FakeHttpServer primary_;
  testing::FakeHttpServer fallback_;
  fakes::ManualPanelTimers timers_;
  platform::TempDir folder_;
  std::shared_ptr<UpdateLog> log_ = std::make_shared<UpdateLog>(folder_.path() / "logs");
  AppDiagnosticsLogger diagnostics_{folder_.path() / "diagnostics", 1 << 20};
  std::vector<DiagnosticsEntry> events_;
  std::vector<UpdateChecker::Alert> alerts_;
  std::vector<std::string> opened_;
  // The checks end before the feeds they read go.
  platform::TaskRoot tasks_;
  std::string downloadPage_ = "https://murmelvane.example/download";
  int afterLaunch_ = 0;
};

TEST_F(UpdateCheckerTest, TheProbeTakesTheFirstFeedThatAnswersElseThePrimary) {
  struct Case {
    const char* name;
    int primaryHead;
    std::chrono::milliseconds primaryDelay;
    int fallbackHead;
    bool fallbackUsed;
  };
  for (const Case& c : {Case{"primary answers 200", 200, 0ms, 204, false},
                        Case{"primary 404, fallback 204", 404, 0ms, 204, true},
                        Case{"primary silent, fallback 204", 200, 3000ms, 204, true},
                        Case{"both down", 404, 0ms, 503, false}}) {
    SCOPED_TRACE(c.name);
    testing::FakeHttpServer primary, fallback;
    platform::TaskRoot tasks;
    auto head = testing::FakeResponse::text(c.primaryHead, "");
    head.delay = c.primaryDelay;
    primary.on("HEAD", "/appcast.xml", head);
    primary.on("GET", "/appcast.xml", feedAnswer({{"1.15.0", "200"}}));
    serve(fallback, c.fallbackHead, feedAnswer({{"1.15.0", "200"}}));
    UpdateChecker::Options options;
    options.primaryFeedURL = primary.baseURL() + "/appcast.xml";
    options.fallbackFeedURL = fallback.baseURL() + "/appcast.xml";
    options.tasks = tasks;
    options.version = "1.15.0";
    options.build = "200";
    options.http = std::make_shared<platform::HttpClient>();
    auto log = std::make_shared<UpdateLog>(folder_.path() / c.name);
    options.log = log;
    options.timers = &timers_;
    options.probeIdleTimeout = 300ms;
    options.probeDeadline = 400ms;
    std::vector<std::string> alerts;
    options.showAlert = [&alerts](UpdateChecker::Alert alert) { alerts.push_back(alert.title.toStdString()); };
    UpdateChecker checker(std::move(options));

    checker.checkForUpdates();
    ASSERT_TRUE(settle(checker));
    EXPECT_EQ(count(primary, "GET"), c.fallbackUsed ? 0u : 1u);
    EXPECT_EQ(count(fallback, "GET"), c.fallbackUsed ? 1u : 0u);
    EXPECT_EQ(count(fallback, "HEAD"), c.primaryHead == 200 && c.primaryDelay == 0ms ? 0u : 1u)
        << "the fallback is probed only when the primary does not answer";
    log->flush();
    const std::string text = testing::readFile(log->file());
    EXPECT_EQ(text.find("Primary update feed unavailable; falling back to " + fallback.baseURL() + "/appcast.xml") !=
                  std::string::npos,
              c.fallbackUsed)
        << text;
    EXPECT_EQ(alerts, std::vector<std::string>{"Murmelvane is up to date"});
    // The next cycle starts from the primary again.
    EXPECT_EQ(checker.activeFeedURL(), primary.baseURL() + "/appcast.xml");
  }
}

TEST_F(UpdateCheckerTest, ANewerReleaseIsOfferedWithTheDownloadPage) {
  serve(primary_, 200, feedAnswer({{"1.9", "150"}, {"1.10", "300"}}));
  auto checker = makeChecker(true, "1.9", "150");
  checker->checkForUpdates();
  EXPECT_TRUE(checker->isManualCheckRunning());
  ASSERT_TRUE(settle(*checker));

  ASSERT_EQ(alertTitles(), std::vector<std::string>{"Murmelvane 1.10 is available"});
  EXPECT_EQ(buttonTitles(alerts_[0]), (std::vector<std::string>{"Open Website", "Later"}));
  EXPECT_NE(alerts_[0].message.toStdString().find("You have Murmelvane 1.9 (build 150)"), std::string::npos);
  // This installation is updated as the README says, from its clone: no word of a download.
  EXPECT_NE(
      alerts_[0].message.toStdString().find(
          "To update, run git pull in the clone Murmelvane was installed from, then its install line again "
          "(scripts/setup && cmake --install build/default --prefix ~/.local)."),
      std::string::npos)
      << alerts_[0].message.toStdString();
  EXPECT_EQ(alerts_[0].message.toLower().indexOf("download"), -1);
  press(alerts_[0], "Open Website");
  EXPECT_EQ(opened_, std::vector<std::string>{downloadPage_});

  const std::string text = logText();
  EXPECT_NE(text.find("INFO Manual update check started (version=1.9 build=150 feed=" + primary_.baseURL() +
                      "/appcast.xml)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("INFO Found valid update 1.10 (build 300)"), std::string::npos) << text;
  EXPECT_NE(text.find("INFO Update cycle finished (check=0): ok"), std::string::npos) << text;
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].event, "update_found");
  EXPECT_EQ(events_[0].fields, (std::map<std::string, std::string>{{"targetVersion", "1.10"}, {"targetBuild", "300"}}));
}

TEST_F(UpdateCheckerTest, TheDownloadButtonOpensOnlyASecurePage) {
  for (const std::string page : {"http://murmelvane.example/download", "file:///etc/passwd", "not a page", ""}) {
    SCOPED_TRACE(page);
    downloadPage_ = page;
    serve(primary_, 200, testing::FakeResponse::text(500, "down"));
    auto checker = makeChecker(false);
    alerts_.clear();
    checker->checkForUpdates();
    ASSERT_TRUE(settle(*checker));
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"Update Check Failed"});
    press(alerts_[0], "Open Website");
    EXPECT_TRUE(opened_.empty());
  }
}

TEST_F(UpdateCheckerTest, TheSameOrAnOlderVersionIsNoUpdateAndOnlyThePersonsCheckSaysSo) {
  serve(primary_, 200, feedAnswer({{"1.14", "190"}, {"1.15.0", "200"}}));
  auto checker = makeChecker();
  checker->start();
  timers_.advance(5s);
  EXPECT_EQ(afterLaunch_, 1) << "the speaker model's download follows the launch check";
  ASSERT_TRUE(waitForLog("Update cycle finished (check=1): ok"));
  ASSERT_TRUE(settle(*checker));
  EXPECT_TRUE(alerts_.empty()) << "an automatic check that finds nothing stays quiet";
  EXPECT_TRUE(logHas("INFO No update available (already on 1.15.0 build 200)"));
  EXPECT_EQ(count(primary_, "GET"), 1u);
  EXPECT_EQ(timers_.pendingDelays(), std::vector<std::chrono::milliseconds>{24h}) << "the next one a day later";

  checker->checkForUpdates();
  ASSERT_TRUE(settle(*checker));
  ASSERT_EQ(alertTitles(), std::vector<std::string>{"Murmelvane is up to date"});
  EXPECT_EQ(alerts_[0].message.toStdString(), "Murmelvane 1.15.0 (build 200) is the newest version available.");
  EXPECT_TRUE(events_.empty());

  timers_.advance(24h);
  ASSERT_TRUE(testing::runUntil([&] { return count(primary_, "GET") == 3; }));
  ASSERT_TRUE(settle(*checker));
  EXPECT_EQ(alerts_.size(), 1u);
}

TEST_F(UpdateCheckerTest, ABadFeedFailsThePersonsCheckWithTheReason) {
  struct Case {
    const char* name;
    testing::FakeResponse answer;
    std::string says;
  };
  const std::vector<Case> cases{
      {"ten megabytes", testing::FakeResponse::text(200, std::string(10 * 1024 * 1024, 'x'), "application/rss+xml"),
       "The update feed is larger than 2 MB, so Murmelvane did not read it."},
      {"not XML", testing::FakeResponse::text(200, "<html><body>", "text/html"), "it is not valid XML"},
      {"no items", testing::FakeResponse::text(200, "<rss><channel></channel></rss>", "application/rss+xml"),
       "The update feed lists no release."},
      {"a redirect", [] {
         auto moved = testing::FakeResponse::text(302, "");
         moved.headers.push_back({"Location", "https://elsewhere.example/appcast.xml"});
         return moved;
       }(),
       "The update server answered with HTTP status 302."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alerts_.clear();
    serve(primary_, 200, c.answer);
    auto checker = makeChecker();
    checker->checkForUpdates();
    ASSERT_TRUE(settle(*checker));
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"Update Check Failed"});
    EXPECT_EQ(alerts_[0].message.toStdString().find(c.says) != std::string::npos, true)
        << alerts_[0].message.toStdString();
    EXPECT_EQ(buttonTitles(alerts_[0]), (std::vector<std::string>{"OK", "Try Again", "Open Website"}));
    EXPECT_EQ(count(fallback_, "GET"), 0u) << "the person's check is not retried on the fallback";
  }
  EXPECT_TRUE(logHas("ERROR Update aborted: MurmelvaneUpdate(2003)"));
}

TEST_F(UpdateCheckerTest, AnAutomaticFailureIsRetriedOnceOnTheFallbackAndOnlyLogged) {
  serve(primary_, 200, testing::FakeResponse::text(500, "down"));
  serve(fallback_, 200, testing::FakeResponse::text(503, "down too"));
  auto checker = makeChecker();
  checker->start();
  timers_.advance(5s);
  ASSERT_TRUE(waitForLog("retrying once via fallback feed"));
  EXPECT_EQ(checker->activeFeedURL(), fallback_.baseURL() + "/appcast.xml");
  EXPECT_EQ(count(fallback_, "GET"), 0u) << "not before a second has passed";
  EXPECT_EQ(timers_.pendingDelays(), (std::vector<std::chrono::milliseconds>{1s, 24h}));

  timers_.advance(1s);
  ASSERT_TRUE(testing::runUntil([&] { return count(fallback_, "GET") == 1; }));
  ASSERT_TRUE(settle(*checker));
  ASSERT_TRUE(waitForLog("Update cycle finished (check=1): MurmelvaneUpdate(2002): The update server answered with "
                         "HTTP status 503."));
  EXPECT_EQ(timers_.pendingDelays(), std::vector<std::chrono::milliseconds>{23h + 59min + 59s})
      << "a failing retry is not retried";
  EXPECT_TRUE(alerts_.empty());
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].event, "update_error");
  EXPECT_EQ(events_[0].fields.at("code"), "2002");
  EXPECT_EQ(events_[0].fields.at("feedHost"), "127.0.0.1");

  // A day later the primary answers again: the cycle succeeds and the primary is the feed again.
  serve(primary_, 200, feedAnswer({{"1.15.0", "200"}}));
  timers_.advance(24h);
  ASSERT_TRUE(testing::runUntil([&] { return count(primary_, "GET") == 2; }));
  ASSERT_TRUE(settle(*checker));
  EXPECT_EQ(checker->activeFeedURL(), primary_.baseURL() + "/appcast.xml");
  const std::string text = logText();
  std::size_t retries = 0;
  for (auto at = text.find("retrying once via fallback feed"); at != std::string::npos;
       at = text.find("retrying once via fallback feed", at + 1))
    ++retries;
  EXPECT_EQ(retries, 1u) << text;
}

TEST_F(UpdateCheckerTest, BothFeedsUnreachableAtLaunchWriteErrorsAndShowNothing) {
  primary_.stop();
  fallback_.stop();
  auto checker = makeChecker();
  checker->start();
  timers_.advance(5s);
  ASSERT_TRUE(waitForLog("retrying once via fallback feed"));
  timers_.advance(1s);
  ASSERT_TRUE(waitForLog("] ERROR Update cycle finished (check=1): MurmelvaneUpdate(2001): Murmelvane could not reach "
                         "the update server. [url=" +
                         fallback_.baseURL() + "/appcast.xml] -> Network("));
  ASSERT_TRUE(settle(*checker));
  EXPECT_TRUE(logHas("] ERROR Update aborted: MurmelvaneUpdate(2001)"));
  EXPECT_TRUE(alerts_.empty());
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_[0].fields.at("underlyingDomain"), "Network");
}

TEST_F(UpdateCheckerTest, APersonsFailedCheckAlertsOnceAndTryAgainChecksAgain) {
  serve(primary_, 200, testing::FakeResponse::text(500, "down"));
  auto checker = makeChecker();
  checker->checkForUpdates();
  ASSERT_TRUE(settle(*checker));
  ASSERT_EQ(alertTitles(), std::vector<std::string>{"Update Check Failed"});
  EXPECT_EQ(alerts_[0].message.toStdString(), "The update server answered with HTTP status 500.");
  EXPECT_FALSE(logHas("retrying once via fallback feed")) << "no fallback retry for the person's check";
  timers_.advance(60s);
  EXPECT_FALSE(checker->isCheckInProgress());
  EXPECT_EQ(alerts_.size(), 1u) << "the watchdog of the ended check stays quiet";

  serve(primary_, 200, feedAnswer({{"1.15.0", "200"}}));
  press(alerts_[0], "Try Again");
  EXPECT_TRUE(checker->isManualCheckRunning());
  ASSERT_TRUE(settle(*checker));
  EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Update Check Failed", "Murmelvane is up to date"}));
}

TEST_F(UpdateCheckerTest, ASecondRequestWhileOneRunsIsToldSoAndArmsNoSecondWatchdog) {
  auto slow = feedAnswer({{"1.15.0", "200"}});
  slow.delay = 1500ms;
  serve(primary_, 200, slow);
  auto checker = makeChecker();
  int changes = 0;
  QObject::connect(checker.get(), &UpdateChecker::manualCheckRunningChanged, [&changes] { ++changes; });
  checker->checkForUpdates();
  ASSERT_TRUE(testing::runUntil([&] { return count(primary_, "GET") == 1; }));
  checker->checkForUpdates();
  ASSERT_EQ(alertTitles(), std::vector<std::string>{"Update Check Already Running"});
  EXPECT_EQ(buttonTitles(alerts_[0]), (std::vector<std::string>{"OK", "Open Website"}));
  EXPECT_EQ(timers_.pendingDelays(), std::vector<std::chrono::milliseconds>{45s});
  ASSERT_TRUE(settle(*checker));
  EXPECT_EQ(count(primary_, "GET"), 1u);
  EXPECT_EQ(changes, 2) << "running, then idle";
}

TEST_F(UpdateCheckerTest, AfterFortyFiveSecondsThePersonIsToldAndALaterFailureShowsNoAlert) {
  auto slow = testing::FakeResponse::text(500, "down");
  slow.delay = 1000ms;
  serve(primary_, 200, slow);
  auto checker = makeChecker();
  checker->checkForUpdates();
  ASSERT_TRUE(testing::runUntil([&] { return count(primary_, "GET") == 1; }));
  timers_.advance(45s);
  ASSERT_EQ(alertTitles(), std::vector<std::string>{"Update Check Is Taking Too Long"});
  EXPECT_FALSE(checker->isManualCheckRunning());
  EXPECT_EQ(alerts_[0].message.toStdString(),
            "Murmelvane is still waiting for the update check to finish. This can happen when the update session "
            "gets stuck. Quit and reopen Murmelvane, then try Check for Updates again.");
  ASSERT_TRUE(settle(*checker));
  EXPECT_TRUE(logHas("ERROR Update aborted: MurmelvaneUpdate(2002)"));
  EXPECT_EQ(alerts_.size(), 1u) << "the failure after the watchdog stays in the log";
  EXPECT_EQ(count(fallback_, "GET"), 0u);
}

TEST_F(UpdateCheckerTest, AProbeEndingAfterTheWatchdogAsksForNoCheck) {
  auto slowHead = testing::FakeResponse::text(200, "");
  slowHead.delay = 300ms;
  primary_.on("HEAD", "/appcast.xml", slowHead);
  primary_.on("GET", "/appcast.xml", feedAnswer({{"1.15.0", "200"}}));
  auto checker = makeChecker(false);
  checker->checkForUpdates();
  timers_.advance(45s);
  ASSERT_EQ(alertTitles(), std::vector<std::string>{"Update Check Is Taking Too Long"});
  ASSERT_TRUE(waitForLog("Update feed probe ended after the manual check was given up; no check started"));
  EXPECT_EQ(count(primary_, "GET"), 0u);
  EXPECT_FALSE(logHas("Manual update check started"));
}

TEST_F(UpdateCheckerTest, TheCopyQuittingAsADuplicateChecksNothing) {
  serve(primary_, 200, feedAnswer({{"2.0", "900"}}));
  auto checker = makeChecker();
  checker->setTerminatingDuplicate(true);
  checker->checkForUpdates();
  EXPECT_FALSE(checker->isManualCheckRunning());
  EXPECT_TRUE(timers_.pendingDelays().empty());
  EXPECT_TRUE(alerts_.empty());
  EXPECT_TRUE(primary_.requests().empty());
}

// MARK: After an update relaunch

TEST(UpdateRelaunchMarkerTest, ARecentMarkerReopensTheSettingsAndEveryMarkerIsRemoved) {
  struct Case {
    const char* name;
    std::optional<bool> flag;
    std::optional<double> ageSeconds;  // none: no time stored; 0 stored as such below
    bool storeZero;
    bool opens;
  };
  for (const Case& c : {Case{"10 s old", true, 10.0, false, true}, Case{"600 s old", true, 600.0, false, true},
                        Case{"601 s old", true, 601.0, false, false}, Case{"no time", true, std::nullopt, false, false},
                        Case{"time 0", true, std::nullopt, true, false}}) {
    SCOPED_TRACE(c.name);
    platform::TempDir folder;
    platform::Preferences preferences("murmelvane.test", folder.path());
    platform::FakeClock clock;
    fakes::ManualPanelTimers timers;
    preferences.set(UpdateRelaunchMarker::openSettingsKey, *c.flag);
    if (c.ageSeconds) {
      preferences.set(UpdateRelaunchMarker::openSettingsAtKey,
                      platform::Dates::secondsSince1970(clock.now()) - *c.ageSeconds);
    }
    if (c.storeZero) preferences.set(UpdateRelaunchMarker::openSettingsAtKey, 0.0);
    int opened = 0;
    EXPECT_EQ(UpdateRelaunchMarker::reopenSettingsAfterUpdateRelaunchIfNeeded(preferences, clock, timers,
                                                                               [&opened] { ++opened; }),
              c.opens);
    EXPECT_FALSE(preferences.rawValue(UpdateRelaunchMarker::openSettingsKey));
    EXPECT_FALSE(preferences.rawValue(UpdateRelaunchMarker::openSettingsAtKey));
    timers.advance(799ms);
    EXPECT_EQ(opened, 0);
    timers.advance(1ms);
    EXPECT_EQ(opened, c.opens ? 1 : 0);
  }

  // No marker set: nothing happens and a stray time is left alone.
  platform::TempDir folder;
  platform::Preferences preferences("murmelvane.test", folder.path());
  platform::FakeClock clock;
  fakes::ManualPanelTimers timers;
  preferences.set(UpdateRelaunchMarker::openSettingsKey, false);
  preferences.set(UpdateRelaunchMarker::openSettingsAtKey, platform::Dates::secondsSince1970(clock.now()));
  EXPECT_FALSE(UpdateRelaunchMarker::reopenSettingsAfterUpdateRelaunchIfNeeded(preferences, clock, timers, [] {}));
  EXPECT_TRUE(preferences.rawValue(UpdateRelaunchMarker::openSettingsAtKey));
}

}  // namespace
}  // namespace murmelvane::app
