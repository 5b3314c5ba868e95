// The frame-time, screen and memory probes.
#include "app/diagnostics/ResponsivenessProbes.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>

#include "platform/Log.h"

namespace murmelvane::app {

namespace {

platform::Log& layoutLog() {
  static platform::Log log("layout", "Layout");
  return log;
}

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

long wholeNumber(double value) { return std::isfinite(value) ? static_cast<long>(value) : 0; }

}  // namespace

InstrumentedHostingView::InstrumentedHostingView(QQuickWindow* window)
    : InstrumentedHostingView(window, Dependencies{}) {}

InstrumentedHostingView::InstrumentedHostingView(QQuickWindow* window, Dependencies dependencies)
    : QObject(window), window_(window), deps_(std::move(dependencies)) {
  if (deps_.clock == nullptr) deps_.clock = &platform::Clock::system();
  if (!deps_.report) deps_.report = [](const std::string& line) { layoutLog().error(line); };
  if (!deps_.screenCount) deps_.screenCount = [] { return static_cast<int>(QGuiApplication::screens().size()); };
  if (!deps_.residentMegabytes) deps_.residentMegabytes = [] { return residentMemoryMegabytes(); };
  beats_.setInterval(static_cast<int>(heartbeatInterval * 1000));
  beats_.setTimerType(Qt::PreciseTimer);
  connect(&beats_, &QTimer::timeout, this, [this] { heartbeat(clockSeconds()); });
  if (window == nullptr) return;
  window->installEventFilter(this);
  connect(window, &QWindow::widthChanged, this, &InstrumentedHostingView::noteResize);
  connect(window, &QWindow::heightChanged, this, &InstrumentedHostingView::noteResize);
  // The heartbeat runs only while there is a window to be responsive in, and counts from the show.
  connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
    if (visible) {
      startHeartbeat();
    } else {
      pauseHeartbeat();
    }
  });
  if (window->isVisible()) startHeartbeat();
}

void InstrumentedHostingView::startHeartbeat() {
  lastBeat_ = clockSeconds();
  framesSinceBeat_ = 0;
  beats_.start();
}

bool InstrumentedHostingView::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched != window_ || inFrame_ || (type != QEvent::UpdateRequest && type != QEvent::Expose))
    return QObject::eventFilter(watched, event);
  // The frame's work on this thread is the window's own handling of the event, whichever render loop
  // draws it: it runs here, between two readings of the clock, in place of the delivery after the
  // filter.
  QPointer<InstrumentedHostingView> self(this);
  inFrame_ = true;
  const double started = clockSeconds();
  static_cast<QObject*>(window_.data())->event(event);
  if (!self) return true;
  const double duration = clockSeconds() - started;
  inFrame_ = false;
  recordLayoutPass(duration, started);
  return true;
}

void InstrumentedHostingView::heartbeat(double now) {
  // The passes since the last beat held it back by their own length: only the rest is a stall.
  const double stall = lastBeat_ ? now - *lastBeat_ - heartbeatInterval - framesSinceBeat_ : 0;
  lastBeat_ = now;
  if (stall >= minimumStall) recordLayoutPass(stall, now - stall);
  framesSinceBeat_ = 0;
  closeWindowIfDue(now);
}

void InstrumentedHostingView::pauseHeartbeat() {
  beats_.stop();
  lastBeat_.reset();
  framesSinceBeat_ = 0;
}

double InstrumentedHostingView::clockSeconds() const {
  return std::chrono::duration<double>(deps_.clock->monotonicNow().time_since_epoch()).count();
}

void InstrumentedHostingView::noteResize() { lastResizeAt_ = clockSeconds(); }

bool InstrumentedHostingView::inLiveResize(double now) const {
  return lastResizeAt_ && now - *lastResizeAt_ < liveResizeSettle;
}

void InstrumentedHostingView::recordLayoutPass(double duration, double startedAt) {
  if (!windowStartedAt_) windowStartedAt_ = startedAt;
  ++passes_;
  accumulatedLayoutTime_ += duration;
  framesSinceBeat_ += duration;
  if (duration > longestPass_) longestPass_ = duration;
  closeWindowIfDue(startedAt + duration);
}

void InstrumentedHostingView::closeWindowIfDue(double now) {
  if (!windowStartedAt_) return;
  const double elapsed = now - *windowStartedAt_;
  if (elapsed < sampleWindow) return;

  const double ratio = accumulatedLayoutTime_ / elapsed;
  const long passes = passes_;
  const double longest = longestPass_;
  windowStartedAt_.reset();
  accumulatedLayoutTime_ = 0;
  passes_ = 0;
  longestPass_ = 0;

  if (inLiveResize(now)) return;
  if (ratio < saturationRatio) return;
  if (lastReportedAt_ && now - *lastReportedAt_ < reportCooldown) return;
  lastReportedAt_ = now;

  long width = 0;
  long height = 0;
  if (window_) {
    const QRect frame = window_->frameGeometry();
    width = frame.width();
    height = frame.height();
  }
  deps_.report(saturationReport(ratio, elapsed, passes, longest, width, height, deps_.screenCount(),
                                deps_.residentMegabytes()));
}

std::string InstrumentedHostingView::saturationReport(double ratio, double elapsed, long passes,
                                                      double longestPass, long windowWidth, long windowHeight,
                                                      long screens, long residentMB) {
  return "Layout is saturating the main thread: " + formatted("%.1f", ratio * 100) + "% of the last " +
         formatted("%.1f", elapsed) + "s across " + std::to_string(passes) + " passes (worst pass " +
         formatted("%.0f", longestPass * 1000) + "ms). Window " + std::to_string(windowWidth) + "x" +
         std::to_string(windowHeight) + ", " + std::to_string(screens) + " screen(s), resident " +
         std::to_string(residentMB) + "MB";
}

std::string screenDescription(double width, double height, double scale) {
  return std::to_string(wholeNumber(width)) + "x" + std::to_string(wholeNumber(height)) + "@" +
         std::to_string(wholeNumber(scale)) + "x";
}

std::string screenParametersLine(const std::vector<std::string>& descriptions) {
  std::string joined;
  for (const auto& description : descriptions) {
    if (!joined.empty()) joined += ", ";
    joined += description;
  }
  return "Screen parameters changed: " + std::to_string(descriptions.size()) + " screen(s) [" + joined + "]";
}

std::string currentScreenParametersLine() {
  std::vector<std::string> descriptions;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect frame = screen->geometry();
    descriptions.push_back(screenDescription(frame.width(), frame.height(), screen->devicePixelRatio()));
  }
  return screenParametersLine(descriptions);
}

bool installScreenParametersObserver(std::function<void(const std::string& line)> write) {
  static bool installed = false;
  if (installed) return false;
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (application == nullptr) return false;
  installed = true;
  if (!write) write = [](const std::string& line) { layoutLog().info(line); };
  // Kept for the life of the process, like the subscription it stands for.
  auto* observer = new QObject(application);
  auto changed = [write] { write(currentScreenParametersLine()); };
  auto watched = std::make_shared<std::set<QScreen*>>();
  auto watch = [observer, changed, watched](QScreen* screen) {
    if (!watched->insert(screen).second) return;
    QObject::connect(screen, &QScreen::geometryChanged, observer, changed);
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, observer, changed);
    QObject::connect(screen, &QObject::destroyed, observer, [watched, screen] { watched->erase(screen); });
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  QObject::connect(application, &QGuiApplication::screenAdded, observer, [watch, changed](QScreen* screen) {
    watch(screen);
    changed();
  });
  QObject::connect(application, &QGuiApplication::screenRemoved, observer, changed);
  QObject::connect(application, &QGuiApplication::primaryScreenChanged, observer, changed);
  return true;
}

long residentMemoryMegabytes(const std::filesystem::path& statm) {
  std::ifstream in(statm);
  long long totalPages = 0;
  long long residentPages = -1;
  if (!(in >> totalPages >> residentPages) || residentPages < 0) return -1;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return -1;
  return static_cast<long>((static_cast<unsigned long long>(residentPages) * static_cast<unsigned long long>(pageSize)) >> 20);
}

}  // namespace murmelvane::app
