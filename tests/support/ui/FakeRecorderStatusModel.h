// The recorder column's model over inputs a test sets instead of the engine's objects: every rule of
// the real model runs, only what it reads is scripted, on a clock and timers the test moves. The
// view tests set it from QML; the model tests from C++.
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/kit/PanelFakes.h"
#include "app/shell/RecorderStatusModel.h"
#include "platform/Clock.h"

namespace murmelvane::testing {

// Threading: main thread.
class FakeRecorderStatusModel : public app::RecorderStatusModel {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit FakeRecorderStatusModel(QObject* parent = nullptr);

  Inputs scripted;
  double elapsedSeconds = 0;
  app::AudioMeter meter;

  // Changes the scripted inputs and re-reads them. Keys: state ("idle", "recording", "paused"; the
  // recorder follows), muted, microphone, warning, devices (a list of names, each its own id),
  // selection, defaultDevice, missing, count (background processing), activities (a list of
  // {id, title, status, startedAgo, stageAgo, estimate, samples}; the latest is the one whose stage
  // began last), statusText, startedAgo, estimate, samples, result ({audio, summary, error,
  // warning}; an empty map for none), mode, provider, language, codexModel, claudeModel,
  // antigravityModel, folders (a list of names), activeFolder, folderNotice, alarmSeverity ("" for none),
  // alarmCode, alarmTitle, alarmDetail, alarmCount, microphoneStatus, systemStatus, elapsed, path.
  // Times are seconds before the fake clock's now.
  Q_INVOKABLE void set(const QVariantMap& values);
  // Moves the clock and the timers on by that many seconds.
  Q_INVOKABLE void advance(double seconds);
  Q_INVOKABLE void setMeter(double average, double peak);
  // What the view's actions asked, in order ("start", "stop", "pause", "mute:1", "discard:<id>", …).
  Q_INVOKABLE QStringList actions() const { return actions_; }

  platform::FakeClock& clock() { return *clock_; }
  app::fakes::ManualPanelTimers& timers() { return *timers_; }

 protected:
  Inputs readInputs() const override { return scripted; }
  double currentElapsedSeconds() const override { return elapsedSeconds; }
  app::AudioMeter currentMeter() const override { return meter; }
  void forward(const std::string& action, const std::string& argument) override;

 private:
  struct Time;
  FakeRecorderStatusModel(std::shared_ptr<Time> time, QObject* parent);

  std::shared_ptr<Time> time_;
  platform::FakeClock* clock_;
  app::fakes::ManualPanelTimers* timers_;
  QStringList actions_;
};

}  // namespace murmelvane::testing
