// Which screen the floating panels hang from (the anchor screen) and the rules that place them
// there: the origin at the top of the screen, centred (around the camera housing on a screen that
// reports one), and the test whether a panel is mostly on a screen. Also the geometry's text for
// the diagnostics, and a monitor whose revision grows at every change of the screens.
//
// Coordinates are the desktop's: pixels at scale 1 from the top-left corner of the virtual
// desktop, y growing downwards, so a panel's top edge is its frame's y. Nothing is cached: the
// panels ask again whenever they place, size or verify themselves.
//
// Threading: main thread (the screens are read there); the rules themselves from any thread.
#pragma once

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QPointF>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScreen;

namespace murmelvane::app {

// One attached screen as the desktop reports it.
struct PanelScreen {
  std::string name;
  // The desktop's number for the screen; a screen without one is numbered by its place in the
  // list, from 1.
  std::optional<std::uint32_t> number;
  QRectF frame;
  QRectF visibleFrame;  // the frame without the panels and docks of the desktop
  double scale = 1;     // device pixels per unit
  // The parts of the top strip left and right of a camera housing; no desktop here reports them.
  std::optional<QRectF> topLeftArea;
  std::optional<QRectF> topRightArea;
  bool operator==(const PanelScreen&) const = default;
};

// Where the screens come from: the application's (Qt's screens, the primary one as the main
// display) or a test's.
class PanelScreenSource {
 public:
  virtual ~PanelScreenSource() = default;
  virtual std::vector<PanelScreen> screens() const = 0;
  // The number of the main display, when the desktop names one.
  virtual std::optional<std::uint32_t> mainDisplayNumber() const = 0;
  static const PanelScreenSource& system();
};

struct OverlayDisplayCandidate {
  std::uint32_t displayNumber = 0;
  QRectF frame;
  QRectF visibleFrame;
  std::optional<QRectF> notchRect;
  bool operator==(const OverlayDisplayCandidate&) const = default;
};

struct TopOverlayScreenGeometry {
  PanelScreen screen;
  QRectF screenFrame;
  QRectF visibleFrame;
  // Top, left, bottom and right insets of the area kept clear of a camera housing.
  struct Insets {
    double top = 0, left = 0, bottom = 0, right = 0;
  } safeAreaInsets;
  std::optional<QRectF> notchRect;
  double backingScaleFactor = 1;

  explicit TopOverlayScreenGeometry(PanelScreen screen);

  // The screen the panels hang from: the main display, else the screen at the origin, else the
  // first; none only without screens.
  static std::optional<PanelScreen> anchorScreen(const PanelScreenSource& source = PanelScreenSource::system());
  static std::optional<OverlayDisplayCandidate> preferredCandidate(const std::vector<OverlayDisplayCandidate>& candidates,
                                                                   std::optional<std::uint32_t> mainDisplayNumber);
  // The camera housing between the two top areas, when they leave a gap between them.
  static std::optional<QRectF> notchBetween(const std::optional<QRectF>& left, const std::optional<QRectF>& right);

  // The top-left corner for a panel of `size`: centred on the screen (on the housing, or with its
  // first `leadingOffset` units ending 8 before it), kept 8 inside the visible span, its top edge
  // on the screen's top edge.
  QPointF topAnchoredOrigin(const QSizeF& size, std::optional<double> leadingOffset = std::nullopt) const;
  // The widest a panel may be at the anchor: the visible span less 16, never below 320.
  double anchoredMaximumWidth() const;
  // Whether a panel frame of (about) the expected size has a quarter of itself, or 1200 square
  // units, on the screen frame. A frame that is not finite, or shrunk by more than one unit below
  // the expected size, is not.
  static bool isMostlyOnScreen(const QRectF& frame, const QRectF& screenFrame, const QSizeF& expectedSize);

  // The geometry as text for a bug report, one value a line.
  std::string diagnosticsDescription() const;

 private:
  QRectF span() const;
};

// Tells the views and the panels that the screens changed: its revision grows by one at each
// change (a screen added, removed or changed, the primary one changed, the screens woken).
class TopOverlayScreenMonitor : public QObject {
  Q_OBJECT
  Q_PROPERTY(int screenRevision READ screenRevision NOTIFY screenRevisionChanged FINAL)

 public:
  explicit TopOverlayScreenMonitor(QObject* parent = nullptr);

  int screenRevision() const { return revision_; }
  // One more change (wrapping).
  void screensChanged();

 signals:
  void screenRevisionChanged();

 private:
  void watch(QScreen* screen);
  int revision_ = 0;
};

}  // namespace murmelvane::app
