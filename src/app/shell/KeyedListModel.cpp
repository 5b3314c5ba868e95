// A keyed list model kept in step row by row.
#include "app/shell/KeyedListModel.h"

#include <algorithm>

namespace murmelvane::app {

KeyedListModel::KeyedListModel(QByteArray keyRole, QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), keyRole_(std::move(keyRole)), roles_(std::move(roles)) {}

int KeyedListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const int field = role - (Qt::UserRole + 1);
  if (field < 0 || field >= roles_.size()) return {};
  return rows_[index.row()].value(QString::fromUtf8(roles_[field]));
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + 1 + i, roles_[i]);
  return names;
}

QVariantMap KeyedListModel::get(int row) const {
  return row >= 0 && row < count() ? rows_[row] : QVariantMap();
}

void KeyedListModel::sync(const QList<QVariantMap>& rows) {
  const int before = count();
  auto wanted = [&](const QVariant& key) {
    return std::any_of(rows.begin(), rows.end(), [&](const QVariantMap& row) { return keyOf(row) == key; });
  };
  for (int row = count() - 1; row >= 0; --row) {
    if (wanted(keyOf(rows_[row]))) continue;
    beginRemoveRows({}, row, row);
    rows_.removeAt(row);
    endRemoveRows();
  }
  for (int target = 0; target < rows.size(); ++target) {
    const auto& record = rows[target];
    const QVariant key = keyOf(record);
    if (target < rows_.size() && keyOf(rows_[target]) == key) {
      if (rows_[target] != record) {
        rows_[target] = record;
        emit dataChanged(index(target), index(target));
      }
      continue;
    }
    // A row of the same key further down (the order changed) goes before it comes in here.
    for (int later = target + 1; later < rows_.size(); ++later) {
      if (keyOf(rows_[later]) != key) continue;
      beginRemoveRows({}, later, later);
      rows_.removeAt(later);
      endRemoveRows();
      break;
    }
    beginInsertRows({}, target, target);
    rows_.insert(target, record);
    endInsertRows();
  }
  if (count() != before) emit countChanged();
}

}  // namespace murmelvane::app
