// The running processing jobs as a list model.
#include "app/coordinator/ProcessingActivityListModel.h"

#include <QDateTime>

namespace murmelvane::app {

namespace {
QVariant date(platform::TimePoint value) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(value.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}
}  // namespace

ProcessingActivityListModel::ProcessingActivityListModel(QObject* parent)
    : KeyedListModel({"activityId", "title", "statusText", "startedAt", "stageStartedAt", "estimatedTotalSeconds",
                      "estimateSampleCount"},
                     parent) {}

void ProcessingActivityListModel::sync(const std::vector<ProcessingActivity>& activities) {
  std::vector<Row> rows;
  for (const auto& activity : activities) {
    const QString id = QString::fromStdString(activity.id);
    rows.push_back({id,
                    {id, QString::fromStdString(activity.title), QString::fromStdString(activity.statusText),
                     date(activity.startedAt), date(activity.stageStartedAt),
                     activity.estimatedTotalSeconds ? QVariant(*activity.estimatedTotalSeconds) : QVariant(),
                     static_cast<qlonglong>(activity.estimateSampleCount)}});
  }
  setRows(std::move(rows));
}

}  // namespace murmelvane::app
