// The application's processing-time estimates: one estimator whose history of past sessions is loaded
// on a worker task (at the start of a recording, and again after processing went idle), so that the
// estimates asked on the main thread never walk the data directory there: before the history is
// loaded they are simply absent.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <QObject>

#include "core/transcription/ProcessingETAEstimator.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

// Threading: main thread; the estimator itself may be asked from any thread.
class ProcessingEstimates : public QObject {
  Q_OBJECT

 public:
  // The history of `dataDirectory`, else of the data directory in effect when it loads; it loads in
  // `tasks` (required), whose owner stops and joins the load.
  explicit ProcessingEstimates(platform::TaskScope tasks,
                               std::optional<std::filesystem::path> dataDirectory = std::nullopt,
                               QObject* parent = nullptr);
  ~ProcessingEstimates() override;

  ProcessingETAEstimator& estimator() { return *estimator_; }
  // Loads the history on a worker unless it is loaded or loading; historyLoaded() follows.
  void warmUp();
  // Drops the history (when all processing has ended) and loads it again in the background.
  void invalidate();
  bool isLoaded() const { return estimator_->isLoaded(); }

 signals:
  void historyLoaded();

 private:
  std::shared_ptr<ProcessingETAEstimator> estimator_;
  bool loading_ = false;
  platform::TaskScope tasks_;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
