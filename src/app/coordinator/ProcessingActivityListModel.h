// The running processing jobs as a list the views bind to: one row per session folder, in the
// order the jobs began, kept in step with the activity book row by row (a job that begins is
// inserted, one that ends is removed, a new stage or estimate changes its row).
// Threading: main thread.
#pragma once

#include <vector>

#include "app/coordinator/ProcessingActivity.h"
#include "app/kit/KeyedListModel.h"

namespace murmelvane::app {

class ProcessingActivityListModel : public KeyedListModel {
  Q_OBJECT

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    TitleRole,
    StatusTextRole,
    StartedAtRole,
    StageStartedAtRole,
    EstimatedTotalSecondsRole,  // undefined without an estimate
    EstimateSampleCountRole,
  };

  explicit ProcessingActivityListModel(QObject* parent = nullptr);

  // Brings the rows to `activities` with the fewest row changes.
  void sync(const std::vector<ProcessingActivity>& activities);
};

}  // namespace murmelvane::app
