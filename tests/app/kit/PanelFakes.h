// Stand-ins for the floating panels' desktop in their tests: a clock moved by hand that runs the
// delayed steps when they come due, screens as the test lays them out, and a panel that records
// what was asked of it.
#pragma once

#include <QRectF>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/FloatingPanelSupport.h"
#include "app/kit/PanelTimers.h"
#include "app/kit/TopOverlayScreenGeometry.h"

namespace murmelvane::app::fakes {

class ManualPanelTimers : public PanelTimers {
 public:
  std::chrono::milliseconds uptime() const override { return now_; }
  void after(std::chrono::milliseconds delay, std::function<void()> work) override {
    pending_.push_back({now_ + delay, sequence_++, std::move(work)});
  }
  // Moves the clock to `until`, running each step when it comes due (in due order, then in the
  // order they were asked for), steps scheduled meanwhile included.
  void advanceTo(std::chrono::milliseconds until) {
    while (true) {
      auto next = std::min_element(pending_.begin(), pending_.end(), [](const Step& a, const Step& b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
      });
      if (next == pending_.end() || next->due > until) break;
      Step step = std::move(*next);
      pending_.erase(next);
      now_ = std::max(now_, step.due);
      step.work();
    }
    now_ = std::max(now_, until);
  }
  void advance(std::chrono::milliseconds by) { advanceTo(now_ + by); }
  // When the pending steps come due, from now.
  std::vector<std::chrono::milliseconds> pendingDelays() const {
    std::vector<std::chrono::milliseconds> delays;
    for (const auto& step : pending_) delays.push_back(step.due - now_);
    std::sort(delays.begin(), delays.end());
    return delays;
  }

 private:
  struct Step {
    std::chrono::milliseconds due;
    std::uint64_t sequence;
    std::function<void()> work;
  };
  std::chrono::milliseconds now_{0};
  std::uint64_t sequence_ = 0;
  std::vector<Step> pending_;
};

class FakeScreens : public PanelScreenSource {
 public:
  std::vector<PanelScreen> screens() const override { return list; }
  std::optional<std::uint32_t> mainDisplayNumber() const override { return mainDisplay; }
  // One screen of that frame, its visible frame the same, the main display.
  static FakeScreens single(QRectF frame) {
    FakeScreens screens;
    screens.list.push_back({"Screen 1", 1u, frame, frame, 1, std::nullopt, std::nullopt});
    screens.mainDisplay = 1u;
    return screens;
  }
  std::vector<PanelScreen> list;
  std::optional<std::uint32_t> mainDisplay;
};

class FakePanel : public FloatingPanel {
 public:
  void configure(const FloatingPanelConfig& wanted) override {
    if (configured && *configured == wanted) return;
    configured = wanted;
    calls.push_back("configure");
  }
  bool isVisible() const override { return visible; }
  bool isCovered() const override { return visible && covered; }
  QRectF frame() const override { return rect; }
  void orderFront() override {
    visible = true;
    calls.push_back("front");
  }
  void orderOut() override {
    visible = false;
    calls.push_back("out");
  }

  std::optional<FloatingPanelConfig> configured;
  bool visible = false;
  bool covered = false;
  QRectF rect{0, 0, 240, 32};
  std::vector<std::string> calls;
};

// A panel whose size follows its content: it tells of every move (the program's own included) and
// of its covering, as the desktop does.
class FakeContentPanel : public OverlayPanel {
 public:
  void configure(const FloatingPanelConfig& wanted) override { configured = wanted; }
  bool isVisible() const override { return visible; }
  bool isCovered() const override { return visible && covered; }
  QRectF frame() const override { return rect; }
  void orderFront() override {
    if (refusesToShow) return;
    visible = true;
    ++fronts;
  }
  void orderOut() override {
    visible = false;
    ++outs;
  }
  void setFrame(const QRectF& frame) override {
    rect = frame;
    ++frameChanges;
    if (onMoved) onMoved();
  }
  QSizeF contentSize() const override { return content; }
  void takeKeyboard() override { ++keyboardRequests; }

  // The person drags the panel.
  void dragTo(QPointF origin) {
    rect.moveTopLeft(origin);
    if (onMoved) onMoved();
  }
  // The content asks for another size.
  void resizeContent(QSizeF size) {
    content = size;
    if (onContentSizeChanged) onContentSizeChanged();
  }
  void setCovered(bool now) {
    covered = now;
    if (onCoveredChanged) onCoveredChanged();
  }

  std::optional<FloatingPanelConfig> configured;
  bool visible = false;
  bool covered = false;
  // A window the desktop never maps.
  bool refusesToShow = false;
  QRectF rect{0, 0, 100, 20};
  QSizeF content{380, 140};
  int fronts = 0, outs = 0, frameChanges = 0, keyboardRequests = 0;
};

}  // namespace murmelvane::app::fakes
