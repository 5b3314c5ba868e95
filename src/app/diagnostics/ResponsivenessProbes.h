// Probes that help diagnose a sluggish interface, written to the log's "Layout" category only
// (never as diagnostics events, so telemetry never sees them): the frame time of an instrumented
// window measured against a five-second window, the screens whenever the display configuration
// changes, and the process's resident memory.
//
// Threading: main thread, except residentMemoryMegabytes (any thread).
#pragma once

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

class QQuickWindow;

namespace murmelvane::app {

// A window whose frames are timed like the layout passes of a hosting view: the render step of
// every frame (from beforeRendering to afterRendering) counts as one pass. When passes took at
// least half the time of a window of five seconds or more, one report goes to the log, at most
// once every 300 s, and none while the window is being resized.
class InstrumentedHostingView : public QObject {
  Q_OBJECT

 public:
  static constexpr double sampleWindow = 5.0;
  static constexpr double saturationRatio = 0.5;
  static constexpr double reportCooldown = 300.0;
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

 private:
  QPointer<QQuickWindow> window_;
  Dependencies deps_;
  std::optional<double> windowStartedAt_;
  double accumulatedLayoutTime_ = 0;
  long passes_ = 0;
  double longestPass_ = 0;
  std::optional<double> lastReportedAt_;
  std::optional<double> lastResizeAt_;
  // Start of the frame being rendered; touched only on the thread that renders.
  double frameStartedAt_ = 0;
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
