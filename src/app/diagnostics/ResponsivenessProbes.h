// Probes that help diagnose a sluggish interface, written to the log's "Layout" category only
// (never as diagnostics events, so telemetry never sees them): the frame time of an instrumented
// window measured against a five-second window, the screens whenever the display configuration
// changes, and the process's resident memory.
//
// Threading: main thread, except residentMemoryMegabytes (any thread).
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

class QQuickWindow;

namespace murmelvane::app {

// A window whose work on the GUI thread is timed like the layout passes of a hosting view. Each
// frame's share of that thread is one pass: the window's handling of the frame's update request (or
// exposure), which holds the polish, the animations and the bindings they run, and the scene graph's
// sync, during which the thread waits (and, with a render loop that draws on the GUI thread, the
// drawing too); never the render thread's own time. A stall of the GUI thread between frames (a long
// handler, a blocking binding) is one pass too: a heartbeat of the window's own, on the GUI thread,
// comes that much late. When passes took at least half the time of a window of five seconds or
// more, one report goes to the log, at most once every 300 s, and none while the window is being
// resized. A window closes at the end of a pass, or at a heartbeat once its five seconds are up, so
// a long idle time before a stall does not hide it.
class InstrumentedHostingView : public QObject {
  Q_OBJECT

 public:
  static constexpr double sampleWindow = 5.0;
  static constexpr double saturationRatio = 0.5;
  static constexpr double reportCooldown = 300.0;
  // The heartbeat's period while the window is shown, and how much later than due (beyond the frames
  // timed meanwhile) a beat must come to count as a stall.
  static constexpr double heartbeatInterval = 0.25;
  static constexpr double minimumStall = 0.05;
  // How long after the last change of the window's size it still counts as being resized (X11
  // window managers send a stream of size changes during an interactive resize, and no end).
  static constexpr double liveResizeSettle = 0.5;

  struct Dependencies {
    const platform::Clock* clock = &platform::Clock::system();
    // Where the report goes: the log's "Layout" category at error level when empty.
    std::function<void(const std::string& line)> report;
    // The screens and resident memory of the report: the application's and the process's when empty.
    std::function<int()> screenCount;
    std::function<long()> residentMegabytes;
  };

  // `window` may be null (a view not in a window) or go away: its size is then reported as 0x0.
  explicit InstrumentedHostingView(QQuickWindow* window);
  InstrumentedHostingView(QQuickWindow* window, Dependencies dependencies);

  // Accounts for one pass (seconds on the clock's monotonic scale) and may write the report.
  void recordLayoutPass(double duration, double startedAt);
  // A beat of the heartbeat at `now`: the stall since the last one (how much later than due it
  // came, less the frames timed meanwhile) is a pass, and a window whose five seconds are up closes.
  void heartbeat(double now);
  // The heartbeat stops (the window was hidden); the next beat starts afresh.
  void pauseHeartbeat();
  // The window's size changed now (called by the window's own signals).
  void noteResize();
  bool inLiveResize(double now) const;

  // The clock's monotonic reading in seconds: the scale of every time above.
  double clockSeconds() const;

  // The report's text, as the log gets it.
  static std::string saturationReport(double ratio, double elapsed, long passes, double longestPass,
                                      long windowWidth, long windowHeight, long screens, long residentMB);

  // The current window's figures, for tests.
  std::optional<double> windowStartedAt() const { return windowStartedAt_; }
  long passes() const { return passes_; }
  std::optional<double> lastReportedAt() const { return lastReportedAt_; }
  std::optional<double> lastHeartbeat() const { return lastBeat_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void closeWindowIfDue(double now);
  void startHeartbeat();

  QPointer<QQuickWindow> window_;
  Dependencies deps_;
  std::optional<double> windowStartedAt_;
  double accumulatedLayoutTime_ = 0;
  long passes_ = 0;
  double longestPass_ = 0;
  std::optional<double> lastReportedAt_;
  std::optional<double> lastResizeAt_;
  QTimer beats_;
  std::optional<double> lastBeat_;
  double framesSinceBeat_ = 0;
  bool inFrame_ = false;
};

// "1512x982@2x": a screen's size in device-independent pixels and its scale, each cut to a whole
// number.
std::string screenDescription(double width, double height, double scale);
// "Screen parameters changed: 2 screen(s) [1512x982@2x, 1920x1080@1x]".
std::string screenParametersLine(const std::vector<std::string>& descriptions);
// The line for the application's screens now, in the system's order.
std::string currentScreenParametersLine();

// Writes one line to the log (or to `write`, when given) whenever the screens change: one is added
// or removed, the primary one changes, or one changes size or scale. Further calls in the same
// process do nothing and return false. Needs the Qt GUI application.
bool installScreenParametersObserver(std::function<void(const std::string& line)> write = {});

// The process's resident memory in MiB (rounded down), from the kernel's statm file; -1 when it
// cannot be read.
long residentMemoryMegabytes(const std::filesystem::path& statm = "/proc/self/statm");

}  // namespace murmelvane::app
