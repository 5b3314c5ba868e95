// Voice diarization as the main thread and its views see it: the service's state published as
// properties with their own change signals, and the settings' actions (install, remove, turn on or
// off) with outcome signals. The installation and removal run on workers.
#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "app/speakers/VoiceDiarizationService.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

// Threading: main thread only; every callback and signal arrives there.
class VoiceDiarizationModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
  Q_PROPERTY(bool isModelDownloaded READ isModelDownloaded NOTIFY isModelDownloadedChanged)
  Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
  Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
  Q_PROPERTY(bool isDiarizing READ isDiarizing NOTIFY isDiarizingChanged)
  Q_PROPERTY(QString lastError READ lastErrorForView NOTIFY lastErrorChanged)

 public:
  // The service must outlive this model.
  explicit VoiceDiarizationModel(VoiceDiarizationService& service, QObject* parent = nullptr);
  // Stops the actions still running and waits for them.
  ~VoiceDiarizationModel() override;

  VoiceDiarizationService& service() { return service_; }
  bool isEnabled() const { return enabled_; }
  bool isModelDownloaded() const { return state_.isModelDownloaded; }
  bool isDownloading() const { return state_.isDownloading; }
  double downloadProgress() const { return state_.downloadProgress; }
  bool isDiarizing() const { return state_.isDiarizing(); }
  const std::optional<std::string>& lastError() const { return state_.lastError; }
  QString lastErrorForView() const { return QString::fromStdString(state_.lastError.value_or("")); }

  // Turns voice diarization on or off for the sessions processed from now on.
  Q_INVOKABLE void setEnabled(bool enabled);
  // Installs the parameters; ends with modelDownloaded (and `done`, given the error or nullptr).
  Q_INVOKABLE void downloadModel() { downloadModel({}); }
  void downloadModel(std::function<void(std::shared_ptr<const Error>)> done);
  // Removes them unless a run or an installation uses them; ends with modelRemoved.
  Q_INVOKABLE void removeModel() { removeModel({}); }
  void removeModel(std::function<void(bool removed)> done);
  // The launch's automatic installation; `done` runs when it is over (or was not needed).
  void autoDownloadIfNeeded(std::function<void()> done = {});
  // Looks at the installed parameter files again (disk work, off this thread) and publishes what
  // it finds: files installed or removed behind the application's back.
  void refreshModelState(std::function<void()> done = {});

 signals:
  void isEnabledChanged();
  void isModelDownloadedChanged();
  void isDownloadingChanged();
  void downloadProgressChanged();
  void isDiarizingChanged();
  void lastErrorChanged();
  // Outcomes: an empty error is success; `removed` is false when the removal was refused.
  void modelDownloaded(const QString& error);
  void modelRemoved(bool removed);
  void enabledSet(const QString& error);

 private:
  void apply(const VoiceDiarizationService::State& state);
  template <typename Result>
  void run(std::function<Result(std::stop_token)> work, std::function<void(Result)> done);
  // A service step that ends by publishing the service's state, then `done`.
  void runThenPublish(void (VoiceDiarizationService::*step)(), std::function<void()> done);

  VoiceDiarizationService& service_;
  VoiceDiarizationService::State state_;
  bool enabled_ = true;
  platform::TaskScope tasks_;  // under the service's
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
