// The meeting alert's window: a floating bar at the top of the anchor screen that takes no keys,
// shown and closed for the meeting alerts, kept on screen by the floating panels' robustness
// machine, and answered for the user when nobody answers it in time. Only one alert exists at a
// time: a new show replaces the one on screen, whose answers and timeout are dropped.
//
// The time an alert waits for an answer counts only while it can be seen: an alert never seen
// never answers for the user.
//
// Threading: main thread.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/coordinator/ports/CoordinatorPorts.h"
#include "app/kit/FloatingPanelKeeper.h"
#include "app/panels/MeetingAlertModel.h"
#include "app/state/MeetingAlertTimeout.h"
#include "platform/Lifeline.h"

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class DesktopChanges;
class MeetingAlerts;

class MeetingAlertWindowManager : public QObject, public MeetingAlertPort {
  Q_OBJECT
  Q_PROPERTY(bool isVisible READ isVisible NOTIFY visibilityChanged FINAL)

 public:
  struct Options {
    // Makes the bar's window showing the model; null when it cannot be made.
    std::function<std::shared_ptr<OverlayPanel>(MeetingAlertModel&)> makePanel;
    platform::Preferences* preferences = nullptr;  // the timeout; 30 s without
    PanelTimers* timers = nullptr;
    const PanelScreenSource* screens = nullptr;
    std::function<void(FloatingPanelKeeper::LogLevel, const std::string&)> log;
  };

  static constexpr const char* timeoutKey = MeetingAlertTimeout::key;

  explicit MeetingAlertWindowManager(Options options, QObject* parent = nullptr);
  ~MeetingAlertWindowManager() override;

  // The pending alert the bar shows and answers.
  void setAlerts(MeetingAlerts* alerts);
  // Where the timeout is read (when the engine that holds the preferences exists).
  void setPreferences(platform::Preferences* preferences) { options_.preferences = preferences; }

  // MeetingAlertPort.
  bool isVisible() const override { return isVisible_; }
  void show(const std::string& reason, bool autoDismiss) override;
  void close(const std::string& reason) override;

  // The time an alert waits for an answer, from the preference: a positive finite value within
  // 5…300 s, anything else the default (30 s).
  static std::chrono::seconds autoDismissInterval(const std::optional<double>& stored);

  void watch(DesktopChanges& changes);
  void dropPanel() { keeper_.dropPanel(); }
  MeetingAlertModel& model() { return model_; }
  FloatingPanelKeeper& keeper() { return keeper_; }
  // The time still left to wait, while an alert waits for an answer.
  std::optional<std::chrono::milliseconds> autoDismissRemaining() const;

 signals:
  void visibilityChanged();

 private:
  void updateAutoDismissClock();
  void stopAutoDismiss();
  void setVisible(bool visible);

  Options options_;
  MeetingAlertModel model_;
  FloatingPanelKeeper keeper_;
  platform::Lifeline lifeline_;
  bool isVisible_ = false;
  std::optional<std::chrono::milliseconds> shownAt_;
  // The unanswered alert's clock: the time left, and since when it runs (only while presentable).
  std::chrono::seconds autoDismissInterval_{0};
  std::optional<std::chrono::milliseconds> autoDismissRemaining_;
  std::optional<std::chrono::milliseconds> autoDismissRunningSince_;
  std::uint64_t autoDismissGeneration_ = 0;
};

}  // namespace murmelvane::app
