// Voice diarization's published state and the settings' actions.
#include "app/speakers/VoiceDiarizationModel.h"

#include "platform/ThreadChecks.h"

namespace murmelvane::app {

using platform::ThreadChecks;

VoiceDiarizationModel::VoiceDiarizationModel(VoiceDiarizationService& service, QObject* parent)
    : QObject(parent), service_(service), tasks_(service.tasks()) {
  ThreadChecks::assertMainThread("VoiceDiarizationModel");
  service_.setObserver([ref = lifeline_.ref(), this](const VoiceDiarizationService::State& state) {
    ref.post([this, state] { apply(state); });
  });
  state_ = service_.state();
  enabled_ = service_.isEnabled();
}

VoiceDiarizationModel::~VoiceDiarizationModel() {
  lifeline_.end();
  service_.setObserver(nullptr);
  tasks_.requestStop();
  tasks_.join();
}

void VoiceDiarizationModel::apply(const VoiceDiarizationService::State& state) {
  if (state.revision <= state_.revision) return;
  const auto before = std::exchange(state_, state);
  if (before.isModelDownloaded != state_.isModelDownloaded) emit isModelDownloadedChanged();
  if (before.isDownloading != state_.isDownloading) emit isDownloadingChanged();
  if (before.downloadProgress != state_.downloadProgress) emit downloadProgressChanged();
  if (before.isDiarizing() != state_.isDiarizing()) emit isDiarizingChanged();
  if (before.lastError != state_.lastError) emit lastErrorChanged();
}

template <typename Result>
void VoiceDiarizationModel::run(std::function<Result(std::stop_token)> work, std::function<void(Result)> done) {
  ThreadChecks::assertMainThread("VoiceDiarizationModel action");
  tasks_.run<Result>(lifeline_.ref(), std::move(work), std::move(done));
}

void VoiceDiarizationModel::setEnabled(bool enabled) {
  ThreadChecks::assertMainThread("VoiceDiarizationModel::setEnabled");
  QString failure;
  try {
    service_.setEnabled(enabled);
  } catch (const Error& error) {
    failure = QString::fromStdString(error.description());
  }
  const bool now = service_.isEnabled();
  if (now != enabled_) {
    enabled_ = now;
    emit isEnabledChanged();
  }
  emit enabledSet(failure);
}

void VoiceDiarizationModel::downloadModel(std::function<void(std::shared_ptr<const Error>)> done) {
  run<std::shared_ptr<const Error>>(
      [this](std::stop_token) -> std::shared_ptr<const Error> {
        try {
          service_.downloadModel();
          return nullptr;
        } catch (const Error& error) {
          return std::make_shared<Error>(error);
        }
      },
      [this, done = std::move(done)](std::shared_ptr<const Error> error) {
        apply(service_.state());
        if (done) done(error);
        emit modelDownloaded(error ? QString::fromStdString(error->description()) : QString());
      });
}

void VoiceDiarizationModel::removeModel(std::function<void(bool)> done) {
  run<bool>([this](std::stop_token) { return service_.removeModel(); },
            [this, done = std::move(done)](bool removed) {
              apply(service_.state());
              if (done) done(removed);
              emit modelRemoved(removed);
            });
}

void VoiceDiarizationModel::autoDownloadIfNeeded(std::function<void()> done) {
  runThenPublish(&VoiceDiarizationService::autoDownloadIfNeeded, std::move(done));
}

void VoiceDiarizationModel::refreshModelState(std::function<void()> done) {
  runThenPublish(&VoiceDiarizationService::refreshModelState, std::move(done));
}

void VoiceDiarizationModel::runThenPublish(void (VoiceDiarizationService::*step)(),
                                           std::function<void()> done) {
  run<bool>(
      [this, step](std::stop_token) {
        (service_.*step)();
        return true;
      },
      [this, done = std::move(done)](bool) {
        apply(service_.state());
        if (done) done();
      });
}

}  // namespace murmelvane::app
