// A list the views bind to whose rows are records with a key: brought in step with a new list row by
// row (rows whose key went are removed, new keys inserted where they stand, changed rows announced),
// never reset, so a view keeps its selection and scroll position through every change.
// Threading: main thread.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariantMap>

namespace murmelvane::app {

class KeyedListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  // `roles` are the records' field names, in role order; `keyRole` is the one that identifies a row.
  KeyedListModel(QByteArray keyRole, QList<QByteArray> roles, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return static_cast<int>(rows_.size()); }
  const QList<QVariantMap>& rows() const { return rows_; }
  // The record of a row, for actions that take a row index from a view.
  Q_INVOKABLE QVariantMap get(int row) const;

  // Brings the rows to `rows` with the fewest row changes.
  void sync(const QList<QVariantMap>& rows);

 signals:
  void countChanged();

 private:
  QVariant keyOf(const QVariantMap& row) const { return row.value(QString::fromUtf8(keyRole_)); }

  QByteArray keyRole_;
  QList<QByteArray> roles_;
  QList<QVariantMap> rows_;
};

}  // namespace murmelvane::app
