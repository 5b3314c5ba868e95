// A keyed list model that changes row by row.
#include "app/kit/KeyedListModel.h"

#include <algorithm>
#include <set>

namespace murmelvane::app {

KeyedListModel::KeyedListModel(QList<QByteArray> roleNames, QObject* parent)
    : QAbstractListModel(parent), roleNames_(std::move(roleNames)) {}

int KeyedListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  const int column = role == Qt::DisplayRole ? 0 : role - (Qt::UserRole + 1);
  if (column < 0 || column >= row.values.size()) return {};
  return row.values[column];
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < roleNames_.size(); ++i) names.insert(Qt::UserRole + 1 + i, roleNames_[i]);
  return names;
}

int KeyedListModel::indexOf(const QString& key) const {
  const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) { return row.key == key; });
  return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

QVariantMap KeyedListModel::get(int row) const {
  QVariantMap map;
  if (row < 0 || row >= count()) return map;
  const Row& found = rows_[static_cast<std::size_t>(row)];
  for (int i = 0; i < roleNames_.size() && i < found.values.size(); ++i)
    map.insert(QString::fromUtf8(roleNames_[i]), found.values[i]);
  return map;
}

QVariant KeyedListModel::value(const QString& key, const QByteArray& role) const {
  const int row = indexOf(key);
  const int column = static_cast<int>(roleNames_.indexOf(role));
  if (row < 0 || column < 0) return {};
  const auto& values = rows_[static_cast<std::size_t>(row)].values;
  return column < values.size() ? values[column] : QVariant();
}

void KeyedListModel::setRows(std::vector<Row> rows) {
  const int before = count();
  // Rows that are gone, from the end so the indexes ahead stay right.
  std::set<QString> wanted;
  for (const auto& row : rows) wanted.insert(row.key);
  for (int i = count() - 1; i >= 0; --i) {
    if (wanted.contains(rows_[static_cast<std::size_t>(i)].key)) continue;
    beginRemoveRows({}, i, i);
    rows_.erase(rows_.begin() + i);
    endRemoveRows();
  }
  // Then each place in turn: the row already there, a row moved up from further down, or a new one.
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    Row& target = rows[static_cast<std::size_t>(i)];
    int at = -1;
    for (int j = i; j < count(); ++j) {
      if (rows_[static_cast<std::size_t>(j)].key == target.key) {
        at = j;
        break;
      }
    }
    if (at < 0) {
      beginInsertRows({}, i, i);
      rows_.insert(rows_.begin() + i, std::move(target));
      endInsertRows();
      continue;
    }
    if (at != i) {
      beginMoveRows({}, at, at, {}, i);
      Row moved = std::move(rows_[static_cast<std::size_t>(at)]);
      rows_.erase(rows_.begin() + at);
      rows_.insert(rows_.begin() + i, std::move(moved));
      endMoveRows();
    }
    Row& current = rows_[static_cast<std::size_t>(i)];
    if (current.values == target.values) continue;
    QList<int> roles;
    for (int r = 0; r < std::max(current.values.size(), target.values.size()); ++r) {
      const QVariant was = r < current.values.size() ? current.values[r] : QVariant();
      const QVariant now = r < target.values.size() ? target.values[r] : QVariant();
      if (was != now) roles << Qt::UserRole + 1 + r;
    }
    if (roles.contains(Qt::UserRole + 1)) roles << Qt::DisplayRole;
    current.values = std::move(target.values);
    emit dataChanged(index(i), index(i), roles);
  }
  if (count() != before) emit countChanged();
}

}  // namespace murmelvane::app
