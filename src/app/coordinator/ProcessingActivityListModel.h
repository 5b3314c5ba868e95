// The running processing jobs as a list the views bind to: one row per session folder, in the
// order the jobs began, kept in step with the activity book row by row (a job that begins is
// inserted, one that ends is removed, a new stage or estimate changes its row).
// Threading: main thread.
#pragma once

#include <QAbstractListModel>
#include <vector>

#include "app/coordinator/ProcessingActivity.h"

namespace murmelvane::app {

class ProcessingActivityListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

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

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return static_cast<int>(rows_.size()); }

  // Brings the rows to `activities` with the fewest row changes.
  void sync(const std::vector<ProcessingActivity>& activities);

 signals:
  void countChanged();

 private:
  std::vector<ProcessingActivity> rows_;
};

}  // namespace murmelvane::app
