// The running processing jobs as a list model.
#include "app/coordinator/ProcessingActivityListModel.h"

#include <QDateTime>
#include <algorithm>

namespace murmelvane::app {

namespace {
QVariant date(platform::TimePoint value) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(value.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}
}  // namespace

ProcessingActivityListModel::ProcessingActivityListModel(QObject* parent) : QAbstractListModel(parent) {}

int ProcessingActivityListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant ProcessingActivityListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const auto& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
      return QString::fromStdString(row.title);
    case IdRole:
      return QString::fromStdString(row.id);
    case StatusTextRole:
      return QString::fromStdString(row.statusText);
    case StartedAtRole:
      return date(row.startedAt);
    case StageStartedAtRole:
      return date(row.stageStartedAt);
    case EstimatedTotalSecondsRole:
      return row.estimatedTotalSeconds ? QVariant(*row.estimatedTotalSeconds) : QVariant();
    case EstimateSampleCountRole:
      return static_cast<qlonglong>(row.estimateSampleCount);
    default:
      return {};
  }
}

QHash<int, QByteArray> ProcessingActivityListModel::roleNames() const {
  return {{IdRole, "activityId"},
          {TitleRole, "title"},
          {StatusTextRole, "statusText"},
          {StartedAtRole, "startedAt"},
          {StageStartedAtRole, "stageStartedAt"},
          {EstimatedTotalSecondsRole, "estimatedTotalSeconds"},
          {EstimateSampleCountRole, "estimateSampleCount"}};
}

void ProcessingActivityListModel::sync(const std::vector<ProcessingActivity>& activities) {
  const int before = count();
  auto wanted = [&](const std::string& id) {
    return std::any_of(activities.begin(), activities.end(),
                       [&](const ProcessingActivity& activity) { return activity.id == id; });
  };
  for (int row = count() - 1; row >= 0; --row) {
    if (wanted(rows_[static_cast<std::size_t>(row)].id)) continue;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  }
  for (std::size_t target = 0; target < activities.size(); ++target) {
    const auto& activity = activities[target];
    const int row = static_cast<int>(target);
    if (target < rows_.size() && rows_[target].id == activity.id) {
      if (rows_[target] != activity) {
        rows_[target] = activity;
        emit dataChanged(index(row), index(row));
      }
      continue;
    }
    // A row of the same job further down (the order changed) goes before it comes in here.
    const auto later = std::find_if(rows_.begin() + static_cast<std::ptrdiff_t>(target), rows_.end(),
                                    [&](const ProcessingActivity& existing) { return existing.id == activity.id; });
    if (later != rows_.end()) {
      const int from = static_cast<int>(later - rows_.begin());
      beginRemoveRows({}, from, from);
      rows_.erase(later);
      endRemoveRows();
    }
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, activity);
    endInsertRows();
  }
  if (count() != before) emit countChanged();
}

}  // namespace murmelvane::app
