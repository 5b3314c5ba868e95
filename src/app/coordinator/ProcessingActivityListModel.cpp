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
    : KeyedListModel("activityId",
                     {"activityId", "title", "statusText", "startedAt", "stageStartedAt", "estimatedTotalSeconds",
                      "estimateSampleCount"},
                     parent) {}

void ProcessingActivityListModel::sync(const std::vector<ProcessingActivity>& activities) {
  QList<QVariantMap> rows;
  for (const auto& activity : activities) {
    QVariantMap row{{"activityId", QString::fromStdString(activity.id)},
                    {"title", QString::fromStdString(activity.title)},
                    {"statusText", QString::fromStdString(activity.statusText)},
                    {"startedAt", date(activity.startedAt)},
                    {"stageStartedAt", date(activity.stageStartedAt)},
                    {"estimateSampleCount", static_cast<qlonglong>(activity.estimateSampleCount)}};
    if (activity.estimatedTotalSeconds) row.insert("estimatedTotalSeconds", *activity.estimatedTotalSeconds);
    rows.push_back(std::move(row));
  }
  KeyedListModel::sync(rows);
}

}  // namespace murmelvane::app
