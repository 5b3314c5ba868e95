// The "Recommended setup" card: it brings a person to the hybrid mode ("Transcript + Recap") with the
// recommended Whisper model, downloading and loading that model when needed, and shows the download,
// a two-row checklist and its own error line. Everything but the loading flag and the error line is
// worked out afresh from the Whisper service, the chosen model and the engine's processing mode
// whenever one changes, and announced property by property where its value moved.
//
// Threading: a QObject of the main thread; the service's download and load run on its workers and
// answer on the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/kit/PropertyChanges.h"
#include "app/transcription/RecommendedWhisperModel.h"

namespace murmelvane::app {

class PreferencesModel;
class RecorderChoices;
class WhisperServiceModel;

class HybridModeRecommendationModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  Q_PROPERTY(QString modelName READ modelName NOTIFY recommendedModelChanged FINAL)
  Q_PROPERTY(QString sentence READ sentence NOTIFY recommendedModelChanged FINAL)
  Q_PROPERTY(QString modelRowDetail READ modelRowDetail NOTIFY recommendedModelChanged FINAL)
  Q_PROPERTY(bool isDownloadingRecommendedModel READ isDownloadingRecommendedModel NOTIFY
                 isDownloadingRecommendedModelChanged FINAL)
  Q_PROPERTY(
      bool isAnotherModelDownloading READ isAnotherModelDownloading NOTIFY isAnotherModelDownloadingChanged FINAL)
  Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged FINAL)
  Q_PROPERTY(QString downloadPercent READ downloadPercent NOTIFY downloadProgressChanged FINAL)
  Q_PROPERTY(bool isDownloaded READ isDownloaded NOTIFY isDownloadedChanged FINAL)
  Q_PROPERTY(bool isHybrid READ isHybrid NOTIFY isHybridChanged FINAL)
  Q_PROPERTY(bool isSelected READ isSelected NOTIFY isSelectedChanged FINAL)
  Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged FINAL)
  Q_PROPERTY(QString primaryButtonTitle READ primaryButtonTitle NOTIFY primaryButtonChanged FINAL)
  Q_PROPERTY(QString primaryButtonSymbol READ primaryButtonSymbol NOTIFY primaryButtonChanged FINAL)
  Q_PROPERTY(bool showsSelectButton READ showsSelectButton NOTIFY showsSelectButtonChanged FINAL)
  Q_PROPERTY(bool buttonsEnabled READ buttonsEnabled NOTIFY buttonsEnabledChanged FINAL)
  Q_PROPERTY(bool isLoadingModel READ isLoadingModel NOTIFY isLoadingModelChanged FINAL)
  Q_PROPERTY(QString setupError READ setupError NOTIFY setupErrorChanged FINAL)
  // Hybrid mode, the recommended model selected and downloaded: the Recording page then hides the card.
  Q_PROPERTY(bool isSetUp READ isSetUp NOTIFY isSetUpChanged FINAL)

 public:
  // All must outlive the model.
  HybridModeRecommendationModel(PreferencesModel& preferences, WhisperServiceModel& whisper, RecorderChoices& choices,
                                QObject* parent = nullptr);

  RecommendedWhisperModel recommended() const;
  QString modelName() const;
  QString sentence() const;
  QString modelRowDetail() const;
  bool isDownloadingRecommendedModel() const;
  bool isAnotherModelDownloading() const;
  double downloadProgress() const;
  QString downloadPercent() const;
  bool isDownloaded() const;
  bool isHybrid() const;
  bool isSelected() const;
  bool isLoaded() const;
  QString primaryButtonTitle() const;
  QString primaryButtonSymbol() const;
  bool showsSelectButton() const { return isDownloaded() && !isSelected(); }
  bool buttonsEnabled() const;
  bool isLoadingModel() const { return isLoadingModel_; }
  QString setupError() const { return setupError_; }
  bool isSetUp() const { return isHybrid() && isSelected() && isDownloaded(); }

  // A download's progress as a whole percent, cut ("99%" at 0.999); not a finite number gives 0.
  static QString percentText(double fraction);

  Q_INVOKABLE void runRecommendedSetup();
  Q_INVOKABLE void selectRecommendedModel();

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void recommendedModelChanged();  // its name, the card's sentence and the model row's detail
  void isDownloadingRecommendedModelChanged();
  void isAnotherModelDownloadingChanged();
  void downloadProgressChanged();  // the bar and its percent
  void isDownloadedChanged();
  void isHybridChanged();
  void isSelectedChanged();
  void isLoadedChanged();
  void primaryButtonChanged();  // the step the main button offers, as its title and its symbol
  void showsSelectButtonChanged();
  void buttonsEnabledChanged();
  void isLoadingModelChanged();
  void setupErrorChanged();
  void isSetUpChanged();

 private:
  void load(const std::string& modelId, const QString& failurePrefix);
  void setLoading(bool loading);
  void setError(const QString& error);

  PreferencesModel& preferences_;
  RecorderChoices& choices_;
  WhisperServiceModel& whisper_;
  bool isLoadingModel_ = false;
  QString setupError_;
  PropertyChanges changes_{*this, HybridModeRecommendationModel::staticMetaObject};
};

}  // namespace murmelvane::app
