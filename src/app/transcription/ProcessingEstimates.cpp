// Background loading of the estimate history.
#include "app/transcription/ProcessingEstimates.h"

#include <stdexcept>

#include "platform/ThreadChecks.h"

namespace murmelvane::app {

ProcessingEstimates::ProcessingEstimates(platform::TaskScope tasks,
                                         std::optional<std::filesystem::path> dataDirectory, QObject* parent)
    : QObject(parent),
      estimator_(std::make_shared<ProcessingETAEstimator>(ProcessingETAEstimator::Variant::application,
                                                          std::move(dataDirectory))),
      tasks_(std::move(tasks)) {
  if (!tasks_) throw std::invalid_argument("ProcessingEstimates needs a task scope");
  estimator_->setLoadsOnDemand(false);
}

ProcessingEstimates::~ProcessingEstimates() = default;

void ProcessingEstimates::warmUp() {
  platform::ThreadChecks::assertMainThread("ProcessingEstimates::warmUp");
  if (loading_ || estimator_->isLoaded()) return;
  loading_ = true;
  tasks_.run([estimator = estimator_, owner = lifeline_.ref(), this](std::stop_token) {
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
