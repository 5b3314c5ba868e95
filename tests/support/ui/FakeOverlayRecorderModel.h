// The recorder bar's model over inputs a test sets instead of the engine's objects: every rule of
// the real model runs, only what it reads is scripted. The view tests set it from QML; the model
// tests from C++.
#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/panels/OverlayRecorderModel.h"

namespace murmelvane::testing {

// Threading: main thread.
class FakeOverlayRecorderModel : public app::OverlayRecorderModel {
  Q_OBJECT
  QML_ELEMENT

 public:
  // `sources` for what the test wants real (preferences, timers); none by default.
  explicit FakeOverlayRecorderModel(QObject* parent = nullptr);
  explicit FakeOverlayRecorderModel(Sources sources, QObject* parent = nullptr);

  Inputs scripted;
  double elapsedSeconds = 0;
  double peak = 0;

  // Changes the scripted inputs and re-reads them. Keys: recording, paused, muted, microphone,
  // warning, alarmSeverity ("" for none), alarmCode, alarmTitle, alarmDetail, alarmCount, liveAlarm,
  // microphoneStatus, systemStatus, overlayActive, folders (a list of
  // names), activeFolder, mode ("gemini", "whisper", "hybrid", "record-only"), streaming, liveError,
  // models, discard, prerequisite, calendar, language, compact, elapsed, screenWidth (0: no screen).
  Q_INVOKABLE void set(const QVariantMap& values);
  // New meters: the visualizer's mixed level and the picker's microphone peak.
  Q_INVOKABLE void setMeters(double mixedAverage, double mixedPeak, double microphonePeak);
  // What the view's actions asked, in order ("pause", "stop", "discard", "mute", "hide", …).
  Q_INVOKABLE QStringList actions() const { return actions_; }

 protected:
  Inputs readInputs() const override { return scripted; }
  double currentElapsedSeconds() const override { return elapsedSeconds; }
  double microphonePeak() const override { return peak; }
  void forward(const std::string& action, const std::string& argument) override;

 private:
  QStringList actions_;
};

}  // namespace murmelvane::testing
