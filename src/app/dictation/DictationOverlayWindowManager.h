// The dictation strip's window: shown at the top of the anchor screen while a dictation records,
// loads its model, transcribes or pastes, hidden 0.35 s after it ends (an active state arriving
// meanwhile keeps it), kept on screen by the floating panels' robustness machine. It takes no keys.
//
// Threading: main thread.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "app/dictation/DictationOverlayModel.h"
#include "app/kit/FloatingPanelKeeper.h"
#include "platform/Lifeline.h"

namespace murmelvane::app {

class DesktopChanges;

class DictationOverlayWindowManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isVisible READ isVisible NOTIFY visibilityChanged FINAL)

 public:
  struct Options {
    // Makes the strip's window showing the model; null when it cannot be made.
    std::function<std::shared_ptr<OverlayPanel>(DictationOverlayModel&)> makePanel;
    PanelTimers* timers = nullptr;
    const PanelScreenSource* screens = nullptr;
    std::function<void(FloatingPanelKeeper::LogLevel, const std::string&)> log;
  };

  static constexpr std::chrono::milliseconds hideDelay{350};

  // The strip shows `model`, which follows the dictation engine.
  DictationOverlayWindowManager(DictationOverlayModel& model, Options options, QObject* parent = nullptr);
  ~DictationOverlayWindowManager() override;

  // Follows the dictation's state and the Whisper model's loading (through the strip's model) from
  // now on (once; a second call does nothing), and applies the rule at once.
  void startObserving();

  // Published only when it changes: the strip is ordered in and presentable.
  bool isVisible() const { return isVisible_; }
  bool wantsVisible() const { return keeper_.wantsVisible(); }
  void watch(DesktopChanges& changes) { keeper_.watch(changes); }
  void dropPanel() { keeper_.dropPanel(); }
  DictationOverlayModel& model() { return model_; }
  // The rule for the state now: shown while active, hidden 0.35 s after it ended.
  void updateVisibility();
  FloatingPanelKeeper& keeper() { return keeper_; }

 signals:
  void visibilityChanged();

 private:
  void show();
  void scheduleHide();
  void hide();
  void publish();

  Options options_;
  DictationOverlayModel& model_;
  FloatingPanelKeeper keeper_;
  platform::Lifeline lifeline_;
  bool observing_ = false;
  bool isVisible_ = false;
  std::uint64_t hideGeneration_ = 0;
};

}  // namespace murmelvane::app
