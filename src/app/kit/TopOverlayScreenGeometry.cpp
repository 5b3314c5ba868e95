// The anchor screen and the placement rules of the floating panels.
#include "app/kit/TopOverlayScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

namespace murmelvane::app {

namespace {

class QtScreenSource : public PanelScreenSource {
 public:
  // Qt gives no display numbers: each screen is numbered by its place in the list, and the primary
  // screen is the main display.
  std::vector<PanelScreen> screens() const override {
    std::vector<PanelScreen> all;
    if (qGuiApp == nullptr) return all;
    for (QScreen* screen : QGuiApplication::screens()) {
      PanelScreen entry;
      entry.name = screen->name().toStdString();
      entry.frame = screen->geometry();
      entry.visibleFrame = screen->availableGeometry();
      entry.scale = screen->devicePixelRatio();
      all.push_back(std::move(entry));
    }
    return all;
  }
  std::optional<std::uint32_t> mainDisplayNumber() const override {
    if (qGuiApp == nullptr) return std::nullopt;
    const auto screens = QGuiApplication::screens();
    const auto at = std::find(screens.begin(), screens.end(), QGuiApplication::primaryScreen());
    if (at == screens.end()) return std::nullopt;
    return static_cast<std::uint32_t>(at - screens.begin() + 1);
  }
};

bool finite(const QRectF& rect) {
  return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
         std::isfinite(rect.height());
}

// The shortest text that reads back as the same number; a whole number keeps one decimal ("2.0").
std::string number(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".eninf") == std::string::npos) text += ".0";
  return text;
}

std::string rectangle(const QRectF& rect, double scale = 1) {
  return "(" + number(rect.x() * scale) + ", " + number(rect.y() * scale) + ", " + number(rect.width() * scale) +
         ", " + number(rect.height() * scale) + ")";
}

}  // namespace

const PanelScreenSource& PanelScreenSource::system() {
  static const QtScreenSource source;
  return source;
}

TopOverlayScreenGeometry::TopOverlayScreenGeometry(PanelScreen described)
    : screen(std::move(described)),
      screenFrame(screen.frame),
      visibleFrame(screen.visibleFrame),
      notchRect(notchBetween(screen.topLeftArea, screen.topRightArea)),
      backingScaleFactor(screen.scale) {}

std::optional<QRectF> TopOverlayScreenGeometry::notchBetween(const std::optional<QRectF>& left,
                                                             const std::optional<QRectF>& right) {
  if (!left || !right || left->isEmpty() || right->isEmpty()) return std::nullopt;
  if (right->left() <= left->right()) return std::nullopt;
  // y grows downwards: the housing's top is the higher of the two areas' tops.
  return QRectF(left->right(), std::min(left->top(), right->top()), right->left() - left->right(),
                std::max(left->height(), right->height()));
}

std::optional<OverlayDisplayCandidate> TopOverlayScreenGeometry::preferredCandidate(
    const std::vector<OverlayDisplayCandidate>& candidates, std::optional<std::uint32_t> mainDisplayNumber) {
  if (candidates.empty()) return std::nullopt;
  if (mainDisplayNumber)
    for (const auto& candidate : candidates)
      if (candidate.displayNumber == *mainDisplayNumber) return candidate;
  for (const auto& candidate : candidates)
    if (std::abs(candidate.frame.x()) < 0.5 && std::abs(candidate.frame.y()) < 0.5) return candidate;
  return candidates.front();
}

std::optional<PanelScreen> TopOverlayScreenGeometry::anchorScreen(const PanelScreenSource& source) {
  const auto screens = source.screens();
  if (screens.empty()) return std::nullopt;
  std::map<std::uint32_t, const PanelScreen*> byNumber;
  std::vector<OverlayDisplayCandidate> candidates;
  for (std::size_t index = 0; index < screens.size(); ++index) {
    const PanelScreen& screen = screens[index];
    const std::uint32_t number = screen.number.value_or(static_cast<std::uint32_t>(index + 1));
    byNumber[number] = &screen;
    candidates.push_back({number, screen.frame, screen.visibleFrame, std::nullopt});
  }
  const auto chosen = preferredCandidate(candidates, source.mainDisplayNumber());
  if (chosen) {
    const auto found = byNumber.find(chosen->displayNumber);
    if (found != byNumber.end()) return *found->second;
  }
  return screens.front();
}

QRectF TopOverlayScreenGeometry::span() const {
  const QRectF both = visibleFrame.intersected(screenFrame);
  return both.isEmpty() ? screenFrame : both;
}

double TopOverlayScreenGeometry::anchoredMaximumWidth() const { return std::max(span().width() - 16, 320.0); }

QPointF TopOverlayScreenGeometry::topAnchoredOrigin(const QSizeF& size, std::optional<double> leadingOffset) const {
  double wanted = screenFrame.center().x() - size.width() / 2;
  if (notchRect) {
    wanted = leadingOffset ? notchRect->left() - 8 - *leadingOffset : notchRect->center().x() - size.width() / 2;
  }
  const QRectF across = span();
  const double lo = across.left() + 8;
  const double hi = across.right() - size.width() - 8;
  const double x = lo > hi ? lo : std::min(hi, std::max(lo, wanted));
  return {x, screenFrame.top()};
}

bool TopOverlayScreenGeometry::isMostlyOnScreen(const QRectF& frame, const QRectF& screenFrame,
                                                const QSizeF& expectedSize) {
  if (!finite(frame)) return false;
  if (frame.width() < expectedSize.width() - 1 || frame.height() < expectedSize.height() - 1) return false;
  const double area = std::max(frame.width() * frame.height(), 1.0);
  const QRectF overlap = frame.intersected(screenFrame);
  if (overlap.isEmpty()) return false;
  return overlap.width() * overlap.height() >= std::min(area * 0.25, 1200.0);
}

std::string TopOverlayScreenGeometry::diagnosticsDescription() const {
  const double scale = backingScaleFactor;
  std::string text = "screen: " + screen.name;
  text += "\nbackingScaleFactor: " + number(scale);
  text += "\nframePoints: " + rectangle(screenFrame);
  text += "\nframePixels: " + rectangle(screenFrame, scale);
  text += "\nvisibleFramePoints: " + rectangle(visibleFrame);
  text += "\nsafeAreaInsets: EdgeInsets(top: " + number(safeAreaInsets.top) + ", left: " + number(safeAreaInsets.left) +
          ", bottom: " + number(safeAreaInsets.bottom) + ", right: " + number(safeAreaInsets.right) + ")";
  text += "\nnotchRectPoints: " + (notchRect ? rectangle(*notchRect) : std::string("none"));
  text += "\nnotchRectPixels: " + (notchRect ? rectangle(*notchRect, scale) : std::string("none"));
  return text;
}

TopOverlayScreenMonitor::TopOverlayScreenMonitor(QObject* parent) : QObject(parent) {
  if (qGuiApp == nullptr) return;
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    watch(screen);
    screensChanged();
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, &TopOverlayScreenMonitor::screensChanged);
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &TopOverlayScreenMonitor::screensChanged);
}

void TopOverlayScreenMonitor::watch(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, this, &TopOverlayScreenMonitor::screensChanged);
  connect(screen, &QScreen::availableGeometryChanged, this, &TopOverlayScreenMonitor::screensChanged);
  connect(screen, &QScreen::physicalDotsPerInchChanged, this, &TopOverlayScreenMonitor::screensChanged);
}

void TopOverlayScreenMonitor::screensChanged() {
  revision_ = revision_ == std::numeric_limits<int>::max() ? std::numeric_limits<int>::min() : revision_ + 1;
  emit screenRevisionChanged();
}

}  // namespace murmelvane::app
