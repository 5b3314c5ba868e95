// Background loading of the estimate history.
#include "app/transcription/ProcessingEstimates.h"

#include "platform/Tasks.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

ProcessingEstimates::ProcessingEstimates(std::optional<std::filesystem::path> dataDirectory, QObject* parent)
    : QObject(parent),
      estimator_(std::make_shared<ProcessingETAEstimator>(ProcessingETAEstimator::Variant::application,
                                                          std::move(dataDirectory))) {
  estimator_->setLoadsOnDemand(false);
}

ProcessingEstimates::~ProcessingEstimates() = default;

void ProcessingEstimates::warmUp() {
  platform::ThreadChecks::assertMainThread("ProcessingEstimates::warmUp");
  if (loading_ || estimator_->isLoaded()) return;
  loading_ = true;
  platform::Tasks::run([estimator = estimator_, owner = lifeline_.ref(), this](std::stop_token) {
    estimator->warmUp();
    owner.post([this] {
      loading_ = false;
      emit historyLoaded();
    });
  });
}

void ProcessingEstimates::invalidate() {
  platform::ThreadChecks::assertMainThread("ProcessingEstimates::invalidate");
  estimator_->invalidate();
  warmUp();
}

}  // namespace murmelvane::app
