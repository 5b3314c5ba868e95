// What the dictation strip shows: the state's badge (colour, symbol), its title and detail line,
// the spinner and the "first load" capsule, the elapsed time while recording with its "Done"
// button, and the live waveform of the microphone: its levels (DictationWaveformModel) and their
// bars, drawn by LiveDictationWaveformView.
//
// Threading: main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <optional>
#include <vector>

#include "app/dictation/DictationState.h"
#include "app/kit/PropertyChanges.h"
#include "platform/Clock.h"

namespace murmelvane::app {

class DictationManager;
class WhisperServiceModel;

// The waveform's levels, oldest first: 96 silent ones to begin with, at most 140.
class DictationWaveformModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The waveform's levels belong to the dictation strip's model")
  Q_PROPERTY(int sampleCount READ sampleCount NOTIFY samplesChanged FINAL)

 public:
  static constexpr int initialCount = 96;
  static constexpr int maximumCount = 140;
  static constexpr double pitch = 3.85;
  static constexpr double barWidth = 2;
  // Each new level comes in as a linear animation of this length.
  static constexpr int appendAnimationMilliseconds = 50;

  struct Bar {
    double x, y, width, height, opacity;
    std::uint64_t sample;  // which level it draws: numbered in the order they came, never reused
  };

  explicit DictationWaveformModel(QObject* parent = nullptr);

  // One meter reading (average and peak, 0…1) as a level: silent at or below 0.06, at most
  // 1.08 / 1.22.
  static double sampleValue(double averagePower, double peakPower);
  // How many of the latest levels a canvas of that width shows.
  static int visibleCount(double width);
  // The gain of the visible levels: 1.22 when quiet, else up to the loudest reaching 0.82.
  static double gain(const std::vector<double>& visible);

  const std::deque<double>& samples() const { return samples_; }
  int sampleCount() const { return static_cast<int>(samples_.size()); }
  void append(double value);
  // Back to 96 silent levels.
  void reset();
  // The bars of the latest levels on a canvas of that size, right-aligned, older ones fainter.
  std::vector<Bar> bars(double width, double height) const;
  // The bars an append's animation shows at `progress` (0 to 1, linear) on its way from `from`
  // (what was on screen) to `to`: a level drawn in both slides and resizes, a new one grows out of
  // the middle line where it ends, one that is no longer drawn fades where it was.
  static std::vector<Bar> animatedBars(const std::vector<Bar>& from, const std::vector<Bar>& to, double progress);

 signals:
  void samplesChanged();
  // One level came in (after samplesChanged); a reset is no append.
  void appended();

 private:
  std::deque<double> samples_;
  std::uint64_t firstSample_ = 0;  // the number of the oldest level kept
};

// Draws the waveform's bars and the dashed middle line.
class LiveDictationWaveformView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(murmelvane::app::DictationWaveformModel* model READ model WRITE setModel NOTIFY modelChanged FINAL)

 public:
  explicit LiveDictationWaveformView(QQuickItem* parent = nullptr);
  DictationWaveformModel* model() const { return model_; }
  void setModel(DictationWaveformModel* model);
  void paint(QPainter* painter) override;

 signals:
  void modelChanged();

 private:
  QPointer<DictationWaveformModel> model_;
  QVariantAnimation append_;  // 0 to 1 over one append
  std::vector<DictationWaveformModel::Bar> from_;   // on screen when the running append began
  std::vector<DictationWaveformModel::Bar> shown_;  // drawn by the last paint
};

class DictationOverlayModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The dictation strip's model is made by its window manager")

  // DictationState's name: "idle", "loadingModel", "recording", "transcribing", "pasting", "error".
  Q_PROPERTY(QString state READ state NOTIFY stateChanged FINAL)
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY stateChanged FINAL)
  // The badge's colour: "red", "accent", "yellow" or "green".
  Q_PROPERTY(QString colorName READ colorName NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString symbol READ symbol NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString title READ title NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString detail READ detail NOTIFY detailChanged FINAL)
  Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY stateChanged FINAL)
  Q_PROPERTY(bool showsFirstLoad READ showsFirstLoad NOTIFY showsFirstLoadChanged FINAL)
  Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged FINAL)
  Q_PROPERTY(murmelvane::app::DictationWaveformModel* waveform READ waveform CONSTANT FINAL)

 public:
  // What the strip is drawn from.
  struct Inputs {
    DictationState state;
    bool isModelLoading = false;
    std::optional<double> lastModelLoadDurationSeconds;
    std::string modelName;  // the display name of the model dictation will use
    double averagePower = 0, peakPower = 0;
  };

  // Follows the dictation engine and the Whisper service when given (else only setInputs()).
  DictationOverlayModel(DictationManager* dictation, WhisperServiceModel* whisper,
                        const platform::Clock& clock = platform::Clock::system(), QObject* parent = nullptr);

  const Inputs& inputs() const { return inputs_; }
  // New inputs: a change of the state, the model's loading or the meter reading.
  void setInputs(Inputs inputs);

  QString state() const;
  bool isRecording() const;
  QString colorName() const;
  QString symbol() const;
  QString title() const;
  QString detail() const;
  bool showsSpinner() const;
  bool showsFirstLoad() const;
  QString elapsedText() const;
  DictationWaveformModel* waveform() { return &waveform_; }

  // "m:ss" of whole seconds, never below 0 (75 → "1:15").
  static QString elapsedText(double seconds);
  // A model load's duration: one decimal below 10 s ("3.0s"), whole seconds from 10 s on ("13s").
  static QString loadDurationText(double seconds);

  // "Done": stops the dictation, which then transcribes and pastes.
  Q_INVOKABLE void done();
  // Runs instead of the engine's stop when given (a view without an engine).
  std::function<void()> onDone;

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void stateChanged();  // the state's name, badge, title, spinner and whether it records
  void detailChanged();
  void showsFirstLoadChanged();
  void elapsedTextChanged();  // also at each second of a recording

 private:
  Inputs read() const;

  QPointer<DictationManager> dictation_;
  QPointer<WhisperServiceModel> whisper_;
  const platform::Clock& clock_;
  Inputs inputs_;
  DictationWaveformModel waveform_;
  QTimer elapsedTimer_;
  bool wasRecording_ = false;
  PropertyChanges changes_{*this, DictationOverlayModel::staticMetaObject};
};

}  // namespace murmelvane::app
